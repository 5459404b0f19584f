// The Print Table menu and its parameter windows: the value strings, the
// unit, increment and orientation windows, the range form with its checks
// and conversions, and the error pop-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "ui/print.h"
#include "platform/keys.h"
#include "tool/color.h"

using namespace resitab;

using dialog::attrs_are;
using dialog::cells;
using dialog::run;

namespace {

// Table P1 (-328..1562 degF) with the given unit and range.
void start(char unit = 'C', int16_t low_f = 0, int16_t high_f = 100) {
    dialog::start(dialog::P1);
    incr_choice = 1;
    curset.unit = unit;
    curset.low_f = low_f;
    curset.high_f = high_f;
    set_min_max();
}

// The four value lines of the open menu, columns 17..44.
std::vector<std::string> value_lines() {
    return {cells(17, 7, 28), cells(17, 8, 28), cells(17, 9, 28), cells(17, 10, 28)};
}

// Runs the menu once more on the same settings, its earlier windows closed.
ended again(std::initializer_list<int16_t> keys) {
    close_all_windows();
    return run(print_table, keys);
}

std::vector<int16_t> keys_of(const std::string& text) { return {text.begin(), text.end()}; }

} // namespace

TEST(PrintMenu, ShowsThePresentValues) {
    const struct {
        char unit;
        int16_t type;
        float incr;
        int16_t low_f, high_f;
        std::vector<std::string> lines;
    } cases[] = {
        {'C', 0, 1.0f, 0, 100,
         {"Units:                    °C", "Increments:            1.0°C", "Range:        -18 to 38°C   ",
          "Type of table:        T    R"}},
        {'F', 1, 0.1f, 32, 212,
         {"Units:                    °F", "Increments:            0.1 Ω", "Range:        32 to 212°F   ",
          "Type of table:        R    T"}},
        {'C', 0, 10.0f, -328, 1562,
         {"Units:                    °C", "Increments:           10.0°C", "Range:        -200 to 850°C ",
          "Type of table:        T    R"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines[1]);
        start(c.unit, c.low_f, c.high_f);
        curset.type = c.type;
        curset.incr = c.incr;
        ASSERT_EQ(run(print_table), ended::out_of_keys);
        EXPECT_EQ(value_lines(), c.lines);
    }
    // The fixed lines, the frame and the hint; the bar on the first item.
    EXPECT_EQ(cells(16, 2, 30), "┌─────── Print Table ────────┐");
    EXPECT_EQ(cells(17, 3, 28), "Print to screen             ");
    EXPECT_EQ(cells(17, 5, 28), "Print to disk               ");
    EXPECT_EQ(cells(17, 6, 28), "────────────────────────────");
    EXPECT_EQ(cells(16, 11, 30), "└────────────────────────────┘");
    EXPECT_EQ(cells(1, 25, 41), "Prints table to screen, printer, or disk.");
    EXPECT_EQ(headless_attr(26, 3), BOXREVHI); // s of screen under the bar
    EXPECT_TRUE(attrs_are(17, 3, 9, BOXREV));
    EXPECT_EQ(headless_attr(26, 4), BOXHI); // p of printer
    EXPECT_EQ(headless_attr(17, 7), BOXHI); // U of Units
}

TEST(PrintMenu, LeavingAndComingBackFromTheOutputs) {
    for (auto keys : {std::vector<int16_t>{'s'}, std::vector<int16_t>{K_ESC}, std::vector<int16_t>{K_RETURN},
                      std::vector<int16_t>{'S'}}) {
        start();
        const table_settings before = curset;
        headless_keys(keys);
        EXPECT_EQ(run_until_end(print_table), ended::returned);
        EXPECT_EQ(headless_keys_left(), 0u);
        EXPECT_EQ(nwind, 0);
        EXPECT_EQ(curset.unit, before.unit);
        EXPECT_EQ(curset.low_f, before.low_f);
        EXPECT_EQ(curset.incr, before.incr);
    }
    // Back from the printer and the disk menus, the menu comes back with its
    // bar on the first item.
    for (int16_t item : {'p', 'd'}) {
        start();
        ASSERT_EQ(run(print_table, {item, K_ESC}), ended::out_of_keys);
        EXPECT_EQ(nwind, 1);
        EXPECT_EQ(headless_attr(17, 3), BOXREV);
    }
}

TEST(PrintMenu, UnitWindow) {
    start('C', 32, 212);
    ASSERT_EQ(run(print_table, {'u'}), ended::out_of_keys);
    EXPECT_EQ(cells(14, 8, 34), "┌─── Select Temperature Unit ────┐");
    EXPECT_EQ(cells(15, 9, 3), "°C ");
    EXPECT_EQ(cells(15, 10, 3), "°F ");
    EXPECT_TRUE(attrs_are(17, 9, 30, BOXREV));
    EXPECT_EQ(headless_attr(16, 9), BOXREVHI);
    EXPECT_EQ(cells(1, 25, 16), "Choose °C or °F.");

    // F switches at once, and the Range line reads in degF.
    start('C', 32, 212);
    ASSERT_EQ(run(print_table, {'u', 'F'}), ended::out_of_keys);
    EXPECT_EQ(curset.unit, 'F');
    EXPECT_EQ(curset.min, 32);
    EXPECT_EQ(curset.max, 212);
    EXPECT_EQ(cells(17, 9, 28), "Range:        32 to 212°F   ");
    EXPECT_EQ(cells(17, 7, 28), "Units:                    °F");

    // ESC keeps the unit; with F current the bar starts on F.
    start('F', 32, 212);
    ASSERT_EQ(run(print_table, {'u'}), ended::out_of_keys);
    EXPECT_EQ(headless_attr(17, 10), BOXREV);
    start('F', 32, 212);
    ASSERT_EQ(run(print_table, {'u', K_ESC}), ended::out_of_keys);
    EXPECT_EQ(curset.unit, 'F');
    start('F', 32, 212);
    ASSERT_EQ(run(print_table, {'u', K_UP, K_RETURN}), ended::out_of_keys);
    EXPECT_EQ(curset.unit, 'C');
    EXPECT_EQ(curset.max, 100);
}

TEST(PrintMenu, IncrementWindowOpensOnTheItemChosenLast) {
    start();
    ASSERT_EQ(run(print_table, {'i', K_DOWN, K_RETURN}), ended::out_of_keys);
    EXPECT_EQ(curset.incr, 10.0f);
    EXPECT_EQ(incr_choice, 2);
    // Opened again: the bar on 10.0; ESC keeps 10.0.
    ASSERT_EQ(again({'i'}), ended::out_of_keys);
    EXPECT_EQ(cells(15, 12, 5), " 10.0");
    EXPECT_TRUE(attrs_are(15, 12, 31, BOXREV));
    EXPECT_EQ(cells(1, 25, 32), "Enter table resolution (° or Ω).");
    ASSERT_EQ(again({'i', K_ESC}), ended::out_of_keys);
    EXPECT_EQ(curset.incr, 10.0f);

    // A table file set 10.0 while the window was never used: ESC gives 1.0.
    start();
    curset.incr = 10.0f;
    ASSERT_EQ(run(print_table, {'i', K_ESC}), ended::out_of_keys);
    EXPECT_EQ(curset.incr, 1.0f);
    ASSERT_EQ(again({'i', K_HOME, K_RETURN}), ended::out_of_keys);
    EXPECT_EQ(curset.incr, 0.1f);
    EXPECT_EQ(incr_choice, 0);
}

TEST(PrintMenu, OrientationWindow) {
    start('C', -328, 1562);
    ASSERT_EQ(run(print_table, {'t', 'r'}), ended::out_of_keys);
    EXPECT_EQ(curset.type, 1);
    // Resistance first: the bounds are resistances, the Range line still
    // temperatures, the increment in ohm.
    EXPECT_EQ(curset.min, 18);
    EXPECT_EQ(curset.max, 391);
    EXPECT_EQ(value_lines(), (std::vector<std::string>{"Units:                    °C", "Increments:            1.0 Ω",
                                                       "Range:        -200 to 850°C ", "Type of table:        R    T"}));
    ASSERT_EQ(again({'t'}), ended::out_of_keys);
    EXPECT_EQ(cells(15, 12, 25), "Temperature    Resistance");
    EXPECT_TRUE(attrs_are(16, 13, 31, BOXREV)); // the bar on the present type
    ASSERT_EQ(again({'t', K_ESC}), ended::out_of_keys);
    EXPECT_EQ(curset.type, 1);
    ASSERT_EQ(again({'t', 'T'}), ended::out_of_keys);
    EXPECT_EQ(curset.type, 0);
    EXPECT_EQ(curset.min, -200);
}

TEST(PrintMenu, RangeFormShowsAndConvertsTheRange) {
    // 100 degF shows as 37 in the form (38 in the menu); accepted unchanged
    // it becomes 99, while From -18 (-0.4 degF) stays 0.
    start('C', 0, 100);
    ASSERT_EQ(run(print_table, {'r'}), ended::out_of_keys);
    EXPECT_EQ(cells(14, 10, 34), "┌─── Enter Temperature Range ────┐");
    EXPECT_EQ(cells(15, 11, 32), "From (min. -200):  -18          ");
    EXPECT_EQ(cells(15, 12, 32), "To   (max.  850):  37           ");
    EXPECT_TRUE(attrs_are(34, 11, 13, BOXREV));
    EXPECT_EQ(cells(1, 25, 47), "Enter the endpoints of the range to be printed.");
    ASSERT_EQ(again({'r', K_RETURN, K_RETURN}), ended::out_of_keys);
    EXPECT_EQ(curset.low_f, 0);
    EXPECT_EQ(curset.high_f, 99);
    EXPECT_EQ(curset.max, 37);

    // In degF the fields hold the stored limits; the form text's unit
    // letters stand under the fields.
    start('F', 0, 100);
    ASSERT_EQ(run(print_table, {'r'}), ended::out_of_keys);
    EXPECT_EQ(cells(15, 11, 22), "From (min. -328):  0  ");
    EXPECT_EQ(cells(15, 12, 22), "To   (max. 1562):  100");
    // ESC does not cancel the form: typed fields finished before count.
    ASSERT_EQ(again({'r', '1', '0', K_RETURN, '5', K_ESC}), ended::out_of_keys);
    EXPECT_EQ(curset.low_f, 10);
    EXPECT_EQ(curset.high_f, 100);
    // Degrees C convert to the nearest degF: 100 C is 212 F, -40 C is -40 F.
    start('C', 0, 100);
    ASSERT_EQ(run(print_table, {'r', '-', '4', '0', K_RETURN, '1', '0', '0', K_RETURN}), ended::out_of_keys);
    EXPECT_EQ(curset.low_f, -40);
    EXPECT_EQ(curset.high_f, 212);
    EXPECT_EQ(cells(17, 9, 28), "Range:        -40 to 100°C  ");
}

TEST(PrintMenu, RangeRefusals) {
    const struct {
        char unit;
        const char* from;
        const char* to;
        const char* message;
    } cases[] = {
        {'C', "100", "50", " To must be greater than from"},
        {'C', "50", "50", " To must be greater than from"},
        {'C', "-201", "100", " Bottom of range too low"},
        {'F', "-329", "0", " Bottom of range too low"},
        {'C', "0", "851", " Top of range too high"},
        {'F', "0", "1563", " Top of range too high"},
        {'C', "abc", "100", " From and To must be whole numbers"},
        {'C', "", "100", " From and To must be whole numbers"},
        {'F', "0", " ", " From and To must be whole numbers"},
        {'C', "999999999999", "5", " To must be greater than from"},
        {'F', "5", "999999999999", " Top of range too high"},
        {'C', "-999999999999", "5", " Bottom of range too low"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        std::vector<int16_t> keys = {'r'};
        // Backspace empties the field even when nothing is typed after it.
        for (int i = 0; i < 5; ++i) keys.push_back(K_BACKSPACE);
        for (int16_t k : keys_of(c.from)) keys.push_back(k);
        keys.push_back(K_RETURN);
        for (int i = 0; i < 5; ++i) keys.push_back(K_BACKSPACE);
        for (int16_t k : keys_of(c.to)) keys.push_back(k);
        keys.push_back(K_RETURN);

        start(c.unit, 32, 212);
        headless_keys(keys);
        ASSERT_EQ(run_until_end(print_table), ended::out_of_keys);
        const int len = static_cast<int>(std::string(c.message).size());
        const int x1 = (80 - len) / 2;
        EXPECT_EQ(cells(x1 + 1, 16, len), c.message);
        EXPECT_EQ(cells(x1, 15, 1), "┌");
        EXPECT_EQ(cells(x1 + len + 2, 17, 1), "┘");
        EXPECT_EQ(nwind, 2); // the menu under the error window

        // Return closes it, the menu comes back and the range is as it was.
        start(c.unit, 32, 212);
        headless_keys(keys);
        headless_keys({K_RETURN, K_ESC});
        ASSERT_EQ(run_until_end(print_table), ended::returned);
        EXPECT_EQ(curset.low_f, 32);
        EXPECT_EQ(curset.high_f, 212);
    }
}

// Degrees C become the nearest whole degF, not the truncated one: the
// cases are those where the two differ, in the stored limits and in the
// test against the table's own (from both sides).
TEST(PrintMenu, TheRangeCheckRoundsToTheNearestDegF) {
    table_entry e{};
    e.tmin_f = -328;
    e.tmax_f = 1562;
    struct {
        double from, to;
        int16_t low_f, high_f;
    } stored[] = {
        {1, 2, 34, 36},       // 33.8 and 35.6 degF
        {-41, -3, -42, 27},   // -41.8 and 26.6 degF
        {-22, 537, -8, 999},  // -7.6 and 998.6 degF
    };
    for (const auto& c : stored) {
        int16_t lo = 0, hi = 0;
        ASSERT_EQ(check_range(c.from, c.to, 'C', e, lo, hi), nullptr) << c.from << " to " << c.to;
        EXPECT_EQ(lo, c.low_f) << c.from;
        EXPECT_EQ(hi, c.high_f) << c.to;
    }
    // A limit the form shows in whole degC (tconvert) is taken as that
    // limit even where its degF rounds past it; one degree further is not.
    struct {
        int16_t tmin_f, tmax_f;
        double from, to;
        const char* message; // null: taken, as the limits low_f..high_f
        int16_t low_f, high_f;
    } limits[] = {
        {-328, 999, 0, 537, nullptr, 32, 999},            // 998.6 rounds to 999
        {-328, 998, 0, 537, nullptr, 32, 998},            // 998 shows as 537
        {-328, 998, 0, 538, " Top of range too high", 0, 0},
        {-328, 1763, 0, 962, nullptr, 32, 1763},          // 961.67 degC shows as 962
        {-328, 1763, 0, 963, " Top of range too high", 0, 0},
        {-42, 1562, -41, 0, nullptr, -42, 32},            // -41.8 rounds to -42
        {-41, 1562, -41, 0, nullptr, -41, 32},            // -41 shows as -41 (-40.6)
        {-41, 1562, -42, 0, " Bottom of range too low", 0, 0},
    };
    for (const auto& c : limits) {
        e.tmin_f = c.tmin_f;
        e.tmax_f = c.tmax_f;
        int16_t lo = 0, hi = 0;
        const char* got = check_range(c.from, c.to, 'C', e, lo, hi);
        EXPECT_STREQ(got, c.message) << c.tmin_f << ".." << c.tmax_f << " " << c.from << " to " << c.to;
        if (c.message) continue;
        EXPECT_EQ(lo, c.low_f);
        EXPECT_EQ(hi, c.high_f);
    }
}

TEST(ErrorMsg, GeometryAndReturnOnlyClose) {
    start();
    const screen_grid before = video;
    const char* message = " Value out of range";
    ASSERT_EQ(std::string(message).size(), 19u);
    ASSERT_EQ(run([&] { error_msg(message); }, {'x', K_ESC, ' ', K_F1}), ended::out_of_keys);
    EXPECT_EQ(nwind, 1);
    EXPECT_EQ(key, 0); // the first code of the extended key read last
    EXPECT_EQ(cells(30, 15, 22), "┌────── Error ───────┐");
    EXPECT_EQ(cells(30, 16, 22), "│ Value out of range │");
    EXPECT_EQ(cells(30, 17, 22), "└─── Press Return ───┘");
    EXPECT_EQ(headless_attr(29, 16), before[15 * 80 + 28].attr); // column 29 untouched

    close_all_windows();
    ASSERT_EQ(run([&] { error_msg(message); }, {'x', K_RETURN}), ended::returned);
    EXPECT_EQ(key, K_RETURN);
    EXPECT_EQ(video, before);

    // 75 characters still show; 76 show nothing and read no key.
    const std::string m75(75, 'm'), m76(76, 'm');
    ASSERT_EQ(run([&] { error_msg(m75.c_str()); }), ended::out_of_keys);
    EXPECT_EQ(cells(2, 15, 1), "┌");
    EXPECT_EQ(cells(79, 17, 1), "┘");
    close_all_windows();
    ASSERT_EQ(run([&] { error_msg(m76.c_str()); }), ended::returned);
    EXPECT_EQ(video, before);

    // An "@" in a message is shown as it is.
    ASSERT_EQ(run([&] { error_msg(" File a@b"); }), ended::out_of_keys);
    EXPECT_EQ(cells(36, 16, 9), " File a@b");
}
