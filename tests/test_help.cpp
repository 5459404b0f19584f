// The help viewer through the headless backend: the quoted page lines on
// the screen, the page limits, the kept topic and the paging at both ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "harness.h"
#include "help/help_pages.h"
#include "help/rthelp.h"
#include "platform/keys.h"
#include "app/resitab.h"
#include "tool/color.h"

using namespace resitab;
using namespace resitab::dialog;

namespace {

// Shows the viewer on topic and leaves it waiting for a key.
void show_topic(int16_t topic, std::initializer_list<int16_t> keys = {}) {
    start();
    help_topic = topic;
    ASSERT_EQ(run(rthelp, keys), ended::out_of_keys);
}

// Text of page line n (1-based) as the screen shows it, 63 columns.
std::string page_line(int n) { return cells(17, 2 + n, 63); }

// The text without its braces, padded to the page width.
std::string shown(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '{' && c != '}') out += c;
    size_t width = 0; // in characters, not UTF-8 bytes
    for (char c : out) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return out + std::string(63 - width, ' ');
}

struct quoted {
    int16_t page;
    int line;
    const char* text;
};

// Every quoted line of the pages (the lines left to us are checked by the
// page-limit test only).
const quoted quoted_lines[] = {
    {0, 1, " Resitab calculates, displays, and prints resistance/"},
    {0, 2, " temperature table for resistance temperature detectors"},
    {0, 3, " (RTD's).  It is distributed by:"},
    {0, 4, " "},
    {0, 10, " "},
    {0, 11, " {Using the program:}"},
    {0, 12, " "},
    {0, 13, " Press the highlighted letter for menus.  Use the bar to"},
    {0, 14, " select, then press Return.  Press Escape to exit menus."},
    {0, 15, ""},
    {1, 1, " Use the Select function to choose the RTD table.  The code at"},
    {1, 4, " "},
    {1, 5, " There are more choices than shown on the screen.  Press Down"},
    {1, 6, " when at the bottom of the window to see more tables."},
    {1, 7, " "},
    {1, 8, " TCR is the temperature coefficient of resistance in Ω/Ω/°C. "},
    {1, 9, " It is the average resistance change per degree from 0 to"},
    {1, 10, " 100°C, divided by the resistance at 0°C."},
    {1, 11, " "},
    {1, 12, " The message bar at the bottom of the screen shows information"},
    {1, 14, " there is one."},
    {1, 15, ""},
    {2, 1, " The Print function lets you select table parameters and print"},
    {2, 2, " to the screen, printer, or disk.  The table automatically"},
    {2, 3, " prints to the screen after exiting menus."},
    {2, 4, " "},
    {2, 5, " Options include:"},
    {2, 6, " "},
    {2, 7, " {Units}: Select °F or °C."},
    {2, 8, " "},
    {2, 9, " {Increment}: Set the increments of the left hand column of the"},
    {2, 10, " table, whether °C, °F, or Ω. "},
    {2, 11, " "},
    {2, 12, " {Range}: Set the minimum and maximum values to print. "},
    {2, 13, " Selecting a new table resets the range to the highest and"},
    {2, 14, " lowest allowable values."},
    {2, 15, " "},
    {2, 16, " {Type}: Tables normally show temperature on the left,"},
    {2, 17, " resistance on the right.  If you want to convert resistance to"},
    {2, 18, " temperature, you can print resistance on the left for easier"},
    {2, 19, " look up."},
    {2, 20, ""},
    {3, 1, " The Print to Printer function lets you output the table to a"},
    {3, 2, " printer.  You can change the number of columns and lines to"},
    {3, 3, " match your printer settings.  For example, if the printer is"},
    {3, 4, " set to condensed print (17 characters per inch) at a width of"},
    {3, 5, " 8 inches, set Characters per Line to 132 to print more"},
    {3, 6, " columns on the page."},
    {3, 7, " "},
    {3, 8, " Changing paper type to single sheet causes printing to pause"},
    {3, 9, " between pages."},
    {3, 10, ""},
    {4, 1, " Print to Disk sends the table to a disk file for input to a"},
    {4, 2, " word processor or separate program.  You can choose file name"},
    {4, 3, " and path.  Files end in .RTD."},
    {4, 4, " "},
    {4, 5, " Options for table format are:"},
    {4, 6, " "},
    {4, 7, " {Printer}: The table is sent to the disk exactly as it would"},
    {4, 8, " go to the printer, including form feed characters.  You can"},
    {4, 9, " read this file into a word processor to add further"},
    {4, 10, " formatting."},
    {4, 11, " "},
    {4, 12, " {Single column}: This prints the table as a single column. "},
    {4, 13, " Use this format to input the table to programs, or to word"},
    {4, 14, " processors with column features."},
    {4, 15, ""},
    {5, 1, " Quick Calc lets you quickly convert resistance to temperature"},
    {5, 2, " or vice versa.  Just enter the known value on the appropriate"},
    {5, 3, " line; the other value appears."},
    {5, 4, ""},
    {6, 1, " Custom Table configures tables to the characteristics of"},
    {6, 2, " individual RTD's, rather than nominal curves.  There are two"},
    {6, 3, " options:"},
    {6, 4, " "},
    {6, 5, " {R0}:  This changes the ice point resistance of the current"},
    {6, 6, " table.  If the table uses the ITS-90 equations (see ITS"},
    {6, 7, " below), R0 is the resistance at the triple point of water"},
    {6, 8, " (0.01°C)."},
    {6, 9, " "},
    {6, 10, " {Coefficients}:  Custom coefficients alter the curve of the"},
    {6, 11, " table by using special equations.  The two types of equation"},
    {6, 12, " are Callendar-Van Dusen and ITS-90, both described below."},
    {6, 13, ""},
    {7, 1, " The Callendar-Van Dusen equation is used to generate most"},
    {7, 2, " standard Vorna platinum curves, plus the curves in DIN 43760"},
    {7, 3, " and IEC 751.  The equation is:"},
    {7, 4, " "},
    {7, 5, "     T>=0: R = R0[1 + AT + BT^2]"},
    {7, 6, "     T< 0: R = R0[1 + AT + BT^2 + CT^3(T - 100)] "},
    {7, 7, " "},
    {7, 8, "     R  = Resistance at temperature T (°C)"},
    {7, 9, "     R0 = Ice point resistance"},
    {7, 10, " "},
    {7, 11, " You may encounter coefficients expressed as α, ß, and δ"},
    {7, 12, " (alpha, beta, and delta).  To convert:"},
    {7, 13, "   "},
    {7, 14, "   A = α(1 + δ/100)"},
    {7, 15, "   B = -αδ/10^4"},
    {7, 16, "   C = -αß/10^8"},
    {7, 17, ""},
    {8, 1, " The International Temperature Scale of 1990 (ITS-90) defines"},
    {8, 2, " both a reference equation for platinum RTD's and deviation"},
    {8, 5, " "},
    {8, 6, " Vorna supplies coefficients A4, B4, A8, and B8 for ITS"},
    {8, 7, " deviation functions 4 and 8.  These cover the range -189 to"},
    {8, 8, " 500°C."},
    {8, 9, " "},
    {8, 12, ""},
    {9, 1, " The File function saves all table parameters to disk,"},
    {9, 2, " including custom coefficients if present.  Files end with"},
    {9, 3, " .TBL."},
    {9, 4, " "},
    {9, 7, " Be sure to include the .TBL extension."},
    {9, 8, ""},
};

