// The screen table view and its paging, driven through the real command
// loop on the headless backend.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "state/current.h"
#include "calc/calc.h"
#include "harness.h"
#include "platform/keys.h"
#include "state/globals.h"
#include "app/router.h"
#include "app/tables.h"
#include "tool/color.h"

using namespace resitab;

namespace {

const char fixture[] =
    "P1, 100, 0.00385, -328, 1562,Platinum 100 ohm\n"
    "P4K, 4000, 0.00385, -328, 1562,Platinum 4000 ohm\n";

struct view {
    int16_t table = 0;
    int16_t low_f = 32, high_f = 212; // 0..100 degC
    float incr = 1.0f;
    int16_t type = 0;
};

// Makes table v.table current with the given range, then runs the command
// loop with the keys until they run out.  Returns the screen.
std::string screen_after(const view& v, std::initializer_list<int16_t> keys) {
    fresh_program();
    EXPECT_EQ(read_catalogue(fixture), "");
    t = v.table;
    first_select = 0;
    std::strcpy(last_code, table_list[static_cast<size_t>(t)].code);
    table_type = family_pt_cvd;
    bound_curve = entry_curve(table_list[static_cast<size_t>(t)], table_type);
    curset.low_f = v.low_f;
    curset.high_f = v.high_f;
    curset.incr = v.incr;
    curset.type = v.type;
    main_screen();
    headless_keys(keys);
    EXPECT_EQ(run_until_end(router), ended::out_of_keys);
    return headless_screen();
}

// The first-column text (7 characters) of the four cells of a row; blank
// cells give 7 spaces.
std::vector<std::string> firsts(int row) {
    std::string r = headless_row(row);
    std::vector<std::string> out;
    for (int c = 0; c < 4; ++c) out.push_back(r.substr(static_cast<size_t>(c * 20), 7));
    return out;
}

// Rows 2..23, the table area.
std::string table_area() {
    std::string s;
    for (int r = 2; r <= 23; ++r) s += headless_row(r) + "\n";
    return s;
}

using cols = std::vector<std::string>;
const std::string blank = "       ";

} // namespace

TEST(ScreenView, FirstPageLayout) {
    screen_after(view{}, {});
    EXPECT_EQ(headless_row(2), " T (°C)   R  (Ω)     T (°C)   R  (Ω)     T (°C)   R  (Ω)     T (°C)   R  (Ω)    ");
    for (int x : {1, 20, 41, 80}) EXPECT_EQ(headless_attr(x, 2), NORMALHI) << x;
    EXPECT_EQ(headless_row(3), "    0.0  100.000       20.0  107.793       40.0  115.539       60.0  123.239    ");
    EXPECT_EQ(firsts(12), (cols{"    9.0", "   29.0", "   49.0", "   69.0"}));
    EXPECT_EQ(headless_row(13), std::string(80, ' ')); // the empty line between the blocks
    EXPECT_EQ(firsts(14), (cols{"   10.0", "   30.0", "   50.0", "   70.0"}));
    EXPECT_EQ(firsts(23), (cols{"   19.0", "   39.0", "   59.0", "   79.0"}));
    EXPECT_EQ(headless_attr(1, 3), NORMAL);
    EXPECT_EQ(headless_attr(76, 23), NORMAL);
    EXPECT_EQ(headless_row(25).substr(0, 50), "Press the highlighted letter or PageUp/PageDown.  ");
    EXPECT_EQ(page_first, 0.0f);
    EXPECT_EQ(page_last, 79.0f);
}

TEST(ScreenView, PagingThroughZeroToHundred) {
    const std::string first = screen_after(view{}, {});
    const std::string second = screen_after(view{}, {K_PGDN});
    EXPECT_EQ(firsts(3), (cols{"   80.0", "  100.0", blank, blank}));
    EXPECT_EQ(firsts(4), (cols{"   81.0", blank, blank, blank}));
    EXPECT_EQ(firsts(23), (cols{"   99.0", blank, blank, blank}));
    EXPECT_EQ(headless_row(5).substr(20), std::string(60, ' ')); // blank cells leave no trace of page one
    // At either end the page stays as it is; PageUp comes back exactly.
    EXPECT_EQ(screen_after(view{}, {K_PGDN, K_PGDN}), second);
    EXPECT_EQ(screen_after(view{}, {K_PGDN, K_PGUP}), first);
    EXPECT_EQ(screen_after(view{}, {K_PGUP}), first);
    // Keys outside the key map only redraw.
    EXPECT_EQ(screen_after(view{}, {K_PGDN, K_UP, K_RETURN, int16_t('z'), K_F1}), second);
}

