#include "cli/plot_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include <CLI/CLI.hpp>

#include "values/plot_text.h"
#include "values/work_table.h"
#include "state/table_rules.h"
#include "calc/tolerance.h"
#include "calc/units.h"
#include "output/calib_columns.h"
#include "output/formats.h"
#include "output/plot.h"
#include "platform/cp437.h"
#include "platform/numbers.h"

namespace resitab {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr int samples = 800;

// Text from the command line (UTF-8) as the program's CP437.
std::string from_argument(const std::string& text) {
    std::string out;
    return cp437::utf8_to_cp437(text, out) ? out : text;
}

std::string shown(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

double to_c(double deg, char unit) { return unit == 'F' ? f_to_c(deg) : deg; }
double from_c(double t_c, char unit) { return unit == 'F' ? c_to_f(t_c) : t_c; }

// The table's own range, degC.
void curve_range(const work_table& table, double& lo, double& hi) {
    lo = to_c(table.settings.low_f, 'F');
    hi = to_c(table.settings.high_f, 'F');
}

std::optional<double> resistance(const curve& c, double t_c) {
    const double r = c.resistance(t_c);
    if (!(r >= 0) || !std::isfinite(r)) return std::nullopt;
    return r;
}

std::optional<double> temperature(const curve& c, double r) {
    const double t = c.temperature(r);
    if (!(t >= -273.15) || !std::isfinite(t)) return std::nullopt;
    return t;
}

// The points of the table's curve over lo_c..hi_c: each sample's
// temperature and resistance, evenly spaced in temperature (t-r) or in
// resistance (r-t).
std::vector<row_point> sample_curve(const work_table& table, double lo_c, double hi_c, bool by_resistance) {
    const curve c = table.table_curve();
    std::vector<row_point> points;
    const std::optional<double> r_lo = resistance(c, lo_c), r_hi = resistance(c, hi_c);
    for (int i = 0; i <= samples; ++i) {
        const double f = static_cast<double>(i) / samples;
        if (by_resistance) {
            if (!r_lo || !r_hi) break;
            const double r = *r_lo + (*r_hi - *r_lo) * f;
            const std::optional<double> t = temperature(c, r);
            points.push_back({t ? *t : nan, r});
        } else {
            const double t = lo_c + (hi_c - lo_c) * f;
            const std::optional<double> r = resistance(c, t);
            points.push_back({t, r ? *r : nan});
        }
    }
    return points;
}

std::string legend_label(const work_table& table) {
    std::string label = table.code();
    if (!table.info.empty()) label += "  " + trimmed(table.info.c_str());
    return label;
}

struct plot_request {
    char unit;
    bool by_resistance;
    std::optional<double> from_c, to_c;
};

// The range of the current curve that the request covers, or a status-1
// failure naming the curve.
void covered(const work_table& table, const plot_request& q, double& lo, double& hi) {
    curve_range(table, lo, hi);
    const double own_lo = lo, own_hi = hi;
    if (q.from_c) lo = std::max(lo, *q.from_c);
    if (q.to_c) hi = std::min(hi, *q.to_c);
    if (lo > hi)
        fail(1, table.code() + ": no value within " + shown(from_c(q.from_c.value_or(own_lo), q.unit)) +
                    ".." + shown(from_c(q.to_c.value_or(own_hi), q.unit)) + " " + (q.unit == 'F' ? "degF" : "degC") + " (the curve covers " +
                    shown(from_c(own_lo, q.unit)) + ".." + shown(from_c(own_hi, q.unit)) + ")");
}

// A curve by name alone, without custom options.
curve_options named(const std::string& curve) {
    curve_options o;
    o.curve = curve;
    return o;
}

bool any_finite(const std::vector<double>& x, const std::vector<double>& y) {
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::isfinite(x[i]) && std::isfinite(y[i])) return true;
    return false;
}

void parse_size(const std::string& text, int& w, int& h) {
    const std::size_t x = text.find_first_of("xX");
    const auto part = [&](std::string_view s) -> int {
        const std::optional<long long> v = read_whole(s);
        if (!v || *v < 100 || *v > 10000) return -1;
        return static_cast<int>(*v);
    };
    if (x != std::string::npos) {
        w = part(std::string_view(text).substr(0, x));
        h = part(std::string_view(text).substr(x + 1));
    }
    if (x == std::string::npos || w < 0 || h < 0)
        fail(2, "--size " + echoed(text) + ": give WIDTHxHEIGHT in pixels, each 100..10000");
}

} // namespace

