// Table selection: the catalogue rows, the scrolling window with the
// description on the status line, and what a selection changes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "state/current.h"
#include "calc/calc.h"
#include "harness.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "state/globals.h"
#include "app/resitab.h"
#include "ui/messages.h"
#include "app/select_table.h"
#include "app/tables.h"
#include "tool/box.h"
#include "tool/color.h"

using namespace resitab;

namespace {

// n entries: one of each element, an unknown element letter, then plain
// platinum entries; rows 45 columns wide.
std::string catalogue(int n = 20) {
    const char* head[] = {
        "P1, 100, 0.00385, -328, 1562,Platinum Pt100 sensor\n",
        "C1, 10, 0.00427, -148, 500,Copper 10 ohm winding sensor\n",
        "F1, 1000, 0.00527, -58, 401,Nickel-iron 1000 ohm\n",
        "N1, 100, 0.00618, -76, 356,Nickel Ni100\n",
        "Z1, 100, 0.00385, 32, 212,Unknown element\n",
        "PIS, 25.5, 0.003925, -434, 1763,ITS-90 reference\n",
    };
    std::string s;
    for (int i = 0; i < n; ++i)
        s += i < 6 ? std::string(head[i])
                   : "P" + std::to_string(i) + ", 100, 0.00385, -328, 1562,Platinum number " + std::to_string(i) + "\n";
    return s;
}

// Entries whose rows are longer than 45 columns.
const char long_rows[] =
    "PX, 100, 0.00385, -328, 1562,Custom platinum\n"
    "C9, 10, 0, -148, 500,Copper without TCR\n"
    "CX, 10, 0, -148, 500,Custom copper without TCR\n";

// Platinum TCRs whose five decimals would name another curve.
const char precise_rows[] =
    "PE1, 100, 0.00385055, -328, 1562,IEC 60751:2008\n"
    "P93, 100, 0.003923, -328, 1472,US laboratory curve\n"
    "P8, 100, 0.003851, -328, 1472,Five decimals select the same set\n";

// A fresh program with the catalogue and the table area as at start-up.
void start(const std::string& cat = catalogue()) {
    fresh_program();
    ASSERT_EQ(read_catalogue(cat), "");
    t = 0; // what start-up sets before the first selection
}

ended run_selection(std::initializer_list<int16_t> keys) {
    headless_keys(keys);
    return run_until_end(select_table);
}

std::string padded(const std::string& s, size_t width = 80) { return s + std::string(width - s.size(), ' '); }

std::string status_line_for(int16_t n) {
    return padded(std::string("R/T Table:  ") + table_row(n));
}

} // namespace

TEST(TableSelection, CatalogueRows) {
    start(catalogue(6) + long_rows + precise_rows);
    struct {
        int16_t n;
        const char* want;
    } cases[] = {
        {0, "P1    Platinum:        100 Ω at 0°C   0.00385"_cp437},
        {1, "C1    Copper:           10 Ω at 0°C   0.00427"_cp437},
        {2, "F1    Nickel-Iron:    1000 Ω at 0°C   0.00527"_cp437},
        {3, "N1    Nickel:          100 Ω at 0°C   0.00618"_cp437},
        {4, "Z1        100 Ω at 0°C   0.00385"_cp437},
        {5, "PIS   Platinum:       25.5 Ω at 0°C   0.00392"_cp437}, // 0.003925 as a float is just below
        {6, "PX    Custom Platinum:        100 Ω at 0°C   0.00385"_cp437},
        {7, "C9    Copper:           10 Ω at 0°C  Custom TCR"_cp437},
        {8, "CX    Custom Copper:           10 Ω at 0°C  Custom TCR"_cp437},
        // 0.00385 would select the older set, 0.00392 the 0.00392 one.
        {9, "PE1   Platinum:        100 Ω at 0°C   0.00385055"_cp437},
        {10, "P93   Platinum:        100 Ω at 0°C   0.003923"_cp437},
        {11, "P8    Platinum:        100 Ω at 0°C   0.00385"_cp437},
    };
    for (const auto& c : cases) EXPECT_EQ(table_row(c.n), c.want) << c.n;
    EXPECT_EQ(table_row(0).size(), 45u);

    // show_table writes the row at the cursor in the current attribute.
    con_gotoxy(3, 10);
    con_textattr(0x1E);
    EXPECT_EQ(show_table(6), 0);
    EXPECT_EQ(headless_row_bytes(10).substr(2, 52), table_row(6));
    EXPECT_EQ(headless_attr(54, 10), 0x1E);
}

