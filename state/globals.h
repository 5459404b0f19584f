// Global state of the user's work: the current table, its settings, the
// printer, disk and table-file settings, and the catalogue.  Every command
// of the screen reads and changes these records directly; a table file is
// a byte image of them (the packed layouts are written by the table-file
// code, not here).  The records' types are in state/table_types.h, which
// the layers that work on values include instead of this header.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "calc/curve.h"
#include "platform/narrow.h"
#include "state/table_types.h"

namespace resitab {

constexpr int16_t no_table = 100; // value of t before any table was chosen

extern table_settings curset;
extern printer_settings printset;
extern disk_settings diskset;
extern file_settings fileset;

extern int16_t t;            // index of the current table, or no_table
extern int16_t table_type;   // equation family of the current table (calc/family)
extern char last_code[4];    // code of the table whose settings are in curset
extern int16_t first_select; // 1 until the first completed table selection
extern int16_t new_file;     // 1 until the named table file has been saved
extern int16_t ntables;      // catalogue entries loaded
extern int16_t cust;         // index of the custom slot, ntables + 1
extern int16_t key;          // first code of the last key read by error_msg

// The custom table's coefficients: A, B, C of a custom Callendar-Van Dusen
// set and a4, b4, a8, b8 of the custom ITS-90 deviation; kept for the run.
extern double custompt[3];
extern double customits[4];

// The curve bound to the current table (state/current.h binds it and gives
// it with the table's R0 and TCR); unbound before the first binding.
extern curve bound_curve;

// 100 catalogue entries, the empty entry after them and the custom slot.
extern std::array<table_entry, max_tables + 2> table_list;


extern const char* const port_names[4]; // "LPT1", "LPT2", "COM1", "COM2"
extern const char blank_line[];         // 79 spaces
extern const char blank_line_50[];      // 50 spaces

// Puts every variable above back to its value at program start and frees the
// catalogue's description texts.  Tests use it to start each scenario from a
// fresh program state; the program itself never needs it.
void reset_globals();

} // namespace resitab
