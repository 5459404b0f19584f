#include "calc/units.h"

#include <cmath>

#include "platform/narrow.h"

namespace resitab {

int16_t tconvert(int16_t deg_f, char unit) {
    if (unit == 'F') return deg_f;
    double c = f_to_c(deg_f);
    // A whole degF never converts to an exact half degree, so this gives
    // the nearest whole degC.
    c = c > 0 ? c + 0.5 : c - 0.5;
    return to_int16_field(c);
}

} // namespace resitab
