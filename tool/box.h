// Pop-up windows: a stack of at most ten framed windows, each saving the
// cells it covers and restoring them when closed; the attribute painter that
// keeps highlighted letters highlighted under the selection bar; the frame
// drawer; the window text writer; and the guarded allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/video.h"

namespace resitab {

struct window {
    int16_t x1, x2, y1, y2; // frame corners, 1-based, inclusive
    cell* image;            // the cells the window covers, row by row
};

constexpr int max_windows = 10;
extern window windlist[max_windows];
extern int16_t nwind;

// Frame characters (CP437) by style 0..3.
extern const uint8_t ulcc[4], urcc[4], llcc[4], lrcc[4], hlc[4], vlc[4];

// Opens a framed window over columns x1..x2, rows y1..y2 (1-based) with a
// title centred on the top edge and a subtitle on the bottom edge (empty for
// none).  An eleventh window, or one that does not fit the screen or is
// smaller than 2x2, is silently not opened.
void openwindow(int x1, int y1, int x2, int y2, const char* title, const char* subtitle);
void closewindow();

// Sets the attribute of every cell of a rectangle (0-based, inclusive):
// BOXREV turns BOXHI cells into BOXREVHI, BOX turns BOXREVHI cells back into
// BOXHI, any other attribute is written as it is.
void putattr(int attr, int x1, int y1, int x2, int y2);

// Draws a frame (characters only) with corners at 0-based row/column.
void scrputbox(int ulr, int ulc, int lrr, int lrc, int style);

// Writes marked-up text into the top window's interior: "{" and "}" switch
// between BOX and BOXHI, a line feed goes to the next interior row, and each
// "@" in text inserts the next string of args (an "@" inside an inserted
// string is shown as it is, since those strings can be typed by the user).
// No clipping.  Leaves the cursor after the last cell written.
void putwindow(const char* text, std::initializer_list<const char*> args = {});

// Writes text into the top window's interior as it stands, for text that
// may hold anything (file names, reasons): "{", "}" and "@" are shown, only
// a line feed goes to the next interior row, all in BOX.  Otherwise as
// putwindow.
void putwindow_plain(const char* text);

// Allocation that never returns null: out of memory ends the program with
// "Insufficient memory.  Press a key to exit.".
void* malloc1(size_t size);

// Closes every open window (tests start each scenario with an empty stack).
void close_all_windows();

} // namespace resitab
