// The custom slot's rule: the table it holds after the user changes R0 or
// enters custom coefficients.  The screen's Custom Table menu, the command
// line's custom options and the web page's fields all take the slot's
// code, family, TCR and limits from here, on values only.
#pragma once

#include <array>
#include <cstdint>

#include "calc/family.h"

namespace resitab {

// The part of a table the rule decides: its code (at most 3 letters and a
// NUL), family, TCR (as a table entry stores it) and limits, whole degF.
struct slot_table {
    std::array<char, 4> code{};
    int16_t family = 0;
    float tcr = 0.0f;
    int16_t tmin_f = 0, tmax_f = 0;
};

// The custom slot's table after a change of from.  coefficients null: R0
// changed, so from with its code's last letter an X ("P1" gives "PX",
// "PIS" "PIX", "C1" "CX", an empty code "X"), its family, TCR and limits
// kept.  Otherwise custom coefficients of that custom family were taken:
// its custom code ("PX", "PIX"), the family itself, no TCR and its custom
// table's range (slot_low_f..slot_high_f); from is not read.
// Precondition: coefficients, when given, is a custom family's row.
slot_table custom_slot_after(const slot_table& from, const family_row* coefficients);

} // namespace resitab
