// The points-file reader: units from the header or the caller, separators,
// comments, and bad lines named by their number.
#include <gtest/gtest.h>

#include "calc/points.h"

namespace resitab {
namespace {

TEST(Points, ReadsEverySeparatorCommentAndLineEnding) {
    // The byte order mark stands directly before the '#': a reader that did not skip it would meet
    // a first field that is neither a comment nor a number.
    const points_file f = read_points("\xEF\xBB\xBF# sensor 42, bath run\n"
                                      "\n"
                                      "0 100.0\r\n"
                                      "  50,\t119.4   # after the comma a tab\n"
                                      "100\t138.5\n"
                                      "150 , 157.3\n"
                                      "+200 175.86e0");
    ASSERT_EQ(f.error, "");
    ASSERT_EQ(f.points.size(), 5u);
    EXPECT_EQ(f.points[0].line, 3);
    EXPECT_EQ(f.points[1].t_c, 50.0);
    EXPECT_EQ(f.points[1].r_ohm, 119.4);
    EXPECT_EQ(f.points[4].line, 7);
    EXPECT_EQ(f.points[4].t_c, 200.0);
    // Without a header there are two values to a line, so neither uncertainty flag may be set.
    EXPECT_FALSE(f.has_u_r || f.has_u_t);
}

// The list reads back each point as it was added, an uncertainty column
// beginning with the first point that has one (the points before it read
// 0); a copy shares the columns until one of the two changes, and then
// changes alone.
TEST(Points, ListReadsBackEachPointAndCopiesChangeAlone) {
    // The third value is first nonzero in the second point and the fourth in the third, so the
    // columns begin at different lengths of the list. The last point has zeros again and must read
    // 0 from columns that exist by then.
    const cal_point added[] = {{1, 100, 0, 0, 3}, {2, 101, 0.5, 0, 4}, {3, 102, 0, 0.25, 7}, {4, 103, 0, 0, 8}};
    point_list a;
    for (const cal_point& p : added) a.push_back(p);
    auto same = [](const cal_point& got, const cal_point& want) {
        EXPECT_EQ(got.t_c, want.t_c);
        EXPECT_EQ(got.r_ohm, want.r_ohm);
        EXPECT_EQ(got.u_r, want.u_r);
        EXPECT_EQ(got.u_t, want.u_t);
        EXPECT_EQ(got.line, want.line);
    };
    ASSERT_EQ(a.size(), 4u);
    std::size_t i = 0;
    for (const cal_point& p : a) same(p, added[i++]);
    EXPECT_EQ(i, 4u);

    // From here the two lists share their columns. Overwriting an entry of b and then lengthening
    // b must leave a at four points with its old values.
    point_list b = a;
    b.set(1, {9, 109, 0, 0.125, 9});
    b.push_back({5, 104, 1, 1, 10});
    ASSERT_EQ(a.size(), 4u);
    for (i = 0; i < 4; ++i) same(a[i], added[i]);
    same(b[1], {9, 109, 0, 0.125, 9});
    same(b[4], {5, 104, 1, 1, 10});
    // Now the other side changes: the last point has t_c 4, so a[3].u_r becomes 8, while b[3]
    // keeps the 0 it was copied with.
    a.change_each([](cal_point& p) { p.u_r = 2 * p.t_c; });
    EXPECT_EQ(a[3].u_r, 8.0);
    EXPECT_EQ(b[3].u_r, 0.0);
    const point_list listed = {added[0], added[2]};
    same(listed[1], added[2]);
}

TEST(Points, HeaderNamesUnitsAndUncertainties) {
    struct Case {
        const char* text;
        // Expected values are in degC and ohm. A temperature loses its offset, (212 - 32) * 5 / 9
        // = 100, but an uncertainty is only scaled: 1.8 degF becomes 1.0, not a value below zero.
        // The cases also mix letter case, commas and the order of the uncertainty columns.
        double t_c, r_ohm, u_r, u_t;
    } cases[] = {
        {"t_degC R_ohm\n25 109.73\n", 25, 109.73, 0, 0},
        {"t_degF R_ohm\n212 138.5\n", 100, 138.5, 0, 0},
        {"T_K r_KOHM\n273.15 1.0\n", 0, 1000, 0, 0},
        {"t_degC R_ohm u_R_mohm u_t_mK\n10 103.9 2 5\n", 10, 103.9, 0.002, 0.005},
        {"t_degF,R_ohm,u_t_degF,u_R_ohm\n32,100,1.8,0.01\n", 0, 100, 0.01, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const points_file f = read_points(c.text);
        ASSERT_EQ(f.error, "");
        ASSERT_EQ(f.points.size(), 1u);
        EXPECT_NEAR(f.points[0].t_c, c.t_c, 1e-12);
        EXPECT_NEAR(f.points[0].r_ohm, c.r_ohm, 1e-12);
        EXPECT_NEAR(f.points[0].u_r, c.u_r, 1e-15);
        EXPECT_NEAR(f.points[0].u_t, c.u_t, 1e-15);
        EXPECT_EQ(f.points[0].line, 2);
        // The flags tell whether the column was there. Comparing with c.u_r > 0 works because each
        // case that names an uncertainty column gives it a positive value.
        EXPECT_EQ(f.has_u_r, c.u_r > 0);
        EXPECT_EQ(f.has_u_t, c.u_t > 0);
    }
}

TEST(Points, OptionUnitsApplyWithoutHeaderAndMustAgreeWithOne) {
    points_units f_units;
    f_units.t = temp_unit::deg_f;
    // With this flag set, a header naming another unit is an error. The header test above passes
    // no units, and there the header's own unit is taken.
    f_units.explicit_t = true;
    points_file f = read_points("212 138.5\n", f_units);
    ASSERT_EQ(f.error, "");
    EXPECT_NEAR(f.points[0].t_c, 100.0, 1e-12);

    f = read_points("t_degF R_ohm\n212 138.5\n", f_units);
    EXPECT_EQ(f.error, "");
    f = read_points("t_degC R_ohm\n100 138.5\n", f_units);
    EXPECT_EQ(f.error, "line 1: the header's 't_degC' contradicts the temperature unit option");
}

TEST(Points, BadLinesAreNamedByNumber) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 100\n10 abc\n", "line 2: 'abc' is not a number"},
        {"0 100\n\n# c\n10 103.9 7\n", "line 4: 2 values expected, 3 found"},
        {"0 100\n10\n", "line 2: 2 values expected, 1 found"},
        {"0,,100\n", "line 1: an empty field"},
        {"0 100,\n", "line 1: an empty field"},
        {", 0 100\n", "line 1: a comma before the first value"},
        {"0 100\nt_degC R_ohm\n", "line 2: 't_degC' is not a number"},
        {"0 nan\n", "line 1: 'nan' is not a number"},
        {"0 inf\n", "line 1: 'inf' is not a number"},
        {"0 1e999\n", "line 1: '1e999' is beyond the largest double (1.8e308)"},
        {"1e-400 100\n", "line 1: '1e-400' is nearer to 0 than the smallest double (4.9e-324)"},
        // Read as a double, but past the largest once in ohm; the largest
        // that fits is taken.
        {"t_degC R_kohm\n250 5680E304\n", "line 2: '5680E304' is too large in R_kohm"},
        {"t_degC R_kohm\n0 1.79e305\n0 1.8e305\n", "line 3: '1.8e305' is too large in R_kohm"},
        {"0 0x10\n", "line 1: '0x10' is not a number"},
        {"0 0\n", "line 1: resistance '0' is not above 0"},
        {"0 -5\n", "line 1: resistance '-5' is not above 0"},
        {"-300 5\n", "line 1: temperature '-300' is below absolute zero"},
        {"t_degC R_ohm u_R_ohm\n0 100 -0.1\n", "line 2: uncertainty '-0.1' is negative"},
        {"temp R_ohm\n", "line 1: unknown column name 'temp' (temperature t_degC, t_degF or t_K, then R_ohm or R_kohm)"},
        {"R_ohm t_degC\n", "line 1: column 'R_ohm' out of place: temperature first, then resistance"},
        {"t_degC R_ohm u_R_ohm u_R_mohm\n", "line 1: column 'u_R_mohm' given twice or not an uncertainty"},
        {"t_degC\n", "line 1: the header names no resistance column"},
        {"# only a comment\n\n", "the file holds no points"},
        {"t_degC R_ohm\n", "the file holds no points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const points_file f = read_points(c.text);
        EXPECT_EQ(f.error, c.error);
        // One bad line discards the whole file: "0 100" in the first case is a good point, yet the
        // list must come back empty.
        EXPECT_TRUE(f.points.empty());
    }
}

TEST(Points, MissingFileSaysWhy) {
    const points_file f = read_points_file("/nonexistent/run.csv");
    // The part after the colon is the system's own text for the failed open.
    EXPECT_EQ(f.error, "cannot open: No such file or directory");
}

} // namespace
} // namespace resitab
