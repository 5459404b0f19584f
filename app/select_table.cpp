#include "app/select_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "state/current.h"
#include "calc/units.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "state/globals.h"
#include "app/router.h"
#include "tool/box.h"
#include "tool/color.h"
#include "tool/putxy.h"
#include "tool/select.h"

namespace resitab {

namespace {

constexpr int16_t list_x = 5, list_y = 5; // first list line
constexpr int16_t list_lines = 15;        // visible catalogue rows
constexpr int16_t standard_bar_width = 45; // a standard catalogue row
constexpr int16_t widest_bar = 74;          // window frame in column 80

int16_t bar_width = standard_bar_width; // of the window being shown

// The list line: the catalogue row, padded to the bar so that the bar and a
// scroll always cover the whole line.
int16_t show_list_row(int16_t n) {
    std::string row = table_row(n);
    row.resize(static_cast<size_t>(bar_width), ' ');
    con_puts(row.c_str());
    return 0;
}

} // namespace

void select_table() {
    // The catalogue loader refuses an empty file; this guards direct calls.
    if (ntables <= 0) return;

    const int16_t start = (t == cust || t < 0 || t >= ntables) ? 0 : t;
    const int16_t esc = to_int16(ntables + 1);

    // Hot keys: fillers for every line, ESC at its own position, then the end.
    std::vector<int16_t> choice(static_cast<size_t>(ntables) + 3, 1);
    choice[static_cast<size_t>(esc)] = K_ESC;
    choice.back() = 0;

    // A catalogue shorter than the window gets a window of its length.  Rows
    // longer than the standard 45 columns (a custom code, a curve without
    // TCR) widen the bar and the window so that no row runs over the frame.
    const int16_t lines = std::min(ntables, list_lines);
    size_t widest = standard_bar_width;
    for (int16_t i = 0; i < ntables; ++i) widest = std::max(widest, table_row(i).size());
    bar_width = static_cast<int16_t>(std::min<size_t>(widest, widest_bar));
    openwindow(4, 2, list_x + bar_width + 1, list_y + lines, " Select Table ", "");
    putmsg("Move cursor to table, press Return to select.");
    putxy("{                                        TCR ", 5, 3);
    putxy("{Code         Element Type            (Ω/Ω/°C)}"_cp437, 5, 4);

    int16_t result = select(list_x, list_y, start, ntables, lines, bar_width, show_list_row,
                            choice.data(), table_info);
    // The menu needs two lines; with a single table there is nothing to
    // choose, and the call counts as leaving with ESC.
    if (result < 0) result = esc;

    closewindow();
    con_window(1, 2, screen_cols, 23);
    con_textattr(NORMAL);
    con_clrscr();
    con_window(1, 1, screen_cols, screen_rows);

    const bool escaped = result == esc;
    if (escaped) {
        // ESC on the first selection must still leave a table current: the
        // first one, unless a table file read at start-up made one current
        // already (ESC keeps it, custom table included, like any setting).
        const bool names_a_table = (t >= 0 && t < ntables) || t == cust;
        if (first_select == 1 && !names_a_table) t = 0;
    } else {
        t = result;
    }

    show_current_table();
    if (escaped && first_select == 0) return;
    first_select = 0;

    // Another table than the one whose settings are in force brings its
    // full range, family and curve; the same one keeps its settings.
    if (std::strcmp(current_entry().code, last_code) != 0) make_current(t);
    set_min_max();
}

} // namespace resitab
