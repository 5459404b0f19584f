// Display adapter class as a driver code: 9 (VGA class) when the current
// backend shows colours, -2 (no graphics adapter found) otherwise.  NO_COLOR
// set to a non-empty value counts as a display without colours.
#pragma once

namespace resitab {

int display_adapter();

// True when the environment asks for no colours: NO_COLOR set to a
// non-empty value.  The one place that reads it.
bool no_color_requested();

// The width in columns of the terminal fd is, as the terminal says (else
// COLUMNS, else 80); 0 when fd is no terminal.
int terminal_columns(int fd);

} // namespace resitab