// Splits a page into its lines; the text after the last line feed is the
// last (empty) line.
std::vector<std::string> lines_of(const char* page) {
    std::vector<std::string> lines(1);
    for (const char* p = page; *p; ++p) {
        if (*p == '\n')
            lines.emplace_back();
        else
            lines.back() += *p;
    }
    return lines;
}

} // namespace

TEST(Help, QuotedLinesOnTheScreen) {
    int16_t page = -1;
    for (const quoted& q : quoted_lines) {
        SCOPED_TRACE(testing::Message() << "page " << q.page << " line " << q.line);
        if (q.page != page) {
            page = q.page;
            show_topic(page);
        }
        EXPECT_EQ(page_line(q.line), shown(q.text));
        // Braced words are shown in BOXHI, the rest of the line in BOX.
        const std::string text = q.text;
        int col = 17;
        bool high = false;
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '{' || c == '}') {
                high = c == '{';
                continue;
            }
            if ((c & 0xC0) == 0x80) continue; // inside a UTF-8 sequence
            EXPECT_EQ(headless_attr(col, 2 + q.line), high ? BOXHI : BOX) << "column " << col;
            ++col;
        }
    }
    // The fourth line of page 1 and the middle of page 0 are ours; page 8's
    // sentence on the triple point highlights those words.
    show_topic(8);
    const std::string eleven = page_line(11);
    const size_t at = eleven.find("resistance at the triple point of water (0.01°C)");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(headless_attr(17 + static_cast<int>(at), 13), BOXHI);
}

