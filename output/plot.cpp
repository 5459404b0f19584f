/*
 * Turns a plot_figure into a picture file. write_plot picks a writer by the path's extension, and
 * the three writers meet in write_plot_as, which refuses a figure without finite points and hands
 * draw_figure to the canvas writer. draw_figure takes its geometry from layout_plot, which finds
 * the data's extent and rounds it to ticks, then paints from back to front. Both scale their sizes
 * by metrics_of for the same width and height, so text, margins and legend rows agree. Series and
 * band points pass the same finiteness tests in the data check, the layout and the drawing.
 */
#include "output/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "output/canvas_file.h"
#include "output/formats.h"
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
    // Drawing units for one unit of the 1200 x 800 design; the sizes below and the margins are
    // multiples of it.
    double u;
    double title() const { return 22 * u; }
    double label() const { return 16 * u; }
    double tick() const { return 14 * u; }
    double row() const { return 22 * u; }
};

// The tighter side decides, so nothing outgrows the drawing's shape: 600 x 800 gives min(0.5, 1) =
// 0.5. The floor of 0.25 stops text from shrinking further on drawings under 300 x 200.
metrics metrics_of(int width, int height) {
    return {std::max(0.25, std::min(width / 1200.0, height / 800.0))};
}

// A step of 1, 2 or 5 times a power of ten giving about target intervals.
double nice_step(double span, int target) {
    // span must be above zero for the logarithm; round_axis sees to that. Rounding goes upwards,
    // so the span holds at most target steps: span 230 with target 10 gives raw 23, p 10 and m
    // 2.3, hence a step of 50.
    const double raw = span / target;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    const double m = raw / p;
    return (m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10) * p;
}

// Smallest and largest finite value added so far. The infinite starting bounds are crossed, so a
// range that has taken no value reports empty, and the first value sets both ends.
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
    // The test is relative for large values and absolute near zero, so a spread that is mere
    // rounding noise counts as one value. A lone 100 becomes 90 to 110, which with target 10 gives
    // a step of 2; a lone 0 becomes -1 to 1. This also keeps the span given to nice_step above
    // zero.
    if (r.hi - r.lo <= 1e-12 * std::max(1.0, std::fabs(r.lo))) {
        const double d = r.lo != 0 ? std::fabs(r.lo) * 0.1 : 1.0;
        r.lo -= d;
        r.hi += d;
    }
    step = nice_step(r.hi - r.lo, target);
    // The 1e-9 slack keeps a bound already on a tick where it is. In doubles 0.3 / 0.1 comes out
    // just under 3, and a bare floor would start the axis a whole step early, at 0.2.
    lo = std::floor(r.lo / step + 1e-9) * step;
    hi = std::ceil(r.hi / step - 1e-9) * step;
}

// Must count the same rows as the legend loops in draw_figure, because layout_plot reserves their
// height from it.
std::size_t legend_rows(const plot_figure& fig) { return fig.series.size() + fig.bands.size(); }

