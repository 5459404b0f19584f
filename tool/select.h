// Selection menu: a bar moved over a column of lines inside the top window,
// scrolling through lists longer than the window; hot keys pick a line
// directly.
#pragma once

#include <cstdint>

namespace resitab {

// Lets the user pick one of top items, nlines of them visible at a time.
// The first visible line is at column x1, row y1 (1-based screen
// coordinates); the bar is len columns wide and starts on item start.
// show(n) draws item n at the cursor (placed at column x1 of the item's row,
// text attribute BOX) and returns 0 if the item can be chosen, 1 if not.
// choice, when not null, lists hot-key codes (letters lower case) in item
// order and ends with 0; the value 1 fills positions without a hot key.
// extra, when not null, is called with the highlighted item before every
// drawing of the bar.
//
// Returns the position in choice of a hot key pressed, the highlighted item
// on Return, start on ESC (unless ESC is in choice), or -1 without drawing
// anything when nlines < 2, x1 + len > 81, y1 + nlines > 26 or top < nlines.
//
// Lines that cannot be chosen are skipped in the direction the bar moves
// (scrolling on if needed); when the bar lands on one otherwise (at the
// start, or after PageUp, PageDown, Home or End) it goes on to the next
// selectable line below, or if there is none below to the nearest one above.
int16_t select(int16_t x1, int16_t y1, int16_t start, int16_t top, int16_t nlines, int16_t len,
               int16_t (*show)(int16_t), const int16_t* choice, void (*extra)(int16_t));

// The line callback of menus whose text is already in the window: draws
// nothing, every line selectable.
int16_t ret0(int16_t n);

// Draws items start..start+nlines-1 (start clamped to 0..top-nlines) through
// show, one per row from row y1 at column x1, storing each kind code in
// index[0..nlines-1].  Returns the clamped start.
int16_t drawscreen(int16_t x1, int16_t y1, int16_t start, int16_t top, int16_t nlines, int16_t* index,
                   int16_t (*show)(int16_t));

} // namespace resitab
