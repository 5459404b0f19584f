// ITS-90 with custom deviation functions: the forward solves the deviation
// equations to convergence, on the root that joins W = 1 at 0.01 degC.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "reference_script.h"
#include "tests/test_calc_fixture.h"

using namespace resitab;

namespace {

using CalcItsDeviation = CalcState;

constexpr double no_value = -1000.0;

struct DevSet {
    const char* what;
    double a4, b4, a8, b8;
    bool has_values; // false: no branch leaves W = 1 on either side
};

// Industrial and SPRT sizes, and sets at the custom dialog's limits where
// the quadratic's other root, a fold or a flat start decides the result.
constexpr DevSet dev_sets[] = {
    {"calibrated industrial PRT", -1.951465e-2, -1.742478e-4, -1.949075e-2, -2.148739e-4, true},
    {"SPRT size", -2.5e-04, 1.2e-05, -1.5e-04, 2e-05, true},
    {"limits -1/1: function 8 folds at W = 2", -1.0, 1.0, -1.0, 1.0, true},
    {"limits -1/-1: other root negative", -1.0, -1.0, -1.0, -1.0, true},
    {"function 4 folds near W = 0.45", 0.9, -0.05, 0.5, 0.3, true},
    {"flat start a4 = a8 = 1", 1.0, 0.5, 1.0, -1.0, true},
    {"flat start, no branch", 1.0, -0.5, 1.0, 0.5, false},
};

void use(const DevSet& s) {
    customits[0] = s.a4;
    customits[1] = s.b4;
    customits[2] = s.a8;
    customits[3] = s.b8;
}

// The reference ratio Wr at a temperature, from the reference function.
double reference_ratio(double temp) {
    const double wr = its_pt_resistance(temp, 0, nullptr, 1);
    return wr;
}

// Wr as the deviation equation gives it for a thermometer ratio W.
long double dev_wr(long double w, bool below) {
    const long double u = w - 1;
    if (below) return w - customits[0] * u - customits[1] * u * std::log(w);
    return w - customits[2] * u - customits[3] * u * u;
}

// An independent solution: walk the curve from W = 1 in small steps in the
// direction Wr must move, stop at a fold (Wr no longer moving that way) or
// at the accepted ratios, and bisect the step that brackets wr.  0.0 when
// the branch never reaches wr.
double walked_root(double wr, bool below) {
    const long double dir = wr < 1 ? -1 : 1;
    const long double step = 1e-4L;
    long double w = 1, g = 1;
    if (wr == 1) return 1.0;
    for (;;) {
        const long double next = w + dir * step;
        if (next < 0.001L || next > 4.29L) return 0.0;
        const long double gn = dev_wr(next, below);
        if (!((gn - g) * dir > 0)) return 0.0; // fold
        if ((wr - g) * dir >= 0 && (gn - wr) * dir >= 0) {
            long double lo = w, hi = next;
            for (int i = 0; i < 200; ++i) {
                const long double mid = (lo + hi) / 2;
                if ((dev_wr(mid, below) - wr) * dir < 0) lo = mid;
                else hi = mid;
            }
            return static_cast<double>((lo + hi) / 2);
        }
        w = next;
        g = gn;
    }
}


// The slope dWr/dW of deviation function 4 at W.
long double dev4_slope_ref(long double w, double a4, double b4) {
    return 1 - a4 - b4 * (std::log(w) + 1 - 1 / w);
}

// The temperature where the function-4 branch folds (Wr at the fold), or
// NaN where it does not fold inside the table's range.
double fold_temperature(double a4, double b4) {
    long double lo = 0.001L, hi = 1;
    if (!(dev4_slope_ref(lo, a4, b4) < 0 && dev4_slope_ref(hi, a4, b4) > 0)) return NAN;
    for (int i = 0; i < 200; ++i) {
        const long double mid = (lo + hi) / 2;
        if (dev4_slope_ref(mid, a4, b4) < 0) lo = mid;
        else hi = mid;
    }
    const long double wf = (lo + hi) / 2;
    const double wr_fold = static_cast<double>(wf - a4 * (wf - 1) - b4 * (wf - 1) * std::log(wf));
    double tlo = -189.3442, thi = 0.01;
    if (!(reference_ratio(tlo) < wr_fold && wr_fold < reference_ratio(thi))) return NAN;
    for (int i = 0; i < 100; ++i) {
        const double mid = 0.5 * (tlo + thi);
        if (reference_ratio(mid) < wr_fold) tlo = mid;
        else thi = mid;
    }
    return 0.5 * (tlo + thi);
}

TEST_F(CalcItsDeviation, IndustrialExampleToTheDigitsGiven) {
    use(dev_sets[0]);
    const struct {
        double temp, res, tol;
    } cases[] = {
        {-180, 27.04829, 5e-6},
        {-100, 60.22480, 5e-6},
        {100, 138.5188, 5e-5},
        {200, 175.8695, 5e-5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(its_pt_resistance(c.temp, 0, custom_its_coef(), 99.9968), c.res, c.tol) << c.temp;
}

TEST_F(CalcItsDeviation, ForwardMatchesAnIndependentSolution) {
    for (const DevSet& s : dev_sets) {
        SCOPED_TRACE(s.what);
        use(s);
        int valued = 0, refused = 0;
        for (int i = -261; i <= 965; i += 3) {
            const double temp = i;
            const double wr = reference_ratio(temp);
            if (!(wr >= 0.001 && wr <= 4.29)) continue;
            const bool below = temp < 0.01;
            const double want = walked_root(wr, below);
            const double got = below ? its_dev_4(wr, customits[0], customits[1]) : its_dev_8(wr, customits[2], customits[3]);
            const double res = its_pt_resistance(temp, 0, custom_its_coef(), 100);
            if (want == 0.0) {
                // No root on the branch within the accepted ratios: the
                // walk may only disagree within a step of a fold or a limit.
                if (got != 0.0) {
                    EXPECT_TRUE(got < 0.0011 || got > 4.289 ||
                                std::fabs(dev_wr(got + (below ? -2e-4 : 2e-4), below) - wr) <
                                    1e-6)
                        << temp << " got " << got;
                } else {
                    EXPECT_EQ(res, no_value) << temp;
                }
                ++refused;
                continue;
            }
            EXPECT_NEAR(got, want, 1e-13) << temp;
            EXPECT_NEAR(res, 100 * want, 1e-11) << temp;
            ++valued;
        }
        if (s.has_values) EXPECT_GT(valued, 0);
        else EXPECT_EQ(valued, 0);
        EXPECT_GT(valued + refused, 300);
    }
}

TEST_F(CalcItsDeviation, Function4MatchesAFortyDigitSolution) {
    // Across -189.3442..0.01 degC, and on both sides of a fold: just above
    // it a root close to the fold (where the solver's steps are hardest),
    // just below it none (0.0, and no value from the forward).
    const struct {
        const char* what;
        double a4, b4;
    } sets[] = {
        {"calibrated industrial PRT", -1.951465e-2, -1.742478e-4},
        {"SPRT size", -2.5e-04, 1.2e-05},
        {"small, both negative", -1.2e-4, -3.5e-5},
        {"dialog limits -1/1", -1.0, 1.0},
        {"flat start a4 = 1", 1.0, 0.5},
        {"folds near W = 0.45", 0.9, -0.05},
        {"folds near W = 0.2", 0.4, -0.2},
    };
    struct Case {
        double temp, a4, b4;
        const char* what;
    };
    std::vector<Case> cases;
    int near_fold = 0;
    for (const auto& s : sets) {
        for (int i = 0; i <= 40; ++i) cases.push_back({-189.3442 + (0.01 + 189.3442) * i / 40, s.a4, s.b4, s.what});
        const double tf = fold_temperature(s.a4, s.b4);
        if (std::isnan(tf)) continue;
        for (double d : {1e-2, 1e-4, -1e-4, -1e-2}) cases.push_back({tf + d, s.a4, s.b4, s.what});
        ++near_fold;
    }
    EXPECT_EQ(near_fold, 2);
    std::vector<std::string> lines;
    for (const Case& c : cases) lines.push_back(g17(c.temp) + " " + g17(c.a4) + " " + g17(c.b4));
    const std::vector<double> want = reference_values("its90_dev4_reference.py", lines);
    int valued = 0, refused = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.what) + " at " + g17(c.temp));
        customits[0] = c.a4;
        customits[1] = c.b4;
        const double got = its_dev_4(reference_ratio(c.temp), c.a4, c.b4);
        const double res = its_pt_resistance(c.temp, 0, custom_its_coef(), 100);
        if (std::isnan(want[i])) {
            EXPECT_EQ(got, 0.0);
            EXPECT_EQ(res, no_value);
            ++refused;
            continue;
        }
        // The reference ratio's own rounding, over the slope, plus a few
        // units in the last place of W.
        const double tol = 1e-15 / static_cast<double>(dev4_slope_ref(want[i], c.a4, c.b4)) + 4e-16;
        EXPECT_NEAR(got, want[i], tol);
        EXPECT_NEAR(res, 100 * want[i], 100 * tol);
        ++valued;
    }
    EXPECT_GT(valued, 200);
    EXPECT_GT(refused, 3);
}

