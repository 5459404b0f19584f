#include "calc/units.h"

#include <cmath>

#include "calc/current.h"
#include "shell/globals.h"

namespace resitab {

namespace {

// A bound outside the 16-bit range (a very large R0) is held at the range's
// end rather than overflowing; a NaN takes the inverse no-result value.
int16_t to_bound(double v) { return to_int16_field(v, -1000); }

} // namespace

int16_t tconvert(int16_t deg_f, char unit) {
    if (unit == 'F') return deg_f;
    double c = f_to_c(deg_f);
    // A whole degF never converts to an exact half degree, so this gives
    // the nearest whole degC.
    c = c > 0 ? c + 0.5 : c - 0.5;
    return to_int16_field(c);
}

double convert_to_unit(int16_t deg_f) {
    if (curset.type == 0) {
        if (curset.unit == 'F') return deg_f;
        return tconvert(deg_f, 'C');
    }
    // Before any table has been bound there is no curve to ask.
    if (curset.resistance_fn == nullptr || !in_table_list(t)) return -1.0;
    const table_entry& entry = current_entry();
    return curset.resistance_fn(f_to_c(deg_f), static_cast<double>(entry.tcr), curset.coef,
                                static_cast<double>(entry.r0));
}

void set_min_max() {
    curset.min = to_bound(std::floor(convert_to_unit(curset.low_f)));
    curset.max = to_bound(std::ceil(convert_to_unit(curset.high_f)));
}

} // namespace resitab
