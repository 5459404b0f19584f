// The Print Table menu: the four table parameters every output uses (unit,
// increment, range, orientation), each set in a window of its own, and the
// choice of where the table goes.  Also the program's one error pop-up.
#pragma once

#include <cstdint>

#include "state/current.h"
#include "state/globals.h"

namespace resitab {

// Item of the increments window chosen last (0, 1, 2); the window opens on
// it, whatever the present increment is.
extern int16_t incr_choice;

// Runs the Print Table menu until Print to screen or ESC.  The caller shows
// the table view from the first value of the range afterwards.
void print_table();

// Line callback of the menu: 1 for the separator (item 3), else 0.
int16_t show_print(int16_t item);

// Unit window: the chosen letter, 'C' or 'F'; ESC keeps unit.
char get_units(char unit);

// Increments window: 0.1, 1.0 or 10.0.  ESC gives the item chosen last.
float get_incr();

// Orientation window: 0 temperature -> resistance, 1 the other way; ESC
// keeps type.
int16_t get_type(int16_t type);

// Range form for table t, entered as temperatures in unit.  Stores the new
// limits (whole degF) in low_f and high_f, or shows why it refuses them and
// leaves both unchanged.
void get_range(int16_t& low_f, int16_t& high_f, char unit);

} // namespace resitab
