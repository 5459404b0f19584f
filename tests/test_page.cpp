// Table page layout: headings, cells and page bodies, compared byte for byte
// on a memory stream, with a linear test curve whose values are easy to
// check by hand (R = r0 * (1 + tcr * T)).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "golden.h"
#include "harness.h"
#include "calc/units.h"
#include "output/page.h"
#include "platform/console.h"
#include "state/globals.h"

using namespace resitab;

namespace {

// Gives the value a cell should hold and signals "no value" with a negative resistance. The
// cutoffs of the two curves agree: at -200 degC with r0 100 and a TCR of 0.004 the line gives 100
// * (1 - 0.8) = 20 ohm, the limit below which lin_t stops answering.
double lin_r(double temp, double tcr, const double*, double r0) {
    return temp < -200 ? -1.0 : r0 * (1 + tcr * temp);
}
// The exact inverse of lin_r, with -1000 as its "no value" answer. For 140 ohm it gives (1.4 - 1)
// / 0.004 = 100 degC.
double lin_t(double res, double tcr, const double*, double r0) {
    return res < 20 ? -1000.0 : (res / r0 - 1) / tcr;
}

// Shared by the whole process, so SetUp clears it before each Page test.
std::vector<double> calls; // arguments the recording curve was called with
double recording_r(double temp, double tcr, const double* coef, double r0) {
    calls.push_back(temp);
    return lin_r(temp, tcr, coef, r0);
}

// A stream that collects what the page writers send to it.
struct memory_sink {
    char* buf = nullptr;
    size_t size = 0;
    // Must stay declared after buf and size: open_memstream takes their addresses, and their own
    // initialisers have to run first.
    FILE* f = open_memstream(&buf, &size);
    std::string text() {
        // The stream brings buf and size up to date only on a flush or close, so reading them
        // without this could miss the latest output.
        std::fflush(f);
        return std::string(buf, size);
    }
    ~memory_sink() {
        // Closing comes first because the stream still writes to buf until then; the buffer
        // belongs to the caller afterwards and is released with free.
        std::fclose(f);
        std::free(buf);
    }
};

class Page : public ::testing::Test {
protected:
    void SetUp() override {
        // The page writers read and change the global settings, so each test starts from the
        // defaults and TearDown puts them back for the suites that follow.
        reset_globals();
        calls.clear();
        table_list[0] = table_entry{"T1", 100.0f, 0.004f, -328, 1562, nullptr};
        t = 0;
        line.forward = lin_r;
        line.inverse = lin_t;
        line.r0 = 100;
        // Widened from the float, not written as 0.004: the two differ from about the eighth
        // digit, and expected_page computes with the same widened value.
        line.tcr = static_cast<double>(0.004f);
    }

    curve line; // a straight line of TCR 0.004f through 100 ohm
    void TearDown() override { reset_globals(); }

    // One page with the given settings; returns its text.
    std::string page(float& first, float& last, int16_t direction, int16_t width, int16_t blocks) {
        // first and last are references because print_page writes the page's limits back into
        // them, which the tests then check. The text is copied out before the sink frees its
        // buffer.
        memory_sink sink;
        print_page(sink.f, curset, line, first, last, direction, width, blocks);
        return sink.text();
    }
};

// The text a page must have: ncols columns of blocks blocks, slot k holding
// base + k * incr, shown when it lies in lo..hi, blank otherwise.
std::string expected_page(int ncols, int blocks, float base, float incr, double lo, double hi) {
    const double tcr = 0.004f, r0 = 100;
    std::string out;
    for (int b = 0; b < blocks; ++b) {
        for (int r = 0; r < 10; ++r) {
            for (int c = 0; c < ncols; ++c) {
                // Values run down a column through all its blocks before the next column starts.
                // With 2 blocks, column 1 begins at slot 20, so the top row of a page from 0 by 1
                // reads 0, 20, 40, 60.
                int k = c * blocks * 10 + b * 10 + r;
                // Computed in double and then narrowed, since the cells hold single precision
                // values.
                float v = static_cast<float>(k * static_cast<double>(incr) + base);
                char cellbuf[32];
                // The margin of 0.001 absorbs float error in steps such as 0.1f, which would
                // otherwise blank a slot lying exactly on a limit.
                if (v < lo - 0.001 || v > hi + 0.001) {
                    // Sixteen blanks, the width of a filled cell: 7 + 1 + 8 characters.
                    std::strcpy(cellbuf, "                ");
                } else {
                    double second;
                    if (curset.type == 0) {
                        double tc = curset.unit == 'C' ? v : f_to_c(v);
                        second = r0 * (1 + tcr * tc);
                    } else {
                        second = (v / r0 - 1) / tcr;
                        if (curset.unit == 'F') second = c_to_f(second);
                    }
                    std::snprintf(cellbuf, sizeof cellbuf, "%7.1f %8.3f", static_cast<double>(v), second);
                }
                out += cellbuf;
                if (c < ncols - 1) out += "    ";
            }
            out += "\n";
        }
        out += "\n";
    }
    return out;
}

} // namespace

