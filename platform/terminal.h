// The ncursesw terminal backend: shows the video grid on the terminal,
// decodes the keys, follows window size changes and gives the terminal back
// as it was found on every way out, signals included.
#pragma once

#include <cstdint>
#include <string>

namespace resitab {

// False, with a one-line reason, when the program cannot run full-screen
// here: standard input or output is not a terminal, TERM is unset or "dumb",
// or terminfo does not know the terminal.
bool terminal_usable(std::string& why);

// Takes over the terminal and makes the terminal backend current.
// Precondition: terminal_usable() said true.
void terminal_start();

// How a PC attribute is shown; pure, exposed for tests.  colours is 0 (no
// colours: reverse for a light grey background, bold for a bright
// foreground), 8 (bold for a bright foreground) or 16 (colours 8-15 for
// bright foregrounds).  fg and bg are curses colour numbers, -1 without
// colours.
struct cell_style {
    int fg, bg;
    bool bold, reverse, blink;
    friend bool operator==(const cell_style&, const cell_style&) = default;
};
cell_style style_for_attr(uint8_t attr, int colours);

// The ASCII character shown for a CP437 character when neither Unicode nor
// the terminal's line-drawing set can show it.
char ascii_stand_in(uint8_t ch);

} // namespace resitab
