// The figure of a curve plot as data, made once for the plot subcommand and
// the web page: the series of each table's curve over its range (resistance
// over temperature, or temperature over resistance), or its deviation from
// a catalogue curve, with the bands of tolerance classes around zero, and
// the words that go with them.  Drawing it is output/plot's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "calc/tolerance.h"
#include "output/plot.h"
#include "values/work_table.h"

namespace resitab {

// What a plot covers.
struct plot_request {
    char unit = 'C';                    // of temperatures: 'C' or 'F'
    bool by_resistance = false;         // r-t: temperature over resistance
    std::optional<double> from_c, to_c; // narrows each curve's own range, degC
    std::string deviation_from;         // a catalogue code (CP437); "" draws the curves
    std::vector<tol_class> classes;     // with deviation_from: a band each
    element_build build = element_build::wire_wound;
    int samples = 800;                  // intervals: samples + 1 points a series
};

// A figure, or why none: status 1 for a curve without a value over the
// range asked (or a range it does not reach), 2 for a reference that is no
// catalogue curve or a band its curve cannot take; why the message.  note
// is what is said of the bands' nominal curve (tolerance_curve_note), ""
// when nothing.  what says, for a page to word, what was refused as a
// value, where it is one of these: a curve without a value over the range
// (setting "plot", no_answer, table the curve's code, typed the reference
// of a deviation or ""), or a band the reference's curve cannot take
// (setting "band", no_answer, table the reference, typed the band's label).
struct plot_data {
    plot_figure fig;
    std::string note;
    int status = 0;
    std::string why;
    std::optional<setting_refusal> what = std::nullopt;
};

// The plot of tables' curves (the first names the figure's unit default),
// each over its own range (settings.low_f..high_f) narrowed by the request:
// samples + 1 points evenly spaced in temperature, or in resistance between
// the resistances at the range's ends.  A series' label is the table's code
// and description; a point without a value is NaN.
plot_data plot_of(const work_catalogue& catalogue, const std::vector<work_table>& tables, const plot_request& q);

} // namespace resitab
