/*
 * Newton steps on the forward function run inside a bracket that shrinks around the root, so a
 * poor start or slope cannot carry the result out of the range.
 */
#include "calc/converged.h"

#include <cmath>
#include <limits>

namespace resitab {

double converged_temperature(const curve& c, double r, double lo_c, double hi_c) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double lo = lo_c, hi = hi_c;
    const double f_lo = c.resistance(lo) - r, f_hi = c.resistance(hi) - r;
    // Written as a negation so that a NaN from either end also returns NaN.
    if (!(f_lo <= 0 && f_hi >= 0)) return nan;
    if (f_lo == 0) return lo;
    if (f_hi == 0) return hi;
    double t = c.temperature(r);
    if (!(t > lo && t < hi)) t = lo + (hi - lo) * (-f_lo / (f_hi - f_lo));
    constexpr double h = 1e-4;
    for (int pass = 0; pass < 200; ++pass) {
        const double f = c.resistance(t) - r;
        if (f == 0) return t;
        if (f < 0)
            lo = t;
        else
            hi = t;
        // The slope over a step inside the bracket's side that has room.
        const double other = t + h <= hi_c ? t + h : t - h;
        const double slope = (c.resistance(other) - c.resistance(t)) / (other - t);
        double next = t - f / slope;
        // Bisects when the step leaves the bracket or is NaN, as with a zero slope.
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        if (std::fabs(next - t) < 1e-12 || next == lo || next == hi) return next;
        t = next;
    }
    return t;
}

} // namespace resitab
