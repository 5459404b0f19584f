// The title screen shown once at start-up: a tiled background with a fan of
// rays, a box with the maker's logo word and the product name, and a box
// with the maker's address and "Press a key . . .", drawn on the raster
// layer in a virtual space 1024 high; or a framed text window when no
// picture can be shown.  Start-up waits for the key and reads it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/picture.h"

namespace resitab {

// Graphics state, set by setup() and kept for the run.
extern int16_t graphcard;               // 1: the picture is drawn; 0: the text title
extern int16_t graphdriver, graphmode;  // what detection found; driver negative on failure
extern int16_t max_x, max_y;            // largest pixel x and y
extern double ar;                       // pixel aspect ratio, x over y
extern float xscale, yscale;            // pixels per virtual unit
extern int16_t x_width;                 // virtual width of the screen
extern int16_t head_size, text_size;    // character sizes of the heading and small fonts
extern int16_t tcolor;                  // colour of the logo letters and rays
extern int16_t White, Black, Red, Cyan, Yellow, Gray;

// How the adapter is found: a driver code (9 VGA class, 1 CGA, 7 Hercules,
// negative when no picture can be shown).  By default it asks the current
// backend what it can show (a sixel image, half blocks or nothing) and
// keeps the answer in title_picture; tests may set it directly.
extern int (*title_detect)();
extern picture_kind title_picture;

// The texts of the address box, top to bottom; line 2 (the telephone and
// fax line) sets the box width.
extern const char* const address_lines[6];

// Draws the picture as on a colour screen and writes it to path as a PNG.
// False, with the reason in error, when the file cannot be written.
bool title_png(const std::string& path, std::string& error);

// setup(), then title_screen(), then shows the frame as title_picture says.
// A sixel picture is drawn at the size the terminal shows it, so that its
// lines and texts are drawn there pixel by pixel, not scaled afterwards.
void title();
// After the key: back to the text screen (the next present draws it whole).
void leave_title();
// Detects, sets the colours and graphcard, and the frame for 640x480.
void setup();
// Gives the frame width x height pixels and sets the geometry and the text
// sizes for it: virtual units scale to the frame, the small font to its
// share of an 80x25 text cell.
void setup_frame(int width, int height);
// The colour numbers for a driver: CGA (1) draws everything in 1 and Gray
// in 0, Hercules (7) and the others use the 16-colour numbers.
void set_title_colours(int driver);
// Draws the picture, or the text title when graphcard is 0.
void title_screen();
// The text window: frame columns 4..77, rows 9..16; waits until a key is
// available without reading it, then closes the window.
void text_title();

// Drawing steps (virtual coordinates).
void background();
void graphline(int16_t y);
void shadowbox(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// The logo word: five letters from (x, y), size high, filled when fill is
// 1, separated by a fifth of size.  Letters that would leave the virtual
// screen are skipped but still advance.
void draw_vorna(int16_t x, int16_t y, int16_t size, int16_t fill);
int16_t vorna_width(int16_t size);

// One polygon letter: n points (x, y pairs) in a 1024x1024 letter box whose
// top-left corner is (x, y) and height size.  Filled with tcolor when fill
// is 1, else outlined.  A point list that cannot be allocated draws nothing.
void draw_letter(int16_t x, int16_t y, int16_t size, int16_t n, const int16_t* points, int16_t fill);

// The five letter routines, in word order: draw at (x, y) and return the
// advance width, (int)(size * the letter's width factor); only measure when
// x, y or size is negative or the letter would not fit.
extern int16_t (*const vorna_letters[5])(int16_t x, int16_t y, int16_t size, int16_t fill);

} // namespace resitab