std::string tick_text(double v, double step) {
    // Just enough decimals to tell neighbouring ticks apart: a step of 0.05 has a logarithm of
    // about -1.3, floored to -2, so two decimals; a step of 20 gives none. The small addition
    // keeps an exact power of ten from falling to the next lower integer.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    if (std::fabs(v) < step * 1e-6) v = 0; // no "-0"
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

void set_colour(const resitab_canvas_api* cv, resitab_canvas* cr, std::array<uint8_t, 3> c, double alpha = 1.0) {
    cv->set_source_rgba(cr, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, alpha);
}

// Text at (x, y): ax 0 left, 0.5 centred, 1 right; y is the text's middle.
void draw_text(const resitab_canvas_api* cv, resitab_canvas* cr, const std::string& utf8, double x, double y, double size, double ax,
               bool bold = false) {
    cv->select_font(cr, face, 0, bold ? 1 : 0);
    cv->set_font_size(cr, size);
    resitab_text_extents te;
    cv->text_extents(cr, "0", &te); // one height for every label, so rows line up
    // y_bearing runs from the baseline up to the top of the glyph and is negative, so middle is
    // negative too, and subtracting it puts the baseline below y. With a bearing of -10 and a
    // height of 10 the baseline lands at y + 5.
    const double middle = te.y_bearing + te.height / 2;
    cv->text_extents(cr, utf8.c_str(), &te);
    cv->move_to(cr, x - ax * te.x_advance, y - middle);
    cv->show_text(cr, utf8.c_str());
}

void draw_figure(const resitab_canvas_api* cv, resitab_canvas* cr, const plot_figure& fig, int width, int height) {
    const metrics m = metrics_of(width, height);
    const plot_layout l = layout_plot(fig, width, height);
    // Data to drawing coordinates. py is flipped, since drawing units grow downwards while the
    // axis grows upwards. The divisors cannot be zero because round_axis leaves each axis at least
    // one step long.
    auto px = [&](double x) { return l.left + (x - l.x_min) / (l.x_max - l.x_min) * (l.right - l.left); };
    auto py = [&](double y) { return l.bottom - (y - l.y_min) / (l.y_max - l.y_min) * (l.bottom - l.top); };

    cv->set_source_rgb(cr, 1, 1, 1);
    cv->paint(cr);
    cv->set_line_join(cr, 1); // round
    cv->set_line_cap(cr, 0);   // butt

    // Grid.
    cv->set_source_rgb(cr, 0.88, 0.88, 0.88);
    cv->set_line_width(cr, 1 * m.u);
    // x is built up by repeated addition and may end slightly above x_max; the tolerance of a
    // millionth of a step keeps the last grid line from being lost. The y loop and the tick loops
    // below use the same bound, so ticks and grid lines coincide.
    for (double x = l.x_min; x <= l.x_max + l.x_step * 1e-6; x += l.x_step) {
        cv->move_to(cr, px(x), l.top);
        cv->line_to(cr, px(x), l.bottom);
    }
    for (double y = l.y_min; y <= l.y_max + l.y_step * 1e-6; y += l.y_step) {
        cv->move_to(cr, l.left, py(y));
        cv->line_to(cr, l.right, py(y));
    }
    cv->stroke(cr);

    // Curves and bands are clipped to the plot area; the matching restore comes before the markers
    // and the frame are drawn.
    cv->save(cr);
    cv->rectangle(cr, l.left, l.top, l.right - l.left, l.bottom - l.top);
    cv->clip(cr);
    // The zero line is drawn only strictly inside the range; at either end it would coincide with
    // the frame.
    if (l.y_min < 0 && l.y_max > 0) {
        cv->set_source_rgb(cr, 0.45, 0.45, 0.45);
        cv->set_line_width(cr, 1.2 * m.u);
        cv->move_to(cr, l.left, py(0));
        cv->line_to(cr, l.right, py(0));
        cv->stroke(cr);
    }
    // Bands: each run of finite points a filled outline, its edges drawn.
    for (std::size_t b = 0; b < fig.bands.size(); ++b) {
        const plot_band& band = fig.bands[b];
        // The shortest vector sets the length, so vectors of unequal length are not read past
        // their end.
        const std::size_t n = std::min({band.x.size(), band.lo.size(), band.hi.size()});
        auto ok = [&](std::size_t i) {
            return std::isfinite(band.x[i]) && std::isfinite(band.lo[i]) && std::isfinite(band.hi[i]);
        };
        for (std::size_t i = 0; i < n;) {
            if (!ok(i)) {
                ++i;
                continue;
            }
            // Points i to j - 1 form one finite run; a gap ends it and the next run becomes an
            // outline of its own.
            std::size_t j = i;
            while (j < n && ok(j)) ++j;
            cv->new_path(cr);
            // The outline goes forwards along hi and back along lo. The backward loop tests k
            // before lowering it, so the unsigned index stops correctly even when i is 0.
            for (std::size_t k = i; k < j; ++k) cv->line_to(cr, px(band.x[k]), py(band.hi[k]));
            for (std::size_t k = j; k-- > i;) cv->line_to(cr, px(band.x[k]), py(band.lo[k]));
            cv->close_path(cr);
            set_colour(cv, cr, band_colour(b), 0.22);
            // The path is kept after the fill so that the stroke below can draw its edges.
            cv->fill_preserve(cr);
            set_colour(cv, cr, band_colour(b));
            cv->set_line_width(cr, 1.5 * m.u);
            cv->stroke(cr);
            i = j;
        }
    }
    for (std::size_t s = 0; s < fig.series.size(); ++s) {
        const plot_series& ser = fig.series[s];
        const std::size_t n = series_length(ser);
        if (ser.markers) continue; // drawn unclipped below, so a point on the frame shows whole
        set_colour(cv, cr, series_colour(s));
        cv->set_line_width(cr, 2.5 * m.u);
        // True while the previous point was finite. After a gap the next point starts a new
        // subpath, so no line bridges the missing values, and one stroke still draws the whole
        // series.
        bool pen = false;
        for (std::size_t i = 0; i < n; ++i) {
            double x, y;
            series_point(ser, i, x, y);
            if (!std::isfinite(x) || !std::isfinite(y)) {
                pen = false;
                continue;
            }
            if (pen)
                cv->line_to(cr, px(x), py(y));
            else
                cv->move_to(cr, px(x), py(y));
            pen = true;
        }
        cv->stroke(cr);
    }
    cv->restore(cr);
    // Markers go to the canvas in batches, so that a series of millions of
    // points is never held again as drawing positions; on SVG and PDF a
    // series of more than one batch becomes one image of its markers
    // (three pixels to a unit), as each marker kept as a path would cost
    // the page far more than the points.
    constexpr std::size_t batch = 1 << 16;
    for (std::size_t s = 0; s < fig.series.size(); ++s) {
        const plot_series& ser = fig.series[s];
        if (!ser.markers) continue;
        set_colour(cv, cr, series_colour(s));
        const std::size_t n = series_length(ser);
        // Tested on n, not on the number of finite points, and repeated unchanged after the loop,
        // so each begin has its end.
        if (n > batch) cv->begin_dense_markers(cr, 3);
        std::vector<double> xy;
        xy.reserve(2 * std::min(n, batch));
        std::size_t i = 0;
        do {
            xy.clear();
            // Holds x and y in turn, hence twice the batch. Skipped points take no room in a
            // batch, so i may advance further than the batch size. With 150000 finite points the
            // calls get 65536, 65536 and 18928 markers.
            for (; i < n && xy.size() < 2 * batch; ++i) {
                double x, y;
                series_point(ser, i, x, y);
                if (!std::isfinite(x) || !std::isfinite(y)) continue;
                xy.push_back(px(x));
                xy.push_back(py(y));
            }
            cv->markers(cr, xy.data(), xy.size() / 2, 4.5 * m.u);
        } while (i < n);
        if (n > batch) cv->end_dense_markers(cr);
    }

    // Frame, ticks and their labels.
    cv->set_source_rgb(cr, 0, 0, 0);
    cv->set_line_width(cr, 1.5 * m.u);
    cv->rectangle(cr, l.left, l.top, l.right - l.left, l.bottom - l.top);
    cv->stroke(cr);
    const double tick = 6 * m.u;
    cv->set_line_width(cr, 1.2 * m.u);
    for (double x = l.x_min; x <= l.x_max + l.x_step * 1e-6; x += l.x_step) {
        cv->move_to(cr, px(x), l.bottom);
        cv->line_to(cr, px(x), l.bottom + tick);
        cv->stroke(cr);
        draw_text(cv, cr, tick_text(x, l.x_step), px(x), l.bottom + tick + 12 * m.u, m.tick(), 0.5);
    }
    for (double y = l.y_min; y <= l.y_max + l.y_step * 1e-6; y += l.y_step) {
        cv->move_to(cr, l.left - tick, py(y));
        cv->line_to(cr, l.left, py(y));
        cv->stroke(cr);
        draw_text(cv, cr, tick_text(y, l.y_step), l.left - tick - 4 * m.u, py(y), m.tick(), 1);
    }

    // Axis labels and the title.
    draw_text(cv, cr, cp437::to_utf8(fig.x_label), (l.left + l.right) / 2, l.bottom + tick + 42 * m.u, m.label(), 0.5);
    // The origin moves to the label's centre first and is then turned a quarter anticlockwise, so
    // the text is centred on it and reads upwards. The restore brings back upright coordinates for
    // the title.
    cv->save(cr);
    cv->translate(cr, 20 * m.u, (l.top + l.bottom) / 2);
    cv->rotate(cr, -M_PI / 2);
    draw_text(cv, cr, cp437::to_utf8(fig.y_label), 0, 0, m.label(), 0.5);
    cv->restore(cr);
    draw_text(cv, cr, cp437::to_utf8(fig.title), width / 2.0, 30 * m.u, m.title(), 0.5, true);

    // Legend: one row per band and series, a swatch and its label.
    double y = l.legend_top;
    const double x0 = l.left, swatch = 36 * m.u;
    for (std::size_t b = 0; b < fig.bands.size(); ++b, y += m.row()) {
        cv->rectangle(cr, x0, y - 7 * m.u, swatch, 14 * m.u);
        set_colour(cv, cr, band_colour(b), 0.22);
        cv->fill_preserve(cr);
        set_colour(cv, cr, band_colour(b));
        cv->set_line_width(cr, 1.5 * m.u);
        cv->stroke(cr);
        cv->set_source_rgb(cr, 0, 0, 0);
        draw_text(cv, cr, cp437::to_utf8(fig.bands[b].label), x0 + swatch + 10 * m.u, y, m.tick(), 0);
    }
    for (std::size_t s = 0; s < fig.series.size(); ++s, y += m.row()) {
        set_colour(cv, cr, series_colour(s));
        // The swatch repeats the dot size or line width used in the plot area, so a change there
        // belongs here as well.
        if (fig.series[s].markers) {
            cv->arc(cr, x0 + swatch / 2, y, 4.5 * m.u, 0, 2 * M_PI);
            cv->fill(cr);
        } else {
            cv->set_line_width(cr, 2.5 * m.u);
            cv->move_to(cr, x0, y);
            cv->line_to(cr, x0 + swatch, y);
            cv->stroke(cr);
        }
        cv->set_source_rgb(cr, 0, 0, 0);
        draw_text(cv, cr, cp437::to_utf8(fig.series[s].label), x0 + swatch + 10 * m.u, y, m.tick(), 0);
    }
}

} // namespace