TEST_F(Page, HeadingsByTypeAndUnit) {
    // The literals are split after \xF8 because C and F are hex digits and would be read as part
    // of the escape. Each heading is 20 characters, a 16 character cell plus the gap of 4, so it
    // lines up with its column.
    struct {
        int16_t type;
        char unit;
        const char* want;
    } cases[] = {
        {0, 'C', " T (\xF8" "C)   R  (\xEA)    "},
        {0, 'F', " T (\xF8" "F)   R  (\xEA)    "},
        {0, 'K', " T (\xF8" "C)   R  (\xEA)    "}, // any letter but F reads as degC
        {1, 'C', " R  (\xEA)   T (\xF8" "C)    "},
        {1, 'F', " R  (\xEA)   T (\xF8" "F)    "},
        {2, 'F', " R  (\xEA)   T (\xF8" "F)    "},
    };
    for (const auto& c : cases) {
        curset.type = c.type;
        curset.unit = c.unit;
        EXPECT_STREQ(header_string(curset), c.want) << c.type << c.unit;
        EXPECT_EQ(std::strlen(header_string(curset)), 20u);
    }
}

TEST_F(Page, NarrowPageStartsAtTheMultipleOfTenBelowFirst) {
    curset.min = 0;
    curset.max = 100;
    float first = 5, last = 0;
    expect_golden("page_narrow.txt", page(first, last, 0, 20, 1));
    EXPECT_EQ(first, 5.0f);
    // Ten slots from the aligned base 0 end at 9, while first keeps the value asked for and is not
    // moved to the base.
    EXPECT_EQ(last, 9.0f);
}

TEST_F(Page, ResistanceFirstInFahrenheit) {
    curset.type = 1;
    curset.unit = 'F';
    curset.incr = 10;
    curset.min = 100;
    curset.max = 250;
    float first = 100, last = 0;
    expect_golden("page_rt_fahrenheit.txt", page(first, last, 0, 40, 1));
    // Two columns of ten slots from 100 by 10 end at 100 + 19 * 10 = 290. last names the final
    // slot, even though values above 250 are past max.
    EXPECT_EQ(last, 290.0f);
}

