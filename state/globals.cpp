/*
 * Defines the state shared by the whole program and puts it back to its start values on request.
 */
#include "state/globals.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"

namespace resitab {

table_settings curset;
printer_settings printset;
disk_settings diskset;
file_settings fileset;

int16_t t = no_table;
int16_t table_type = 0;
char last_code[4] = "XX";
int16_t first_select = 1;
int16_t new_file = 1;
int16_t ntables = 0;
int16_t cust = 1;
int16_t key = 0;
double custompt[3] = {0.0, 0.0, 0.0};
double customits[4] = {0.0, 0.0, 0.0, 0.0};
curve bound_curve;

// Two places beyond the catalogue: the empty entry at ntables and the custom slot at cust, which
// still fit when ntables equals max_tables.
std::array<table_entry, max_tables + 2> table_list{};


const char* const port_names[4] = {"LPT1", "LPT2", "COM1", "COM2"};
const char blank_line[] =
    "                                                                               ";
const char blank_line_50[] = "                                                  ";

// sizeof counts the terminating null, so the strings hold 79 and 50 blanks.
static_assert(sizeof(blank_line) == 80 && sizeof(blank_line_50) == 51);

// Repeats the initial values above; a change to one must be made in both.
void reset_globals() {
    curset = table_settings{};
    printset = printer_settings{};
    diskset = disk_settings{};
    fileset = file_settings{};
    t = no_table;
    table_type = 0;
    std::strcpy(last_code, "XX");
    first_select = 1;
    new_file = 1;
    ntables = 0;
    cust = 1;
    key = 0;
    std::fill(std::begin(custompt), std::end(custompt), 0.0);
    std::fill(std::begin(customits), std::end(customits), 0.0);
    bound_curve = curve{};
    // Must precede the fill, which overwrites the only pointers to these blocks.
    for (auto& e : table_list) std::free(e.info);
    table_list.fill(table_entry{});
}

} // namespace resitab
