// Quick calc and the custom table, driven through the headless backend:
// the two-field conversion with its limits and texts, R0 entry and the
// coefficient forms with what each accepted entry changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calc/units.h"
#include "calcwin/custom.h"
#include "calcwin/quickcalc.h"
#include "cli_run.h"
#include "dialog_fixture.h"
#include "platform/keys.h"
#include "app/select_table.h"
#include "tool/color.h"
#include "tool/fltpt.h"
#include "tests/oracle.h"

using namespace resitab;

using dialog::cells;
using dialog::run;

namespace {

std::vector<int16_t> keys_of(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<int16_t> operator+(std::vector<int16_t> a, const std::vector<int16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

ended run_keys(void (*dialog)(), const std::vector<int16_t>& keys) {
    headless_keys(keys);
    return run_until_end(dialog);
}

// The quick calc fields as shown: resistance (row 3) and temperature (row 4).
std::string res_field() { return cells(49, 3, 11); }
std::string temp_field() { return cells(49, 4, 11); }
std::string padded(const std::string& s) { return s + std::string(11 - s.size(), ' '); }

const char out_of_range[] = " Value is out of table range";

bool error_shown() { return nwind == 2 && cells(27, 16, 28) == out_of_range; }

// Rows 1..24 as they were.
bool same_above_message_line(const screen_grid& before) {
    return std::equal(video.begin(), video.begin() + 24 * screen_cols, before.begin());
}

// Down accepts the resistance shown and moves to the temperature field.
const std::vector<int16_t> to_temperature = {K_DOWN};

} // namespace

// --- Quick calc --------------------------------------------------------------

TEST(QuickCalc, OpensWithTheValuesAtZeroDegrees) {
    for (char unit : {'C', 'F'}) {
        SCOPED_TRACE(unit);
        dialog::start(dialog::P1);
        curset.unit = unit;
        ASSERT_EQ(run(calculate), ended::out_of_keys);
        EXPECT_EQ(cells(30, 2, 31), "┌───────── Calculate ─────────┐");
        EXPECT_EQ(cells(31, 3, 18), "Resistance (Ω):   ");
        EXPECT_EQ(cells(31, 4, 18), std::string("Temperature (°") + unit + "): ");
        EXPECT_EQ(res_field(), padded("100"));
        EXPECT_EQ(temp_field(), padded(unit == 'C' ? "0" : "32"));
        EXPECT_EQ(headless_attr(49, 3), BOXREV); // the resistance field is edited first
        EXPECT_EQ(cells(1, 25, 39), "Enter known value; other is calculated.");
    }
}

// The resistance field opens with R0 to 8 significant digits: a custom R0
// of 1234.5678 ohm is the float 1234.5677490234375, "1234.5677" (python3's
// "%.8g" of that float; 7 digits would show 1234.568).
TEST(QuickCalc, TheResistanceFieldShowsR0ToEightDigits) {
    const cli_test::run_result ref = cli_test::run_script(
        "python3 -c \"import struct; print('%.8g' % struct.unpack('f', struct.pack('f', 1234.5678))[0])\"");
    ASSERT_EQ(ref.status, 0) << ref.err;
    dialog::start(dialog::P1);
    accept_r0(1234.5678);
    ASSERT_EQ(run(calculate), ended::out_of_keys);
    EXPECT_EQ(res_field(), padded(ref.out.substr(0, ref.out.find('\n'))));
}

TEST(QuickCalc, LimitsAreTheCatalogueEntrysAndInclusive) {
    const struct {
        char unit;
        const char* typed;
        bool accepted;
        const char* resistance;
    } cases[] = {
        {'C', "850", true, "390.2613"},  {'C', "-200", true, "18.4936"}, {'C', "850.01", false, ""},
        {'C', "-200.5", false, ""},      {'F', "1562", true, "390.2613"}, {'F', "-328", true, "18.4936"},
        {'F', "1562.1", false, ""},      {'F', "-328.5", false, ""},      {'C', "abc", true, "100"},
        {'C', "100.0", true, "138.4998"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed << c.unit);
        dialog::start(dialog::P1);
        curset.low_f = 32; // the printing range plays no part
        curset.high_f = 33;
        curset.unit = c.unit;
        ASSERT_EQ(run_keys(calculate, to_temperature + keys_of(c.typed) + std::vector<int16_t>{K_RETURN}),
                  ended::out_of_keys);
        if (c.accepted) {
            EXPECT_EQ(nwind, 1);
            EXPECT_EQ(res_field(), padded(c.resistance));
            EXPECT_EQ(temp_field(), padded(c.typed)); // as typed, not reformatted
        } else {
            EXPECT_TRUE(error_shown());
        }
    }
}

TEST(QuickCalc, TheTablesOwnEndValuesGiveTheEndTemperatures) {
    // The resistance shown at a limit, typed back, gives the limit when the
    // inverse lands outside the range (by a few microkelvin; nickel: up to
    // 1.03 mK), and its own answer when it lands inside: an answer inside
    // the range is never replaced.  Platinum and both nickels, both units,
    // both ends, as the field shows it and as the pages do (3 decimals).
    const char cat[] = "P1, 100, 0.00385, -328, 1562,Platinum 100\n"
                       "N1, 100, 0.00618, -76, 356,DIN nickel 100\n"
                       "N2, 120, 0.00672, -112, 500,US nickel 120\n"
                       "N10, 1000, 0.00618, -76, 356,DIN nickel 1000\n";
    const struct {
        int16_t table;
        char unit;
        const char* limit;
        const char* resistance; // as the T-first orientation shows it
    } cases[] = {
        {0, 'C', "-200", "18.4936"}, {0, 'C', "850", "390.2613"}, {0, 'F', "-328", "18.4936"},
        {0, 'F', "1562", "390.2613"}, {1, 'C', "-60", nullptr},    {1, 'C', "180", nullptr},
        {1, 'F', "-76", nullptr},     {1, 'F', "356", nullptr},    {2, 'C', "-80", nullptr},
        {2, 'C', "260", nullptr},     {2, 'F', "-112", nullptr},   {2, 'F', "500", nullptr},
        {3, 'C', "-60", nullptr},     {3, 'F', "356", nullptr},
    };
    int outside = 0, inside = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "table " << c.table << " " << c.limit << c.unit);
        dialog::start(dialog::P1);
        ASSERT_EQ(read_catalogue(cat), "");
        dialog::use_table(c.table);
        curset.unit = c.unit;
        // Temperature first: the limit typed gives the resistance shown.
        ASSERT_EQ(run_keys(calculate, to_temperature + keys_of(c.limit) + std::vector<int16_t>{K_UP}),
                  ended::out_of_keys);
        ASSERT_EQ(nwind, 1);
        const std::string shown = res_field();
        if (c.resistance) {
            EXPECT_EQ(shown, padded(c.resistance));
        }
        const double limit = std::atof(c.limit);
        const double ohm = current_curve().resistance(c.unit == 'F' ? f_to_c(limit) : limit);
        char page[32];
        std::snprintf(page, sizeof page, "%.3f", ohm);
        // Resistance first: the field's text and the page's typed back.
        for (const std::string& typed : {shown.substr(0, shown.find(' ')), std::string(page)}) {
            SCOPED_TRACE(typed);
            const table_entry& e = current_entry();
            double deg = current_curve().temperature(std::atof(typed.c_str()));
            if (c.unit == 'F') deg = c_to_f(deg);
            const double low = tconvert(e.tmin_f, c.unit), high = tconvert(e.tmax_f, c.unit);
            close_all_windows();
            ASSERT_EQ(run_keys(calculate, keys_of(typed) + std::vector<int16_t>{K_RETURN}), ended::out_of_keys);
            EXPECT_EQ(nwind, 1) << "refused " << typed;
            if (deg >= low && deg <= high) {
                ++inside;
                char own[32];
                fltpt(deg, own, 8, 0.001f, 10000.0f);
                EXPECT_EQ(temp_field(), padded(own));
            } else {
                ++outside;
                EXPECT_EQ(temp_field(), padded(c.limit));
            }
        }
    }
    // Both ways of landing occur among these cases.
    EXPECT_GT(outside, 0);
    EXPECT_GT(inside, 0);
    // Further out than 1 mK, with fewer decimals than any form shows, is
    // still out of the table's range.
    for (const char* typed : {"18.49", "390.27"}) {
        dialog::start(dialog::P1);
        ASSERT_EQ(run_keys(calculate, keys_of(typed) + std::vector<int16_t>{K_RETURN}), ended::out_of_keys);
        EXPECT_TRUE(error_shown()) << typed;
    }
}