TEST_F(CalcItsDeviation, RootRuleAtTheDialogLimits) {
    // a8 = -1, b8 = 1: with u = W - 1, Wr - 1 = 2u - u^2; the curve rises to
    // W = 2 (Wr = 2) and has no value above that Wr.  The quadratic's other
    // root (u > 1) is never taken.
    use(dev_sets[2]);
    EXPECT_NEAR(its_dev_8(1.75, customits[2], customits[3]), 1.5, 1e-15);
    EXPECT_NEAR(its_dev_8(2.0, customits[2], customits[3]), 2.0, 1e-15);
    EXPECT_EQ(its_dev_8(2.0 + 1e-12, customits[2], customits[3]), 0.0);
    // Measured ratios past the fold are not on the curve either.
    EXPECT_GT(its_pt_temperature(190, 0, custom_its_coef(), 100), 0);
    EXPECT_EQ(its_pt_temperature(250, 0, custom_its_coef(), 100), no_value);

    // a4 = 0.9, b4 = -0.05: function 4 folds near W = 0.45, where Wr is
    // about 0.967; colder temperatures have no value, and so have measured
    // ratios below the fold.
    use(dev_sets[4]);
    EXPECT_GT(its_pt_resistance(-1, 0, custom_its_coef(), 100), 0);
    EXPECT_EQ(its_pt_resistance(-50, 0, custom_its_coef(), 100), no_value);
    EXPECT_EQ(its_pt_temperature(30, 0, custom_its_coef(), 100), no_value);
    const double r = its_pt_resistance(-1, 0, custom_its_coef(), 100);
    EXPECT_NEAR(its_pt_temperature(r, 0, custom_its_coef(), 100), -1, 1.4e-4);

    // a4 = 1, b4 = 0.5: the curve starts flat at W = 1 and still has a
    // value below it; a8 = 1, b8 = -1 likewise above it.
    use(dev_sets[5]);
    EXPECT_GT(its_pt_resistance(-100, 0, custom_its_coef(), 100), 0);
    EXPECT_GT(its_pt_resistance(100, 0, custom_its_coef(), 100), 100);
    // a4 = 1 with b4 < 0, a8 = 1 with b8 > 0: no branch leaves W = 1.
    use(dev_sets[6]);
    EXPECT_EQ(its_pt_resistance(-100, 0, custom_its_coef(), 100), no_value);
    EXPECT_EQ(its_pt_resistance(100, 0, custom_its_coef(), 100), no_value);
    EXPECT_EQ(its_pt_temperature(50, 0, custom_its_coef(), 100), no_value);
    EXPECT_EQ(its_pt_temperature(150, 0, custom_its_coef(), 100), no_value);
}

