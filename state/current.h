// The current table: which entry of table_list the work is on, the one
// guard for reading it, the one way to make an entry (or the custom slot)
// current with its family, binding and range, and the curve it is bound
// to.  The screen's dialogs, its table files, tests and benchmarks go
// through here; the rules these share with the layers that work on values
// are in state/table_rules.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "calc/curve.h"
#include "calc/family.h"
#include "state/globals.h"
#include "state/table_rules.h"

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

// The catalogue entry whose code is code, compared without regard to case
// or to blanks around either; -1 when there is none.  Every lookup of a
// code the user typed goes through here.
int16_t find_code(std::string_view code);

// The custom table's coefficients, custompt and customits.
custom_coefficients custom_slot_coefficients();

// The curve a catalogue entry (or the custom slot) binds to under family,
// with the entry's R0 and TCR widened from their stored floats; unbound
// for a family the family table lacks.
curve entry_curve(const table_entry& e, int16_t family);

// Binds the curve of table_type for the current entry's TCR into
// bound_curve and recomputes the first-column bounds (set_min_max).  A
// family the family table lacks (only a damaged table file has one)
// leaves the binding as it was.
void bind_current();

// The current table's curve: the binding, with the current entry's R0 and
// TCR and, for a custom family, the custom table's coefficients as they
// are now.  Unbound before any binding.
curve current_curve();

// Makes entry n current: t = n, last_code = its code, the range its full
// range, table_type = family when family >= 0, otherwise the family of its
// code (an unknown element letter keeps the family in force); then binds.
// For the custom slot pass its family: its code does not tell CVD from
// custom CVD.  Precondition: in_table_list(n).
void make_current(int16_t n, int16_t family = -1);

// deg_f as a value of the current table's first column: the whole
// temperature in curset.unit for a temperature-first table, otherwise the
// resistance of the bound forward curve at that temperature (an error result
// of the curve passes through unchanged).
double convert_to_unit(int16_t deg_f);

// curset.min = floor of the lower limit, curset.max = ceiling of the upper
// limit, both as first-column values.
void set_min_max();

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

// Makes entries the table list: ntables of them (at most max_tables), the
// empty entry after them and the custom slot at cust.  The descriptions are
// heap blocks of their own.
void install_catalogue(const std::vector<catalogue_entry>& entries);

} // namespace resitab