TEST(QuickCalc, AnEmptiedFieldKeepsItsHighlight) {
    // Backspace empties the temperature text; it reads as 0 and is kept as
    // typed, and the empty field still shows where to type.
    dialog::start(dialog::P1);
    ASSERT_EQ(run_keys(calculate, to_temperature + std::vector<int16_t>{K_BACKSPACE, K_RETURN}),
              ended::out_of_keys);
    EXPECT_EQ(nwind, 1);
    EXPECT_EQ(temp_field(), padded(""));
    EXPECT_EQ(res_field(), padded("100"));
    EXPECT_TRUE(dialog::attrs_are(49, 4, 11, BOXREV));
    EXPECT_TRUE(dialog::attrs_are(49, 3, 11, BOX));
    // Moving away and back: the empty field is shown plain, then highlighted
    // again when it is edited.
    dialog::start(dialog::P1);
    ASSERT_EQ(run_keys(calculate, to_temperature + std::vector<int16_t>{K_BACKSPACE, K_UP, K_DOWN}),
              ended::out_of_keys);
    EXPECT_TRUE(dialog::attrs_are(49, 4, 11, BOXREV));
    EXPECT_TRUE(dialog::attrs_are(49, 3, 11, BOX));
}

TEST(QuickCalc, RejectedValueLeavesBothTexts) {
    dialog::start(dialog::P1);
    // 100 C accepted, then 900 C refused: Return closes the message and the
    // texts of the accepted pass come back; the temperature field stays active.
    const auto keys = to_temperature + keys_of("100\r900\r") + std::vector<int16_t>{K_RETURN};
    ASSERT_EQ(run_keys(calculate, keys), ended::out_of_keys);
    EXPECT_EQ(nwind, 1);
    EXPECT_EQ(res_field(), padded("138.4998"));
    EXPECT_EQ(temp_field(), padded("100"));
    EXPECT_EQ(con_screen_cursor_y(), 4);

    // Down in the resistance field with a value out of range: the message,
    // and the resistance field stays active.
    dialog::start(dialog::P1);
    ASSERT_EQ(run_keys(calculate, keys_of("5") + std::vector<int16_t>{K_DOWN}), ended::out_of_keys);
    EXPECT_TRUE(error_shown());
    close_all_windows();
    ASSERT_EQ(run_keys(calculate, keys_of("5") + std::vector<int16_t>{K_DOWN, K_RETURN}), ended::out_of_keys);
    EXPECT_EQ(res_field(), padded("100"));
    EXPECT_EQ(temp_field(), padded("0"));
    EXPECT_EQ(con_screen_cursor_y(), 3);

    // Text that is no number reads as 0 ohm: out of range.
    dialog::start(dialog::P1);
    ASSERT_EQ(run_keys(calculate, keys_of("abc\r")), ended::out_of_keys);
    EXPECT_TRUE(error_shown());
}