void check_picture_destination(const std::string& path, const std::string& format) {
    if (names_standard_stream(path)) check_output_target(chosen_format("plot", format), path);
}

void write_picture(const std::string& path, const std::string& format,
                   const std::function<std::string(const std::string& path)>& write) {
    if (!names_standard_stream(path)) {
        if (const std::string why = write(path); !why.empty()) fail(1, why);
        return;
    }
    check_picture_destination(path, format);
    write_through_temporary(chosen_format("plot", format).extension, write);
}

void check_picture_name(const std::string& option, const std::string& path) {
    if (names_standard_stream(path)) return; // the type is --format's
    if (!format_of_file("plot", path)) fail(2, option + " " + echoed(path) + ": " + unknown_picture_type());
}

void setup_plot(CLI::App* app, plot_options& o) {
    add_curve_options(app, o.curve);
    app->add_option("MORE", o.more, "further curves (codes or .TBL files) drawn beside the first")->type_name("CURVE");
    app->add_option("-o,--output", o.output,
                    "the picture: " +
                        format_list("plot", "or", [](const output_format& f) { return "FILE" + std::string(f.extension); }) +
                        "; - for standard output")
        ->required()
        ->type_name("FILE");
    add_format_option(app, "plot", o.format, "with -o -: ");
    app->add_option("-u,--unit", o.unit, "temperature unit, C or F")->check(CLI::IsMember({"C", "F"}, CLI::ignore_case))->type_name("UNIT");
    app->add_option("--from", o.from, "lowest temperature drawn (in the unit)")->type_name("NUMBER");
    app->add_option("--to", o.to, "highest temperature drawn (in the unit)")->type_name("NUMBER");
    app->add_option("--orientation", o.orientation,
                    "t-r (resistance over temperature, default) or r-t (temperature over resistance)")
        ->check(CLI::IsMember({"t-r", "r-t", "tr", "rt"}, CLI::ignore_case))->type_name("ORIENTATION");
    app->add_option("--deviation-from", o.deviation_from,
                    "draw each curve minus this catalogue curve: mohm at the same temperature (t-r) "
                    "or mK at the same resistance (r-t)")
        ->type_name("CODE");
    app->add_option("--tolerance", o.tolerance,
                    "with --deviation-from: the band of a class around zero: AA, A, B, C (IEC 60751), "
                    "ASTM-A, ASTM-B (repeatable)")
        ->delimiter(',')
        ->allow_extra_args(false) // one value (or one comma list) per use
        ->type_name("CLASS");
    app->add_flag("--film", o.film, "IEC classes of film elements (default wire-wound)");
    app->add_option("--size", o.size, "PNG size in pixels (default 1200x800; SVG and PDF keep its aspect)")
        ->type_name("WxH");
    app->add_option("--title", o.title, "the picture's title (default: what is drawn)")->type_name("TEXT");
}

