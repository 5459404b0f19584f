// Display adapter class as a driver code: 9 (VGA class) when the current
// backend shows colours, -2 (no graphics adapter found) otherwise.  NO_COLOR
// set to a non-empty value counts as a display without colours.
#pragma once

namespace resitab {

int display_adapter();

} // namespace resitab