TEST(TableSelection, LongRowsWidenTheWindow) {
    start(catalogue(15) + long_rows);
    ASSERT_EQ(run_selection({K_END}), ended::out_of_keys);
    // The longest row, 54 columns: bar 54 wide, frame in column 60.
    EXPECT_EQ(headless_row_bytes(19).substr(3, 57), "\xB3" + table_row(17) + " \xB3");
    EXPECT_EQ(headless_attr(58, 19), BOXREV);
    EXPECT_EQ(headless_attr(59, 19), BOX);
    EXPECT_EQ(headless_row_bytes(2).substr(3, 57),
              "\xDA" + std::string(20, '\xC4') + " Select Table " + std::string(21, '\xC4') + "\xBF");

    // Scrolling moves whole rows: after one line down the bottom row holds
    // the shorter entry 16, with nothing left of the longer row it replaced.
    start(catalogue(15) + long_rows);
    headless_keys({K_END});
    for (int i = 0; i < 15; ++i) headless_keys({K_UP});
    ASSERT_EQ(run_until_end(select_table), ended::out_of_keys);
    EXPECT_EQ(headless_row_bytes(5).substr(4, 54), table_row(2) + std::string(9, ' '));
    EXPECT_EQ(headless_row_bytes(19).substr(4, 54), table_row(16) + std::string(7, ' '));
}

TEST(TableSelection, WindowAndStatusLineFollowTheBar) {
    start();
    ASSERT_EQ(run_selection({K_DOWN}), ended::out_of_keys);
    // Frame over columns 4..51, title centred on the top edge.
    EXPECT_EQ(headless_row_bytes(2).substr(3, 48),
              "\xDA" + std::string(16, '\xC4') + " Select Table " + std::string(16, '\xC4') + "\xBF");
    EXPECT_EQ(headless_row_bytes(3).substr(4, 44), std::string(40, ' ') + "TCR ");
    EXPECT_EQ(headless_row_bytes(4).substr(4, 45), "Code         Element Type            (Ω/Ω/°C)"_cp437);
    EXPECT_EQ(headless_attr(5, 3), BOXHI);
    EXPECT_EQ(headless_attr(5, 4), BOXHI);
    EXPECT_EQ(headless_row_bytes(5).substr(4, 45), table_row(0));
    EXPECT_EQ(headless_row_bytes(19).substr(4, 45), table_row(14));
    // The bar on the second row, 45 columns.
    EXPECT_EQ(headless_attr(5, 6), BOXREV);
    EXPECT_EQ(headless_attr(49, 6), BOXREV);
    EXPECT_EQ(headless_attr(50, 6), BOX);
    EXPECT_EQ(headless_attr(5, 5), BOX);
    EXPECT_EQ(headless_row_bytes(7).substr(4, 47), table_row(2) + " \xB3");
    // Status line: the highlighted table's description; message line: the hint.
    EXPECT_EQ(headless_row(24), padded("Copper 10 ohm winding sensor"));
    EXPECT_EQ(headless_attr(1, 24), MAIN);
    EXPECT_EQ(headless_row(25).substr(0, 50), padded("Move cursor to table, press Return to select.", 50));

    start();
    ASSERT_EQ(run_selection({K_END}), ended::out_of_keys);
    EXPECT_EQ(headless_row_bytes(19).substr(4, 45), table_row(19));
    EXPECT_EQ(headless_row_bytes(5).substr(4, 45), table_row(5));
    EXPECT_EQ(headless_row(24), padded("Platinum number 19"));

    // A description is written with the marker-aware writer.
    start("PW, 100, 0.00385, -328, 1562,Pt100 {hot} words\n" + catalogue(15));
    ASSERT_EQ(run_selection({}), ended::out_of_keys);
    EXPECT_EQ(headless_row(24), padded("Pt100 hot words"));
    EXPECT_EQ(headless_attr(7, 24), MAINHI);
}

