// Reference values, limits and branch points of every curve function.

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

#include "tests/reference_script.h"
#include "tests/test_calc_fixture.h"

using namespace resitab;

namespace {

using CalcPlatinum = CalcState;
using CalcCopper = CalcState;
using CalcNickelIron = CalcState;
using CalcDinNickel = CalcState;
using CalcUsNickel = CalcState;
using CalcIts90 = CalcState;
using CalcIts90Custom = CalcState;

constexpr double no_value = -1000.0;

// ---- Platinum, Callendar-Van Dusen ---------------------------------------

TEST_F(CalcPlatinum, ReferenceValuesOfTheAlpha385Curve) {
    // The inverse limits the ratio R/R0 and not the temperature, so 391 ohm still yields 852.53
    // degC although the forward stops at 850. Wanted values such as -200.0000016 include what two
    // Newton steps leave over; a more exact inverse would fail these rows too.
    const CurveCase cases[] = {
        {"R(-200)", pt_resistance, -200, 0.00385, tcr385, 100, 18.4936, 5e-5},
        {"R(-100)", pt_resistance, -100, 0.00385, tcr385, 100, 60.25434, 5e-6},
        {"R(0) is r0 exactly", pt_resistance, 0, 0.00385, tcr385, 100, 100.0, 0},
        {"R(100)", pt_resistance, 100, 0.00385, tcr385, 100, 138.49981, 5e-6},
        {"R(850)", pt_resistance, 850, 0.00385, tcr385, 100, 390.2612725, 5e-8},
        {"R(850.001)", pt_resistance, 850.001, 0.00385, tcr385, 100, -1.0, 0},
        {"R(-200.001)", pt_resistance, -200.001, 0.00385, tcr385, 100, -1.0, 0},
        {"R(NaN)", pt_resistance, NAN, 0.00385, tcr385, 100, -1.0, 0},
        {"T(138.49981)", pt_temperature, 138.49981, 0.00385, tcr385, 100, 100.0, 1e-12},
        {"T(18.4936), two Newton steps", pt_temperature, 18.4936, 0.00385, tcr385, 100,
         -200.0000016, 5e-8},
        {"T(80)", pt_temperature, 80, 0.00385, tcr385, 100, -50.7727762, 5e-8},
        {"T(391), ratio 3.91 accepted", pt_temperature, 391, 0.00385, tcr385, 100, 852.5297074,
         5e-8},
        {"T(391.01)", pt_temperature, 391.01, 0.00385, tcr385, 100, no_value, 0},
        {"T(16.89), ratio below 0.169", pt_temperature, 16.89, 0.00385, tcr385, 100, no_value, 0},
        {"T(r0) takes the closed form", pt_temperature, 100, 0.00385, tcr385, 100, 0.0, 0},
        {"T(99.99) joins the closed form", pt_temperature, 99.99, 0.00385, tcr385, 100, -0.025588,
         5e-7},
        {"T(100.01)", pt_temperature, 100.01, 0.00385, tcr385, 100, 0.025589, 5e-7},
        {"T with r0 0", pt_temperature, 0, 0.00385, tcr385, 0, no_value, 0},
    };
    check_cases(cases);
}

TEST_F(CalcPlatinum, ReferenceValuesOfTheIec60751Of2008) {
    // The standard's table (R0 100 ohm) to the digits it prints, and each
    // value back to its temperature within what those digits and the two
    // Newton steps below 0 degC allow.
    const float tcr = 0.00385055f;
    // This compares addresses, so the lookup must return that very table. The TCR has passed
    // through float, so the lookup has to recognise the rounded value. The assertion ends the test
    // because the rows below mean nothing with another set.
    ASSERT_EQ(pt_cvd_set(static_cast<double>(tcr)), tcr385055);
    const struct {
        double t, r, digits;
    } table[] = {
        {-200, 18.52008, 5e-6}, {-100, 60.25584, 5e-6}, {0, 100.0, 0},         {100, 138.5055, 5e-5},
        {200, 175.856, 5e-4},   {400, 247.0920, 5e-5},  {850, 390.4811, 5e-5},
    };
    for (const auto& row : table) {
        const double r = pt_resistance(row.t, static_cast<double>(tcr), tcr385055, 100);
        EXPECT_NEAR(r, row.r, row.digits) << row.t;
        const double slope = 0.39; // ohm/K, at least
        // The inverse starts from the printed resistance and not from the computed r, so an error
        // in the forward cannot cancel out here.
        const double back = pt_temperature(row.r, static_cast<double>(tcr), tcr385055, 100);
        EXPECT_NEAR(back, row.t, row.digits / slope * 1.001 + 2e-6) << row.t;
    }
    // The old set differs by 0.22 ohm at 850 degC and 0.0265 ohm at -200.
    EXPECT_NEAR(pt_resistance(850, 0.00385, tcr385, 100), 390.2613, 5e-5);
    EXPECT_NEAR(pt_resistance(-200, 0.00385, tcr385, 100), 18.4936, 5e-5);
}

// One coefficient set with its nominal TCR and the round-trip errors it may show below 0 degC. The
// catalogue test and the custom-set test share these rows, so both are held to the same bounds.
struct PtSet {
    const char* name;
    const double* coef;
    // Kept as float and widened at the call, so the curve functions receive the rounded value and
    // not the decimal literal.
    float tcr;         // as a catalogue stores it
    double mid_bound;  // round-trip error from -150 to 0 degC
    double low_bound;  // from -200 to -150 degC
};

// The two Newton steps leave errors of the order the curve's shape gives;
// the alpha 0.00385 figures are those of the curve's reference.
constexpr PtSet pt_sets[] = {
    {"tcr3923", tcr3923, 0.003923f, 1e-7, 2e-6},
    {"tcr392", tcr392, 0.00392f, 1e-7, 2e-6},
    {"tcr391", tcr391, 0.00391f, 1e-7, 2e-6},
    {"tcr385", tcr385, 0.00385f, 1e-7, 2e-6},
    {"tcr385055", tcr385055, 0.00385055f, 1e-7, 2e-6},
    {"tcr375", tcr375, 0.00375f, 2.5e-7, 7e-6},
};

// Worst absolute round-trip error in three bands: below -150 degC, from there to 0, and from 0 up.
// Keeping them apart stops the larger Newton error in the cold from hiding a loss of accuracy in
// the closed-form range.
struct RoundTrip {
    double low = 0, mid = 0, high = 0;
};

// Sends 105001 temperatures, 0.01 degC apart, through the forward and back with R0 at 100 ohm.
// Bounds are left to the caller; only the refusal above the ratio limit is checked here.
RoundTrip pt_round_trip(const double* coef, double tcr) {
    RoundTrip e;
    // Counting in whole hundredths keeps rounding from building up over the sweep and makes 0 and
    // both end points exact.
    for (int i = -20000; i <= 85000; ++i) {
        const double temp = i / 100.0;
        const double res = pt_resistance(temp, tcr, coef, 100);
        const double back = pt_temperature(res, tcr, coef, 100);
        // The limit is written in ohms and holds only because R0 is 100 here: 391 ohm is the ratio
        // 3.91.
        if (res > 391) {
            // Past the inverse's ratio limit (reached below 850 degC by
            // the steeper curves) there is no temperature.
            EXPECT_EQ(back, no_value) << temp;
            // Without this skip the -1000 result would enter the statistics as an error of more
            // than 1800 degC.
            continue;
        }
        const double err = std::fabs(back - temp);
        // The band edges belong to the warmer side: -150 counts as mid and 0 as high. The
        // reference lets the next line update the chosen field of e.
        double& slot = temp < -150 ? e.low : temp < 0 ? e.mid : e.high;
        slot = std::fmax(slot, err);
    }
    return e;
}

TEST_F(CalcPlatinum, RoundTripOverTheWholeRangeForEverySet) {
    for (const PtSet& s : pt_sets) {
        SCOPED_TRACE(s.name);
        const RoundTrip e = pt_round_trip(s.coef, static_cast<double>(s.tcr));
        // From 0 degC up the inverse is a closed form, so only rounding remains and one tight
        // bound serves every set. The two colder bands need bounds per set.
        EXPECT_LT(e.high, 1e-9);
        EXPECT_LT(e.mid, s.mid_bound);
        EXPECT_LT(e.low, s.low_bound);
    }
}

// The custom table stores a TCR of 0; its linear start comes from the set.
TEST_F(CalcPlatinum, CustomSetWithoutTcrIsAsAccurateAsTheCatalogueCurve) {
    for (const PtSet& s : pt_sets) {
        SCOPED_TRACE(s.name);
        // The set goes through the global custompt, so the curve functions get a different address
        // from the catalogue table and cannot recognise the set by its pointer.
        for (int i = 0; i < 3; ++i) custompt[i] = s.coef[i];
        // None of these TCRs could serve as a starting slope. With 1e-5, a ratio of 0.185 would
        // start at (0.185 - 1) / 1e-5 = -81500 degC, far beyond what two Newton steps can bring
        // back.
        for (double tcr : {0.0, 1e-5, -0.00385}) {
            SCOPED_TRACE(tcr);
            const RoundTrip e = pt_round_trip(custompt, tcr);
            EXPECT_LT(e.high, 1e-9);
            EXPECT_LT(e.mid, s.mid_bound);
            EXPECT_LT(e.low, s.low_bound);
        }
    }
    // The same two functions serve family 2: with the alpha 0.00385 set the
    // reference value below 0 degC comes out as for the catalogue curve.
    for (int i = 0; i < 3; ++i) custompt[i] = tcr385[i];
    EXPECT_NEAR(pt_temperature(18.4936, 0.0, custompt, 100), -200.0000016, 5e-8);
    EXPECT_NEAR(pt_temperature(80, 0.0, custompt, 100), -50.7727762, 5e-8);
}

// ---- Copper --------------------------------------------------------------

// A custom set with C > 0 may fold below 0 degC: the curve falls to a
// lowest resistance and rises again.  Below that resistance, and for an
// answer past the fold, there is no temperature; sets without a fold in
// -200..0 degC keep the two-step inverse as it is.  Against
// tests/cvd_fold_reference.py (the fold in 40 digits, the two steps in
// double).
TEST_F(CalcPlatinum, ACustomSetThatFoldsHasNoTemperaturePastTheFold) {
    // A fold lies where the slope A + 2BT + C(4T^3 - 300T^2) is zero. At -200 degC with the first
    // A and B this reads 4.1393e-3 - 4.4e7 C, which is zero at C = 9.4075e-11. The rows 9.41e-11
    // and 9.40e-11 therefore put the fold just inside and just outside the range.
    const struct {
        double a, b, c;
        bool folds;
    } sets[] = {
        {3.9083e-3, -5.775e-7, 1e-10, true},     // the fold at -195.48 degC, 43.465 ohm
        {3.9083e-3, -5.775e-7, 9.41e-11, true},  // just inside -200
        {3.9083e-3, -5.775e-7, 9.40e-11, false}, // just below -200: untouched
        {3.9083e-3, -5.775e-7, 0.0, false},
        {3.9083e-3, -5.775e-7, -4.183e-12, false},
        {4.9e-3, -1e-7, 0.1, true},              // the largest C: a fold just below 0 degC
        {3.8e-3, -1e-6, 1e-9, true},
    };
    const double r0 = 100;
    auto coefs = [](const auto& s) { return g17(s.a) + " " + g17(s.b) + " " + g17(s.c); };
    std::vector<std::string> fold_lines;
    // Each set adds two requests, so the answers alternate: fold[2 * n] is the fold temperature of
    // set n and fold[2 * n + 1] its ratio.
    for (const auto& s : sets) fold_lines.insert(fold_lines.end(), {"fold_t " + coefs(s), "fold_q " + coefs(s)});
    // The script is asked twice, because the resistances of the second batch are placed around the
    // fold ratios that this first batch returns.
    const std::vector<double> fold = reference_values("cvd_fold_reference.py", fold_lines);
    // Resistances over the ratios below R0 (from 0.17), and on both sides
    // of the fold's.
    std::vector<std::vector<double>> rs;
    std::vector<std::string> lines;
    for (std::size_t n = 0; n < std::size(sets); ++n) {
        rs.push_back({17, 20, 30, 40, 43.47, 44, 46, 50, 60, 80, 99, 99.99});
        const double rf = r0 * fold[2 * n + 1];
        // Of the four points around the fold, the first lies just below it and has no temperature.
        // The r < r0 test matters for C = 0.1, whose fold is near 99.9958 ohm: a factor of 1 +
        // 1e-4 gives about 100.006 ohm, which is above 0 degC and off the branch under test.
        if (sets[n].folds)
            for (double r : {rf * (1 - 1e-9), rf * (1 + 1e-9), rf * (1 + 1e-6), rf * (1 + 1e-4)})
                if (r < r0) rs.back().push_back(r);
        // Requests are queued set by set in the order of rs. The checking loops must walk rs in
        // the same order, since answers are matched by position alone.
        for (double r : rs.back()) lines.push_back("inv " + coefs(sets[n]) + " 100 " + g17(r));
    }
    const std::vector<double> want = reference_values("cvd_fold_reference.py", lines);
    // Runs on through all sets and is never reset, because want is one flat list.
    std::size_t at = 0;
    for (std::size_t n = 0; n < std::size(sets); ++n) {
        const auto& s = sets[n];
        SCOPED_TRACE(testing::Message() << s.a << " " << s.b << " " << s.c);
        const double abc[3] = {s.a, s.b, s.c};
        // Binding takes the coefficients from abc, not from custompt, and works out the fold as
        // part of the bound curve. R0 is bound as well, so temperature() below needs only the
        // resistance.
        const curve c = bind_curve(*family_by_code(family_custom_cvd), 0, r0, {abc, nullptr});
        // The script answers NaN for a set without a fold in range. A mismatch with the table ends
        // the test, since the choice of checks below depends on this flag.
        ASSERT_EQ(!std::isnan(fold[2 * n]), s.folds);
        if (s.folds) {
            EXPECT_NEAR(c.coef[cvd_layout::fold_t], fold[2 * n], 1e-11);
            EXPECT_NEAR(c.coef[cvd_layout::fold_ratio], fold[2 * n + 1], 1e-14);
        } else {
            // Without a fold in range the stored temperature is a marker: minus infinity for C >
            // 0, as with 9.40e-11, and 0.0 for C of zero or less.
            EXPECT_EQ(c.coef[cvd_layout::fold_t], s.c > 0 ? -HUGE_VAL : 0.0);
        }
        int none = 0;
        for (double r : rs[n]) {
            SCOPED_TRACE(r);
            const double got = c.temperature(r);
            if (std::isnan(want[at])) {
                EXPECT_EQ(got, no_value);
                ++none;
            } else {
                EXPECT_NEAR(got, want[at], 1e-9);
            }
            // Must advance for refused resistances as well as for answered ones, or every later
            // comparison would use the wrong answer.
            ++at;
        }
        // A set that folds loses the resistances below its fold; the others
        // have a temperature for every ratio from 0.169.
        EXPECT_EQ(none > 0, s.folds);
    }
}

TEST_F(CalcCopper, ReferenceValuesLimitsAndSegments) {
    const double tcr = 0.00427;
    // The middle segment is a straight line of 0.042743 ohm/K at R0 10: 10 - 50 * 0.042743 =
    // 7.86285 and 10 + 150 * 0.042743 = 16.41145. The TCR only decides acceptance: 0.1042 and -1.0
    // pass and still give 14.2743. A coefficient set must be absent, otherwise both directions
    // refuse.
    const CurveCase cases[] = {
        {"R(-100)", cu_resistance, -100, tcr, nullptr, 10, 5.675704154848, 5e-13},
        {"R(0)", cu_resistance, 0, tcr, nullptr, 10, 10.0, 0},
        {"R(100)", cu_resistance, 100, tcr, nullptr, 10, 14.2743, 5e-5},
        {"R(260), to the last bit", cu_resistance, 260, tcr, nullptr, 10, 21.157406914252995, 0},
        {"R(-50), middle segment", cu_resistance, -50, tcr, nullptr, 10, 7.86285, 5e-6},
        {"R(150), middle segment", cu_resistance, 150, tcr, nullptr, 10, 16.41145, 5e-6},
        {"R(-100.001)", cu_resistance, -100.001, tcr, nullptr, 10, -1.0, 0},
        {"R(260.001)", cu_resistance, 260.001, tcr, nullptr, 10, -1.0, 0},
        {"R with a set", cu_resistance, 20, tcr, tcr385, 10, -1.0, 0},
        {"R with TCR 0.105", cu_resistance, 20, 0.105, nullptr, 10, -1.0, 0},
        {"R with TCR 0.1042 (check passes)", cu_resistance, 100, 0.1042, nullptr, 10, 14.2743,
         5e-5},
        {"R with a negative TCR (one-sided check)", cu_resistance, 100, -1.0, nullptr, 10,
         14.2743, 5e-5},
        {"T(5.675704154848)", cu_temperature, 5.675704154848, tcr, nullptr, 10, -100.0, 1e-9},
        {"T(14.2743)", cu_temperature, 14.2743, tcr, nullptr, 10, 100.0, 1e-9},
        {"T(22), ratio 2.2", cu_temperature, 22, tcr, nullptr, 10, 279.505885, 5e-7},
        {"T(1.1), ratio 0.11", cu_temperature, 1.1, tcr, nullptr, 10, -201.5, 0.05},
        {"T(r0)", cu_temperature, 10, tcr, nullptr, 10, 0.0, 0},
        {"T(1.099)", cu_temperature, 1.099, tcr, nullptr, 10, no_value, 0},
        {"T(22.01)", cu_temperature, 22.01, tcr, nullptr, 10, no_value, 0},
        {"T with a set", cu_temperature, 12, tcr, tcr385, 10, no_value, 0},
        {"T with TCR 0.105", cu_temperature, 12, 0.105, nullptr, 10, no_value, 0},
    };
    check_cases(cases);
}

TEST_F(CalcCopper, RoundTripOverTheWholeRange) {
    const double tcr = static_cast<double>(0.00427f);
    double worst = 0;
    // The sweep stays within the forward's -100 to 260 degC, so no refusal enters the worst error.
    // It crosses every segment, and a segment whose inverse did not match its forward would break
    // the bound.
    for (int i = -10000; i <= 26000; ++i) {
        const double temp = i / 100.0;
        const double res = cu_resistance(temp, tcr, nullptr, 10);
        worst = std::fmax(worst, std::fabs(cu_temperature(res, tcr, nullptr, 10) - temp));
    }
    EXPECT_LT(worst, 1e-9);
}

// ---- Nickel-iron ---------------------------------------------------------

TEST_F(CalcNickelIron, ReferenceValuesAndLimits) {
    // The two sets take different ways back. With tcr518 the inverse is a closed form and returns
    // -100 to within 1e-9, even for a TCR of 0.005186. With tcr527 it takes two Newton steps and
    // lands at -99.968360, and that offset is the expected result. Ratios outside 0.6 to 2.2 are
    // refused, as 599.9 and 2200.1 ohm show.
    const CurveCase cases[] = {
        {"518 R(-100)", nife_resistance, -100, 0.00518, tcr518, 1000, 617.2002, 5e-5},
        {"518 R(0) is r0", nife_resistance, 0, 0.00518, tcr518, 1000, 1000.0, 0},
        {"518 R(100)", nife_resistance, 100, 0.00518, tcr518, 1000, 1518.7584, 5e-5},
        {"518 R(205)", nife_resistance, 205, 0.00518, tcr518, 1000, 2190.323931, 5e-7},
        {"518 R(205.001)", nife_resistance, 205.001, 0.00518, tcr518, 1000, -1.0, 0},
        {"518 R(-100.001)", nife_resistance, -100.001, 0.00518, tcr518, 1000, -1.0, 0},
        {"518 T(617.2002), closed form", nife_temperature, 617.2002, 0.00518, tcr518, 1000,
         -100.0, 1e-9},
        {"518 T(617.2002), TCR 0.005186 in the window", nife_temperature, 617.2002, 0.005186,
         tcr518, 1000, -100.0, 1e-9},
        {"518 T(r0)", nife_temperature, 1000, 0.00518, tcr518, 1000, 0.0, 0},
        {"518 T(599.9)", nife_temperature, 599.9, 0.00518, tcr518, 1000, no_value, 0},
        {"518 T(2200.1)", nife_temperature, 2200.1, 0.00518, tcr518, 1000, no_value, 0},
        {"527 R(-100)", nife_resistance, -100, 0.00527, tcr527, 1000, 623.7077, 5e-5},
        {"527 R(100)", nife_resistance, 100, 0.00527, tcr527, 1000, 1527.09657, 5e-6},
        {"527 T(623.7077), two Newton steps", nife_temperature, 623.7077, 0.00527, tcr527, 1000,
         -99.968360, 5e-7},
        {"527 T(1527.09657)", nife_temperature, 1527.09657, 0.00527, tcr527, 1000, 100.0, 1e-6},
        {"527 T(r0)", nife_temperature, 1000, 0.00527, tcr527, 1000, 0.0, 0},
        // Without a catalogue TCR the start comes from the set, and the
        // steps land as they do from the nominal TCR.
        {"527 T(623.7077), TCR 0", nife_temperature, 623.7077, 0.0, tcr527, 1000, -99.968, 0.001},
        {"527 T(1527.09657), TCR 0", nife_temperature, 1527.09657, 0.0, tcr527, 1000, 100.0,
         1e-6},
    };
    check_cases(cases);
}

TEST_F(CalcNickelIron, RoundTripOverTheWholeRange) {
    struct Worst {
        // The ranges overlap: all covers the whole sweep, upper only -50 degC and warmer, where
        // the Newton error is much smaller.
        double all = 0, upper = 0;
    };
    auto trip = [](const double* coef, double tcr) {
        Worst w;
        for (int i = -10000; i <= 20500; ++i) {
            const double temp = i / 100.0;
            const double res = nife_resistance(temp, tcr, coef, 1000);
            const double err = std::fabs(nife_temperature(res, tcr, coef, 1000) - temp);
            w.all = std::fmax(w.all, err);
            if (temp >= -50) w.upper = std::fmax(w.upper, err);
        }
        return w;
    };
    EXPECT_LT(trip(tcr518, static_cast<double>(0.00518f)).all, 1e-9);
    // Two Newton steps from the linear start: furthest off at -100 degC.
    const Worst w = trip(tcr527, static_cast<double>(0.00527f));
    // The reference row for -100 degC is off by 100 - 99.968360 = 0.03164 degC, just under this
    // bound.
    EXPECT_LT(w.all, 0.0317);
    EXPECT_LT(w.upper, 2e-4);
}

// ---- DIN nickel ----------------------------------------------------------

TEST_F(CalcDinNickel, ReferenceValuesAndLimits) {
    const double tcr = 0.00618;
    // This forward refuses with -1000, not with the -1 of the copper and platinum curves. The
    // inverse takes ratios from 0.694 to 2.233, a narrower span than the forward produces: -80
    // degC gives 0.6049, which cannot be turned back.
    const CurveCase cases[] = {
        {"R(-60)", din_ni_resistance, -60, tcr, nullptr, 100, 69.5203528, 5e-8},
        {"R(100)", din_ni_resistance, 100, tcr, nullptr, 100, 161.7805, 5e-5},
        {"R(180)", din_ni_resistance, 180, tcr, nullptr, 100, 223.2205768, 5e-8},
        {"R(-80)", din_ni_resistance, -80, tcr, nullptr, 100, 60.4908928, 5e-8},
        {"R(-80.001)", din_ni_resistance, -80.001, tcr, nullptr, 100, no_value, 0},
        {"R(180.001)", din_ni_resistance, 180.001, tcr, nullptr, 100, no_value, 0},
        {"R with a set", din_ni_resistance, 20, tcr, tcr518, 100, no_value, 0},
        {"T(69.5203528)", din_ni_temperature, 69.5203528, tcr, nullptr, 100, -59.999956, 5e-7},
        {"T(223.2205768)", din_ni_temperature, 223.2205768, tcr, nullptr, 100, 180.000410, 5e-7},
        {"T(R(-80)) is below the inverse's ratios", din_ni_temperature, 60.4908928, tcr, nullptr,
         100, no_value, 0},
        {"T(69.4), ratio 0.694", din_ni_temperature, 69.4, tcr, nullptr, 100, -60.26, 0.005},
        {"T(223.3), ratio 2.233", din_ni_temperature, 223.3, tcr, nullptr, 100, 180.09, 0.005},
        {"T(69.39)", din_ni_temperature, 69.39, tcr, nullptr, 100, no_value, 0},
        {"T(223.31)", din_ni_temperature, 223.31, tcr, nullptr, 100, no_value, 0},
        {"T with a set", din_ni_temperature, 120, tcr, tcr518, 100, no_value, 0},
        // The start uses a fixed slope: the table's TCR does not matter.
        {"T(69.5203528), TCR 0", din_ni_temperature, 69.5203528, 0.0, nullptr, 100, -59.999956,
         5e-7},
    };
    check_cases(cases);
}

TEST_F(CalcDinNickel, RoundTripOverTheInverseRange) {
    double worst = 0;
    // Starts at -60 and not at the forward's limit of -80, because the ratio at -60 is 0.6952,
    // just above the inverse's lower limit of 0.694.
    for (int i = -6000; i <= 18000; ++i) {
        const double temp = i / 100.0;
        const double res = din_ni_resistance(temp, 0.00618, nullptr, 100);
        worst = std::fmax(worst, std::fabs(din_ni_temperature(res, 0.00618, nullptr, 100) - temp));
    }
    EXPECT_LT(worst, 4.2e-4); // at 180 degC, as the reference 180.000410 shows
}

// ---- US nickel -----------------------------------------------------------

// Every segment of both fit tables, at three points of each row (a
// coefficient moved by 1e-4 shows), against the tables as their source
// gives them (tests/us_nickel_reference.py).
TEST_F(CalcUsNickel, EverySegmentOfBothTables) {
    const double tcr = 0.00672, r0 = 120;
    std::vector<double> temps, ratios;
    // The forward table has twelve rows of 30 degC from -90. Row 0 gives -89.9, raised to the
    // limit of -80, then -75 and -60.1; row 11 gives 240.1, 255 and 269.9, lowered to 260. Points
    // 0.1 inside an edge leave no doubt which row must answer.
    for (int i = 0; i < 12; ++i)
        for (double at : {0.1, 15.0, 29.9}) temps.push_back(std::max(-80.0, std::min(260.0, -90 + 30.0 * i + at)));
    // The inverse table has sixteen rows, each a sixth of a ratio wide, from 0.5. The first point,
    // 0.50017, lies below the accepted ratios and is raised to 0.54; the next is 0.5833.
    for (int i = 0; i < 16; ++i)
        for (double at : {0.001, 0.5, 0.999}) ratios.push_back(std::max(0.54, std::min(3.17, 0.5 + (i + at) / 6)));
    std::vector<std::string> lines;
    for (double t : temps) lines.push_back("fwd " + g17(t) + " 120");
    for (double q : ratios) lines.push_back("inv " + g17(q * r0) + " 120");
    // The answers follow the order of the requests, the 36 temperatures first and then the 48
    // ratios, which is why the inverse check reads from temps.size() on.
    const std::vector<double> want = reference_values("us_nickel_reference.py", lines);
    for (std::size_t i = 0; i < temps.size(); ++i)
        EXPECT_NEAR(us_ni_resistance(temps[i], tcr, nullptr, r0), want[i], 1e-12 * want[i]) << temps[i] << " degC";
    for (std::size_t i = 0; i < ratios.size(); ++i)
        EXPECT_NEAR(us_ni_temperature(ratios[i] * r0, tcr, nullptr, r0), want[temps.size() + i], 1e-10)
            << "R/R0 " << ratios[i];
}

TEST_F(CalcUsNickel, ReferenceValuesAndLimits) {
    const double tcr = 0.00672;
    // A coefficient set is refused before the range is looked at: 300 degC with a set gives -1000,
    // while out of range alone gives -1. T(r0) is 0.00062 and not 0, since the inverse is a fit of
    // its own. A resistance of -100 with R0 -120 has the acceptable ratio 0.83 and is still
    // refused.
    const CurveCase cases[] = {
        {"R(0) is r0", us_ni_resistance, 0, tcr, nullptr, 120, 120.0, 0},
        {"R(100)", us_ni_resistance, 100, tcr, nullptr, 120, 200.6397228, 5e-8},
        {"R(260), row 11", us_ni_resistance, 260, tcr, nullptr, 120, 380.309923104, 5e-10},
        {"R(-80.001)", us_ni_resistance, -80.001, tcr, nullptr, 120, -1.0, 0},
        {"R(260.001)", us_ni_resistance, 260.001, tcr, nullptr, 120, -1.0, 0},
        {"R(NaN)", us_ni_resistance, NAN, tcr, nullptr, 120, -1.0, 0},
        {"R with a set", us_ni_resistance, 20, tcr, tcr518, 120, no_value, 0},
        {"R with a set, out of range", us_ni_resistance, 300, tcr, tcr518, 120, no_value, 0},
        {"T(r0), row 3", us_ni_temperature, 120, tcr, nullptr, 120, 0.00062, 5e-9},
        {"T(200.6397228)", us_ni_temperature, 200.6397228, tcr, nullptr, 120, 99.999176, 5e-7},
        {"T at ratio 3.17, row 15", us_ni_temperature, 3.17 * 120, tcr, nullptr, 120, 260.0, 0.1},
        {"T(64.7), ratio below 0.54", us_ni_temperature, 64.7, tcr, nullptr, 120, no_value, 0},
        {"T at ratio 3.171", us_ni_temperature, 3.171 * 120, tcr, nullptr, 120, no_value, 0},
        {"T(0)", us_ni_temperature, 0, tcr, nullptr, 120, no_value, 0},
        {"T of a negative R with a negative r0", us_ni_temperature, -100, tcr, nullptr, -120,
         no_value, 0},
        {"T with a set", us_ni_temperature, 150, tcr, tcr518, 120, no_value, 0},
    };
    check_cases(cases);
    // The lowest ratio the inverse accepts leads to a temperature colder than the forward's limit
    // of -80, so this end cannot be checked by a round trip and is only bracketed.
    const double low = us_ni_temperature(0.54 * 120, tcr, nullptr, 120);
    EXPECT_GT(low, -90);
    EXPECT_LT(low, -80);
}

TEST_F(CalcUsNickel, RoundTripOverTheWholeRange) {
    // Forward and inverse are separate fits; they agree to a few
    // hundredths of a degree.
    double worst = 0;
    for (int i = -8000; i <= 26000; ++i) {
        const double temp = i / 100.0;
        const double res = us_ni_resistance(temp, 0.00672, nullptr, 120);
        worst = std::fmax(worst, std::fabs(us_ni_temperature(res, 0.00672, nullptr, 120) - temp));
    }
    EXPECT_LT(worst, 0.02);
}

// ---- ITS-90 --------------------------------------------------------------

TEST_F(CalcIts90, ReferenceValuesAndLimits) {
    // Two limits apply to the forward and give different results. Outside the temperature window,
    // as at 966 or -261.001, it returns -1; inside it, a ratio W outside 0.001 to 4.29 gives
    // -1000, as at 963.1. R0 is the resistance at 0.01 degC, so R(0) is slightly below 100.
    const CurveCase cases[] = {
        {"R(-259.3467)", its_pt_resistance, -259.3467, 0, nullptr, 100, 0.1190068069, 5e-11},
        {"R(-200)", its_pt_resistance, -200, 0, nullptr, 100, 16.9751891932, 5e-11},
        {"R(0)", its_pt_resistance, 0, 0, nullptr, 100, 99.9960104660, 5e-11},
        {"R(0.01), C function", its_pt_resistance, 0.01, 0, nullptr, 100, 99.9999995346, 5e-11},
        {"R(100)", its_pt_resistance, 100, 0, nullptr, 100, 139.2772811974, 5e-11},
        {"R(419.527)", its_pt_resistance, 419.527, 0, nullptr, 100, 256.8917297742, 5e-11},
        {"R(961.78)", its_pt_resistance, 961.78, 0, nullptr, 100, 428.6420527603, 5e-11},
        {"R(963.1), W above 4.29", its_pt_resistance, 963.1, 0, nullptr, 100, no_value, 0},
        {"R(-260.3), W below 0.001", its_pt_resistance, -260.3, 0, nullptr, 100, no_value, 0},
        {"R(966)", its_pt_resistance, 966, 0, nullptr, 100, -1.0, 0},
        {"R(-261.001)", its_pt_resistance, -261.001, 0, nullptr, 100, -1.0, 0},
        {"T(16.9751891932)", its_pt_temperature, 16.9751891932, 0, nullptr, 100, -199.9999565,
         5e-8},
        {"T(r0), D function", its_pt_temperature, 100, 0, nullptr, 100, 0.01, 1e-12},
        {"T(139.2772811974)", its_pt_temperature, 139.2772811974, 0, nullptr, 100, 100.0000092,
         5e-8},
        {"T(429), W 4.29 accepted", its_pt_temperature, 429, 0, nullptr, 100, 963.0404438, 5e-8},
        {"T(429.01)", its_pt_temperature, 429.01, 0, nullptr, 100, no_value, 0},
        {"T(0.0999)", its_pt_temperature, 0.0999, 0, nullptr, 100, no_value, 0},
    };
    check_cases(cases);
}

TEST_F(CalcIts90, RatioLimitsBindInsideTheTemperatureWindow) {
    // At R0 100 the ratio limits are 0.1 and 429 ohm. Each pair of temperatures encloses the point
    // where one of them is crossed, to 0.0002 degC at the cold end and 0.0003 at the hot end.
    EXPECT_EQ(its_pt_resistance(-260.2173, 0, nullptr, 100), no_value);
    EXPECT_GT(its_pt_resistance(-260.2171, 0, nullptr, 100), 0.1 - 1e-9);
    EXPECT_GT(its_pt_resistance(963.0402, 0, nullptr, 100), 428.9);
    EXPECT_EQ(its_pt_resistance(963.0405, 0, nullptr, 100), no_value);
    // Both sides of the 0.01 degC branch point give a ratio of 1 to about
    // 1e-8 (the A function's own value there is 1 - 1.0000001e-8).
    EXPECT_NEAR(its_pt_resistance(0.01, 0, nullptr, 1), 1.0, 1e-8);
    // nextafter gives the largest double below 0.01, the closest input that still takes the
    // function for the cold side.
    EXPECT_NEAR(its_pt_resistance(std::nextafter(0.01, 0.0), 0, nullptr, 1), 1.0, 1.1e-8);
}

TEST_F(CalcIts90, RoundTripOverTheWholeRange) {
    double worst = 0, worst_low = 0;
    // Both ends lie just inside the ratio limits. One step further at the cold end the forward
    // could refuse, and its -1000 would swamp the worst error.
    for (long i = -2602171; i <= 9630000; ++i) {
        const double temp = static_cast<double>(i) / 10000.0;
        const double res = its_pt_resistance(temp, 0, nullptr, 100);
        const double err = std::fabs(its_pt_temperature(res, 0, nullptr, 100) - temp);
        // Temperatures below -259.3467 are kept apart because the pair agrees less closely there;
        // a common bound would have to be 2e-3 for the whole range.
        double& slot = temp < -259.3467 ? worst_low : worst;
        slot = std::fmax(slot, err);
    }
    EXPECT_LT(worst, 1.4e-4);
    EXPECT_LT(worst_low, 2e-3);
}

// ---- ITS-90 with custom deviation functions ------------------------------

TEST_F(CalcIts90Custom, ZeroCoefficientsGiveTheReferenceFunction) {
    // The sweep runs past the ratio limits at both ends, so refusals are compared too. The test
    // sets no coefficients and relies on the fixture for the starting values of customits.
    for (int i = -2610; i <= 9650; ++i) {
        const double temp = i / 10.0;
        const double ref = its_pt_resistance(temp, 0, nullptr, 100);
        ASSERT_EQ(its_pt_resistance(temp, 0, custom_its_coef(), 100), ref) << temp;
    }
    // From 0 to 440 ohm, which includes resistances below 0.1 and above 429 that both calls must
    // refuse alike.
    for (int i = 0; i <= 4400; ++i) {
        const double res = i / 10.0;
        const double ref = its_pt_temperature(res, 0, nullptr, 100);
        ASSERT_EQ(its_pt_temperature(res, 0, custom_its_coef(), 100), ref) << res;
    }
}

TEST_F(CalcIts90Custom, DeviationExampleBothWays) {
    // The first two entries belong to the function used below 0.01 degC and the last two to the
    // one used from there up, so the check at 500 degC depends on entries 2 and 3 alone.
    customits[0] = -2.5e-04;
    customits[1] = 1.2e-05;
    customits[2] = -1.5e-04;
    customits[3] = 2e-05;
    // custom_its_coef() binds customits as it stands at the call and reuses one static curve. It
    // has to be called after the coefficients are set and again after each change.
    const double res = its_pt_resistance(500, 0, custom_its_coef(), 100);
    EXPECT_NEAR(res, 284.61882076, 5e-9);
    EXPECT_NEAR(its_pt_temperature(res, 0, custom_its_coef(), 100), 500.0000124, 5e-8);

    // Over the custom table's range, -309 to 932 degF, forward then inverse
    // agree as closely as for the reference function.
    double worst = 0;
    // Steps of 0.0007 degC cover both deviation functions, as the range from -189.4444 to 500
    // contains the branch point at 0.01.
    for (int i = -1894444; i <= 5000000; i += 7) {
        const double temp = i / 10000.0;
        const double r = its_pt_resistance(temp, 0, custom_its_coef(), 100);
        worst = std::fmax(worst, std::fabs(its_pt_temperature(r, 0, custom_its_coef(), 100) - temp));
    }
    EXPECT_LT(worst, 1.4e-4);
}

TEST_F(CalcIts90Custom, DeviationsThatLeaveTheRatioRangeGiveNoValue) {
    // A function 4 whose curve falls where it should rise (a4 above 1) has
    // no root on the branch through W = 1: 0.0, which the forward rejects.
    customits[0] = 2.0;
    // With a4 = 2 and b4 = 0 the equation becomes Wr = 2 - W, so a colder Wr of 0.01 would need W
    // = 1.99, on the warm side of 1. The solver reports this as 0.0, which no accepted ratio can
    // equal.
    EXPECT_EQ(its_dev_4(0.01, customits[0], customits[1]), 0.0);
    EXPECT_EQ(its_pt_resistance(-250, 0, custom_its_coef(), 100), no_value);

    // The inverse checks the ratio again after removing the deviation:
    // with a4 = a8 = -1 the reference ratio is 2W - 1.
    customits[0] = -1.0;
    customits[2] = -1.0;
    // The measured ratios 0.4 here and 4.2 in the next check are themselves within 0.001 to 4.29,
    // so only the second check, on the ratio after the deviation is removed, can refuse them.
    EXPECT_EQ(its_pt_temperature(40, 0, custom_its_coef(), 100), no_value);  // Wr -0.2
    EXPECT_EQ(its_pt_temperature(420, 0, custom_its_coef(), 100), no_value); // Wr 7.4
    EXPECT_GT(its_pt_temperature(200, 0, custom_its_coef(), 100), 0);        // Wr 3, accepted
}

} // namespace
