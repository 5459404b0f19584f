/*
 * Builds the data of a curve plot from tables and a request, without drawing it. Each table's
 * range is converted to degC, narrowed by the request and sampled into points, which become a
 * series of the curve itself or of its deviation from a catalogue curve. Tolerance bands follow
 * the series, sampled from the reference's nominal curve instead of the tables. Sampling runs in
 * degC, and the asked unit enters only at the figure's values and words. The first refusal ends
 * the work, and no partial figure is returned.
 */
#include "values/plot_data.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "calc/units.h"
#include "output/calib_columns.h"
#include "platform/numbers.h"
#include "values/plot_text.h"

namespace resitab {

namespace {

// Marks a point without a value, which keeps its place in the series so that x and y stay the same
// length.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::string shown(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

double to_c(double deg, char unit) { return unit == 'F' ? f_to_c(deg) : deg; }
double from_c(double t_c, char unit) { return unit == 'F' ? c_to_f(t_c) : t_c; }

std::string trimmed(const std::string& s) { return std::string(trim_blanks(s)); }

// Written as a negated comparison so that NaN is refused along with negative values; infinity
// needs its own test.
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
std::vector<row_point> sample_curve(const work_table& table, double lo_c, double hi_c, bool by_resistance,
                                    int samples) {
    const curve c = table.table_curve();
    std::vector<row_point> points;
    const std::optional<double> r_lo = resistance(c, lo_c), r_hi = resistance(c, hi_c);
    for (int i = 0; i <= samples; ++i) {
        // samples counts intervals and must be above 0, as it divides here: with 4 over 0..100
        // degC, i = 1 gives 0.25 and so 25 degC, and i = 4 the end itself.
        const double f = static_cast<double>(i) / samples;
        if (by_resistance) {
            // Without a resistance at both ends there is nothing to space between, so the list
            // stays empty and plot_of refuses it for want of a finite point.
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
    if (!table.info.empty()) label += "  " + trimmed(table.info);
    return label;
}

// The range of the table's curve that the request covers, or why none.
std::string covered(const work_table& table, const plot_request& q, double& lo, double& hi) {
    lo = to_c(table.settings.low_f, 'F');
    hi = to_c(table.settings.high_f, 'F');
    // Kept before narrowing, as the refusal names the curve's own range too: -200..850 asked from
    // 900 gives lo 900 above hi 850, and the message shows 900..850, then -200..850. A single
    // temperature, lo equal to hi, passes.
    const double own_lo = lo, own_hi = hi;
    if (q.from_c) lo = std::max(lo, *q.from_c);
    if (q.to_c) hi = std::min(hi, *q.to_c);
    if (lo > hi)
        return table.code() + ": no value within " + shown(from_c(q.from_c.value_or(own_lo), q.unit)) + ".." +
               shown(from_c(q.to_c.value_or(own_hi), q.unit)) + " " + (q.unit == 'F' ? "degF" : "degC") +
               " (the curve covers " + shown(from_c(own_lo, q.unit)) + ".." + shown(from_c(own_hi, q.unit)) + ")";
    return "";
}

bool any_finite(const std::vector<double>& x, const std::vector<double>& y) {
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::isfinite(x[i]) && std::isfinite(y[i])) return true;
    return false;
}

plot_data refused(int status, std::string why) {
    plot_data d;
    d.status = status;
    d.why = std::move(why);
    return d;
}

} // namespace

plot_data plot_of(const work_catalogue& catalogue, const std::vector<work_table>& tables, const plot_request& q) {
    plot_data out;
    const bool deviation = !q.deviation_from.empty();
    // The reference as the catalogue spells it.
    std::string ref = q.deviation_from;
    const int found = catalogue.find(ref);
    if (found >= 0) ref = trimmed(catalogue.entries[static_cast<std::size_t>(found)].code);
    const plot_text words = curve_plot_text(deviation ? ref : std::string(), q.by_resistance, q.unit);
    out.fig.x_label = words.x_label;
    out.fig.y_label = words.y_label;
    out.fig.title = words.title;

    // Taken by copy, since the settings are changed below and the caller's tables must stay as
    // they are.
    for (work_table table : tables) {
        table.settings.type = q.by_resistance ? 1 : 0;
        table.settings.unit = 'C';
        double lo = 0, hi = 0;
        // Checked before the reference, so a range the curve does not reach gives status 1 even
        // where the reference would give 2.
        if (std::string why = covered(table, q, lo, hi); !why.empty()) return refused(1, why);
        std::vector<extra_column> dev;
        if (deviation) {
            curve other;
            std::string label;
            std::string why = catalogue_curve(catalogue, q.deviation_from, other, label);
            if (why.empty()) why = add_deviation_column(label, other, table.calib(), dev);
            if (!why.empty()) return refused(2, why);
        }
        plot_series s;
        s.label = legend_label(table);
        for (const row_point& p : sample_curve(table, lo, hi, q.by_resistance, q.samples)) {
            const double deg = from_c(p.t_c, q.unit);
            s.x.push_back(q.by_resistance ? p.r_ohm : deg);
            if (deviation) {
                const std::optional<double> d = dev[0].value(p);
                s.y.push_back(d ? *d : nan);
            } else {
                s.y.push_back(q.by_resistance ? deg : p.r_ohm);
            }
        }
        if (!any_finite(s.x, s.y)) {
            plot_data none = refused(1, plot_no_value(table.code(), deviation ? ref : std::string()));
            none.what = refusal_of("plot", refusal_kind::no_answer, deviation ? ref : std::string());
            none.what->table = table.code();
            return none;
        }
        out.fig.series.push_back(std::move(s));
    }

    // Classes have no effect without a deviation, as a band lies around its zero line; found must
    // also be a real entry before it serves as an index.
    for (const tol_class cls : q.classes) {
        if (!deviation || found < 0) break;
        // The band belongs to the nominal curve the deviation is taken from.
        work_table nominal = table_of_entry(catalogue, static_cast<std::size_t>(found));
        nominal.settings.type = q.by_resistance ? 1 : 0;
        nominal.settings.unit = 'C'; // the band in K, as the deviation's mK
        std::vector<extra_column> tol;
        if (const std::string why = add_tolerance_columns(cls, q.build, nominal.calib(), tol); !why.empty()) {
            plot_data none = refused(2, why);
            none.what = refusal_of("band", refusal_kind::no_answer, tolerance_band_label(cls, q.build));
            none.what->table = ref;
            return none;
        }
        out.note = tolerance_curve_note(nominal.calib());
        double lo = 0, hi = 0;
        // The band spans the nominal curve's own range, narrowed by the request, so it can be
        // longer or shorter than a table's series.
        if (std::string why = covered(nominal, q, lo, hi); !why.empty()) return refused(1, why);
        plot_band band;
        band.label = tolerance_band_label(cls, q.build);
        // Spaced evenly in temperature even when the x axis is resistance, so the band's points
        // need not share x values with a series.
        for (const row_point& p : sample_curve(nominal, lo, hi, false, q.samples)) {
            const std::optional<double> b = tol[q.by_resistance ? 0 : 1].value(p);
            band.x.push_back(q.by_resistance ? p.r_ohm : from_c(p.t_c, q.unit));
            // Scaled to the thousandths the deviation is plotted in: 0.15 becomes -150..150.
            band.lo.push_back(b ? -*b * 1000 : nan);
            band.hi.push_back(b ? *b * 1000 : nan);
        }
        if (!any_finite(band.x, band.lo)) return refused(1, band.label + ": no band over the range asked");
        out.fig.bands.push_back(std::move(band));
    }
    return out;
}

} // namespace resitab
