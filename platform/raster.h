// The graphics layer of the title screen: a frame buffer of the 16
// standard PC colours, 640x480 unless sized otherwise, and the drawing
// operations the title uses -- lines 1 or 3 pixels wide, rectangles, bars
// with solid, empty or 8x8 pattern fills, polygon outlines and fills,
// elliptical arcs, flood fill and stroked text with justification and a
// user character scale.  Pixel coordinates: x 0..width-1 to the right, y
// 0..height-1 downwards.  Writes outside the frame are dropped (and
// counted, for the tests).  Showing the frame on a terminal is done
// elsewhere (platform/picture).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hershey.h"

namespace resitab {

// The size of the frame unless it is given one, and the largest it takes.
constexpr int raster_default_width = 640;
constexpr int raster_default_height = 480;
constexpr int raster_largest = 4096;

// RGB of the standard 16-colour palette, as 0xRRGGBB.
extern const std::array<uint32_t, 16> pc_palette;

// Adapter driver code of the frame (9, VGA class) and its geometry.
constexpr int raster_driver = 9;
int raster_width();                         // pixels across, 640 by default
int raster_height();                        // pixels down, 480 by default
int raster_max_x();                         // raster_width() - 1
int raster_max_y();                         // raster_height() - 1
void raster_aspect(int& xasp, int& yasp);   // square pixels: 10000, 10000

// Starts over with a frame of width x height pixels (each kept within
// 1..raster_largest): all colour 0, colour 15, solid lines 1 pixel wide,
// solid fill in colour 15, small font at size 1, left/top justification,
// user scale 1:1, no texts logged and no writes dropped.
void raster_reset(int width = raster_default_width, int height = raster_default_height);

void raster_clear();                    // the whole frame to the background colour 0
// The frame: one colour number 0..15 per pixel, row by row.
const std::vector<uint8_t>& raster_frame();
uint8_t raster_pixel(int x, int y);     // colour at a pixel; 0 outside the frame
long raster_dropped();                  // writes that fell outside the frame
// Smallest and largest x and y of those writes (unchanged when none).
void raster_dropped_bounds(int& x1, int& y1, int& x2, int& y2);

void raster_colour(int c);              // drawing colour of lines, outlines and text
void raster_line_width(int w);          // 1 or 3 pixels (anything else counts as 1)

// Fill of bars, filled polygons and flood fill: every pixel of a fill takes
// colour where its pattern bit is set and the background colour 0 where not.
void raster_fill_solid(int colour);
void raster_fill_empty();               // the background colour everywhere
void raster_fill_pattern(const std::array<uint8_t, 8>& rows, int colour); // bit 7 is the left pixel

void raster_line(int x1, int y1, int x2, int y2);
void raster_rectangle(int x1, int y1, int x2, int y2); // outline in the line style
void raster_bar(int x1, int y1, int x2, int y2);       // filled, no outline; corners in any order

struct raster_point {
    int x, y;
};
// Open polyline through the points (close it by repeating the first).
void raster_drawpoly(const std::vector<raster_point>& points);
// Fills the polygon (even-odd rule, closed implicitly), then outlines it in
// the drawing colour and line style.
void raster_fillpoly(const std::vector<raster_point>& points);

// Elliptical arc around (x, y), counter-clockwise from start to end degrees
// (0 is to the right, 90 straight up), 1 pixel wide in the drawing colour.
void raster_arc(int x, int y, int start_deg, int end_deg, int xr, int yr);
// End points of the last arc drawn.
void raster_arc_ends(raster_point& start, raster_point& end);

// Fills, with the fill style, the region around (x, y) bounded by pixels of
// colour border (and the frame's edges).  Nothing happens on a border pixel.
void raster_flood_fill(int x, int y, int border);

// Text.  size 1..10 scales the font's glyphs (in font units) to size/3
// pixels a unit; size 0 uses the user scale, mx/dx times 0.4 across and
// my/dy times 1/3 down.  At size 1 the capitals are 7 pixels high.
enum raster_font { font_small, font_serif };
enum raster_hjust { hjust_left, hjust_centre, hjust_right };
enum raster_vjust { vjust_bottom, vjust_centre, vjust_top };
void raster_text_style(raster_font f, int size);
void raster_user_scale(int mx, int dx, int my, int dy);
void raster_justify(raster_hjust h, raster_vjust v);
int raster_text_width(const std::string& s);   // advance of the whole text, pixels
int raster_text_height(const std::string& s);  // capital height, pixels
// Draws s in the drawing colour: horizontally at x by the justification,
// its baseline (bottom), middle of the capitals (centre) or top of the
// capitals (top) at y.
void raster_text(int x, int y, const std::string& s);

// Every text drawn since the last reset, with its box (pixels, inclusive:
// left, capital top, right, baseline), so that a presentation without
// pixels can write the texts as characters at their places.
struct raster_text_entry {
    std::string text;
    int x1, y1, x2, y2;
    int colour;
};
const std::vector<raster_text_entry>& raster_texts();

} // namespace resitab
