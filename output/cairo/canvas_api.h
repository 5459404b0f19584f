// The table of drawing functions the cairo module (resitab-cairo.so, the
// one user of cairo) exports for plots and PDF documents, in plain C terms:
// a canvas is a cairo surface with its drawing context, the calls are
// cairo's own with plain numbers, and the bytes of the file go out through
// the caller's write function.  The module keeps nothing between canvases.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

#define RESITAB_CANVAS_ENTRY "resitab_canvas_module"
inline constexpr uint32_t resitab_canvas_version = 2;

struct resitab_canvas;

// What a canvas draws to: a PNG image of width x height pixels (RGB), an
// SVG or PDF page of width x height points, or nothing (a 1 x 1 surface
// for measuring text).
enum resitab_canvas_kind : int { resitab_canvas_png, resitab_canvas_svg, resitab_canvas_pdf, resitab_canvas_measure };

// Takes length bytes of the file; 0, or nonzero when they could not be
// written (the canvas then fails).
using resitab_canvas_write = int (*)(void* closure, const unsigned char* data, unsigned int length);

struct resitab_text_extents {
    double x_bearing, y_bearing, width, height, x_advance, y_advance;
};
struct resitab_font_extents {
    double ascent, descent, height, max_x_advance, max_y_advance;
};

struct resitab_canvas_api {
    uint32_t version;
    // A canvas of kind (write and closure unused for measure and PNG
    // until close); null only when out of memory.
    resitab_canvas* (*open)(int kind, double width, double height, resitab_canvas_write write, void* closure);
    // Finishes the file (a PNG image is encoded now) and frees the canvas:
    // 1 when every byte was written, else 0 with cairo's reason in why.
    int (*close)(resitab_canvas* c, char* why, std::size_t why_size);

    void (*save)(resitab_canvas* c);
    void (*restore)(resitab_canvas* c);
    void (*scale)(resitab_canvas* c, double sx, double sy);
    void (*translate)(resitab_canvas* c, double dx, double dy);
    void (*rotate)(resitab_canvas* c, double radians);

    void (*set_source_rgb)(resitab_canvas* c, double r, double g, double b);
    void (*set_source_rgba)(resitab_canvas* c, double r, double g, double b, double a);
    void (*set_line_width)(resitab_canvas* c, double width);
    // cairo's numbering: join 0 miter, 1 round, 2 bevel; cap 0 butt, 1 round, 2 square.
    void (*set_line_join)(resitab_canvas* c, int join);
    void (*set_line_cap)(resitab_canvas* c, int cap);

    void (*new_path)(resitab_canvas* c);
    void (*new_sub_path)(resitab_canvas* c);
    void (*close_path)(resitab_canvas* c);
    void (*move_to)(resitab_canvas* c, double x, double y);
    void (*line_to)(resitab_canvas* c, double x, double y);
    void (*rectangle)(resitab_canvas* c, double x, double y, double w, double h);
    void (*arc)(resitab_canvas* c, double xc, double yc, double radius, double angle1, double angle2);

    void (*paint)(resitab_canvas* c);
    void (*fill)(resitab_canvas* c);
    void (*fill_preserve)(resitab_canvas* c);
    void (*stroke)(resitab_canvas* c);
    void (*clip)(resitab_canvas* c);
    void (*show_page)(resitab_canvas* c);

    // A toy-API face: family, italic 0/1, bold 0/1.
    void (*select_font)(resitab_canvas* c, const char* family, int italic, int bold);
    void (*set_font_size)(resitab_canvas* c, double size);
    void (*text_extents)(resitab_canvas* c, const char* utf8, resitab_text_extents* out);
    void (*font_extents)(resitab_canvas* c, resitab_font_extents* out);
    void (*show_text)(resitab_canvas* c, const char* utf8);

    // n round markers of radius at the points (x, y pairs in xy) in the
    // current source colour, unclipped.  On a PNG each is filled on its own
    // (one drawn disc, placed to a quarter pixel, stamped at every point:
    // one path of many thousands of discs costs the rasteriser far more
    // time and memory); on SVG and PDF they are one path, filled once.
    void (*markers)(resitab_canvas* c, const double* xy, std::size_t n, double radius);
    // A series of markers too many to keep as paths (SVG and PDF keep every
    // path of a page until it is finished): from begin_dense_markers to
    // end_dense_markers, markers are stamped as on a PNG into an image of
    // the page at pixels_per_unit image pixels to a device unit (a pixel
    // of an SVG, a point of a PDF), which end_dense_markers then paints in
    // the current source colour, as one image.  On a PNG both do nothing.
    void (*begin_dense_markers)(resitab_canvas* c, double pixels_per_unit);
    void (*end_dense_markers)(resitab_canvas* c);
};

// The module's one export: its table for version, or null.
const resitab_canvas_api* resitab_canvas_module(uint32_t version);

} // extern "C"
