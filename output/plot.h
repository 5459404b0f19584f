// Plots of curves, deviations and residuals, drawn with cairo to a PNG, SVG
// or PDF file (the file name's extension chooses).  A figure is data only:
// a title, two axis labels, its series (lines or point markers) and bands
// (a filled range around a line); this module lays it out with round ticks,
// a grid, a legend under the plot area naming every series and band, and
// writes it through a temporary file renamed into place.  Text in a figure
// is CP437, as everywhere in the program ("\xF8""C", "m\xEA"); it is drawn
// in a fontconfig sans-serif face as UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace resitab {

struct plot_series {
    std::string label;           // legend text (CP437)
    std::vector<double> x, y;    // same length; a NaN in either breaks a line
    bool markers = false;        // points as dots, not joined
    // Instead of x and y, for a series too long to hold again (a fit's
    // residuals): its length and the function that gives point i.
    std::size_t count = 0;
    std::function<void(std::size_t i, double& x, double& y)> point = {};
};

// How many points series s has, and its point i (0 <= i < that).
std::size_t series_length(const plot_series& s);
void series_point(const plot_series& s, std::size_t i, double& x, double& y);

struct plot_band {
    std::string label;           // legend text (CP437)
    std::vector<double> x, lo, hi; // same length; a NaN leaves a gap
};

struct plot_figure {
    std::string title, x_label, y_label; // CP437
    std::vector<plot_series> series;
    std::vector<plot_band> bands;  // drawn beneath the series
};

// Why a curve of code, or its deviation from the curve reference (when not
// empty), cannot be plotted: it has no value over the range asked.
inline std::string plot_no_value(const std::string& code, const std::string& reference) {
    return code + ": no value" + (reference.empty() ? std::string() : " minus " + reference) + " over the range asked";
}

// Colour of the i-th series (i wraps round the palette), 8-bit RGB; bands
// take the colours from the palette's end backwards.
std::array<uint8_t, 3> series_colour(std::size_t i);
std::array<uint8_t, 3> band_colour(std::size_t i);

// Where a figure lands on a width x height drawing: the plot area in
// drawing units (pixels for PNG) and the axis ranges it spans, each widened
// to whole ticks.
struct plot_layout {
    double left, top, right, bottom; // plot area
    double x_min, x_max, x_step;     // x axis and its tick spacing
    double y_min, y_max, y_step;
    double legend_top;               // the legend's first row (below the x axis label)
};

// The layout write_plot uses.  The figure must hold at least one finite
// point.
plot_layout layout_plot(const plot_figure& fig, int width, int height);

// True when a series or band of fig has a finite point.
bool plot_has_data(const plot_figure& fig);

// "unknown picture type (use .png, .svg or .pdf)": the plot rows'
// extensions.
std::string unknown_picture_type();

// Writes fig to path in the format of its extension (the plot rows of
// output/formats): a width x height PNG, or an SVG or PDF page of that
// aspect (vector; a PDF is 842 pt wide, the long side of A4).  Returns ""
// when the file is written, otherwise the message: "PATH: unknown picture
// type (use .png, .svg or .pdf)" or "PATH: cannot write: reason".  Nothing
// is left at path on failure.
std::string write_plot(const plot_figure& fig, const std::string& path, int width = 1200, int height = 800);

// The writers of the plot rows: fig as that type at path, whatever its
// extension; as write_plot otherwise.
std::string write_png_plot(const plot_figure& fig, const std::string& path, int width, int height);
std::string write_svg_plot(const plot_figure& fig, const std::string& path, int width, int height);
std::string write_pdf_plot(const plot_figure& fig, const std::string& path, int width, int height);

} // namespace resitab
