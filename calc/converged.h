// The converged inverse of any bound curve: the temperature at which the
// curve's own forward function gives a resistance, solved until the
// forward settles, whatever the family's inverse is (a two-step Newton, a
// published inverse polynomial, a fit).  What a table for firmware is
// checked against.
#pragma once

#include "calc/curve.h"

namespace resitab {

// The temperature (degC) in lo_c..hi_c at which c's forward gives r ohm,
// by Newton's method on the forward (its slope from a difference of 1e-4 K)
// kept inside a bracket, from the family's inverse as a start, until a step
// is below 1e-12 K.  Precondition: the forward is defined and rising over
// lo_c..hi_c.  NaN when r lies outside what it gives there.
double converged_temperature(const curve& c, double r, double lo_c, double hi_c);

} // namespace resitab
