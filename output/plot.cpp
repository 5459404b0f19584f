#include "output/plot.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "output/cairo_file.h"
#include "platform/cp437.h"

namespace resitab {

namespace {

constexpr std::array<std::array<uint8_t, 3>, 8> palette = {{
    {0x1f, 0x77, 0xb4}, // blue
    {0xd6, 0x27, 0x28}, // red
    {0x2c, 0xa0, 0x2c}, // green
    {0x94, 0x67, 0xbd}, // purple
    {0xff, 0x7f, 0x0e}, // orange
    {0x8c, 0x56, 0x4b}, // brown
    {0xe3, 0x77, 0xc2}, // pink
    {0x17, 0xbe, 0xcf}, // cyan
}};

constexpr const char* face = "DejaVu Sans";

// Sizes in units of a 1200 x 800 drawing, scaled to the one asked for.
struct metrics {
    double u;
    double title() const { return 22 * u; }
    double label() const { return 16 * u; }
    double tick() const { return 14 * u; }
    double row() const { return 22 * u; }
};

metrics metrics_of(int width, int height) {
    return {std::max(0.25, std::min(width / 1200.0, height / 800.0))};
}

// A step of 1, 2 or 5 times a power of ten giving about target intervals.
double nice_step(double span, int target) {
    const double raw = span / target;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    const double m = raw / p;
    return (m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10) * p;
}

struct range {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void add(double v) {
        if (!std::isfinite(v)) return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    bool empty() const { return lo > hi; }
};

// Widens r to whole ticks; a range of one value gets room around it.
void round_axis(range r, int target, double& lo, double& hi, double& step) {
    if (r.empty()) r = {0, 1};
    if (r.hi - r.lo <= 1e-12 * std::max(1.0, std::fabs(r.lo))) {
        const double d = r.lo != 0 ? std::fabs(r.lo) * 0.1 : 1.0;
        r.lo -= d;
        r.hi += d;
    }
    step = nice_step(r.hi - r.lo, target);
    lo = std::floor(r.lo / step + 1e-9) * step;
    hi = std::ceil(r.hi / step - 1e-9) * step;
}

std::size_t legend_rows(const plot_figure& fig) { return fig.series.size() + fig.bands.size(); }

std::string tick_text(double v, double step) {
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    if (std::fabs(v) < step * 1e-6) v = 0; // no "-0"
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

void set_colour(cairo_t* cr, std::array<uint8_t, 3> c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, alpha);
}

// Text at (x, y): ax 0 left, 0.5 centred, 1 right; y is the text's middle.
void draw_text(cairo_t* cr, const std::string& utf8, double x, double y, double size, double ax,
               bool bold = false) {
    cairo_select_font_face(cr, face, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t te;
    cairo_text_extents(cr, "0", &te); // one height for every label, so rows line up
    const double middle = te.y_bearing + te.height / 2;
    cairo_text_extents(cr, utf8.c_str(), &te);
    cairo_move_to(cr, x - ax * te.x_advance, y - middle);
    cairo_show_text(cr, utf8.c_str());
}

void draw_figure(cairo_t* cr, const plot_figure& fig, int width, int height) {
    const metrics m = metrics_of(width, height);
    const plot_layout l = layout_plot(fig, width, height);
    auto px = [&](double x) { return l.left + (x - l.x_min) / (l.x_max - l.x_min) * (l.right - l.left); };
    auto py = [&](double y) { return l.bottom - (y - l.y_min) / (l.y_max - l.y_min) * (l.bottom - l.top); };

    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);

    // Grid.
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    cairo_set_line_width(cr, 1 * m.u);
    for (double x = l.x_min; x <= l.x_max + l.x_step * 1e-6; x += l.x_step) {
        cairo_move_to(cr, px(x), l.top);
        cairo_line_to(cr, px(x), l.bottom);
    }
    for (double y = l.y_min; y <= l.y_max + l.y_step * 1e-6; y += l.y_step) {
        cairo_move_to(cr, l.left, py(y));
        cairo_line_to(cr, l.right, py(y));
    }
    cairo_stroke(cr);

    cairo_save(cr);
    cairo_rectangle(cr, l.left, l.top, l.right - l.left, l.bottom - l.top);
    cairo_clip(cr);
    if (l.y_min < 0 && l.y_max > 0) {
        cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
        cairo_set_line_width(cr, 1.2 * m.u);
        cairo_move_to(cr, l.left, py(0));
        cairo_line_to(cr, l.right, py(0));
        cairo_stroke(cr);
    }
    // Bands: each run of finite points a filled outline, its edges drawn.
    for (std::size_t b = 0; b < fig.bands.size(); ++b) {
        const plot_band& band = fig.bands[b];
        const std::size_t n = std::min({band.x.size(), band.lo.size(), band.hi.size()});
        auto ok = [&](std::size_t i) {
            return std::isfinite(band.x[i]) && std::isfinite(band.lo[i]) && std::isfinite(band.hi[i]);
        };
        for (std::size_t i = 0; i < n;) {
            if (!ok(i)) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < n && ok(j)) ++j;
            cairo_new_path(cr);
            for (std::size_t k = i; k < j; ++k) cairo_line_to(cr, px(band.x[k]), py(band.hi[k]));
            for (std::size_t k = j; k-- > i;) cairo_line_to(cr, px(band.x[k]), py(band.lo[k]));
            cairo_close_path(cr);
            set_colour(cr, band_colour(b), 0.22);
            cairo_fill_preserve(cr);
            set_colour(cr, band_colour(b));
            cairo_set_line_width(cr, 1.5 * m.u);
            cairo_stroke(cr);
            i = j;
        }
    }
    for (std::size_t s = 0; s < fig.series.size(); ++s) {
        const plot_series& ser = fig.series[s];
        const std::size_t n = std::min(ser.x.size(), ser.y.size());
        if (ser.markers) continue; // drawn unclipped below, so a point on the frame shows whole
        set_colour(cr, series_colour(s));
        cairo_set_line_width(cr, 2.5 * m.u);
        bool pen = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (!std::isfinite(ser.x[i]) || !std::isfinite(ser.y[i])) {
                pen = false;
                continue;
            }
            if (pen)
                cairo_line_to(cr, px(ser.x[i]), py(ser.y[i]));
            else
                cairo_move_to(cr, px(ser.x[i]), py(ser.y[i]));
            pen = true;
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    for (std::size_t s = 0; s < fig.series.size(); ++s) {
        const plot_series& ser = fig.series[s];
        if (!ser.markers) continue;
        set_colour(cr, series_colour(s));
        for (std::size_t i = 0; i < std::min(ser.x.size(), ser.y.size()); ++i) {
            if (!std::isfinite(ser.x[i]) || !std::isfinite(ser.y[i])) continue;
            cairo_new_sub_path(cr);
            cairo_arc(cr, px(ser.x[i]), py(ser.y[i]), 4.5 * m.u, 0, 2 * M_PI);
        }
        cairo_fill(cr);
    }

    // Frame, ticks and their labels.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.5 * m.u);
    cairo_rectangle(cr, l.left, l.top, l.right - l.left, l.bottom - l.top);
    cairo_stroke(cr);
    const double tick = 6 * m.u;
    cairo_set_line_width(cr, 1.2 * m.u);
    for (double x = l.x_min; x <= l.x_max + l.x_step * 1e-6; x += l.x_step) {
        cairo_move_to(cr, px(x), l.bottom);
        cairo_line_to(cr, px(x), l.bottom + tick);
        cairo_stroke(cr);
        draw_text(cr, tick_text(x, l.x_step), px(x), l.bottom + tick + 12 * m.u, m.tick(), 0.5);
    }
    for (double y = l.y_min; y <= l.y_max + l.y_step * 1e-6; y += l.y_step) {
        cairo_move_to(cr, l.left - tick, py(y));
        cairo_line_to(cr, l.left, py(y));
        cairo_stroke(cr);
        draw_text(cr, tick_text(y, l.y_step), l.left - tick - 4 * m.u, py(y), m.tick(), 1);
    }

    // Axis labels and the title.
    draw_text(cr, cp437::to_utf8(fig.x_label), (l.left + l.right) / 2, l.bottom + tick + 42 * m.u, m.label(), 0.5);
    cairo_save(cr);
    cairo_translate(cr, 20 * m.u, (l.top + l.bottom) / 2);
    cairo_rotate(cr, -M_PI / 2);
    draw_text(cr, cp437::to_utf8(fig.y_label), 0, 0, m.label(), 0.5);
    cairo_restore(cr);
    draw_text(cr, cp437::to_utf8(fig.title), width / 2.0, 30 * m.u, m.title(), 0.5, true);

    // Legend: one row per band and series, a swatch and its label.
    double y = l.legend_top;
    const double x0 = l.left, swatch = 36 * m.u;
    for (std::size_t b = 0; b < fig.bands.size(); ++b, y += m.row()) {
        cairo_rectangle(cr, x0, y - 7 * m.u, swatch, 14 * m.u);
        set_colour(cr, band_colour(b), 0.22);
        cairo_fill_preserve(cr);
        set_colour(cr, band_colour(b));
        cairo_set_line_width(cr, 1.5 * m.u);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        draw_text(cr, cp437::to_utf8(fig.bands[b].label), x0 + swatch + 10 * m.u, y, m.tick(), 0);
    }
    for (std::size_t s = 0; s < fig.series.size(); ++s, y += m.row()) {
        set_colour(cr, series_colour(s));
        if (fig.series[s].markers) {
            cairo_arc(cr, x0 + swatch / 2, y, 4.5 * m.u, 0, 2 * M_PI);
            cairo_fill(cr);
        } else {
            cairo_set_line_width(cr, 2.5 * m.u);
            cairo_move_to(cr, x0, y);
            cairo_line_to(cr, x0 + swatch, y);
            cairo_stroke(cr);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        draw_text(cr, cp437::to_utf8(fig.series[s].label), x0 + swatch + 10 * m.u, y, m.tick(), 0);
    }
}

} // namespace

std::optional<plot_format> plot_format_of(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
    std::string ext(path.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "png") return plot_format::png;
    if (ext == "svg") return plot_format::svg;
    if (ext == "pdf") return plot_format::pdf;
    return std::nullopt;
}

std::array<uint8_t, 3> series_colour(std::size_t i) { return palette[i % palette.size()]; }

std::array<uint8_t, 3> band_colour(std::size_t i) { return palette[palette.size() - 1 - i % palette.size()]; }

bool plot_has_data(const plot_figure& fig) {
    for (const plot_series& s : fig.series)
        for (std::size_t i = 0; i < std::min(s.x.size(), s.y.size()); ++i)
            if (std::isfinite(s.x[i]) && std::isfinite(s.y[i])) return true;
    for (const plot_band& b : fig.bands)
        for (std::size_t i = 0; i < std::min({b.x.size(), b.lo.size(), b.hi.size()}); ++i)
            if (std::isfinite(b.x[i]) && std::isfinite(b.lo[i]) && std::isfinite(b.hi[i])) return true;
    return false;
}

plot_layout layout_plot(const plot_figure& fig, int width, int height) {
    const metrics m = metrics_of(width, height);
    range xr, yr;
    for (const plot_series& s : fig.series)
        for (std::size_t i = 0; i < std::min(s.x.size(), s.y.size()); ++i)
            if (std::isfinite(s.x[i]) && std::isfinite(s.y[i])) {
                xr.add(s.x[i]);
                yr.add(s.y[i]);
            }
    for (const plot_band& b : fig.bands)
        for (std::size_t i = 0; i < std::min({b.x.size(), b.lo.size(), b.hi.size()}); ++i)
            if (std::isfinite(b.x[i]) && std::isfinite(b.lo[i]) && std::isfinite(b.hi[i])) {
                xr.add(b.x[i]);
                yr.add(b.lo[i]);
                yr.add(b.hi[i]);
            }
    plot_layout l{};
    round_axis(xr, 10, l.x_min, l.x_max, l.x_step);
    round_axis(yr, 8, l.y_min, l.y_max, l.y_step);
    l.left = 110 * m.u;
    l.right = width - 30 * m.u;
    l.top = 60 * m.u;
    const double legend = static_cast<double>(legend_rows(fig)) * m.row();
    l.bottom = std::max(l.top + 80 * m.u, height - 20 * m.u - legend - 70 * m.u);
    l.legend_top = l.bottom + 80 * m.u;
    return l;
}

std::string write_plot(const plot_figure& fig, const std::string& path, int width, int height) {
    const std::optional<plot_format> format = plot_format_of(path);
    if (!format) return path + ": unknown picture type (use .png, .svg or .pdf)";
    if (!plot_has_data(fig)) return path + ": nothing to plot";
    return write_cairo_file(path, [&](cairo_write_func_t write, void* closure) {
        cairo_surface_t* surface = nullptr;
        double scale = 1;
        switch (*format) {
        case plot_format::png: surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height); break;
        case plot_format::svg: surface = cairo_svg_surface_create_for_stream(write, closure, width, height); break;
        case plot_format::pdf:
            scale = 842.0 / width;
            surface = cairo_pdf_surface_create_for_stream(write, closure, width * scale, height * scale);
            break;
        }
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        draw_figure(cr, fig, width, height);
        cairo_status_t status = cairo_status(cr);
        cairo_destroy(cr);
        if (status == CAIRO_STATUS_SUCCESS && *format == plot_format::png)
            status = cairo_surface_write_to_png_stream(surface, write, closure);
        cairo_surface_finish(surface);
        if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
        return status;
    });
}

} // namespace resitab