TEST(TableSelection, EscAtStartUpTakesTheFirstTable) {
    start();
    ASSERT_EQ(run_selection({K_DOWN, K_DOWN, K_ESC}), ended::returned);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(first_select, 0);
    EXPECT_STREQ(last_code, "P1");
    EXPECT_EQ(curset.low_f, -328);
    EXPECT_EQ(curset.high_f, 1562);
    EXPECT_EQ(table_type, family_pt_cvd);
    EXPECT_EQ(current_curve().forward, pt_resistance);
    EXPECT_EQ(current_curve().inverse, pt_temperature);
    EXPECT_STREQ(current_curve().set, "tcr385");
    EXPECT_EQ(curset.min, -200);
    EXPECT_EQ(curset.max, 850);
    // The window is gone, the table area cleared, the status line rewritten.
    EXPECT_EQ(nwind, 0);
    for (int r = 2; r <= 23; ++r) EXPECT_EQ(headless_row(r), std::string(80, ' ')) << r;
    EXPECT_EQ(headless_attr(30, 10), NORMAL);
    EXPECT_EQ(headless_row_bytes(24), status_line_for(0));
    EXPECT_EQ(headless_attr(1, 24), MAINHI);  // "R/T Table:" highlighted
    EXPECT_EQ(headless_attr(10, 24), MAINHI);
    EXPECT_EQ(headless_attr(11, 24), MAIN);
    EXPECT_EQ(headless_attr(13, 24), MAIN);   // the row itself
}

TEST(TableSelection, EscOnTheFirstSelectionKeepsATableReadFromAFile) {
    // A table file read at start-up leaves a custom table current, with a
    // narrowed range, before any selection was made.
    start();
    table_list[static_cast<size_t>(cust)] = table_list[0];
    std::strcpy(table_list[static_cast<size_t>(cust)].code, "PX");
    table_list[static_cast<size_t>(cust)].info = nullptr; // owned by entry 0
    t = cust;
    std::strcpy(last_code, "PX");
    table_type = family_custom_cvd;
    curset.low_f = 32;
    curset.high_f = 212;
    ASSERT_EQ(run_selection({K_DOWN, K_ESC}), ended::returned);
    EXPECT_EQ(t, cust);
    EXPECT_STREQ(last_code, "PX");
    EXPECT_EQ(table_type, family_custom_cvd);
    EXPECT_EQ(curset.low_f, 32);
    EXPECT_EQ(curset.high_f, 212);
    EXPECT_EQ(first_select, 0);
    EXPECT_EQ(headless_row_bytes(24), status_line_for(cust));

    // Without any table current, ESC takes the first one.
    start();
    t = no_table;
    ASSERT_EQ(run_selection({K_DOWN, K_ESC}), ended::returned);
    EXPECT_EQ(t, 0);
    EXPECT_STREQ(last_code, "P1");
}

TEST(TableSelection, SameCodeKeepsTheRangeNewCodeResetsIt) {
    start();
    curset.unit = 'F';
    curset.incr = 10;
    ASSERT_EQ(run_selection({K_DOWN, K_RETURN}), ended::returned);
    EXPECT_EQ(t, 1);
    EXPECT_STREQ(last_code, "C1");
    EXPECT_EQ(table_type, family_copper);
    EXPECT_EQ(current_curve().forward, cu_resistance);
    EXPECT_EQ(curset.low_f, -148);
    EXPECT_EQ(curset.min, -148); // degF
    EXPECT_EQ(curset.max, 500);

    // The user narrows the range; choosing the same table keeps it.
    curset.low_f = 0;
    curset.high_f = 100;
    ASSERT_EQ(run_selection({K_RETURN}), ended::returned); // the list opens on the current table
    EXPECT_EQ(t, 1);
    EXPECT_EQ(curset.low_f, 0);
    EXPECT_EQ(curset.high_f, 100);
    EXPECT_EQ(curset.min, 0);
    EXPECT_EQ(curset.max, 100);

    // Another table brings its own range and equation.
    ASSERT_EQ(run_selection({K_DOWN, K_RETURN}), ended::returned);
    EXPECT_EQ(t, 2);
    EXPECT_STREQ(last_code, "F1");
    EXPECT_EQ(table_type, family_nife);
    EXPECT_EQ(current_curve().forward, nife_resistance);
    EXPECT_EQ(curset.low_f, -58);
    EXPECT_EQ(curset.high_f, 401);
    // Unit, orientation and increment are never touched.
    EXPECT_EQ(curset.unit, 'F');
    EXPECT_EQ(curset.type, 0);
    EXPECT_EQ(curset.incr, 10.0f);

    // An unknown element letter keeps the family in force.
    ASSERT_EQ(run_selection({K_DOWN, K_DOWN, K_RETURN}), ended::returned);
    EXPECT_EQ(t, 4);
    EXPECT_EQ(table_type, family_nife);
    EXPECT_EQ(curset.low_f, 32);

    // P with I second: the ITS-90 family.
    ASSERT_EQ(run_selection({K_DOWN, K_RETURN}), ended::returned);
    EXPECT_EQ(t, 5);
    EXPECT_EQ(table_type, family_pt_its);
    EXPECT_EQ(current_curve().forward, its_pt_resistance);
}

