// The cairo module: canvases over cairo's image, SVG and PDF surfaces,
// built as resitab-cairo.so and loaded when a plot or a PDF document is
// first written.
#include "output/cairo/canvas_api.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

// One canvas with its output. For SVG and PDF cairo keeps this object's address as the stream
// closure, so it must stay where it is until close has finished the surface.
struct resitab_canvas {
    cairo_surface_t* surface;
    cairo_t* cr;
    int kind;
    resitab_canvas_write write;
    void* closure;
    double width, height;
    // Between begin_dense_markers and end_dense_markers: the image the
    // markers go to, its pixels to a device unit, and the pixels where a
    // marker's corner has been stamped.
    cairo_surface_t* layer = nullptr;
    // Kept from begin_dense_markers, since the same factor places the stamps and later shrinks the
    // image back onto the page.
    double layer_scale = 1;
    // Row by row, one flag a pixel of layer. Empty means that no marker is left out.
    std::vector<bool> stamped = {};
};

namespace {

// Turns the caller's 0 or nonzero answer into cairo's status. The write error then sticks to the
// surface, where close finds it.
cairo_status_t stream_write(void* closure, const unsigned char* data, unsigned int length) {
    auto* c = static_cast<resitab_canvas*>(closure);
    return c->write(c->closure, data, length) == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// Null comes back only when the canvas itself cannot be allocated. A surface or context that cairo
// could not create is an object in an error state, on which drawing does nothing, and close
// reports the reason.
resitab_canvas* open(int kind, double width, double height, resitab_canvas_write write, void* closure) {
    auto* c = new (std::nothrow) resitab_canvas{nullptr, nullptr, kind, write, closure, width, height};
    if (!c) return nullptr;
    switch (kind) {
    case resitab_canvas_png:
        // A fractional size is cut to whole pixels. A new image is all zero, which is black in
        // RGB24, so the caller has to paint its background.
        c->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height));
        break;
    case resitab_canvas_svg: c->surface = cairo_svg_surface_create_for_stream(stream_write, c, width, height); break;
    case resitab_canvas_pdf: c->surface = cairo_pdf_surface_create_for_stream(stream_write, c, width, height); break;
    // Any other kind gets a one-pixel surface, enough for a context that can measure text; nothing
    // is written for it.
    default: c->surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1); break;
    }
    c->cr = cairo_create(c->surface);
    return c;
}

