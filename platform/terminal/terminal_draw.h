// Drawing for the terminal backend: how a PC attribute and a CP437
// character are shown (colour pairs, Unicode, the line-drawing set or ASCII
// stand-ins), which cells changed since the last frame, and the frame and
// the size message themselves.  The style, stand-in and diff functions are
// pure; the rest draws through the current curses screen.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/video.h"

namespace resitab {

// How a PC attribute is shown.  colours is 0 (no colours: reverse for a
// light grey background, bold for a bright foreground), 8 (bold for a
// bright foreground) or 16 (colours 8-15 for bright foregrounds).  fg and bg
// are curses colour numbers, -1 without colours.
struct cell_style {
    int fg, bg;
    bool bold, reverse, blink;
    friend bool operator==(const cell_style&, const cell_style&) = default;
};
cell_style style_for_attr(uint8_t attr, int colours);

// The ASCII character shown for a CP437 character when neither Unicode nor
// the terminal's line-drawing set can show it.
char ascii_stand_in(uint8_t ch);

// The key in terminfo's acsc string of the line-drawing character that
// stands for ch (double lines as single ones), or 0 when ch has none or the
// terminal's acsc (may be null) lacks that key.
char acs_key_for(uint8_t ch, const char* acsc);

// A run of changed cells on one row: columns col .. col+len-1 (0-based).
struct cell_run {
    int row, col, len;
    friend bool operator==(const cell_run&, const cell_run&) = default;
};

// The runs of cells of after that differ from before, row by row, left to
// right; every cell of every row when before is null (nothing is known to
// be on the terminal).
std::vector<cell_run> changed_cells(const screen_grid* before, const screen_grid& after);

// Starts drawing on the current curses screen: builds the glyph tables for
// unicode (a UTF-8 locale) or the terminal's line-drawing set, forgets the
// colour pairs, and marks the whole grid as not yet shown.  colours as for
// style_for_attr.
void draw_begin(bool unicode, int colours);

// Next draw_frame sends every cell again.
void draw_invalidate();

// Sends the cells of video that changed and puts the cursor where the
// console has it.  Refreshes only when something changed.
void draw_frame();

// Replaces the screen with "Resitab needs a terminal of at least 80x25",
// the current size and "Ctrl+C quits.", centred, with the cursor hidden.
void draw_size_message();

} // namespace resitab