TEST_F(Page, LayoutByWidthIncrementAndStart) {
    struct Case {
        const char* what;
        // The widths 76 and 78 straddle the step from three columns to four, although four cells
        // with their three gaps take just 76 characters.
        int16_t width, blocks;
        float incr, first, last;
        // With direction 1 the page is laid out backward from last, and first is the result: 80
        // slots ending at -1 start at -80.
        int16_t direction, type;
        char unit;
        int16_t min, max;
        // expected
        int ncols;
        // want_last is the final slot whether or not it is shown: 80 slots from 0 by 10 give 790
        // with max at 100.
        float want_first, base, want_last;
        double lo, hi; // first and last value shown
    } cases[] = {
        {"width 76, from -18", 76, 2, 1, -18, 0, 0, 0, 'C', -18, 100, 3, -18, -20, 39, -18, 39},
        {"width 78, increment 10, from 5", 78, 2, 10, 5, 0, 0, 0, 'C', 0, 100, 4, 5, 0, 790, 10, 100},
        {"width 80, increment 0.1, from -18", 80, 2, 0.1f, -18, 0, 0, 0, 'C', -18, 100, 4, -18, -18,
         -10.1f, -18, -10.1},
        {"width 132, from -19.5", 132, 1, 1, -19.5f, 0, 0, 0, 'C', -25, 100, 6, -19.5f, -20, 39, -19, 39},
        {"backward from 79", 80, 2, 1, 0, 79, 1, 0, 'C', 0, 100, 4, 0, 0, 79, 0, 79},
        {"backward from -1", 80, 2, 1, 0, -1, 1, 0, 'C', -200, 100, 4, -80, -80, -1, -80, -1},
        {"degF, temperature first", 80, 2, 1, 32, 0, 0, 0, 'F', 32, 212, 4, 32, 30, 109, 32, 109},
        {"degC, resistance first", 80, 2, 1, 100, 0, 0, 1, 'C', 100, 139, 4, 100, 100, 179, 100, 139},
        {"degF, resistance first, increment 0.1", 80, 2, 0.1f, 100, 0, 0, 1, 'F', 100, 139, 4, 100, 100,
         107.9f, 100, 107.9},
        {"width 20, three blocks", 20, 3, 1, 5, 0, 0, 0, 'C', 0, 100, 1, 5, 0, 29, 5, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        curset.incr = c.incr;
        curset.type = c.type;
        curset.unit = c.unit;
        curset.min = c.min;
        curset.max = c.max;
        float first = c.first, last = c.last;
        std::string got = page(first, last, c.direction, c.width, c.blocks);
        EXPECT_EQ(got, expected_page(c.ncols, c.blocks, c.base, c.incr, c.lo, c.hi));
        EXPECT_FLOAT_EQ(first, c.want_first);
        EXPECT_FLOAT_EQ(last, c.want_last);
        EXPECT_EQ(curset.max, c.max); // no cell passed 9999 ohm
    }
}

// The start is rounded to a number of increments, then taken down to a multiple of ten of them. -5
// by 10 tests the rounding: -0.5 becomes -1, which goes down to -10 increments, or -100; rounding
// to 0 would give 0.
TEST_F(Page, AlignmentRoundsToWholeIncrementsHalfAwayFromZero) {
    struct {
        float first, incr, base;
    } cases[] = {
        {5, 1, 0},       {-18, 1, -20},  {-19.5f, 1, -20}, {-19.4f, 1, -20}, {80, 1, 80},
        {-18, 0.1f, -18}, {0.45f, 0.1f, 0}, {-0.15f, 0.1f, -1}, {123, 10, 100}, {-5, 10, -100},
    };
    curset.min = -1000;
    curset.max = 1000;
    for (const auto& c : cases) {
        curset.incr = c.incr;
        float first = c.first, last = 0;
        page(first, last, 0, 20, 1);
        // print_page does not return the base, so it is recovered from the last of the ten slots,
        // nine increments further on.
        EXPECT_NEAR(last - 9 * c.incr, c.base, 1e-4) << c.first << " by " << c.incr;
    }
}

TEST_F(Page, CellValuesAreSinglePrecision) {
    line.forward = recording_r;
    curset.incr = 0.1f;
    curset.min = -100;
    curset.max = 100;
    float first = -18, last = 0;
    page(first, last, 0, 20, 1);
    // The base is -18 itself, so all ten slots lie in range and each asks the curve once.
    ASSERT_EQ(calls.size(), 10u);
    for (double x : calls) EXPECT_EQ(x, static_cast<double>(static_cast<float>(x)));
    EXPECT_EQ(calls[1], static_cast<double>(-17.9f));
    // Guards the check above: -17.9 has no exact binary form, so a curve called with the double
    // value would be told apart.
    EXPECT_NE(calls[1], -17.9);
}

TEST_F(Page, ResistanceAbove9999OhmLowersMaxForTheRestOfThePage) {
    line.r0 = 5000; // 9999 ohm is passed between 249.9 and 250 degC
    curset.min = 0;
    curset.max = 1000;
    float first = 200, last = 0;
    std::string got = page(first, last, 0, 80, 2);
    // 250 degC gives 10000 ohm and 249 degC gives 9980. The text runs across the columns, so 260
    // has its place before 250, yet max must end at the lower of the two.
    EXPECT_EQ(curset.max, 250);
    // Slots: column c, block b, row r hold 200 + 20c + 10b + r.  Only the
    // values below 250 are shown, wherever they were written.
    std::vector<std::string> lines;
    for (size_t p = 0, q; (q = got.find('\n', p)) != std::string::npos; p = q + 1)
        lines.push_back(got.substr(p, q - p));
    // Two blocks of ten rows, each followed by an empty line; hence the b * 11 + r below.
    ASSERT_EQ(lines.size(), 22u);
    for (int b = 0; b < 2; ++b)
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 4; ++c) {
                int v = 200 + 20 * c + 10 * b + r;
                std::string cell = lines[static_cast<size_t>(b * 11 + r)].substr(static_cast<size_t>(c * 20), 16);
                if (v < 250) {
                    char want[32];
                    std::snprintf(want, sizeof want, "%7.1f %8.3f", double(v), 5000 * (1 + double(0.004f) * v));
                    EXPECT_EQ(cell, want) << v;
                } else {
                    EXPECT_EQ(cell, std::string(16, ' ')) << v;
                }
            }
    EXPECT_EQ(lines[9].substr(40, 16), "  249.0 9980.000");
}