TEST(Help, EveryPageFitsThePageArea) {
    const size_t line_counts[] = {15, 20, 20, 10, 15, 4, 13, 20, 12, 8, 16, 17, 10};
    for (int16_t n = 0; n < help_topics; ++n) {
        SCOPED_TRACE(testing::Message() << "page " << n);
        const std::vector<std::string> lines = lines_of(help_pages[n]);
        EXPECT_EQ(lines.size(), line_counts[n]);
        EXPECT_LE(lines.size(), size_t(help_page_rows));
        EXPECT_EQ(lines.back(), "");
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            SCOPED_TRACE(lines[i]);
            ASSERT_FALSE(lines[i].empty());
            EXPECT_EQ(lines[i][0], ' ');
            int width = 0, depth = 0;
            for (char c : lines[i]) {
                if (c == '{') ++depth;
                else if (c == '}') --depth;
                else ++width;
                EXPECT_GE(depth, 0);
                EXPECT_LE(depth, 1);
            }
            EXPECT_EQ(depth, 0);
            EXPECT_LE(width, help_page_columns);
            EXPECT_EQ(lines[i].find('@'), std::string::npos);
        }
        // Drawn, the page keeps inside the frame: the right edge and the
        // bottom row are still the frame's.
        show_topic(n);
        for (int row = 3; row <= 22; ++row) EXPECT_EQ(cells(80, row, 1), "│") << row;
        EXPECT_EQ(cells(16, 23, 1), "└");
        EXPECT_EQ(cells(80, 23, 1), "┘");
    }
    // The longest quoted line fills the page area exactly.
    show_topic(2);
    EXPECT_EQ(cells(79, 19, 1), "o");
    EXPECT_EQ(cells(80, 19, 1), "│");
}

TEST(Help, WindowsHintAndTopicList) {
    show_topic(0);
    EXPECT_EQ(cells(1, 25, 50), shown("Choose topic at left or use PageUp/PageDown").substr(0, 50));
    EXPECT_EQ(cells(1, 2, 15), "┌─── Topic ───┐");
    EXPECT_NE(cells(16, 2, 65).find(" Help "), std::string::npos);
    const char* topics[] = {"Introduction", "Select table", "Print", "  to printer", "  to disk",
                            "Quick calc", "Custom table", "  CVD", "  ITS-90", "File",
                            "About Vorna", "Vorna RTD's", "Copyright"};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(cells(2, 3 + i, 13), std::string(topics[i]) + std::string(13 - std::strlen(topics[i]), ' '));
    // The subtitle, the maker's name and telephone number, is centred on
    // the bottom frame row.
    const std::string subtitle = help_subtitle;
    ASSERT_EQ(subtitle.size(), 37u);
    EXPECT_EQ(headless_row_bytes(23).substr(15 + (65 - 37) / 2, 37), subtitle);
    // The bar starts on the page shown.
    EXPECT_TRUE(attrs_are(2, 3, 13, BOXREV));
    show_topic(9);
    EXPECT_TRUE(attrs_are(2, 12, 13, BOXREV));
    EXPECT_TRUE(attrs_are(2, 3, 13, BOX));
}

TEST(Help, TopicIsKeptBetweenHelpCommands) {
    start();
    std::vector<std::string> before;
    for (int row = 1; row <= 24; ++row) before.push_back(headless_row(row));
    // Down to File, Return shows it, Esc leaves and restores the screen.
    std::vector<int16_t> keys(9, K_DOWN);
    keys.push_back(K_RETURN);
    keys.push_back(K_ESC);
    headless_keys(keys);
    ASSERT_EQ(run_until_end(rthelp), ended::returned);
    EXPECT_EQ(help_topic, 9);
    // Everything but the message line, which keeps the viewer's hint until
    // the command loop writes its own.
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(headless_row(row), before[size_t(row - 1)]) << row;
    EXPECT_EQ(nwind, 0);
    // The next Help command opens on the File page with the bar on it.
    ASSERT_EQ(run(rthelp), ended::out_of_keys);
    EXPECT_EQ(page_line(1), shown(" The File function saves all table parameters to disk,"));
    EXPECT_TRUE(attrs_are(2, 12, 13, BOXREV));
}

