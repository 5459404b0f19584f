// Temperature units.  Limits are stored in whole degF; these turn them
// into what a table shows.
#pragma once

#include <cstdint>

namespace resitab {

// Temperature conversions, the only ones in the program: degF and kelvin
// to degC and back, in double.
constexpr double f_to_c(double deg_f) { return (deg_f - 32) * 5 / 9; }
constexpr double c_to_f(double deg_c) { return deg_c * 9 / 5 + 32; }
// Kelvin to degC and back: T = t + 273.15.
constexpr double k_to_c(double kelvin) { return kelvin - 273.15; }
constexpr double c_to_k(double deg_c) { return deg_c + 273.15; }

// deg_f in the unit 'F' (unchanged) or, for any other unit, in whole degC,
// rounded half away from zero.
int16_t tconvert(int16_t deg_f, char unit);

} // namespace resitab