std::array<uint8_t, 3> series_colour(std::size_t i) { return palette[i % palette.size()]; }

// Working from the opposite end, bands and series share no colour until together they number more
// than the palette's eight: band 0 takes the last entry, series 0 the first.
std::array<uint8_t, 3> band_colour(std::size_t i) { return palette[palette.size() - 1 - i % palette.size()]; }

// A point function takes precedence over the vectors. Without one the shorter vector counts, which
// keeps series_point inside both.
std::size_t series_length(const plot_series& s) { return s.point ? s.count : std::min(s.x.size(), s.y.size()); }

void series_point(const plot_series& s, std::size_t i, double& x, double& y) {
    if (s.point) {
        s.point(i, x, y);
    } else {
        x = s.x[i];
        y = s.y[i];
    }
}

// Stops at the first finite point, so a usual figure costs little; a figure with none is read to
// the end.
bool plot_has_data(const plot_figure& fig) {
    for (const plot_series& s : fig.series)
        for (std::size_t i = 0; i < series_length(s); ++i) {
            double x, y;
            series_point(s, i, x, y);
            if (std::isfinite(x) && std::isfinite(y)) return true;
        }
    for (const plot_band& b : fig.bands)
        for (std::size_t i = 0; i < std::min({b.x.size(), b.lo.size(), b.hi.size()}); ++i)
            if (std::isfinite(b.x[i]) && std::isfinite(b.lo[i]) && std::isfinite(b.hi[i])) return true;
    return false;
}