TEST(QuickCalc, TypedTextKeptComputedTextFormatted) {
    dialog::start(dialog::P1);
    // A resistance with trailing zeros, then Up in the temperature field
    // goes back to the resistance field after a computation.
    const auto keys = keys_of("138.49980") + std::vector<int16_t>{K_DOWN} + keys_of("0.0") +
                      std::vector<int16_t>{K_UP};
    ASSERT_EQ(run_keys(calculate, keys), ended::out_of_keys);
    EXPECT_EQ(res_field(), padded("100"));
    EXPECT_EQ(temp_field(), padded("0.0"));
    EXPECT_EQ(con_screen_cursor_y(), 3);

    dialog::start(dialog::P1);
    ASSERT_EQ(run_keys(calculate, keys_of("100.00000\r")), ended::out_of_keys);
    EXPECT_EQ(res_field(), padded("100.00000"));
    EXPECT_EQ(temp_field(), padded("0"));
    EXPECT_EQ(con_screen_cursor_y(), 3); // Return stays

    // A ten-character text replaced by a shorter computed one leaves no
    // character of the longer one behind.
    dialog::start(dialog::P1);
    ASSERT_EQ(run_keys(calculate, keys_of("138.505500") + std::vector<int16_t>{K_DOWN} + keys_of("0\r")),
              ended::out_of_keys);
    EXPECT_EQ(res_field(), padded("100"));
}

