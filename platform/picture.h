// Showing the title's frame buffer on a terminal: what the terminal can
// show (from its answers to the queries made before the title), the frame
// as coloured half-block characters in the text grid, and the frame as a
// sixel image.
#pragma once

#include <string>

#include "platform/keys.h"

namespace resitab {

enum class picture_kind { none, half_blocks, sixel };

// What the terminal told about itself; filled in as its replies arrive.
struct display_caps {
    bool answered = false;       // its device attributes came
    bool sixel = false;          // they list sixel graphics
    int window_w = 0, window_h = 0; // text area in pixels, 0 if unknown
    int cell_w = 0, cell_h = 0;     // one character cell in pixels, 0 if unknown
};

// Records a reply of the terminal (kind none: nothing).
void note_reply(display_caps& caps, const key_decoder::reply& r);

// The best way to show the picture: sixel where the terminal announced it,
// else half blocks where the terminal shows Unicode, else none (the text
// title).  Without colours (no colour terminal, or NO_COLOR) always none.
picture_kind choose_picture(const display_caps& caps, bool unicode, bool colour);

// Size in pixels of a sixel image covering the top rows - 1 text rows of a
// cols x rows screen (the last row stays free, so the image never scrolls
// the screen): from the cell size, else from the text area's size, else
// 640x480.  The title draws its frame at this size.
void sixel_size(const display_caps& caps, int cols, int rows, int& width, int& height);

// Draws the frame into the 80x25 text grid, two pixels of colour a cell
// with the upper or lower half block, the brighter colour in front (a cell
// background has only 8 colours), and writes the texts drawn on the frame
// as characters at their places.
void half_block_picture();

// The frame as a sixel image of width x height (libsixel, in the picture
// module resitab-sixel.so), from its DCS introducer to its string
// terminator; empty if encoding failed or the module is missing.  A frame
// of that size is sent pixel for pixel, one of another size scaled
// (nearest neighbour, which keeps the 16 colours).
std::string sixel_picture(int width, int height);

// Whether the picture module loads (it is loaded by this call when not yet);
// without it the title is the text title.
bool sixel_available();

} // namespace resitab
