// One conversion as the convert subcommand makes it, and the web page's
// converter too: a value with its unit in, the other quantity out, with the
// calibration lines (tolerance classes, propagated uncertainty) after it.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/curve.h"
#include "calc/range_limit.h"
#include "calc/units.h"
#include "output/calib_columns.h"
#include "platform/numbers.h"
#include "values/refusal.h"
#include "values/work_table.h"

namespace resitab {

// A value and its unit: 'C', 'F' or 'R' (ohm).
struct typed_value {
    double value;
    char unit;
    std::string number; // the number as typed, without its unit
    char typed_unit = 0; // the unit as typed: unit's, or 'K' for kelvin (value is then degC)
};

// A value as typed: a number and a unit suffix (100C, 212 F, 138.5ohm,
// 100 degC, a degree sign or an ohm sign, 373.15K, which reads as degC
// less 273.15; the letters in any case), or with default_unit
// ('C', 'F', 'R'; 0 for none) a bare number.  Nothing when it is neither.
std::optional<typed_value> read_value(std::string_view text, char default_unit);

// What every conversion of one run shares, made once: the table, its
// name, its curve and the table the calibration lines are computed on.
struct convert_run {
    const work_table& table;
    std::string name;
    curve c;
    calib_table calib_on;
    const calib_options& calib;
    char default_unit, out_unit;
    bool unit_given;
    int decimals;
    // The tolerance note says one thing of the whole run: it follows the
    // first result only.
    mutable bool note_given = false;
};

// The numbers of the conversions of one table's curve in one unit, without
// their text: what convert_one computes, for convert itself and for callers
// that hand over doubles (the Python module).  unit is 'C', 'F' or 'K', the
// unit of the temperatures taken and given.
class value_converter {
public:
    value_converter(const work_table& table, const curve& c, char unit);

    // The range temperatures are checked against, in the unit: a model
    // file's own fitted range in double (its fitted ends are the ends), a
    // table's whole degrees (degF as stored, degC as list shows them; K is
    // degC + 273.15).
    double low() const { return low_; }
    double high() const { return high_; }
    char unit() const { return unit_; }
    // "degC", "degF" or "K".
    const char* unit_name() const;

    // The temperature of resistance r within the range, by the end-of-range
    // rule (calc/range_limit; typed is r as written, "" for a number handed
    // over, whose shortest text stands for it); NaN when r gives no
    // temperature within the range (r not a number included).  (A double,
    // not an optional: the loops over arrays call it for every value.)
    double temperature(double r, std::string_view typed = "") const {
        const double temp_c = c_.temperature(r);
        // The rule is applied in the unit of the range: degF, or degC (kelvin
        // is degC moved).  A number handed over stands as its shortest text.
        auto text = [r, typed] { return typed.empty() && std::isfinite(r) ? number_text(r, -1) : std::string(typed); };
        if (unit_ == 'F') return range_answer(c_to_f(temp_c), low_, high_, 0.0018, text, r_low_, r_high_) + 0.0;
        const double within = range_answer(temp_c, low_c_, high_c_, 0.001, text, r_low_, r_high_);
        return unit_ == 'K' ? c_to_k(within) : within + 0.0; // the platinum inverse gives -0.0 at R0
    }

    // The resistance at temperature temp, or NaN with why set: outside,
    // temp is not within the range (or not a number); no_value, the curve
    // gives no resistance there.
    enum class fault { none, outside, no_value };
    double resistance(double temp, fault& why) const;

    // The messages of convert for value refused (a resistance for
    // temperature, a temperature for resistance), naming the table name:
    // "P1: 900 degC is outside -200..850 degC", "P1: 500 ohm gives no
    // temperature within -200..850 degC".
    std::string no_temperature(const std::string& name, double r) const;
    std::string refused(const std::string& name, double temp, fault why) const;

private:
    curve c_;
    char unit_;
    double low_, high_;         // in unit_
    double low_c_, high_c_;     // the same in degC (K: the range the rule checks)
    double r_low_, r_high_;     // the curve at the ends
};

// The options' own checks for convert, made before any value is read: the
// classes and the uncertainties as numbers, and whether the table's curve
// has tolerance classes.  "" when they pass, otherwise the usage error.
std::string check_convert_options(const calib_options& o, const calib_table& table);

// A conversion's answer: the result line with its calibration lines
// ("\n  " before each), or status (1 a value without an answer, 2 a
// calibration option the table cannot take) and the message naming it.
struct conversion {
    std::string text;
    int status = 0;
    std::string why;
    // A value refused (status 1) as a value, for a caller with words of
    // its own: setting "value", kind not_a_value, no_unit, outside or
    // no_answer, with the value, its unit and the limits.
    std::optional<setting_refusal> what = std::nullopt;
};

// One conversion as quick calc makes it: the temperature range is the
// table's own (a model's own range in double), checked in the
// temperature's unit.
conversion convert_one(const convert_run& run, const std::string& text);

// Whether a sensor of the run's curve that reads the resistance measured
// (text as convert takes it, "138.6ohm") at the temperature reference
// ("100C") is within each class the run's options name: the temperature
// the curve gives for measured, how far that lies from reference (K), and
// the class's band there.  Empty with why set when a value is not of its
// kind, no class is named, the curve has no classes, or reference lies
// outside a class's range.  what, where given, says which as a value: the
// measured value or the reference no value of its kind (setting "measured"
// or "reference", not_a_value, typed), no class named or none the curve has
// ("classes", no_answer, table the curve's code), a resistance without a
// temperature ("measured", no_answer, value), or reference outside a
// class's range ("class", outside, typed the class, value and unit the
// reference's).
struct class_verdict {
    std::string name; // "A", "ASTM-B"
    bool within;
    double off_k, allowed_k;
};
std::vector<class_verdict> within_classes(const convert_run& run, const std::string& measured,
                                          const std::string& reference, double& measured_c, std::string& why,
                                          std::optional<setting_refusal>* what = nullptr);

// One value converted with every curve of the catalogue as it stands (its
// entry's R0 and curve), to tell which curve an unknown sensor follows.
// Built once for a run; default_unit, out_unit, unit_given and decimals as
// convert_run has them.  Not copied: its runs point into its tables.
class every_curve {
  public:
    every_curve(const work_catalogue& catalogue, char default_unit, char out_unit, bool unit_given, int decimals);
    every_curve(const every_curve&) = delete;
    every_curve& operator=(const every_curve&) = delete;

    // A curve's answer: its code and convert_one's result ("20.73 degC",
    // "107.79 ohm").
    struct answer {
        std::string code, text;
    };
    // The answers of the curves that give one, in the catalogue's order, or
    // (empty, why set) the value is not one, or no curve answers it: why is
    // the message then, and the status is 1; what, when given, then holds
    // the refusal as a value (setting "every"; kind not_a_value, no_unit,
    // outside for a temperature or no_answer for a resistance, with the
    // value and its unit as typed).
    std::vector<answer> convert(const std::string& text, std::string& why,
                                std::optional<setting_refusal>* what = nullptr) const;

  private:
    calib_options none_;
    std::vector<work_table> tables_;
    std::vector<convert_run> runs_;
    char default_unit_;
};

} // namespace resitab
