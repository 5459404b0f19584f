/*
 * Converts platinum coefficients between two forms by closed formulas; the inverse recovers alpha
 * first, since delta and beta are both divided by it.
 */
#include "calc/callendar.h"

namespace resitab {

void abc_from_callendar(const callendar_form& f, double abc[3]) {
    abc[0] = f.alpha * (1 + f.delta / 100);
    abc[1] = -f.alpha * f.delta * 1e-4;
    abc[2] = -f.alpha * f.beta * 1e-8;
}

callendar_form callendar_from_abc(const double abc[3]) {
    callendar_form f;
    f.alpha = abc[0] + 100 * abc[1];
    if (f.alpha == 0) return {};
    f.delta = -1e4 * abc[1] / f.alpha;
    f.beta = -1e8 * abc[2] / f.alpha;
    return f;
}

} // namespace resitab