TEST_F(CalcItsDeviation, ForwardThenInverseWithinTheReferenceBound) {
    // Over the custom table's range, -309 to 932 degF, wherever the forward
    // gives a value, the inverse returns the temperature as closely as the
    // reference function's own pair does.
    for (const DevSet& s : dev_sets) {
        SCOPED_TRACE(s.what);
        use(s);
        double worst = 0;
        for (int i = -1894444; i <= 5000000; i += 97) {
            const double temp = i / 10000.0;
            const double r = its_pt_resistance(temp, 0, custom_its_coef(), 100);
            if (r < 0) continue;
            worst = std::fmax(worst, std::fabs(its_pt_temperature(r, 0, custom_its_coef(), 100) - temp));
        }
        EXPECT_LT(worst, 1.4e-4);
    }
}

TEST_F(CalcItsDeviation, SprtSizeCoefficientsChangeOnlyNanoohms) {
    // Over the custom table's range, -309 to 932 degF, the fixed-point form
    // with a few passes (two for function 4, three for function 8) was
    // already converged for coefficients of about 1e-4.
    use(dev_sets[1]);
    double worst = 0;
    for (int i = -1894; i <= 5000; ++i) {
        const double temp = i / 10.0;
        const double wr = reference_ratio(temp);
        if (!(wr >= 0.001 && wr <= 4.29)) continue;
        const bool below = temp < 0.01;
        double w = wr;
        for (int pass = 0; pass < (below ? 2 : 3); ++pass)
            w = wr + static_cast<double>(w - dev_wr(w, below));
        const double res = its_pt_resistance(temp, 0, custom_its_coef(), 100);
        if (res < 0) continue;
        worst = std::fmax(worst, std::fabs(res - 100 * w));
    }
    // It fell short by at most about 2 nanoohm, at the cold end.
    EXPECT_LT(worst, 3e-9);
}

} // namespace
