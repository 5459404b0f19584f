// Tables as data for other programs: number text at the full precision of a
// double, CSV (RFC 4180, LF line ends) and JSON.  Unlike the page writers,
// these carry no 16-character cells: every value is written as the shortest
// text that reads back to the same double, or with a fixed number of
// decimals when the caller asks for that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/curve.h"
#include "output/calib_columns.h"
#include "platform/json_writer.h"
#include "platform/numbers.h"
#include "state/table_types.h"

namespace resitab {

// One CSV field: quoted (with inner quotes doubled) when it holds a comma, a
// quote, a CR or an LF; otherwise as it stands.
std::string csv_field(std::string_view text);


// The computed column of the row whose first-column value is value, for the
// settings' orientation and unit (no value: nullopt).  A resistance below 0
// and a temperature below -273 degC are the curves' no-value answers.  There
// is no 9999 ohm cap here: that limit belongs to the 16-character cell.
std::optional<double> row_value(double value, const table_settings& settings, const curve& c);

// The rows of a table: first-column values first + i * incr, i = 0 ..
// count - 1, computed in double from the increment as typed.  When the
// increment was typed as a short decimal (at most 9 decimals, no exponent)
// the values are computed exactly in whole units of its last decimal and
// divided once, so that 3 steps of 0.1 from 0 read 0.3 and not
// 0.30000000000000004; otherwise first + i * incr.
struct row_span {
    double first = 0.0;
    double incr = 1.0;
    long long count = 0;
    long long scale = 0;        // 10^decimals of the typed increment, 0 if none
    long long first_scaled = 0; // first * scale (first is whole)
    long long step = 0;         // incr * scale
};

// Value of row i.
inline double row_at(const row_span& rows, long long i) {
    if (rows.scale)
        return static_cast<double>(rows.first_scaled + i * rows.step) / static_cast<double>(rows.scale);
    return rows.first + static_cast<double>(i) * rows.incr;
}

// The rows from the whole number min to max: every step from min that does
// not pass max (a step that lands within a billionth of an increment of max
// counts).  incr_text is the increment as typed ("" when it was not typed:
// incr is then used as it stands).  Precondition: incr > 0 and finite, and
// incr_text, when given, reads as incr.
row_span rows_between(int min, int max, double incr, std::string_view incr_text);

// The rows a writer writes: [from, to) of the table (to < 0: to its end),
// with what comes before the rows when from is 0 and what comes after them
// when they reach the end.  The parts of a table written in turn, from row
// 0 to its end, are the bytes of the whole table.
struct row_part {
    long long from = 0;
    long long to = -1;
};

// Writes the header row and every row (of part) as CSV; false on a write
// error (errno then tells which).  Extra columns follow the two, empty
// where they have no value.
bool write_csv(FILE* out, const row_span& rows, const table_settings& settings, const curve& curve,
               int decimals, const std::vector<extra_column>& extra = {}, row_part part = {});

// The version of the JSON table's layout (format "resitab-table"), raised
// when a member changes meaning or goes.
constexpr int table_json_version = 1;

// Writes the table as one JSON object (json_writer): "format"
// ("resitab-table") and "version", "table" (meta: the object that
// describes the curve, table_json_meta's), "columns" (a key for programs
// and the display label of each) and "rows", an array of [first, second,
// extra...] rows with null for no value (the rows of part, with what comes
// before and after them).  False on a write error (errno then tells which).
bool write_json(FILE* out, const std::string& meta, const row_span& rows,
                const table_settings& settings, const curve& curve, int decimals,
                const std::vector<extra_column>& extra = {}, row_part part = {});

// Names of the first and computed columns, "temperature (degC)" or
// "resistance (ohm)", for the settings' orientation and unit.
std::string first_column_name(const table_settings& settings);
std::string second_column_name(const table_settings& settings);
// Their keys for programs: "temperature_degC", "temperature_degF" or
// "resistance_ohm".
std::string first_column_key(const table_settings& settings);
std::string second_column_key(const table_settings& settings);

// A curve's coefficient by name.
struct named_coefficient {
    const char* name;
    double value;
};

// The coefficients of curve c by name, in output order, as the table JSON's
// "coefficients" holds them: an ITS-90 deviation's under its subranges' own
// names ("a4", "b4", "a7", "b7", "c7"), otherwise the family's ("A", "B",
// "C"); nothing for a curve bound without coefficients.
std::optional<std::vector<named_coefficient>> named_coefficients(const curve& c);

// The element of a catalogue entry by its code's letter ("Platinum",
// "Copper", "Nickel-Iron", "Nickel"; "" for another letter).
const char* element_of(const table_entry& e);

// The object a JSON table's "table" member holds, describing its curve and
// settings: code, element, r0_ohm, tcr_per_degC, family (its name), curve
// (the coefficient set), coefficients (by name; an ITS-90 deviation's under
// its subrange's own names, "a7", "c7"), subranges (for an ITS-90
// deviation, [{"subrange": n, "coefficients": {...}}] lower first, else
// null), unit ("degC" or "degF"),
// orientation, range (whole degrees), first value, increment as a double,
// row count; for write_json.  c is the table's curve; exact_r0: R0 is the
// curve's double (a model file's), otherwise the entry's stored float.
std::string table_json_meta(const table_entry& e, const table_settings& s, const curve& c,
                            bool exact_r0, const row_span& rows, double incr);

} // namespace resitab
