// The program's state to and from a table file's record (tbl_record, in
// state/table_types.h): the current table's settings, the printer, disk and
// table-file settings, the equation family, the custom table with both
// custom coefficient sets and the current table's code (files/tblformat.h
// has the 271-byte layout).
#pragma once

#include <cstdint>

#include "state/globals.h"

namespace resitab {

// The program's state as a record: curset, printset, diskset, fileset,
// table_type, the custom slot table_list[cust], custompt, customits and the
// code of table t.
tbl_record state_record();

// Where the table a decoded record names is: the first entry with its code
// among the catalogue entries, the empty entry after them and then the
// record's own custom slot (cust); -1 when none has it.
int16_t record_table(const tbl_record& r);

// Makes a decoded record the program's state with table n (from
// record_table; for cust the record's slot has passed check_custom_slot):
// every stored setting, the custom slot (without a description) and both
// coefficient sets, last_code and t; the stored range narrowed to the
// table's limits (a range wholly outside them becomes the table's full
// range); then the binding and the first-column bounds.  No screen output.
void take_record(const tbl_record& r, int16_t n);

} // namespace resitab
