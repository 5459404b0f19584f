// The rules of a table that hold for the screen's current table and for
// the tables the command line and the web page make alike, on values only:
// the family a code's letters give, copying an entry's values, the first
// column's bounds, and the range form's checks.  Nothing here reads or
// writes the session.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "calc/curve.h"
#include "calc/custom_slot.h"
#include "state/table_types.h"

namespace resitab {

// Family code of a table code by its element letter: 'P' (platinum; "PI..."
// is the ITS-90 reference curve), 'C' copper, 'F' nickel-iron, 'N' nickel.
// -1 for any other letter.
int16_t family_of_code(const char* code);

// Copies an entry's code, R0, TCR and temperature limits into to, from a
// table_entry or a catalogue_entry; to keeps its own description reference
// (the custom slot never has a description).
template <class Entry> void copy_entry_values(table_entry& to, const Entry& from) {
    std::memcpy(to.code, from.code, sizeof to.code);
    to.r0 = from.r0;
    to.tcr = from.tcr;
    to.tmin_f = from.tmin_f;
    to.tmax_f = from.tmax_f;
}

// An entry's part that the custom slot's rule decides (calc/custom_slot),
// with the family the entry is bound to; and that part put back into an
// entry (its R0 and description kept).
slot_table slot_of(const table_entry& e, int16_t family);
void put_slot(table_entry& e, const slot_table& s);

// deg_f as a value of the first column of a table of settings and curve
// c: the whole temperature in settings.unit for a temperature-first table,
// otherwise the resistance of c at that temperature (an error result of
// the curve passes through unchanged; -1.0 when c is unbound).
double first_column_value(const table_settings& settings, const curve& c, int16_t deg_f);

// settings.min = floor of the lower limit, settings.max = ceiling of the
// upper limit, both as first-column values of the table of curve c.  In a
// resistance-first table an end where c has no resistance (an error
// result, or c unbound) is replaced by the nearest whole degF inside the
// range where it has one; where it has none at all, min 0 and max -1 (no
// rows).
void set_first_column_bounds(table_settings& settings, const curve& c);

// The range form's checks: from and to are whole degrees in unit ('C', or
// degF for any other letter), turned into whole degF as the form does; a
// degC end at the table's limit as whole degC (tconvert) is that limit,
// however its degF rounds.
// Returns the form's refusal message (with its leading space), or stores the
// limits in low_f and high_f and returns null.
const char* check_range(double from, double to, char unit, const table_entry& entry, int16_t& low_f,
                        int16_t& high_f);

// What the range form's checks refuse, as a value: the same checks as
// check_range, in its order.
enum class range_fault { none, reversed, too_low, too_high };
range_fault range_fault_of(double from, double to, char unit, const table_entry& entry, int16_t& low_f,
                           int16_t& high_f);

// The whole degrees of unit that the range check accepts for entry: the
// limits as the form shows them.
std::pair<long, long> accepted_range(const table_entry& entry, char unit);

} // namespace resitab
