/*
 * Reads a typed value such as "100C" or "138.5ohm", takes it through a table's curve in the
 * direction its unit calls for, and words the answer or the refusal. Text passes through
 * read_value first. convert_one then chooses resistance to temperature or the reverse, lets a
 * value_converter apply the range, and appends the calibration lines. every_curve repeats
 * convert_one over a whole catalogue, while within_classes uses the curve directly to judge a
 * measured sensor against tolerance bands. The conversions of one run share a convert_run, whose
 * note_given flag changes even through a const reference, so the note appears once.
 */
#include "values/convert.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "calc/range_limit.h"
#include "calc/tolerance.h"
#include "calc/units.h"
#include "platform/numbers.h"

namespace resitab {

namespace {

// Whatever is not 'F' is named degC, 'K' included; value_converter::unit_name is the one that can
// say K.
std::string degrees(char unit) { return unit == 'F' ? "degF" : "degC"; }

constexpr const char* uncertainty_not_finite = "the uncertainty of the result is not a finite number";

} // namespace

namespace {

// text without its unit suffix, and the unit (default_unit without one).
std::pair<std::string_view, char> split_unit(std::string_view text, char default_unit) {
    text = trim_blanks(text);
    // The first match wins, so a suffix must stand before any shorter one it ends with. Were "c"
    // tried before "degc", "100degC" would leave "100deg", which is no number.
    static const std::pair<const char*, char> suffixes[] = {
        {"ohms", 'R'}, {"ohm", 'R'}, {"\u2126", 'R'}, {"\u03A9", 'R'}, {"degc", 'C'},
        {"degf", 'F'}, {"\u00B0c", 'C'}, {"\u00B0C", 'C'}, {"\u00B0F", 'F'}, {"\u00B0f", 'F'},
        {"c", 'C'},    {"f", 'F'},       {"k", 'K'}};
    // ASCII letters in any case; the bytes of the signs as they are.
    auto same_ignoring_case = [](std::string_view a, std::string_view b) {
        // Only a to z change, without the locale, so the UTF-8 bytes of the degree and ohm signs
        // must match exactly.
        auto fold = [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; };
        // b is indexed by a's length: the caller has to pass two views of equal size.
        for (std::size_t i = 0; i < a.size(); ++i)
            if (fold(a[i]) != fold(b[i])) return false;
        return true;
    };
    char unit = default_unit;
    for (const auto& [suffix, u] : suffixes) {
        const std::string_view s = suffix;
        // Strictly longer, so that something is left for the number: a lone "C" keeps its letter
        // and is later refused as no decimal.
        if (text.size() > s.size()) {
            if (same_ignoring_case(text.substr(text.size() - s.size()), s)) {
                // "212 F" becomes "212 " here and "212" after the loop below, which takes off
                // spaces only.
                text.remove_suffix(s.size());
                while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
                unit = u;
                break;
            }
        }
    }
    // The view is a part of the caller's text, not a copy, and must not outlive it.
    return {text, unit};
}

} // namespace

// A written unit overrides default_unit. "373.15K" comes back as value 100, unit 'C', number
// "373.15" and typed_unit 'K', so later code computes in degC yet can still report what was typed.
std::optional<typed_value> read_value(std::string_view text, char default_unit) {
    const auto [number, unit] = split_unit(text, default_unit);
    // Unit 0 is left only for text without a suffix when there is no default; not_a_value later
    // tells this case from text that is no number.
    if (!unit) return std::nullopt;
    auto v = read_decimal(number);
    if (!v) return std::nullopt;
    // Kelvin is converted here, once: everything after reads degC.
    if (unit == 'K') return typed_value{*v - 273.15, 'C', std::string(number), 'K'};
    return typed_value{*v, unit, std::string(number), unit};
}

namespace {

// The calibration lines after a result, each on a line of its own, or the
// reason they cannot be given (in why; not_finite: the uncertainty is no
// number).
std::string calib_lines(const convert_run& run, bool from_resistance, double temp_c, char unit, std::string& why,
                        bool& not_finite) {
    const std::vector<std::string> lines =
        calib_convert_lines(run.calib, run.calib_on, from_resistance, temp_c, unit,
                            run.table.model ? &*run.table.model : nullptr, why, not_finite);
    // Stays empty when there are no lines, so callers can append the result without a test.
    std::string out;
    for (const std::string& l : lines) {
        // rfind with position 0 tests the start of the line only. The first note sets the flag in
        // the shared run; later conversions skip theirs, so the same value can give a shorter text
        // the second time.
        if (l.rfind("note: ", 0) == 0) {
            if (run.note_given) continue;
            run.note_given = true;
        }
        out += "\n  " + l;
    }
    return out;
}

} // namespace

// Each check runs only while why is still empty, so the first failure is the one reported. The
// parsed classes and uncertainties are dropped here, since only their validity matters at this
// point.
std::string check_convert_options(const calib_options& o, const calib_table& table) {
    std::vector<tol_class> cls;
    std::string why = calib_classes(o, cls);
    // Tolerance support is asked of the table only when a class was named; a curve without classes
    // is no error otherwise.
    if (why.empty() && !cls.empty()) why = tolerance_unavailable(table);
    double k;
    std::optional<double> u_r, u_t;
    if (why.empty()) why = calib_uncertainty_inputs(o, k, u_r, u_t);
    return why;
}

namespace {

// Why text is no value: a number without a unit where none is the
// default, or no number.  prefix ("P1: ") goes before it.
std::string not_a_value(const std::string& prefix, const std::string& text, char default_unit) {
    // With a default unit a bare number would have been read already, so a decimal here can only
    // lack its unit.
    if (!default_unit && read_decimal(text))
        return prefix + echoed(text) + ": no unit (write 100C, 212F or 138.5ohm, or give --in)";
    // A decimal past a double's range says so.
    if (const auto [number, unit] = split_unit(text, default_unit); unit && past_a_double(number))
        return prefix + "'" + echoed(text) + "': the number " + number_refusal(number);
    return prefix + "'" + echoed(text) + "' is not a value (write 100C, 212F or 138.5ohm)";
}

} // namespace

// Fixes the range in three forms: in the caller's unit for resistance(), in degC for the kelvin
// path, and as resistances at the two ends for the end-of-range rule in temperature().
value_converter::value_converter(const work_table& table, const curve& c, char unit) : c_(c), unit_(unit) {
    const bool f = unit == 'F';
    // Limits are asked for in degF or degC only; kelvin starts from the degC pair.
    std::tie(low_, high_) = table_limits(table, f ? 'F' : 'C');
    low_c_ = f ? f_to_c(low_) : low_;
    high_c_ = f ? f_to_c(high_) : high_;
    r_low_ = c.resistance(low_c_);
    r_high_ = c.resistance(high_c_);
    // Runs last because it overwrites low_ and high_, from which low_c_ and high_c_ were taken. A
    // range of -200..850 degC becomes 73.15..1123.15 K.
    if (unit == 'K') {
        low_ = c_to_k(low_c_);
        high_ = c_to_k(high_c_);
    }
}

const char* value_converter::unit_name() const { return unit_ == 'F' ? "degF" : unit_ == 'K' ? "K" : "degC"; }

double value_converter::resistance(double temp, fault& why) const {
    // Reset on each call, so a caller may reuse one variable and test it afterwards.
    why = fault::none;
    // Written as a negated test so that NaN, which fails both comparisons, counts as outside.
    if (!(temp >= low_ && temp <= high_)) {
        why = fault::outside;
        return std::nan("");
    }
    // A kelvin value within the range stays within it in degC, where
    // taking 273.15 off may round a hair past an end.
    const double t_c = unit_ == 'F' ? f_to_c(temp)
                       : unit_ == 'K' ? std::clamp(k_to_c(temp), low_c_, high_c_)
                                      : temp;
    const double r = c_.resistance(t_c);
    // Zero ohm passes; a negative result or NaN fails the first test and infinity the second.
    if (!(r >= 0.0) || !std::isfinite(r)) {
        why = fault::no_value;
        return std::nan("");
    }
    return r;
}

namespace {

// A value as a message shows it: its shortest text, or "nan", "inf".
std::string shown(double x) {
    // NaN and the infinities are worded here, so number_text gets finite numbers only.
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    return number_text(x, -1);
}

} // namespace

std::string value_converter::no_temperature(const std::string& name, double r) const {
    // low(), high() and unit_name() all follow the converter's unit, so the limits shown match
    // their label for kelvin too.
    return name + ": " + shown(r) + " ohm gives no temperature within " + shown(low()) + ".." + shown(high()) + " " +
           unit_name();
}

std::string value_converter::refused(const std::string& name, double temp, fault why) const {
    // Everything but no_value gets the range wording, fault::none included, so call this only
    // after a refusal.
    if (why == fault::no_value) return name + ": " + shown(temp) + " " + unit_name() + " gives no resistance";
    return name + ": " + shown(temp) + " " + unit_name() + " is outside " + shown(low()) + ".." + shown(high()) + " " +
           unit_name();
}

namespace {

// A value refused: of kind, its value in unit, the limits low..high in
// limits_unit (0: unit's).
setting_refusal value_refused(refusal_kind kind, const std::string& typed, double value, char unit, double low = NAN,
                              double high = NAN, char limits_unit = 0) {
    setting_refusal r = refusal_of("value", kind, typed);
    r.value = value;
    r.unit = unit;
    // The limits stay NaN for a refusal that concerns no range, such as a curve without a
    // resistance at that temperature.
    r.low = low;
    r.high = high;
    r.limits_unit = limits_unit;
    return r;
}

} // namespace

// Status 0 carries text, 1 a value without an answer, 2 a calibration option the table cannot
// take. Only refusals of the value itself fill what; those from the calibration lines leave it
// empty.
conversion convert_one(const convert_run& run, const std::string& text) {
    auto fail = [](int status, std::string why, std::optional<setting_refusal> what = std::nullopt) {
        return conversion{"", status, std::move(why), std::move(what)};
    };
    const std::string& name = run.name;
    const char default_unit = run.default_unit, out_unit = run.out_unit;
    const int decimals = run.decimals;
    auto v = read_value(text, default_unit);
    if (!v)
        return fail(1, not_a_value(name + ": ", text, default_unit),
                    refusal_of("value", !default_unit && read_decimal(text) ? refusal_kind::no_unit
                                                                            : refusal_kind::not_a_value,
                               text));
    if (v->unit == 'R') {
        // A resistance at a limit comes back as the limit (calc/range_limit,
        // the rule quick calc follows too).
        const value_converter conv(run.table, run.c, out_unit);
        // The number as typed goes along because the end-of-range rule looks at the digits
        // written, not only at the double.
        const double temp = conv.temperature(v->value, v->number);
        // NaN is the one failure sign of temperature(), whether the curve had no answer or the
        // answer lay outside the range.
        if (std::isnan(temp))
            return fail(1, conv.no_temperature(name, v->value),
                        value_refused(refusal_kind::no_answer, v->number, v->value, 'R', conv.low(), conv.high(),
                                      out_unit == 'F' ? 'F' : 'C'));
        // The calibration lines take degC whatever unit the answer is printed in.
        const double temp_c = out_unit == 'F' ? f_to_c(temp) : temp;
        std::string why;
        bool not_finite;
        const std::string more = calib_lines(run, true, temp_c, out_unit, why, not_finite);
        // A message in why comes before not_finite, as it ends the run's option with status 2
        // instead of refusing this value with 1.
        if (!why.empty()) return fail(2, why);
        if (not_finite) return fail(1, name + ": " + shown(v->value) + " ohm: " + uncertainty_not_finite);
        return {number_text(temp, decimals) + " " + degrees(out_unit) + more, 0, ""};
    }
    // The range is checked in the value's own unit. Kelvin input already carries unit 'C' here, so
    // 373.15K is compared as 100 with the degC limits.
    const value_converter conv(run.table, run.c, v->unit);
    value_converter::fault refusal;
    const double r = conv.resistance(v->value, refusal);
    if (refusal == value_converter::fault::no_value)
        return fail(1, conv.refused(name, v->value, refusal),
                    value_refused(refusal_kind::no_answer, v->number, v->value, v->unit));
    if (refusal != value_converter::fault::none) {
        // A kelvin value as typed, against the range in degC.
        const bool kelvin = v->typed_unit == 'K';
        // The message speaks in degC, while the refusal as a value puts 273.15 back to give the
        // kelvin figure typed, and marks its limits as degC. For other units 0 means that limits
        // and value share one.
        return fail(1, conv.refused(name, v->value, refusal),
                    value_refused(refusal_kind::outside, v->number, kelvin ? v->value + 273.15 : v->value,
                                  v->typed_unit, conv.low(), conv.high(), kelvin ? 'C' : 0));
    }
    const double temp_c = v->unit == 'F' ? f_to_c(v->value) : v->value;
    // The band in the unit asked for, else in the value's own.
    const char band_unit = run.unit_given ? out_unit : v->unit == 'F' ? 'F' : 'C';
    std::string why;
    bool not_finite;
    const std::string more = calib_lines(run, false, temp_c, band_unit, why, not_finite);
    if (!why.empty()) return fail(2, why);
    if (not_finite)
        return fail(1, name + ": " + shown(v->value) + " " + degrees(v->unit) + ": " + uncertainty_not_finite);
    return {number_text(r, decimals) + " ohm" + more, 0, ""};
}

// Compares the temperature the curve gives for the measured resistance with the reference. If
// 138.6ohm gives 100.25 degC at a reference of 100C, off is 0.25: a band of 0.35 accepts it, one
// of 0.2 does not. measured_c is written only once both texts and the classes have passed.
std::vector<class_verdict> within_classes(const convert_run& run, const std::string& measured,
                                          const std::string& reference, double& measured_c, std::string& why,
                                          std::optional<setting_refusal>* what) {
    why.clear();
    // Sets the message and, where the caller wants it, the structured refusal; the empty vector
    // lets each check return in one statement.
    auto refuse = [&](std::string message, setting_refusal r) {
        why = std::move(message);
        if (what) *what = std::move(r);
        return std::vector<class_verdict>{};
    };
    // Bare numbers read as ohm here and as degC below, so the unit tests that follow catch only an
    // explicit wrong unit, such as "138.6C".
    const std::optional<typed_value> r = read_value(measured, 'R');
    const std::optional<typed_value> t = read_value(reference, 'C');
    if (!r || r->unit != 'R')
        return refuse("the measured value must be a resistance (138.6ohm)",
                      refusal_of("measured", refusal_kind::not_a_value, measured));
    if (!t || t->unit == 'R')
        return refuse("the reference must be a temperature (100C)",
                      refusal_of("reference", refusal_kind::not_a_value, reference));
    // Shared by the three refusals about classes, which differ only in their message.
    setting_refusal no_class = refusal_of("classes", refusal_kind::no_answer);
    no_class.table = run.table.code();
    std::vector<tol_class> classes;
    if (std::string bad = calib_classes(run.calib, classes); !bad.empty()) return refuse(bad, no_class);
    if (classes.empty()) return refuse("choose a tolerance class", no_class);
    if (std::string none = tolerance_unavailable(run.calib_on); !none.empty()) return refuse(none, no_class);
    const double ref_c = t->unit == 'F' ? f_to_c(t->value) : t->value;
    measured_c = run.c.temperature(r->value);
    // The table's limits are not applied here; the reading needs only a finite temperature not
    // below absolute zero.
    if (!std::isfinite(measured_c) || measured_c < -273.15) {
        setting_refusal no_t = refusal_of("measured", refusal_kind::no_answer);
        no_t.value = r->value;
        no_t.unit = 'R';
        return refuse(number_text(r->value, -1) + " ohm gives no temperature", no_t);
    }
    const element_build build = run.calib.film ? element_build::film : element_build::wire_wound;
    std::vector<class_verdict> out;
    for (const tol_class cls : classes) {
        // The band is taken at the reference temperature, not at the measured one.
        const std::optional<double> band = tolerance_band_c(cls, build, ref_c);
        // One class undefined at the reference ends the whole call, and verdicts already gathered
        // are dropped.
        if (!band) {
            setting_refusal outside = refusal_of("class", refusal_kind::outside, tol_class_name(cls));
            outside.value = t->value;
            outside.unit = t->unit == 'F' ? 'F' : 'C';
            return refuse(std::string("class ") + tol_class_name(cls) + " is not defined at " +
                              number_text(t->value, -1) + " " + degrees(outside.unit),
                          outside);
        }
        // A difference in degC is the same number in K. A reading exactly on the band counts as
        // within.
        const double off = std::fabs(measured_c - ref_c);
        out.push_back({tol_class_name(cls), off <= *band, off, *band});
    }
    return out;
}

every_curve::every_curve(const work_catalogue& catalogue, char default_unit, char out_unit, bool unit_given,
                         int decimals)
    : default_unit_(default_unit) {
    // tables_ must be complete before runs_ is filled: each run keeps a reference to its table,
    // and a later growth of the vector would move the tables away from under it.
    tables_.reserve(catalogue.entries.size());
    for (std::size_t i = 0; i < catalogue.entries.size(); ++i) tables_.push_back(table_of_entry(catalogue, i));
    runs_.reserve(tables_.size());
    for (const work_table& t : tables_)
        runs_.push_back(convert_run{t, t.code(), t.table_curve(), t.calib(), none_, default_unit, out_unit, unit_given,
                                    decimals});
}

std::vector<every_curve::answer> every_curve::convert(const std::string& text, std::string& why,
                                                     std::optional<setting_refusal>* what) const {
    why.clear();
    // Read once up front, so text that is no value is refused once and not by each curve in turn.
    const std::optional<typed_value> v = read_value(text, default_unit_);
    if (!v) {
        why = not_a_value("", text, default_unit_);
        if (what)
            *what = refusal_of("every", !default_unit_ && read_decimal(text) ? refusal_kind::no_unit
                                                                             : refusal_kind::not_a_value,
                               text);
        return {};
    }
    std::vector<answer> out;
    for (const convert_run& run : runs_) {
        // Each run reads the text again and applies its own range; a refusal just leaves that
        // curve out of the answers.
        const conversion c = convert_one(run, text);
        if (c.status == 0) out.push_back({run.name, c.text});
    }
    // Reached with a readable value that no curve answered. As in convert_one, kelvin is given
    // back as typed, while the message below shows degC.
    if (out.empty() && what) {
        const bool kelvin = v->typed_unit == 'K';
        *what = value_refused(v->unit == 'R' ? refusal_kind::no_answer : refusal_kind::outside, v->number,
                              kelvin ? v->value + 273.15 : v->value, v->typed_unit);
        (*what)->setting = "every";
    }
    if (out.empty())
        why = number_text(v->value, -1) +
              (v->unit == 'R' ? " ohm: no catalogue curve gives a temperature for it within its range"
                              : " " + degrees(v->unit) + ": outside the range of every catalogue curve");
    return out;
}

} // namespace resitab
