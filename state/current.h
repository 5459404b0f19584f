// The current table: which entry of table_list the work is on, the one
// guard for reading it, the one way to make an entry (or the custom slot)
// current with its family, binding and range, and the curve it is bound
// to.  Dialogs, table files, the command line, tests and benchmarks all go
// through here.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "calc/curve.h"
#include "calc/family.h"
#include "state/globals.h"

namespace resitab {

// True when n is an index inside table_list (catalogue entries, the empty
// entry after them and the custom slot).
bool in_table_list(int16_t n);

// Entry n, or the empty entry after the catalogue when n is outside the
// list (before the first selection, after a damaged file), so that no
// reader indexes past it.
table_entry& entry_or_empty(int16_t n);

// The current table's entry: entry_or_empty(t).
table_entry& current_entry();

// Family code of a table code by its element letter: 'P' (platinum; "PI..."
// is the ITS-90 reference curve), 'C' copper, 'F' nickel-iron, 'N' nickel.
// -1 for any other letter.
int16_t family_of_code(const char* code);

// The catalogue entry whose code is code, compared without regard to case
// or to blanks around either; -1 when there is none.  Every lookup of a
// code the user typed goes through here.
int16_t find_code(std::string_view code);

// The custom table's coefficients, custompt and customits.
custom_coefficients custom_slot_coefficients();

// The curve a catalogue entry (or the custom slot) binds to under family,
// with the entry's R0 and TCR widened from their stored floats; unbound
// for a family outside 0..6.
curve entry_curve(const table_entry& e, int16_t family);

// Binds the curve of table_type for the current entry's TCR into
// bound_curve and recomputes the first-column bounds (set_min_max).  A
// family outside 0..6 (only a damaged table file has one) leaves the
// binding as it was.
void bind_current();

// The current table's curve: the binding, with the current entry's R0 and
// TCR and, for a custom family, the custom table's coefficients as they
// are now.  Unbound before any binding.
curve current_curve();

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

// Makes entry n current: t = n, last_code = its code, the range its full
// range, table_type = family when family >= 0, otherwise the family of its
// code (an unknown element letter keeps the family in force); then binds.
// For the custom slot pass its family: its code does not tell CVD from
// custom CVD.  Precondition: in_table_list(n).
void make_current(int16_t n, int16_t family = -1);

// deg_f as a value of the first column of a table of settings and curve
// c: the whole temperature in settings.unit for a temperature-first table,
// otherwise the resistance of c at that temperature (an error result of
// the curve passes through unchanged; -1.0 when c is unbound).
double first_column_value(const table_settings& settings, const curve& c, int16_t deg_f);

// settings.min = floor of the lower limit, settings.max = ceiling of the
// upper limit, both as first-column values of the table of curve c.
void set_first_column_bounds(table_settings& settings, const curve& c);

// deg_f as a value of the current table's first column: the whole
// temperature in curset.unit for a temperature-first table, otherwise the
// resistance of the bound forward curve at that temperature (an error result
// of the curve passes through unchanged).
double convert_to_unit(int16_t deg_f);

// curset.min = floor of the lower limit, curset.max = ceiling of the upper
// limit, both as first-column values.
void set_min_max();

// The range form's checks: from and to are whole degrees in unit ('C', or
// degF for any other letter), turned into whole degF as the form does; a
// degC end at the table's limit as whole degC (tconvert) is that limit,
// however its degF rounds.
// Returns the form's refusal message (with its leading space), or stores the
// limits in low_f and high_f and returns null.
const char* check_range(double from, double to, char unit, const table_entry& entry, int16_t& low_f,
                        int16_t& high_f);

// The Custom Table menu's entries without their windows, for the menu and
// for callers that take the values from elsewhere (the command line, the
// web page).

// r0_acceptable (calc/calc.h) is the R0 prompt's check.

// An accepted R0: the custom slot becomes a copy of the current table with
// this R0 and a code ending in X, and the current table.  No rebinding.
void accept_r0(double r0);
// Accepted coefficients: stored in custompt (customits), the slot becomes the
// "PX" ("PIX") table with the current table's R0 and the curve's whole range,
// bound and current, with its bounds computed.
void accept_cvd(double a, double b, double c);
void accept_its(double a4, double b4, double a8, double b8);

// The same check with the command line's message: "" when from..to (whole
// degrees in unit) is taken into low_f and high_f, otherwise "NAME: range
// FROM..TO degC: bottom of range too low (the table takes -200..850 degC)",
// the range given in the unit's whole degrees that the check accepts.
std::string range_refusal(const std::string& name, long from, long to, char unit, const table_entry& entry,
                          int16_t& low_f, int16_t& high_f);
// Makes entries the table list: ntables of them (at most max_tables), the
// empty entry after them and the custom slot at cust.  The descriptions are
// heap blocks of their own.
void install_catalogue(const std::vector<catalogue_entry>& entries);

} // namespace resitab
