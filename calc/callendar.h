// Callendar's form of the platinum curve: alpha (the mean coefficient
// between 0 and 100 degC), delta and beta, beside the Callendar-Van Dusen
// A, B, C:  A = alpha(1 + delta/100),  B = -alpha*delta*1e-4,
// C = -alpha*beta*1e-8.  Sensor sheets give either form.
#pragma once

namespace resitab {

struct callendar_form {
    double alpha = 0;
    double delta = 0;
    double beta = 0;
};

// A, B, C from alpha, delta, beta.
void abc_from_callendar(const callendar_form& f, double abc[3]);

// alpha, delta, beta from A, B, C: alpha = A + 100B, delta = -1e4 B/alpha,
// beta = -1e8 C/alpha.  All three are 0 when alpha is 0.
callendar_form callendar_from_abc(const double abc[3]);

} // namespace resitab
