/*
 * Builds the slot's table as a new value, from a custom family's row or from a re-lettered copy.
 */
#include "calc/custom_slot.h"

#include <cstring>

namespace resitab {

slot_table custom_slot_after(const slot_table& from, const family_row* coefficients) {
    slot_table to;
    if (coefficients) {
        std::strncpy(to.code.data(), coefficients->custom_code, to.code.size() - 1);
        to.family = coefficients->code;
        to.tmin_f = coefficients->slot_low_f;
        to.tmax_f = coefficients->slot_high_f;
        return to;
    }
    to = from;
    // Terminated first, so that strlen stays within the four characters.
    to.code.back() = '\0';
    const std::size_t len = std::strlen(to.code.data());
    to.code[len > 0 ? len - 1 : 0] = 'X';
    return to;
}

} // namespace resitab