// Ends the canvas whether or not the drawing succeeded, so c must not be used afterwards. The
// first failure found is the one reported, and why is left untouched on success.
int close(resitab_canvas* c, char* why, std::size_t why_size) {
    // Markers still in a layer here, with no end_dense_markers after them, are dropped without
    // being painted.
    if (c->layer) cairo_surface_destroy(c->layer);
    // Drawing errors are held by the context, so its status is read before it is destroyed.
    cairo_status_t status = cairo_status(c->cr);
    cairo_destroy(c->cr);
    // The image is encoded only after sound drawing; a failed PNG canvas sends no bytes.
    if (status == CAIRO_STATUS_SUCCESS && c->kind == resitab_canvas_png)
        status = cairo_surface_write_to_png_stream(c->surface, stream_write, c);
    // Finishing makes cairo send the last bytes of an SVG or PDF through stream_write, which reads
    // c. It therefore has to come before the delete, and the surface's status is final only after
    // it.
    cairo_surface_finish(c->surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(c->surface);
    cairo_surface_destroy(c->surface);
    delete c;
    if (status != CAIRO_STATUS_SUCCESS && why_size) std::snprintf(why, why_size, "%s", cairo_status_to_string(status));
    return status == CAIRO_STATUS_SUCCESS ? 1 : 0;
}

void save(resitab_canvas* c) { cairo_save(c->cr); }
void restore(resitab_canvas* c) { cairo_restore(c->cr); }
void scale(resitab_canvas* c, double sx, double sy) { cairo_scale(c->cr, sx, sy); }
void translate(resitab_canvas* c, double dx, double dy) { cairo_translate(c->cr, dx, dy); }
void rotate(resitab_canvas* c, double radians) { cairo_rotate(c->cr, radians); }
void set_source_rgb(resitab_canvas* c, double r, double g, double b) { cairo_set_source_rgb(c->cr, r, g, b); }
void set_source_rgba(resitab_canvas* c, double r, double g, double b, double a) {
    cairo_set_source_rgba(c->cr, r, g, b, a);
}
void set_line_width(resitab_canvas* c, double width) { cairo_set_line_width(c->cr, width); }
void set_line_join(resitab_canvas* c, int join) { cairo_set_line_join(c->cr, static_cast<cairo_line_join_t>(join)); }
void set_line_cap(resitab_canvas* c, int cap) { cairo_set_line_cap(c->cr, static_cast<cairo_line_cap_t>(cap)); }
void new_path(resitab_canvas* c) { cairo_new_path(c->cr); }
void new_sub_path(resitab_canvas* c) { cairo_new_sub_path(c->cr); }
void close_path(resitab_canvas* c) { cairo_close_path(c->cr); }
void move_to(resitab_canvas* c, double x, double y) { cairo_move_to(c->cr, x, y); }
void line_to(resitab_canvas* c, double x, double y) { cairo_line_to(c->cr, x, y); }
void rectangle(resitab_canvas* c, double x, double y, double w, double h) { cairo_rectangle(c->cr, x, y, w, h); }
void arc(resitab_canvas* c, double xc, double yc, double radius, double angle1, double angle2) {
    cairo_arc(c->cr, xc, yc, radius, angle1, angle2);
}
void paint(resitab_canvas* c) { cairo_paint(c->cr); }
void fill(resitab_canvas* c) { cairo_fill(c->cr); }
void fill_preserve(resitab_canvas* c) { cairo_fill_preserve(c->cr); }
void stroke(resitab_canvas* c) { cairo_stroke(c->cr); }
void clip(resitab_canvas* c) { cairo_clip(c->cr); }
void show_page(resitab_canvas* c) { cairo_show_page(c->cr); }
void select_font(resitab_canvas* c, const char* family, int italic, int bold) {
    cairo_select_font_face(c->cr, family, italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}
void set_font_size(resitab_canvas* c, double size) { cairo_set_font_size(c->cr, size); }
// The numbers are copied into the module's own struct, so callers need no cairo header.
void text_extents(resitab_canvas* c, const char* utf8, resitab_text_extents* out) {
    cairo_text_extents_t te;
    cairo_text_extents(c->cr, utf8, &te);
    *out = {te.x_bearing, te.y_bearing, te.width, te.height, te.x_advance, te.y_advance};
}
void font_extents(resitab_canvas* c, resitab_font_extents* out) {
    cairo_font_extents_t fe;
    cairo_font_extents(c->cr, &fe);
    *out = {fe.ascent, fe.descent, fe.height, fe.max_x_advance, fe.max_y_advance};
}
void show_text(resitab_canvas* c, const char* utf8) { cairo_show_text(c->cr, utf8); }

// The markers stamped onto target: to_pixels takes the caller's units to
// target's pixels, where one drawn disc is placed to a quarter pixel.
// With stamped (a flag for each of target's width x height pixels) a
// marker whose corner falls in a pixel already stamped is left out: it
// would move the union of the discs by under a pixel.
void stamp_markers(cairo_t* target, const cairo_matrix_t& to_pixels, const double* xy, std::size_t n, double radius,
                   std::vector<bool>* stamped = nullptr, int width = 0, int height = 0) {
    // The disc in device pixels, drawn once at each quarter-pixel offset
    // as a coverage mask.
    double rx = radius, ry = 0;
    // The length of the transformed vector (radius, 0) is the radius in pixels, also under
    // rotation. With unequal x and y scales the markers stay round and take their size from the x
    // axis.
    cairo_matrix_transform_distance(&to_pixels, &rx, &ry);
    const double r = std::hypot(rx, ry);
    // Leaves a pixel before the disc and room for the largest offset after it. With r = 2.5 the
    // size is 8, and the disc shifted by 0.75 ends at 1 + 5 + 0.75 = 6.75.
    const int size = static_cast<int>(std::ceil(2 * r)) + 3;
    constexpr int phases = 4;
    cairo_surface_t* mask[phases][phases];
    for (int py = 0; py < phases; ++py)
        for (int px = 0; px < phases; ++px) {
            mask[py][px] = cairo_image_surface_create(CAIRO_FORMAT_A8, size, size);
            cairo_t* m = cairo_create(mask[py][px]);
            cairo_arc(m, 1 + r + static_cast<double>(px) / phases, 1 + r + static_cast<double>(py) / phases, r, 0,
                      2 * M_PI);
            cairo_fill(m);
            cairo_destroy(m);
        }
    cairo_save(target);
    // The points are taken to pixels below by to_pixels; the target's own matrix would transform
    // them a second time.
    cairo_identity_matrix(target);
    for (std::size_t i = 0; i < n; ++i) {
        double x = xy[2 * i], y = xy[2 * i + 1];
        cairo_matrix_transform_point(&to_pixels, &x, &y);
        // The mask's corner, to the nearest quarter pixel.
        const double qx = std::floor((x - r - 1) * phases + 0.5), qy = std::floor((y - r - 1) * phases + 0.5);
        // With r = 2.5 and x = 10.3 the corner is 6.8, qx is 27, ix is 6 and px is 3, which puts
        // the centre at 6 + 1 + 2.5 + 0.75 = 10.25. Rounding down rather than towards zero keeps
        // px in 0..3 left of the edge too: qx = -1 gives ix = -1 and px = 3.
        const double ix = std::floor(qx / phases), iy = std::floor(qy / phases);
        const int px = static_cast<int>(qx - ix * phases), py = static_cast<int>(qy - iy * phases);
        // A corner outside the image has no flag, but its disc may still reach in, so such a
        // marker is drawn without the test.
        if (stamped && !stamped->empty() && ix >= 0 && iy >= 0 && ix < width && iy < height) {
            const auto at = static_cast<std::size_t>(iy) * static_cast<std::size_t>(width) + static_cast<std::size_t>(ix);
            if ((*stamped)[at]) continue;
            (*stamped)[at] = true;
        }
        // Lays the target's current source through the disc's coverage, so the colour is the one
        // set at the time of the call.
        cairo_mask_surface(target, mask[py][px], ix, iy);
    }
    cairo_restore(target);
    for (auto& row : mask)
        for (cairo_surface_t* s : row) cairo_surface_destroy(s);
}

// An open layer takes the markers first. Otherwise they become one path on all kinds but PNG,
// where they are stamped straight onto the picture.
void markers(resitab_canvas* c, const double* xy, std::size_t n, double radius) {
    cairo_t* cr = c->cr;
    cairo_matrix_t to_device;
    cairo_get_matrix(cr, &to_device);
    if (c->layer) {
        cairo_matrix_t to_layer = to_device;
        cairo_matrix_t scale;
        cairo_matrix_init_scale(&scale, c->layer_scale, c->layer_scale);
        // The product applies to_device first and the scale second: with 4 pixels to a unit,
        // device point (10, 20) lands on image pixel (40, 80).
        cairo_matrix_multiply(&to_layer, &to_device, &scale);
        // A fresh context has an opaque source, so the A8 layer collects coverage only; the
        // caller's colour plays no part until end_dense_markers.
        cairo_t* layer = cairo_create(c->layer);
        stamp_markers(layer, to_layer, xy, n, radius, &c->stamped, cairo_image_surface_get_width(c->layer),
                      cairo_image_surface_get_height(c->layer));
        cairo_destroy(layer);
        return;
    }
    if (c->kind != resitab_canvas_png) {
        for (std::size_t i = 0; i < n; ++i) {
            // Without a new sub-path cairo_arc would draw a line from the previous disc to this
            // one.
            cairo_new_sub_path(cr);
            cairo_arc(cr, xy[2 * i], xy[2 * i + 1], radius, 0, 2 * M_PI);
        }
        // The discs all turn the same way, so under cairo's default winding rule overlaps stay
        // filled. A path already current at the call is filled along with them, and the path is
        // empty afterwards.
        cairo_fill(cr);
        return;
    }
    stamp_markers(cr, to_device, xy, n, radius);
}

// A second begin before the end is ignored and the first scale stays in force.
void begin_dense_markers(resitab_canvas* c, double pixels_per_unit) {
    if (c->kind == resitab_canvas_png || c->layer) return;
    c->layer_scale = pixels_per_unit;
    // Rounded up so that a fraction of a pixel at the right or bottom edge is still covered. A
    // page of 595 x 842 points at 4 pixels a point takes an image of 2380 x 3368.
    c->layer = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(std::ceil(c->width * pixels_per_unit)),
                                          static_cast<int>(std::ceil(c->height * pixels_per_unit)));
    // Without room for the flags every marker is stamped.
    try {
        c->stamped.assign(static_cast<std::size_t>(cairo_image_surface_get_width(c->layer)) *
                              static_cast<std::size_t>(cairo_image_surface_get_height(c->layer)),
                          false);
    } catch (const std::bad_alloc&) {
        c->stamped.clear();
    }
}

void end_dense_markers(resitab_canvas* c) {
    if (!c->layer) return;
    cairo_surface_flush(c->layer);
    cairo_pattern_t* image = cairo_pattern_create_for_surface(c->layer);
    cairo_matrix_t to_image;
    // A pattern's matrix leads from the page to the image, so it holds the scale itself and not
    // its inverse: device x = 10 reads image x = 40 at a scale of 4.
    cairo_matrix_init_scale(&to_image, c->layer_scale, c->layer_scale);
    cairo_pattern_set_matrix(image, &to_image);
    cairo_save(c->cr);
    // The layer is already laid out in device units, so the caller's transform must not act on it
    // again.
    cairo_identity_matrix(c->cr);
    // The source colour and the clip in force now apply to the whole series, so the colour has to
    // be set before this call.
    cairo_mask(c->cr, image);
    cairo_restore(c->cr);
    cairo_pattern_destroy(image);
    cairo_surface_destroy(c->layer);
    c->layer = nullptr;
    // Releases the flags, so that a later series starts with nothing stamped.
    c->stamped = {};
}

// Filled by position, so the order must follow resitab_canvas_api exactly. Neighbours of the same
// signature, such as scale and translate, would compile unnoticed if swapped.
constexpr resitab_canvas_api table{
    resitab_canvas_version, open, close, save, restore, scale, translate, rotate, set_source_rgb, set_source_rgba,
    set_line_width, set_line_join, set_line_cap, new_path, new_sub_path, close_path, move_to, line_to, rectangle,
    arc, paint, fill, fill_preserve, stroke, clip, show_page, select_font, set_font_size, text_extents,
    font_extents, show_text, markers, begin_dense_markers, end_dense_markers};

} // namespace

// Exported with C linkage, so the symbol is the plain name in RESITAB_CANVAS_ENTRY. The caller
// reads the table by its layout, so a change to the struct needs a new version number, and a
// mismatch gives null.
extern "C" __attribute__((visibility("default"))) const resitab_canvas_api* resitab_canvas_module(uint32_t version) {
    return version == resitab_canvas_version ? &table : nullptr;
}