TEST(QuickCalc, OverflowWithALargeR0) {
    dialog::start(dialog::P1);
    // The custom slot: table P1 with R0 6000, as an accepted R0 leaves it.
    table_list[static_cast<size_t>(cust)] = table_list[dialog::P1];
    table_list[static_cast<size_t>(cust)].info = nullptr;
    table_list[static_cast<size_t>(cust)].r0 = 6000.0f;
    t = cust;
    ASSERT_EQ(run_keys(calculate, to_temperature + keys_of("850\r")), ended::out_of_keys);
    EXPECT_EQ(res_field(), padded("OVERFLOW"));
    EXPECT_EQ(temp_field(), padded("850"));
    close_all_windows();
    ASSERT_EQ(run_keys(calculate, to_temperature + keys_of("100\r")), ended::out_of_keys);
    EXPECT_EQ(res_field(), padded("8309.989"));
}

TEST(QuickCalc, EscLeavesTheScreenAsBefore) {
    for (const auto& keys : {std::vector<int16_t>{K_ESC}, keys_of("123") + std::vector<int16_t>{K_ESC},
                             to_temperature + keys_of("12\r3") + std::vector<int16_t>{K_ESC}}) {
        dialog::start(dialog::P1);
        const screen_grid before = video;
        const table_settings settings = curset;
        const curve_fn forward = current_curve().forward;
        ASSERT_EQ(run_keys(calculate, keys), ended::returned);
        EXPECT_EQ(headless_keys_left(), 0u);
        EXPECT_EQ(nwind, 0);
        EXPECT_TRUE(same_above_message_line(before)); // the command loop rewrites its hint
        EXPECT_EQ(curset.low_f, settings.low_f);
        EXPECT_EQ(current_curve().forward, forward);
    }
}

// --- Custom table ------------------------------------------------------------

namespace {

table_entry& slot() { return table_list[static_cast<size_t>(cust)]; }

const std::string status_before = "R/T Table:  P1    Platinum:        100 Ω at 0°C   0.00385";

std::vector<int16_t> new_r0(const std::string& text) {
    std::vector<int16_t> keys = {'r'};
    for (int i = 0; i < 8; ++i) keys.push_back(K_BACKSPACE);
    return keys + keys_of(text) + std::vector<int16_t>{K_RETURN};
}

// Opens the coefficient form (c: Callendar-Van Dusen, i: ITS-90) and types
// one text per field, each replacing the field's value.
std::vector<int16_t> coefficients(char form, const std::vector<std::string>& values) {
    std::vector<int16_t> keys = {'c', form};
    for (const auto& v : values) {
        for (int i = 0; i < 12; ++i) keys.push_back(K_BACKSPACE);
        keys = keys + keys_of(v) + std::vector<int16_t>{K_RETURN};
    }
    return keys;
}

// The binding and state a table shows, for before/after comparisons.
struct bound {
    int16_t t, table_type;
    std::string last_code;
    int16_t low_f, high_f;
    std::string set;
    std::array<double, curve_coef_count> coef;
    curve_fn forward, inverse;
    friend bool operator==(const bound&, const bound&) = default;
};
bound now() {
    const curve c = current_curve();
    return {t, table_type, last_code, curset.low_f, curset.high_f, c.set, c.coef, c.forward, c.inverse};
}

} // namespace

TEST(CustomTable, MenuShowsTheCurrentR0) {
    dialog::start(dialog::P1);
    ASSERT_EQ(run(custom_table), ended::out_of_keys);
    EXPECT_EQ(cells(40, 2, 31), "┌─────── Custom Table ────────┐");
    EXPECT_EQ(cells(41, 3, 29), "Print Screen                 ");
    EXPECT_EQ(cells(41, 4, 29), "R0°C:  100 Ω                 ");
    EXPECT_EQ(cells(41, 5, 29), "Custom platinum coefficients ");
    EXPECT_EQ(cells(1, 25, 42), "Change R0°C or enter platinum coefficients");
    EXPECT_EQ(headless_attr(41, 3), BOXREVHI);

    // P without a change closes the menu and leaves the status line alone.
    dialog::start(dialog::P1);
    const screen_grid before = video;
    ASSERT_EQ(run(custom_table, {'p'}), ended::returned);
    EXPECT_TRUE(same_above_message_line(before));
    EXPECT_EQ(cells(1, 24, 57), status_before);
}

