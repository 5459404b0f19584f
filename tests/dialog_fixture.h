// Shared set-up of the dialog tests: a fresh program on the headless
// backend with a small catalogue, one of its tables made current the way
// table selection does it, and screen read-back by cells.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "calc/calc.h"
#include "state/current.h"
#include "calc/units.h"
#include "harness.h"
#include "platform/cp437.h"
#include "state/globals.h"
#include "app/router.h"
#include "app/select_table.h"
#include "app/tables.h"
#include "tool/box.h"

namespace resitab {

namespace dialog {

// Index:             0     1     2     3      4
inline const char catalogue[] =
    "P1, 100, 0.00385, -328, 1562,Platinum 100\n"
    "PI1, 25.5, 0.003925, -434, 1763,ITS-90 SPRT\n"
    "C1, 10, 0.00427, -148, 500,Copper 10\n"
    "P10, 1000, 0.00385, -328, 1562,Platinum 1000\n"
    "N1, 100, 0.00618, -76, 356,Nickel 100\n";
constexpr int16_t P1 = 0, PI1 = 1, C1 = 2, P10 = 3, N1 = 4;

// Makes catalogue table n current with its full range, as a selection does.
inline void use_table(int16_t n) {
    first_select = 0;
    make_current(n);
}

// A fresh program with the main screen drawn and table n current.
inline void start(int16_t n = P1) {
    fresh_program();
    ASSERT_EQ(read_catalogue(catalogue), "");
    use_table(n);
    main_screen();
    show_current_table();
}

// Runs a dialog on the keys given; returns how it ended.  A dialog left
// waiting for a key (out_of_keys) keeps its windows open, so that the test
// can read them.
inline ended run(const std::function<void()>& dialog, std::initializer_list<int16_t> keys = {}) {
    headless_keys(keys);
    return run_until_end(dialog);
}

// Columns col..col+n-1 of row (1-based) as UTF-8.
inline std::string cells(int col, int row, int n) {
    const std::string bytes = headless_row_bytes(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(n));
    return cp437::to_utf8(bytes);
}

// True when every cell of columns col..col+n-1 of row has attribute attr.
inline bool attrs_are(int col, int row, int n, int attr) {
    for (int x = col; x < col + n; ++x)
        if (headless_attr(x, row) != attr) return false;
    return true;
}

} // namespace dialog

} // namespace resitab