TEST(TableSelection, EscLaterChangesNothing) {
    start();
    ASSERT_EQ(run_selection({K_DOWN, K_RETURN}), ended::returned);
    curset.low_f = 0;
    curset.high_f = 100;
    const std::string status = headless_row_bytes(24);
    const table_settings before = curset;
    ASSERT_EQ(run_selection({K_DOWN, K_DOWN, K_PGDN, K_ESC}), ended::returned);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(curset.low_f, 0);
    EXPECT_EQ(curset.high_f, 100);
    EXPECT_EQ(curset.min, before.min);
    EXPECT_EQ(headless_row_bytes(24), status);
    EXPECT_EQ(status, status_line_for(1));
}

TEST(TableSelection, CustomTableCurrent) {
    start();
    ASSERT_EQ(run_selection({K_RETURN}), ended::returned);
    table_list[static_cast<size_t>(cust)] = table_list[0];
    std::strcpy(table_list[static_cast<size_t>(cust)].code, "P1X");
    table_list[static_cast<size_t>(cust)].info = nullptr;
    table_list[static_cast<size_t>(cust)].r0 = 500;
    t = cust;
    // The list opens on the first catalogue table ...
    ASSERT_EQ(run_selection({}), ended::out_of_keys);
    EXPECT_EQ(headless_attr(5, 5), BOXREV);
    close_all_windows();
    // ... and ESC keeps the custom table.
    ASSERT_EQ(run_selection({K_DOWN, K_ESC}), ended::returned);
    EXPECT_EQ(t, cust);
    EXPECT_EQ(headless_row_bytes(24), status_line_for(cust));
    EXPECT_NE(status_line_for(cust).find("P1X   Platinum:        500"), std::string::npos);
}

TEST(TableSelection, CatalogueShorterThanTheWindow) {
    // Three tables: a window of three lines.
    start(catalogue(3));
    ASSERT_EQ(run_selection({K_DOWN}), ended::out_of_keys);
    EXPECT_EQ(headless_row_bytes(7).substr(4, 45), table_row(2));
    EXPECT_EQ(headless_row_bytes(8).substr(3, 48), "\xC0" + std::string(46, '\xC4') + "\xD9");
    close_all_windows();
    start(catalogue(3));
    ASSERT_EQ(run_selection({K_DOWN, K_DOWN, K_DOWN, K_RETURN}), ended::returned);
    EXPECT_EQ(t, 2);
    EXPECT_STREQ(last_code, "F1");

    // A single table: nothing to choose, it becomes current at once.
    start("C1, 10, 0.00427, -148, 500,The only table\n");
    ASSERT_EQ(run_selection({}), ended::returned);
    EXPECT_EQ(t, 0);
    EXPECT_STREQ(last_code, "C1");
    EXPECT_EQ(current_curve().forward, cu_resistance);
    EXPECT_EQ(nwind, 0);
    EXPECT_EQ(headless_row_bytes(24), status_line_for(0));
}

TEST(TableSelection, StartUpWithTheBundledCatalogue) {
    const std::string text = file_bytes(std::string(RESITAB_SOURCE_DIR) + "/data/RESITAB.DAT");
    ASSERT_NE(text, "");
    temp_dir dir;
    dir.write("RESITAB.DAT", text);
    fresh_program();
    // Start-up opens the selection; the second table is chosen and shown.
    headless_keys({K_DOWN, K_RETURN});
    ASSERT_EQ(run_until_end([] { resitab_start(nullptr); }), ended::out_of_keys);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(headless_row_bytes(24), status_line_for(1));
    EXPECT_EQ(headless_row_bytes(24).substr(0, 57),
              "R/T Table:  P2    Platinum:        200 Ω at 0°C   0.00385"_cp437);
    EXPECT_EQ(headless_row(3).substr(0, 16), " -200.0   36.987");
    EXPECT_EQ(nwind, 0);
}