TEST(ScreenView, StartBelowTheAlignment) {
    const view v{0, 0, 212}; // 0 degF is -18 degC
    const std::string first = screen_after(v, {});
    EXPECT_EQ(firsts(3), (cols{blank, "    0.0", "   20.0", "   40.0"}));
    EXPECT_EQ(firsts(4), (cols{blank, "    1.0", "   21.0", "   41.0"}));
    EXPECT_EQ(firsts(5), (cols{"  -18.0", "    2.0", "   22.0", "   42.0"}));
    screen_after(v, {K_PGDN});
    EXPECT_EQ(firsts(3), (cols{"   60.0", "   80.0", "  100.0", blank}));
    EXPECT_EQ(screen_after(v, {K_PGDN, K_PGUP}), first);
    EXPECT_EQ(page_first, -20.0f); // the backward page's own start
    EXPECT_EQ(screen_after(v, {K_PGDN, K_PGUP, K_PGUP}), first);
}

TEST(ScreenView, FirstValueJustAboveTheMinimumIsTheFirstPage) {
    // 41 degF is 5 degC.  At 0.1 the page laid out backward from the second
    // page starts a rounding above 5; PageUp there must stay on that page.
    const view v{0, 41, 212, 0.1f};
    const std::string first = screen_after(v, {});
    EXPECT_EQ(firsts(3), (cols{"    5.0", "    7.0", "    9.0", "   11.0"}));
    EXPECT_EQ(screen_after(v, {K_PGDN, K_PGUP}), first);
    EXPECT_GT(page_first, 5.0f);
    EXPECT_LT(page_first, 5.0001f);
    EXPECT_EQ(screen_after(v, {K_PGDN, K_PGUP, K_PGUP}), first);
}

TEST(ScreenView, TenDegreeIncrementFitsTwoPages) {
    const view v{0, -328, 1562, 10.0f};
    screen_after(v, {});
    EXPECT_EQ(firsts(3), (cols{" -200.0", "    0.0", "  200.0", "  400.0"}));
    EXPECT_EQ(firsts(23), (cols{"  -10.0", "  190.0", "  390.0", "  590.0"}));
    const std::string second = screen_after(v, {K_PGDN});
    EXPECT_EQ(firsts(3), (cols{"  600.0", "  800.0", blank, blank}));
    EXPECT_EQ(firsts(8), (cols{"  650.0", "  850.0", blank, blank}));
    EXPECT_EQ(firsts(9), (cols{"  660.0", blank, blank, blank}));
    EXPECT_EQ(screen_after(v, {K_PGDN, K_PGDN}), second);
}

TEST(ScreenView, ResistanceFirstTable) {
    view v{};
    v.type = 1;
    screen_after(v, {});
    EXPECT_EQ(headless_row(2).substr(0, 22), " R  (Ω)   T (°C)    "); // 20 columns, 22 bytes of UTF-8
    // 0..100 degC is 100..138.51 ohm: the first column steps through ohms
    // up to the ceiling, 139.
    EXPECT_EQ(firsts(3), (cols{"  100.0", "  120.0", blank, blank}));
    EXPECT_EQ(firsts(21), (cols{"  117.0", "  137.0", blank, blank}));
    EXPECT_EQ(firsts(23), (cols{"  119.0", "  139.0", blank, blank}));
}

TEST(ScreenView, PageThatPasses9999OhmEndsTheTable) {
    const view v{1, -328, 1562, 10.0f}; // 4000 ohm at 0 degC
    const std::string first = screen_after(v, {});
    EXPECT_EQ(firsts(3)[3], "  400.0");
    EXPECT_EQ(firsts(4)[3], blank); // 410 degC is above 9999 ohm
    EXPECT_EQ(curset.max, 410);
    EXPECT_EQ(screen_after(v, {K_PGDN}), first);
}

TEST(ScreenView, SelectCommandResetsTheView) {
    screen_after(view{}, {});
    const std::string first = table_area();
    for (int16_t k : {int16_t('s'), int16_t('S'), alt_key('s')}) {
        screen_after(view{}, {K_PGDN, k});
        EXPECT_NE(headless_row(2).find(" Select Table "), std::string::npos) << k;
    }
    // ESC in the selection window keeps the table; the view starts again at
    // the first value.
    screen_after(view{}, {K_PGDN, int16_t('s'), K_ESC});
    EXPECT_EQ(table_area(), first);
}
