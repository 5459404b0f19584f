// Shared set-up of the benchmarks: a one-entry catalogue holding Pt100
// (tcr385, -200..850 degC) made current in degC, temperature first.
#pragma once

#include "state/current.h"
#include "state/globals.h"
#include "app/resitab.h"

namespace resitab {

// A fresh program state with Pt100 current at increment incr.
inline void bind_pt100(float incr = 0.1f) {
    reset_program_state();
    ntables = 1;
    cust = 2;
    table_list[0] = table_entry{"P1", 100.0f, 0.00385f, -328, 1562, nullptr};
    curset.unit = 'C';
    curset.type = 0;
    curset.incr = incr;
    make_current(0);
}

} // namespace resitab
