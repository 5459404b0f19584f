// Quick calc: one value of the current table converted either way, a
// resistance to its temperature or a temperature (in the current unit) to
// its resistance.  Only reads the shared state.
#pragma once

namespace resitab {

// Opens the Calculate window and runs it until Esc.
void calculate();

// Tells the user that a temperature lies outside the table's limits.
void calc_error();

} // namespace resitab