// Walks all the points once for the axis ranges, then places the plot area from fixed margins and
// the legend's height.
plot_layout layout_plot(const plot_figure& fig, int width, int height) {
    const metrics m = metrics_of(width, height);
    range xr, yr;
    for (const plot_series& s : fig.series)
        for (std::size_t i = 0; i < series_length(s); ++i) {
            double x, y;
            series_point(s, i, x, y);
            // Both coordinates must be finite, so a point that will not be drawn does not stretch
            // the other axis either.
            if (std::isfinite(x) && std::isfinite(y)) {
                xr.add(x);
                yr.add(y);
            }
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
    // The legend grows upwards into the plot area, which keeps a height of at least 80 units. At
    // 1200 x 800 with three rows the legend takes 66, so bottom is 800 - 20 - 66 - 70 = 644,
    // legend_top is 724 and the last row is centred at 768.
    l.bottom = std::max(l.top + 80 * m.u, height - 20 * m.u - legend - 70 * m.u);
    l.legend_top = l.bottom + 80 * m.u;
    return l;
}

namespace {

std::string write_plot_as(int kind, const plot_figure& fig, const std::string& path, int width, int height) {
    // Checked before the canvas file is begun, and needed because layout_plot requires a finite
    // point.
    if (!plot_has_data(fig)) return path + ": nothing to plot";
    // A PDF page is 842 pt wide, drawn in the units of a width-pixel picture.
    const double scale = kind == resitab_canvas_pdf ? 842.0 / width : 1.0;
    return write_canvas_file(path, kind, width * scale, height * scale,
                             [&](const resitab_canvas_api* cv, resitab_canvas* cr) {
                                 cv->scale(cr, scale, scale);
                                 draw_figure(cv, cr, fig, width, height);
                             });
}

} // namespace

std::string unknown_picture_type() {
    return "unknown picture type (use " +
           format_list("plot", "or", [](const output_format& f) { return std::string(f.extension); }) + ")";
}

std::string write_png_plot(const plot_figure& fig, const std::string& path, int width, int height) {
    return write_plot_as(resitab_canvas_png, fig, path, width, height);
}

std::string write_svg_plot(const plot_figure& fig, const std::string& path, int width, int height) {
    return write_plot_as(resitab_canvas_svg, fig, path, width, height);
}

std::string write_pdf_plot(const plot_figure& fig, const std::string& path, int width, int height) {
    return write_plot_as(resitab_canvas_pdf, fig, path, width, height);
}

std::string write_plot(const plot_figure& fig, const std::string& path, int width, int height) {
    const output_format* format = format_of_file("plot", path);
    // Stays null both for an extension without a plot row and for a row whose writer is of another
    // type; either way the message lists the usable extensions.
    const picture_writer* write = format ? std::get_if<picture_writer>(&format->writer) : nullptr;
    if (!write) return path + ": " + unknown_picture_type();
    return (*write)(fig, path, width, height);
}

} // namespace resitab