int run_plot(const plot_options& o) {
    check_picture_name("--output", o.output);
    if (!o.format.empty() && !names_standard_stream(o.output))
        fail(2, "--format is for -o - (a file's type is its extension)");
    check_picture_destination(o.output, o.format);
    int width = 0, height = 0;
    parse_size(o.size, width, height);
    std::vector<tol_class> classes;
    if (!o.tolerance.empty() && o.deviation_from.empty())
        fail(2, "--tolerance draws a band around the deviation: give --deviation-from");
    for (const std::string& name : o.tolerance) {
        tol_class cls;
        if (const std::string why = tolerance_class_of(name, cls); !why.empty()) fail(2, why);
        classes.push_back(cls);
    }
    const element_build build = o.film ? element_build::film : element_build::wire_wound;

    // The catalogue is read once for every curve the plot names.
    const work_catalogue catalogue = read_cli_catalogue();
    work_table table = choose_curve(catalogue, o.curve);
    plot_request q{};
    q.unit = o.unit.empty() ? (table.settings.unit == 'F' ? 'F' : 'C') : static_cast<char>(std::toupper(o.unit[0]));
    q.by_resistance = !o.orientation.empty() && std::tolower(o.orientation[0]) == 'r';
    auto temperature_option = [&](const char* option, const std::string& text) -> std::optional<double> {
        if (text.empty()) return std::nullopt;
        const std::optional<double> v = read_decimal(text);
        if (!v) fail(2, not_a_number(option, text));
        return to_c(*v, q.unit);
    };
    q.from_c = temperature_option("--from", o.from);
    q.to_c = temperature_option("--to", o.to);
    if (q.from_c && q.to_c && !(*q.from_c < *q.to_c)) fail(2, "--from " + echoed(o.from) + " must lie below --to " + echoed(o.to));

    const bool deviation = !o.deviation_from.empty();
    // The reference as the catalogue spells it.
    std::string ref = from_argument(o.deviation_from);
    if (const int found = catalogue.find(ref); found >= 0)
        ref = trimmed(catalogue.entries[static_cast<std::size_t>(found)].code);
    plot_figure fig;
    const plot_text words = curve_plot_text(deviation ? ref : std::string(), q.by_resistance, q.unit);
    fig.x_label = words.x_label;
    fig.y_label = words.y_label;
    fig.title = !o.title.empty() ? from_argument(o.title) : words.title;

    std::vector<std::string> names{o.curve.curve};
    names.insert(names.end(), o.more.begin(), o.more.end());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) table = choose_curve(catalogue, named(names[i]));
        table.settings.type = q.by_resistance ? 1 : 0;
        table.settings.unit = 'C';
        double lo = 0, hi = 0;
        covered(table, q, lo, hi);
        std::vector<extra_column> dev;
        if (deviation) {
            curve other;
            std::string label;
            std::string why = catalogue_curve(catalogue, o.deviation_from, other, label);
            if (why.empty()) why = add_deviation_column(label, other, table.calib(), dev);
            if (!why.empty()) fail(2, why);
        }
        plot_series s;
        s.label = legend_label(table);
        for (const row_point& p : sample_curve(table, lo, hi, q.by_resistance)) {
            const double deg = from_c(p.t_c, q.unit);
            s.x.push_back(q.by_resistance ? p.r_ohm : deg);
            if (deviation) {
                const std::optional<double> d = dev[0].value(p);
                s.y.push_back(d ? *d : nan);
            } else {
                s.y.push_back(q.by_resistance ? deg : p.r_ohm);
            }
        }
        if (!any_finite(s.x, s.y))
            fail(1, plot_no_value(table.code(), deviation ? ref : std::string()));
        fig.series.push_back(std::move(s));
    }

    std::string note;
    for (const tol_class* cls = classes.data(); cls != classes.data() + classes.size(); ++cls) {
        // The band belongs to the nominal curve the deviation is taken from.
        work_table nominal = choose_curve(catalogue, named(o.deviation_from));
        nominal.settings.type = q.by_resistance ? 1 : 0;
        nominal.settings.unit = 'C'; // the band in K, as the deviation's mK
        std::vector<extra_column> tol;
        const std::string why = add_tolerance_columns(*cls, build, nominal.calib(), tol);
        if (!why.empty()) fail(2, why);
        note = tolerance_curve_note(nominal.calib());
        double lo = 0, hi = 0;
        covered(nominal, q, lo, hi);
        plot_band band;
        band.label = tolerance_band_label(*cls, build);
        for (const row_point& p : sample_curve(nominal, lo, hi, false)) {
            const std::optional<double> b = tol[q.by_resistance ? 0 : 1].value(p);
            band.x.push_back(q.by_resistance ? p.r_ohm : from_c(p.t_c, q.unit));
            band.lo.push_back(b ? -*b * 1000 : nan);
            band.hi.push_back(b ? *b * 1000 : nan);
        }
        if (!any_finite(band.x, band.lo))
            fail(1, band.label + ": no band over the range asked");
        fig.bands.push_back(std::move(band));
    }
    if (!note.empty()) std::fprintf(stderr, "resitab: note: %s\n", note.c_str());

    write_picture(o.output, o.format,
                  [&](const std::string& path) { return write_plot(fig, path, width, height); });
    return 0;
}

} // namespace resitab