TEST(CustomTable, R0Limits) {
    const struct {
        const char* typed;
        bool accepted;
    } cases[] = {
        {"0.99", true},  {"1000", true},     {"6000", true}, {"1", true},    {"0.98", false},
        {"6000.01", false}, {"1e4", false},  {"abc", false}, {"", false},    {"-100", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialog::start(dialog::P1);
        const bound before = now();
        ASSERT_EQ(run_keys(custom_table, new_r0(c.typed)), ended::out_of_keys);
        EXPECT_EQ(nwind, 1); // back in the menu, no message
        if (c.accepted) {
            EXPECT_EQ(t, cust);
            EXPECT_EQ(slot().r0, static_cast<float>(std::strtod(c.typed, nullptr)));
            char shown[9];
            fltpt(slot().r0, shown, 8, 0.01f, 1E10f);
            EXPECT_EQ(cells(48, 4, static_cast<int>(std::strlen(shown)) + 2), std::string(shown) + " Ω");
        } else {
            EXPECT_EQ(now(), before);
            EXPECT_STREQ(slot().code, "");
            EXPECT_EQ(cells(41, 4, 12), "R0°C:  100 Ω");
        }
    }
    // Esc at the prompt changes nothing.
    dialog::start(dialog::P1);
    ASSERT_EQ(run(custom_table, {'r', '5', K_ESC}), ended::out_of_keys);
    EXPECT_EQ(t, dialog::P1);
    EXPECT_STREQ(slot().code, "");
}

// Each pass of the menu clears its three rows: a shorter R0 leaves nothing
// of the longer one, and the bar of the item chosen last (R0, row 4) is
// gone when the menu comes back with its bar on the first item.
TEST(CustomTable, TheMenuIsClearedBeforeEachPass) {
    dialog::start(dialog::P1);
    ASSERT_EQ(run_keys(custom_table, new_r0("5432.125") + new_r0("1")), ended::out_of_keys);
    EXPECT_EQ(nwind, 1);
    EXPECT_EQ(cells(41, 3, 29), "Print Screen                 ");
    EXPECT_EQ(cells(41, 4, 29), "R0°C:  1 Ω                   ");
    EXPECT_EQ(cells(41, 5, 29), "Custom platinum coefficients ");
    EXPECT_EQ(headless_attr(41, 3), BOXREVHI);
    EXPECT_EQ(headless_attr(41, 4), BOXHI); // the hot letter R
    EXPECT_TRUE(dialog::attrs_are(42, 4, 28, BOX));
    EXPECT_TRUE(dialog::attrs_are(42, 5, 28, BOX));
}

TEST(CustomTable, NewR0CopiesTheTableWithAnXCode) {
    const struct {
        int16_t table;
        const char* code;
    } cases[] = {{dialog::P1, "PX"}, {dialog::C1, "CX"}, {dialog::PI1, "PIX"}, {dialog::P10, "P1X"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        dialog::start(c.table);
        curset.low_f = 32; // a narrowed range stays
        curset.high_f = 40;
        const bound before = now();
        const table_entry from = table_list[static_cast<size_t>(c.table)];
        ASSERT_EQ(run_keys(custom_table, new_r0("250") + std::vector<int16_t>{'p'}), ended::returned);
        EXPECT_EQ(t, cust);
        EXPECT_STREQ(slot().code, c.code);
        EXPECT_EQ(slot().r0, 250.0f);
        EXPECT_EQ(slot().tcr, from.tcr);
        EXPECT_EQ(slot().tmin_f, from.tmin_f);
        EXPECT_EQ(slot().tmax_f, from.tmax_f);
        // The curve, family, code in force and range are the copied table's.
        bound after = now();
        after.t = before.t;
        EXPECT_EQ(after, before);
        EXPECT_EQ(headless_row_bytes(24).substr(0, 12 + table_row(cust).size()), "R/T Table:  " + table_row(cust));
    }
    // A second R0 while the slot is current copies it onto itself.
    dialog::start(dialog::P1);
    ASSERT_EQ(run_keys(custom_table, new_r0("250") + new_r0("300") + std::vector<int16_t>{'p'}), ended::returned);
    EXPECT_STREQ(slot().code, "PX");
    EXPECT_EQ(slot().r0, 300.0f);
    EXPECT_EQ(cells(1, 24, 54), "R/T Table:  PX    Custom Platinum:        300 Ω at 0°C");
}

TEST(CustomTable, CvdFormFirstOpenIsRefusedAndEscChangesNothing) {
    dialog::start(dialog::P1);
    const bound before = now();
    ASSERT_EQ(run(custom_table, {'c', 'c'}), ended::out_of_keys);
    EXPECT_EQ(cells(44, 8, 18), "┌─ Coefficients ─┐");
    EXPECT_EQ(cells(45, 9, 16), "A: 0            ");
    EXPECT_EQ(cells(45, 10, 16), "B  0            ");
    EXPECT_EQ(cells(45, 11, 16), "C: 0            ");
    EXPECT_EQ(cells(45, 12, 14), "(Ex: '3.9e-3')");
    EXPECT_EQ(cells(1, 25, 44), "Press Return after entering C.  ESC cancels.");

    // Accepting the zeros: A = 0 is out of range.
    close_all_windows();
    ASSERT_EQ(run(custom_table, {'c', 'c', K_RETURN, K_RETURN, K_RETURN}), ended::out_of_keys);
    EXPECT_EQ(cells(28, 13, 26), "┌──────── Error ─────────┐");
    EXPECT_EQ(cells(29, 14, 24), "Values are out of range.");
    EXPECT_EQ(cells(29, 15, 24), "Allowable values are:   ");
    EXPECT_EQ(cells(29, 16, 24), "A:  3.8E-3  to  4.9E-3  ");
    EXPECT_EQ(cells(29, 17, 24), "B: -1E-6    to  -1E-7   ");
    EXPECT_EQ(cells(29, 18, 24), "C: -1E-11   to   0.1    ");
    EXPECT_EQ(cells(28, 19, 26), "└───── Press Return ─────┘");

    // An arrow key closes it whole: nothing of it reaches the form, which
    // shows what was typed.  Esc then leaves everything as it was.
    dialog::start(dialog::P1);
    ASSERT_EQ(run_keys(custom_table, coefficients('c', {"5", "-5e-7", "0"}) + std::vector<int16_t>{K_DOWN}),
              ended::out_of_keys);
    EXPECT_EQ(nwind, 3); // menu, choice, form
    EXPECT_EQ(cells(48, 9, 12), "5           ");
    EXPECT_EQ(cells(48, 10, 12), "-5e-7       ");
    close_all_windows();
    ASSERT_EQ(run_keys(custom_table, coefficients('c', {"5", "-5e-7", "0"}) +
                                         std::vector<int16_t>{K_DOWN, K_ESC, K_ESC}),
              ended::returned);
    EXPECT_EQ(now(), before);
    EXPECT_EQ(current_curve().family->code, family_pt_cvd);
    EXPECT_EQ(custompt[0], 0.0);
    EXPECT_STREQ(slot().code, "");
    EXPECT_EQ(cells(1, 24, 57), status_before);
}

TEST(CustomTable, AcceptedCvdCoefficients) {
    dialog::start(dialog::P1);
    ASSERT_EQ(run_keys(custom_table, coefficients('c', {"4.9E-3", "-5.8e-7", "0"}) + std::vector<int16_t>{'p'}),
              ended::returned);
    EXPECT_EQ(t, cust);
    EXPECT_EQ(table_type, family_custom_cvd);
    EXPECT_EQ(custompt[0], 4.9e-3);
    EXPECT_EQ(custompt[1], -5.8e-7);
    EXPECT_EQ(custompt[2], 0.0);
    const oracle::family& custom_cvd = *oracle::family_of(family_custom_cvd);
    EXPECT_STREQ(slot().code, custom_cvd.custom_code);
    EXPECT_STREQ(last_code, custom_cvd.custom_code);
    EXPECT_EQ(slot().r0, 100.0f);
    EXPECT_EQ(slot().tcr, 0.0f);
    EXPECT_EQ(slot().tmin_f, custom_cvd.slot_low_f);
    EXPECT_EQ(slot().tmax_f, custom_cvd.slot_high_f);
    EXPECT_EQ(curset.low_f, custom_cvd.slot_low_f);
    EXPECT_EQ(curset.high_f, custom_cvd.slot_high_f);
    EXPECT_STREQ(current_curve().set, "custompt");
    EXPECT_EQ(current_curve().coef[0], 4.9e-3);
    EXPECT_EQ(current_curve().forward, pt_resistance);
    EXPECT_EQ(current_curve().inverse, pt_temperature);
    EXPECT_EQ(cells(1, 24, 80), "R/T Table:  PX    Custom Platinum:        100 Ω at 0°C  Custom TCR" + std::string(14, ' '));
    EXPECT_EQ(headless_attr(1, 24), MAINHI);
    EXPECT_EQ(headless_attr(13, 24), MAIN);

    // Reopened, the form shows the accepted values.
    close_all_windows();
    ASSERT_EQ(run(custom_table, {'c', 'c'}), ended::out_of_keys);
    EXPECT_EQ(cells(48, 9, 12), "0.0049      ");
    EXPECT_EQ(cells(48, 10, 12), "-5.8E-7     ");
}

TEST(CustomTable, CoefficientRanges) {
    const struct {
        double a, b, c;
        int valid;
    } cvd[] = {
        {3.8e-3, -1e-6, -1e-11, 1}, {4.9e-3, -1e-7, 0.1, 1},     {4.9e-3, -5e-7, 0, 1},
        {3.79e-3, -5e-7, 0, 0},     {4.91e-3, -5e-7, 0, 0},      {4e-3, 0, 0, 0},
        {4e-3, -1.01e-6, 0, 0},     {4e-3, -0.99e-7, 0, 0},      {4e-3, -5e-7, 0.11, 0},
        {4e-3, -5e-7, -1.1e-11, 0},
    };
    for (const auto& c : cvd) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
        dialog::start(dialog::P1);
        int got = -1;
        ASSERT_EQ(run([&] { got = valid_cvd_coeff(c.a, c.b, c.c); }, {K_F1}), ended::returned);
        EXPECT_EQ(got, c.valid);
        EXPECT_EQ(headless_keys_left(), c.valid ? 1u : 0u); // the window waits for one key
        EXPECT_EQ(nwind, 0);
    }
    const struct {
        double v[4];
        int valid;
    } its[] = {
        {{1, -1, 0, 0.5}, 1}, {{0, 0, 0, 0}, 1}, {{1.0001, 0, 0, 0}, 0}, {{0, 0, 0, -1.0001}, 0}, {{0, 2, 0, 0}, 0},
    };
    for (const auto& c : its) {
        dialog::start(dialog::P1);
        int got = -1;
        ASSERT_EQ(run([&] { got = valid_its_coeff(c.v[0], c.v[1], c.v[2], c.v[3]); }, {'x'}), ended::returned);
        EXPECT_EQ(got, c.valid);
    }
    dialog::start(dialog::P1);
    ASSERT_EQ(run([] { valid_its_coeff(0, 0, 0, 2); }), ended::out_of_keys);
    EXPECT_EQ(cells(29, 14, 24), "Values are out of range.");
    EXPECT_EQ(cells(29, 15, 24), "Coefficients must be    ");
    EXPECT_EQ(cells(29, 16, 24), "between -1 and 1.       ");
    EXPECT_EQ(cells(28, 17, 26), "└───── Press Return ─────┘");
}

TEST(CustomTable, AcceptedItsCoefficients) {
    dialog::start(dialog::P1);
    ASSERT_EQ(run(custom_table, {'c', 'i'}), ended::out_of_keys);
    EXPECT_EQ(cells(43, 9, 19), "┌─ Coefficients ──┐");
    EXPECT_EQ(cells(44, 10, 4), "A4: ");
    EXPECT_EQ(cells(44, 11, 5), "B4  0");
    EXPECT_EQ(cells(44, 14, 14), "(Ex: '1.5e-4')");
    EXPECT_EQ(cells(1, 25, 42), "Press Return after entering.  ESC cancels.");

    // Exactly 1 and -1 are accepted; an empty field reads as 0.
    dialog::start(dialog::P1);
    ASSERT_EQ(run_keys(custom_table, coefficients('i', {"1", "-1", "", "1.5e-4"}) + std::vector<int16_t>{'p'}),
              ended::returned);
    EXPECT_EQ(t, cust);
    EXPECT_EQ(table_type, family_custom_its);
    EXPECT_EQ(current_curve().family->code, family_custom_its);
    EXPECT_EQ(customits[0], 1.0);
    EXPECT_EQ(customits[1], -1.0);
    EXPECT_EQ(customits[2], 0.0);
    EXPECT_EQ(customits[3], 1.5e-4);
    const oracle::family& custom_its = *oracle::family_of(family_custom_its);
    EXPECT_STREQ(slot().code, custom_its.custom_code);
    EXPECT_STREQ(last_code, custom_its.custom_code);
    EXPECT_EQ(slot().tmin_f, custom_its.slot_low_f);
    EXPECT_EQ(slot().tmax_f, custom_its.slot_high_f);
    EXPECT_EQ(curset.low_f, custom_its.slot_low_f);
    EXPECT_EQ(curset.high_f, custom_its.slot_high_f);
    EXPECT_STREQ(current_curve().set, "its90+customits");
    EXPECT_EQ(current_curve().coef[its_layout::high + 2], 1.5e-4);
    EXPECT_EQ(current_curve().forward, its_pt_resistance);
    EXPECT_EQ(curset.min, -189);
    EXPECT_EQ(curset.max, 500);

    // 1.0001 brings the window; Esc from the form then changes nothing.
    dialog::start(dialog::P1);
    const bound before = now();
    ASSERT_EQ(run_keys(custom_table, coefficients('i', {"1.0001", "0", "0", "0"}) +
                                         std::vector<int16_t>{K_RETURN, K_ESC, K_ESC}),
              ended::returned);
    EXPECT_EQ(now(), before);
    EXPECT_EQ(current_curve().family->code, family_pt_cvd);
    EXPECT_EQ(customits[0], 0.0);
}

// Esc in the menu after an accepted entry makes the table that was current
// when the menu opened current again, whole: the status line, t, the
// family, the range and the binding describe the same table.
TEST(CustomTable, EscRestoresTheTableShown) {
    dialog::start(dialog::P1);
    curset.low_f = 32;
    curset.high_f = 212;
    const bound before = now();
    ASSERT_EQ(run_keys(custom_table, coefficients('c', {"4e-3", "-6e-7", "0"}) + std::vector<int16_t>{K_ESC}),
              ended::returned);
    EXPECT_EQ(now(), before);
    EXPECT_STREQ(current_curve().set, "tcr385");
    EXPECT_EQ(current_curve().family->code, family_pt_cvd);
    EXPECT_EQ(cells(1, 24, 57), status_before);
    // The custom slot and the coefficients keep what was accepted.
    EXPECT_STREQ(slot().code, "PX");
    EXPECT_EQ(custompt[0], 4e-3);

    // After an ITS-90 entry the deviation functions stop applying again.
    dialog::start(dialog::PI1);
    ASSERT_EQ(run_keys(custom_table, coefficients('i', {"0.1", "0", "0", "0"}) + std::vector<int16_t>{K_ESC}),
              ended::returned);
    EXPECT_EQ(t, dialog::PI1);
    EXPECT_EQ(table_type, family_pt_its);
    EXPECT_EQ(current_curve().family->code, family_pt_its);
    EXPECT_FALSE(current_curve().has_coef);
    EXPECT_STREQ(last_code, "PI1");

    // An R0 alone: t goes back; the slot keeps the new R0.
    dialog::start(dialog::C1);
    const bound copper = now();
    ASSERT_EQ(run_keys(custom_table, new_r0("20") + std::vector<int16_t>{K_ESC}), ended::returned);
    EXPECT_EQ(now(), copper);
    EXPECT_EQ(slot().r0, 20.0f);

    // With the custom table current, Esc brings the slot and its
    // coefficients back as the status line still shows them.
    dialog::start(dialog::P1);
    ASSERT_EQ(run_keys(custom_table, coefficients('c', {"4e-3", "-6e-7", "0"}) + std::vector<int16_t>{'p'}),
              ended::returned);
    const bound custom = now();
    const std::string status = cells(1, 24, 80);
    ASSERT_EQ(run_keys(custom_table, new_r0("500") + coefficients('c', {"3.9e-3", "-5e-7", "0"}) +
                                         std::vector<int16_t>{K_ESC}),
              ended::returned);
    EXPECT_EQ(now(), custom);
    EXPECT_EQ(slot().r0, 100.0f);
    EXPECT_EQ(custompt[0], 4e-3);
    EXPECT_EQ(cells(1, 24, 80), status);
}
