// One conversion as the convert subcommand makes it, and the web page's
// converter too: a value with its unit in, the other quantity out, with the
// calibration lines (tolerance classes, propagated uncertainty) after it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/curve.h"
#include "output/calib_columns.h"
#include "values/work_table.h"

namespace resitab {

// A value and its unit: 'C', 'F' or 'R' (ohm).
struct typed_value {
    double value;
    char unit;
    std::string number; // the number as typed, without its unit
};

// A value as typed: a number and a unit suffix (100C, 212 F, 138.5ohm,
// 100 degC, a degree sign or an ohm sign; the letters in any case), or with default_unit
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
};

// One conversion as quick calc makes it: the temperature range is the
// table's own (a model's own range in double), checked in the
// temperature's unit.
conversion convert_one(const convert_run& run, const std::string& text);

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
    // the message then, and the status is 1.
    std::vector<answer> convert(const std::string& text, std::string& why) const;

  private:
    calib_options none_;
    std::vector<work_table> tables_;
    std::vector<convert_run> runs_;
    char default_unit_;
};

} // namespace resitab