TEST(Help, PagingAndBarMoves) {
    struct {
        int16_t from;
        std::vector<int16_t> keys;
        int16_t topic; // the page shown afterwards
    } cases[] = {
        {0, {K_PGUP}, 0},                  // first page: stays
        {12, {K_PGDN}, 12},                // last page: stays
        {0, {K_PGDN}, 1},
        {5, {K_PGUP, K_PGUP}, 3},
        {11, {K_PGDN, K_PGDN, K_PGDN}, 12},
        {0, {K_DOWN, K_DOWN}, 0},          // the bar moves, the page does not
        {0, {K_END}, 0},
        {0, {K_END, K_RETURN}, 12},
        {7, {K_HOME, K_RETURN}, 0},
        {3, {K_UP, K_RETURN}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << ", " << c.keys.size() << " keys");
        start();
        help_topic = c.from;
        headless_keys(c.keys);
        ASSERT_EQ(run_until_end(rthelp), ended::out_of_keys);
        EXPECT_EQ(help_topic, c.topic);
        const std::vector<std::string> lines = lines_of(help_pages[c.topic]);
        EXPECT_EQ(page_line(1), shown(cp437::to_utf8(lines[0])));
        // The rest of the area is cleared: nothing of a longer page is left.
        if (lines.size() < 20) {
            EXPECT_EQ(page_line(static_cast<int>(lines.size()) + 1), std::string(63, ' '));
        }
    }
}

TEST(Help, FromTheCommandLoop) {
    temp_dir dir;
    dir.write("RESITAB.DAT", catalogue);
    fresh_program();
    // The start-up selection, then H, PageDown to Select table, Esc, and H
    // again opens on that page; the table view is the same afterwards.
    headless_keys({K_ESC});
    ASSERT_EQ(run_until_end([] { resitab_start(nullptr); }), ended::out_of_keys);
    const std::string view = headless_screen();
    fresh_program();
    headless_keys({K_ESC, 'h', K_PGDN, K_ESC});
    ASSERT_EQ(run_until_end([] { resitab_start(nullptr); }), ended::out_of_keys);
    EXPECT_EQ(headless_screen(), view);
    fresh_program();
    help_topic = 1;
    headless_keys({K_ESC, alt_key('h')});
    ASSERT_EQ(run_until_end([] { resitab_start(nullptr); }), ended::out_of_keys);
    EXPECT_EQ(page_line(1), shown(" Use the Select function to choose the RTD table.  The code at"));
}

// The pages and the manual say which standard each platinum curve follows
// and around which curve the tolerance classes are defined.
TEST(Help, PlatinumCurvesNameTheirStandards) {
    auto joined = [](const std::string& text) {
        std::string out;
        for (char c : text) out += c == '\n' ? ' ' : c;
        std::string squeezed;
        for (char c : out)
            if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
        return squeezed;
    };
    const std::string select = joined(help_pages[1]);
    const std::string cvd = joined(help_pages[7]);
    const std::string man = joined(file_bytes(std::string(RESITAB_SOURCE_DIR) + "/data/resitab.1"));
    const struct {
        const std::string& text;
        const char* phrase;
    } wanted[] = {
        {select, "P1, P2, P5 and P10 follow DIN 43760 / IEC 751 (1983), alpha 0.00385."},
        {select, "PE1, PE2, PE5 and PEK follow IEC 60751:2008 / ASTM E1137, alpha 0.00385055, the curve around "
                 "which the tolerance classes"},
        {cvd, "The P codes follow DIN 43760 / IEC 751 (1983), alpha 0.00385;"},
        {cvd, "the PE codes IEC 60751:2008 / ASTM E1137, alpha 0.00385055."},
        {man, "P1, P2, P5 and P10 follow DIN 43760 / IEC 751 (1983), alpha 0.00385"},
        {man, "PE1, PE2, PE5 and PEK follow IEC 60751:2008 / ASTM E1137, alpha 0.00385055"},
        {man, "The classes are defined around the IEC 60751:2008 curve"},
    };
    for (const auto& w : wanted) EXPECT_NE(w.text.find(w.phrase), std::string::npos) << w.phrase << "\nin: " << w.text;
    // Nothing says the tolerance classes are for alpha 0.00385 alone.
    EXPECT_EQ(man.find("platinum curves of alpha 0.00385:"), std::string::npos);
    EXPECT_EQ(select.find("platinum RTD to DIN 43760."), std::string::npos);
}