TEST_F(Page, CellsWithoutValue) {
    memory_sink sink;
    // High enough that the later drop to 10000 can only come from the 9999 ohm rule.
    curset.max = 20000;
    // Forward curve without a value.
    print_pair(-300, sink.f, curset, line);
    // Inverse curve without a value: blank, max unchanged.
    curset.type = 1;
    print_pair(10, sink.f, curset, line);
    EXPECT_EQ(curset.max, 20000);
    // A resistance above 9999 ohm in the first column lowers max.
    print_pair(10000.7, sink.f, curset, line);
    // max is a whole number, so the fraction of 10000.7 is dropped.
    EXPECT_EQ(curset.max, 10000);
    // No curve bound yet: blank rather than a call through null.
    line.inverse = nullptr;
    print_pair(100, sink.f, curset, line);
    // Four calls, each leaving a blank cell of full width, so columns stay aligned when a value is
    // missing.
    EXPECT_EQ(sink.text(), std::string(64, ' '));
}

TEST_F(Page, NegativeZeroTemperatureReadsAsZero) {
    // The platinum inverse answers -0.0 at R0.
    curset.type = 1;
    line.inverse = [](double, double, const double*, double) { return -0.0; };
    memory_sink sink;
    print_pair(100, sink.f, curset, line);
    // printf keeps the sign of a negative zero and would print -0.000, so it has to be removed
    // before formatting.
    EXPECT_EQ(sink.text(), "  100.0    0.000");
}

TEST(PageConsole, Print1WritesAtTheCursorAndCutsLongText) {
    fresh_program();
    con_gotoxy(5, 3);
    // Text starts at column 5, index 4 of the row, and the newline continues in the first column
    // of the next row.
    print1(console_stream(), "ab\n%s", "cd");
    EXPECT_EQ(headless_row(3).substr(0, 8), "    ab  ");
    EXPECT_EQ(headless_row(4).substr(0, 3), "cd ");
    con_gotoxy(1, 6);
    print1(console_stream(), "%s", "abcdefghijklmnopqrstuvwxyz0123"); // 25 characters fit
    EXPECT_EQ(headless_row(6).substr(0, 30), "abcdefghijklmnopqrstuvwxy     ");
}
