// The values a subcommand or the web page works on: the catalogue read
// (once) and the table made from it, with its settings, its custom
// coefficients and its curve, and the checks (with their messages) that
// the options or the page's fields go through on the way.  Nothing here is
// the screen's state: neither reads or writes the screen's current table,
// settings or table list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/curve.h"
#include "calc/model.h"
#include "files/catalogue.h"
#include "files/model_file.h"
#include "files/tblformat.h"
#include "output/calib_columns.h"
#include "output/export.h"
#include "output/table_forms.h"
#include "state/table_types.h"
#include "values/refusal.h"

namespace resitab {

// The catalogue as one subcommand (or the page) read it.
struct work_catalogue {
    std::string path; // the file it came from
    std::vector<catalogue_entry> entries;

    // The entry of code (any case, blanks around ignored), or -1.
    int find(std::string_view code) const;
};

// The table a subcommand or the page works on.
struct work_table {
    table_settings settings;      // unit, orientation, increment, range, first-column bounds
    printer_settings printer;
    table_entry entry;            // code, R0, TCR and limits (entry.info is never set)
    std::string info;             // the catalogue's description ("" for a custom table)
    int16_t family = 0;           // the equation family, as table files store it
    std::array<double, 3> custompt{};  // the custom table's A, B, C
    std::array<double, 4> customits{}; // and a4, b4, a8, b8
    std::optional<curve_model> model;  // the model file that made the table, if one did
    // R0 as the custom R0 option gave it, in full: the table computes with
    // it (entry.r0 holds its float, as a table file would).
    std::optional<double> typed_r0;

    std::string code() const;     // the code without trailing blanks
    // The table's curve: the model's own at full precision when a model
    // file made the table, otherwise the family's binding for typed_r0 (or
    // the entry's R0 widened from its float), the entry's TCR and the custom
    // coefficients.
    curve table_curve() const;
    // True when the curve's R0 is a double of its own (a model's, or
    // typed_r0) rather than the entry's float: what JSON reports.
    bool exact_r0() const { return model.has_value() || typed_r0.has_value(); }
    // The table as the calibration columns take it.
    calib_table calib() const;
    // The table as a writer of output/table_forms takes it, with these rows
    // and the increment as a double; the writer's own options (decimals,
    // extra columns, file form, paper) are left at their defaults.
    table_output output(const row_span& rows, double increment) const;
};

// Catalogue entry i made the table, as the screen makes a table current:
// its full range, its family, the default settings otherwise.
work_table table_of_entry(const work_catalogue& catalogue, std::size_t i);

// A table file's record made the table, as reading it in the File menu does:
// every stored setting, the custom slot and both coefficient sets; its range
// narrowed to the table's own limits.  "" when done; otherwise why not (the
// record names a table in neither the catalogue nor its custom slot, or a
// custom slot the custom-table checks refuse).
std::string table_of_record(const work_catalogue& catalogue, const tbl_record& r, work_table& out);

// The custom options, as the custom-table dialog accepts them: a custom
// Callendar-Van Dusen or ITS-90 table on the table's R0, or the table with
// another R0 (kept in full in typed_r0).  Each drops a model.
void take_custom_cvd(work_table& table, double a, double b, double c);
void take_custom_its(work_table& table, double a4, double b4, double a8, double b8);
void take_custom_r0(work_table& table, double r0);

// Recomputes settings.min and settings.max, the first-column bounds, from
// the range and the curve.
void set_bounds(work_table& table);

// The table a table file's bytes make, or a model file's text (which
// stands for the table file its settings, or its model's custom table,
// make), as the File menu reads a table file.  "" when made; otherwise why
// not (without the file's name).
std::string table_of_file(const work_catalogue& catalogue, std::string bytes, work_table& out);

// The curve of catalogue code code (any case) in out and its code as
// columns name it in label; "" when found, otherwise why not.
std::string catalogue_curve(const work_catalogue& catalogue, const std::string& code, curve& out, std::string& label);

// A code that names no catalogue table: the message.
std::string no_such_table(std::string_view code);

// The custom options checked as the custom-table dialog checks them, then
// taken (take_custom_*).  Nothing when taken; otherwise the refusal (kind
// outside, naming the table; for cvd the first coefficient outside, its
// value and limits) and the table unchanged.  typed is R0 as the user
// wrote it.
std::optional<setting_refusal> take_checked_cvd(work_table& table, double a, double b, double c);
std::optional<setting_refusal> take_checked_its(work_table& table, double a4, double b4, double a8, double b8);

// What of the subrange form the model file's reader refuses by the choice
// of subranges or the custom-table limits, as a value: the choice (setting
// "subranges", not_combined, from and to the subrange numbers chosen below
// and above 0.01 degC, 0 for none), R_TPW outside r0_span (setting "R_TPW",
// typed as given), or the first coefficient outside its_coeff_span (setting
// its name, value, index its place on its side).  nullopt where neither
// refuses it, or a text is no number (form_not_a_number's refusal there).
std::optional<setting_refusal> subrange_form_refusal(const subrange_form& form);
std::optional<setting_refusal> take_checked_r0(work_table& table, double r0, std::string_view typed);

// The temperatures the table's curve serves, lowest and highest, in unit
// ('C' or 'F'): a model file's own range in double (its fitted ends are
// the ends), otherwise the table's limits in whole degrees of the unit.
// What a value or a range is checked against.
std::pair<double, double> table_limits(const work_table& table, char unit);

// The unit ('C' or 'F') and the orientation (0 temperature first, 1
// resistance first), with the first-column bounds that follow.
void take_unit(work_table& table, char unit);
void take_orientation(work_table& table, int16_t type);

// The range from..to in whole degrees of the table's unit (an end not
// given keeps the table's), checked as the range form checks it.  Nothing
// when taken; otherwise the refusal (reversed, too_low or too_high, with
// the range given and the one the table takes).
std::optional<setting_refusal> take_range(work_table& table, std::optional<long> from, std::optional<long> to);

// The most rows a table may have, and the least increment.
inline constexpr long long max_table_rows = 10'000'000;
inline constexpr double min_increment = 0.001;

// The rows of the table for the increment typed ("" for the table's own,
// its float's shortest decimal, so that rows step by what the menu shows),
// checked: a number, at least 0.001, with a float form, and no more than
// max_table_rows rows.  Nothing, with settings.incr, rows and increment
// set; otherwise the refusal.
std::optional<setting_refusal> take_increment(work_table& table, const std::string& typed, row_span& rows, double& increment);

} // namespace resitab
