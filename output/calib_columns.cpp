/*
 * Works out tolerance bands, deviations from another curve and propagated uncertainties for a
 * resistance-temperature table, as extra columns or as lines of text for one converted value. Each
 * column added carries a heading, a key and a function from a row_point to a value or nothing;
 * row_point_of makes such a point, in degrees Celsius and ohms, from a row in the table's own
 * layout and unit. The functions hold their own copies of the curve and model. Both forms use
 * curve_slope to pass between temperature and resistance. Refusals come back as text, with an
 * empty string for success.
 */
#include "output/calib_columns.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <limits>

#include "calc/calc.h"
#include "calc/family.h"
#include "calc/propagate.h"
#include "calc/units.h"
#include "platform/numbers.h"

namespace resitab {

namespace {

// Stands for a value that is absent in a plain double. The std::isfinite checks further on turn it
// into an empty cell.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The coefficients count only when they are bound, since both the exact slope and the tolerance
// check read them.
bool is_cvd(const curve& c) {
    return c.family && c.family->callendar && c.has_coef;
}

// The curve as a Callendar-Van Dusen model (R0 and the bound A, B, C), for
// the exact slope.
curve_model cvd_model(const curve& c) {
    // Only R0 and the three coefficients are set, which is what the slope is taken from; the
    // covariance stays at its default.
    curve_model m;
    m.r0 = c.r0;
    for (std::size_t i = 0; i < 3; ++i) m.cvd[i] = c.coef[i];
    return m;
}

// No value for a temperature the curve cannot answer. Writing the test as !(r >= 0) refuses NaN
// together with negative resistances.
std::optional<double> resistance_at(const curve& c, double t_c) {
    if (!std::isfinite(t_c)) return std::nullopt;
    const double r = c.resistance(t_c);
    if (!(r >= 0) || !std::isfinite(r)) return std::nullopt;
    return r;
}

// The inverse of resistance_at. A result below -273 degrees or NaN counts as no solution.
std::optional<double> temperature_at(const curve& c, double r) {
    if (!std::isfinite(r)) return std::nullopt;
    const double t = c.temperature(r);
    if (!(t >= -273) || !std::isfinite(t)) return std::nullopt;
    return t;
}

// Four significant digits, for uncertainties, band widths and k: 0.30123 gives 0.3012.
std::string g4(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

// Seven significant digits, for limits, where a small band beside a large value would vanish with
// four: 100.0585 stays whole, while g4 would give 100.1.
std::string g7(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.7g", v);
    return buf;
}

const char* build_name(element_build b) { return b == element_build::film ? "film" : "wire-wound"; }

bool is_astm(tol_class c) { return c == tol_class::astm_a || c == tol_class::astm_b; }

// ASTM grades are named without the build; the other classes add it in brackets.
std::string class_label(tol_class cls, element_build build) {
    std::string s = std::string(is_astm(cls) ? "grade " : "class ") + tol_class_name(cls);
    if (!is_astm(cls)) s += std::string(" (") + build_name(build) + ")";
    return s;
}

} // namespace

// Type 0 rows lead with the temperature, other types with the resistance. A type 0 row in
// Fahrenheit with first = 212 gives t_c = 100 and second as ohms. A missing second becomes NaN in
// its place.
row_point row_point_of(double first, std::optional<double> second, const table_settings& s) {
    const double other = second ? *second : nan;
    auto to_c = [&](double deg) { return s.unit == 'F' ? f_to_c(deg) : deg; };
    if (s.type == 0) return {to_c(first), other};
    return {to_c(other), first};
}

// The slope in ohms per degree Celsius: exact for a Callendar-Van Dusen curve, else a central
// difference over 0.002 degrees. Readings of 100.00039 and 99.99961 ohm give 0.00078 / 0.002 =
// 0.39. NaN comes back when either neighbour has no value, as can happen at the very end of a
// curve's range.
double curve_slope(const curve& c, double t_c) {
    if (is_cvd(c)) return model_slope(cvd_model(c), t_c);
    constexpr double h = 1e-3;
    const std::optional<double> up = resistance_at(c, t_c + h);
    const std::optional<double> down = resistance_at(c, t_c - h);
    if (!up || !down) return nan;
    return (*up - *down) / (2 * h);
}

// An empty result means that the classes apply. is_cvd comes first, so the coefficients are looked
// at only when they are bound.
std::string tolerance_unavailable(const calib_table& table) {
    if (is_cvd(table.curve) && tolerance_applies(table.curve.coef.data())) return "";
    return table.code + ": tolerance classes are defined for platinum Callendar-Van Dusen curves of alpha 0.00385 only";
}

// Empty also when the classes do not apply at all, since tolerance_unavailable has its own message
// for that. The coefficients are compared exactly, so the slightest difference from the standard
// set brings the note.
std::string tolerance_curve_note(const calib_table& table) {
    if (!tolerance_unavailable(table).empty()) return "";
    const auto& abc = table.curve.coef;
    if (abc[0] == tcr385055[0] && abc[1] == tcr385055[1] && abc[2] == tcr385055[2]) return "";
    return table.code + ": the band is drawn around this table's curve; IEC 60751:2008 defines the classes around "
                        "its own (alpha 0.00385055)";
}

namespace {

// A label as a part of a column key: letters and digits kept, anything
// else an underscore ("ASTM-A" gives "ASTM_A").
std::string key_word(std::string_view label) {
    // Works byte by byte, so a character of several bytes leaves as many underscores.
    std::string out;
    for (char ch : label) {
        const bool kept = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
        out += kept ? ch : '_';
    }
    return out;
}

} // namespace

// Adds four columns: the band in degrees, the band in ohms, and the lowest and highest resistance.
// The refusal comes before the first push_back, so out is unchanged when a message is returned.
std::string add_tolerance_columns(tol_class cls, element_build build, const calib_table& table,
                                  std::vector<extra_column>& out) {
    if (std::string why = tolerance_unavailable(table); !why.empty()) return why;
    const char unit = table.settings.unit == 'F' ? 'F' : 'C';
    const curve c = table.curve;
    const std::string name = tol_class_name(cls), class_key = key_word(name);
    auto band_c = [cls, build](const row_point& p) { return tolerance_band_c(cls, build, p.t_c); };
    out.push_back({"tol " + name + (unit == 'F' ? " (degF)" : " (degC)"),
                   "tolerance_" + class_key + (unit == 'F' ? "_degF" : "_degC"),
                   [band_c, unit](const row_point& p) -> std::optional<double> {
                       // A band is a difference, so Fahrenheit takes the factor 1.8 without the
                       // offset of 32: 0.15 degC becomes 0.27 degF.
                       const std::optional<double> b = band_c(p);
                       if (!b) return std::nullopt;
                       return unit == 'F' ? *b * 1.8 : *b;
                   }});
    // The band in degrees times the local slope: 0.15 at 0.39 ohm per degree is 0.0585 ohm. A row
    // without a resistance gives an empty cell, and the two limit columns, which build on this
    // function, follow suit.
    auto band_ohm = [band_c, c](const row_point& p) -> std::optional<double> {
        const std::optional<double> b = band_c(p);
        if (!b || !std::isfinite(p.r_ohm)) return std::nullopt;
        return *b * curve_slope(c, p.t_c);
    };
    out.push_back({"tol " + name + " (ohm)", "tolerance_" + class_key + "_ohm", band_ohm});
    // Around 100 ohm a band of 0.0585 gives limits of 99.9415 here and 100.0585 in the next
    // column.
    out.push_back({"R min " + name + " (ohm)", "R_min_" + class_key + "_ohm", [band_ohm](const row_point& p) -> std::optional<double> {
                       const std::optional<double> b = band_ohm(p);
                       if (!b) return std::nullopt;
                       return p.r_ohm - *b;
                   }});
    out.push_back({"R max " + name + " (ohm)", "R_max_" + class_key + "_ohm", [band_ohm](const row_point& p) -> std::optional<double> {
                       const std::optional<double> b = band_ohm(p);
                       if (!b) return std::nullopt;
                       return p.r_ohm + *b;
                   }});
    return "";
}

// The label stands unchanged in the heading but passes through key_word for the key. A curve that
// is not bound is refused before anything is added.
std::string add_deviation_column(const std::string& label, const curve& other, const calib_table& table,
                                 std::vector<extra_column>& out) {
    if (!other.bound()) return label + ": the curve of this table cannot be computed";
    // The two curves are compared at the row's input, and the difference is in the unit of the
    // table's result: at equal temperature in milliohms, at equal resistance in millikelvins.
    if (table.settings.type == 0) {
        out.push_back({"minus " + label + " (mohm)", "deviation_from_" + key_word(label) + "_mohm", [other](const row_point& p) -> std::optional<double> {
                           const std::optional<double> r = resistance_at(other, p.t_c);
                           if (!r || !std::isfinite(p.r_ohm)) return std::nullopt;
                           // Positive when this table lies above the other: 100.25 against 100.125
                           // ohm gives 125.
                           return (p.r_ohm - *r) * 1000;
                       }});
    } else {
        out.push_back({"minus " + label + " (mK)", "deviation_from_" + key_word(label) + "_mK", [other](const row_point& p) -> std::optional<double> {
                           const std::optional<double> temp = temperature_at(other, p.r_ohm);
                           if (!temp || !std::isfinite(p.t_c)) return std::nullopt;
                           return (p.t_c - *temp) * 1000;
                       }});
    }
    return "";
}

// One row's uncertainty, shared by both uncertainty columns. u_in is in the unit of the input,
// kelvins for r_from_t and ohms for t_from_r. A null model leaves only the input's share, with no
// gradient or covariance.
std::optional<propagation> point_uncertainty(const curve& c, const curve_model* model, propagate_dir dir,
                                             const row_point& p, double u_in, double k) {
    if (!std::isfinite(p.t_c) || !std::isfinite(p.r_ohm)) return std::nullopt;
    const double slope = curve_slope(c, p.t_c);
    // A flat curve cannot turn a resistance uncertainty into a temperature one. The test holds for
    // both directions.
    if (!std::isfinite(slope) || slope == 0) return std::nullopt;
    const propagation r = model ? propagate(dir, slope, u_in, model_gradient(*model, p.t_c), model->cov, k)
                                : propagate(dir, slope, u_in, {}, {}, k);
    // An uncertainty that is not a finite number is no value.
    if (!std::isfinite(r.u) || !std::isfinite(r.expanded)) return std::nullopt;
    return r;
}

void add_uncertainty_columns(double u_in, double k, const curve_model* model, const calib_table& table,
                             std::vector<extra_column>& out) {
    // Any type but 0 has resistance as the input, so the uncertainty is that of the temperature.
    const bool t_result = table.settings.type != 0;
    const propagate_dir dir = t_result ? propagate_dir::t_from_r : propagate_dir::r_from_t;
    // The model is kept with the columns, as the curve is.
    const std::optional<curve_model> kept = model ? std::optional<curve_model>(*model) : std::nullopt;
    const curve c = table.curve;
    // Captures by value, so the pointer handed on leads to the model copy inside this function
    // object and not to the caller's model.
    auto u = [=](const row_point& p) { return point_uncertainty(c, kept ? &*kept : nullptr, dir, p, u_in, k); };
    const std::string what = t_result ? "u(t) (K)" : "u(R) (ohm)";
    const std::string expanded = std::string(t_result ? "U(t)" : "U(R)") + " k=" + g4(k) + (t_result ? " (K)" : " (ohm)");
    // An uncertainty that is not a finite number is no value: the cell is
    // empty (null in JSON).
    out.push_back({what, t_result ? "u_t_K" : "u_R_ohm", [u](const row_point& p) -> std::optional<double> {
                       const std::optional<propagation> r = u(p);
                       if (!r) return std::nullopt;
                       return r->u;
                   }});
    // Each of the two columns owns a copy of u and works the propagation out again for its own
    // cell.
    out.push_back({expanded, t_result ? "U_t_K" : "U_R_ohm", [u](const row_point& p) -> std::optional<double> {
                       const std::optional<propagation> r = u(p);
                       if (!r) return std::nullopt;
                       return r->expanded;
                   }});
}

// One line for a class at t_c. Outside the class's range the line names the range instead of a
// band.
std::string tolerance_line(tol_class cls, element_build build, const curve& c, double t_c, char unit) {
    const std::string label = class_label(cls, build);
    const std::optional<double> b = tolerance_band_c(cls, build, t_c);
    const char* deg = unit == 'F' ? " degF" : " degC";
    if (!b) {
        double lo, hi;
        tolerance_range(cls, build, lo, hi);
        // The limits are temperatures and take the full conversion with its offset, unlike the
        // band's width further down.
        if (unit == 'F') {
            lo = c_to_f(lo);
            hi = c_to_f(hi);
        }
        return label + ": none outside " + g7(lo) + ".." + g7(hi) + deg;
    }
    const double slope = curve_slope(c, t_c);
    const std::optional<double> r = resistance_at(c, t_c);
    std::string s = label + ": +-" + g4(unit == 'F' ? *b * 1.8 : *b) + deg;
    // The ohm part is left off when the curve gives no resistance or slope here; the band in
    // degrees still stands.
    if (r && std::isfinite(slope))
        s += ", +-" + g4(*b * slope) + " ohm, " + g7(*r - *b * slope) + ".." + g7(*r + *b * slope) + " ohm";
    return s;
}

// The slope is not tested on its own; the finished numbers are, and nothing is returned unless
// both are finite.
std::optional<std::string> uncertainty_line(bool result_is_temperature, const curve& c, double t_c, double u_in,
                                            double k, const curve_model* model) {
    const propagate_dir dir = result_is_temperature ? propagate_dir::t_from_r : propagate_dir::r_from_t;
    const double slope = curve_slope(c, t_c);
    const propagation p = model ? propagate(dir, slope, u_in, model_gradient(*model, t_c), model->cov, k)
                                : propagate(dir, slope, u_in, {}, {}, k);
    if (!std::isfinite(p.u) || !std::isfinite(p.expanded)) return std::nullopt;
    const char* unit = result_is_temperature ? " K" : " ohm";
    std::string s = "u = " + g4(p.u) + unit + ", U (k = " + g4(k) + ") = " + g4(p.expanded) + unit;
    // The split into input and coefficient shares appears only when the model brings a covariance.
    if (model && !model->cov.empty())
        s += " (input " + g4(p.u_input) + unit + ", coefficients " + g4(p.u_model) + unit + ")";
    return s;
}

// The coverage factor and the input uncertainty the options give, checked.
std::string calib_uncertainty_inputs(const calib_options& o, double& k, std::optional<double>& u_r, std::optional<double>& u_t) {
    // Stands unless --coverage replaces it. Zero is refused there, while an uncertainty of 0 is
    // accepted.
    k = 2;
    if (!o.coverage.empty()) {
        const std::optional<double> v = read_decimal(o.coverage);
        if (!v || !(*v > 0)) return "--coverage: '" + echoed(o.coverage) + "' is not a number above 0";
        k = *v;
    }
    // An empty option leaves out unset, so callers can tell an uncertainty that was not given from
    // one of 0.
    auto nonneg = [](const char* name, const std::string& text, std::optional<double>& out) -> std::string {
        if (text.empty()) return "";
        const std::optional<double> v = read_decimal(text);
        if (!v || *v < 0) return std::string(name) + ": '" + echoed(text) + "' is not an uncertainty (a number of 0 or more)";
        out = *v;
        return "";
    };
    std::string why = nonneg("--u-r", o.u_r, u_r);
    if (why.empty()) why = nonneg("--u-t", o.u_t, u_t);
    return why;
}

// Classes keep the order given, repeats included. On an unknown name out already holds those
// before it.
std::string calib_classes(const calib_options& o, std::vector<tol_class>& out) {
    for (const std::string& name : o.tolerance) {
        const std::optional<tol_class> c = tol_class_from_name(name);
        if (!c) return "--tolerance: '" + echoed(name) + "' is no class (AA, A, B, C, ASTM-A or ASTM-B)";
        out.push_back(*c);
    }
    return "";
}

// The lines gathered so far are returned even when why is set, so why has to be looked at first.
// not_finite is separate: why stays empty and only the uncertainty line is absent.
std::vector<std::string> calib_convert_lines(const calib_options& o, const calib_table& table,
                                             bool input_was_resistance, double t_c, char unit,
                                             const curve_model* model, std::string& why, bool& not_finite) {
    std::vector<std::string> lines;
    not_finite = false;
    std::vector<tol_class> cls;
    why = calib_classes(o, cls);
    if (!why.empty()) return lines;
    const element_build build = o.film ? element_build::film : element_build::wire_wound;
    if (!cls.empty()) {
        why = tolerance_unavailable(table);
        if (!why.empty()) return lines;
    }
    for (tol_class c : cls) lines.push_back(tolerance_line(c, build, table.curve, t_c, unit));
    // The note concerns the table's curve and not a class, so it appears once after all the class
    // lines.
    if (!cls.empty())
        if (const std::string note = tolerance_curve_note(table); !note.empty()) lines.push_back("note: " + note);
    double k;
    std::optional<double> u_r, u_t;
    why = calib_uncertainty_inputs(o, k, u_r, u_t);
    if (!why.empty()) return lines;
    // The uncertainty must belong to the quantity that was entered. After these two checks at most
    // one of u_r and u_t is set.
    if (input_was_resistance && u_t) {
        why = "--u-t is for temperature inputs; a resistance takes --u-r";
        return lines;
    }
    if (!input_was_resistance && u_r) {
        why = "--u-r is for resistance inputs; a temperature takes --u-t";
        return lines;
    }
    // --coverage alone is enough for a line. The input uncertainty is then 0, which leaves only
    // the share of the model's coefficients, if there is a model.
    if (u_r || u_t || !o.coverage.empty()) {
        const std::optional<std::string> u =
            uncertainty_line(input_was_resistance, table.curve, t_c, u_r ? *u_r : u_t.value_or(0.0), k, model);
        if (u) lines.push_back(*u);
        else not_finite = true;
    }
    return lines;
}

} // namespace resitab
