// The ITS-90 subrange curves against an independent 40-digit evaluation
// written from the scale's text (tests/its90_reference.py), their range
// rules, the root rule, and round trips T -> W -> T.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calc/calc.h"
#include "calc/its90_sub.h"
#include "its90_sets.h"
#include "reference_script.h"

using namespace resitab;

namespace {

its90_curve curve_of(std::initializer_list<its90_deviation> devs) {
    std::vector<its90_deviation> v(devs);
    std::string problem;
    its90_curve c = its90_make_curve(v.data(), static_cast<int>(v.size()), &problem);
    EXPECT_EQ(problem, "");
    return c;
}

std::string coef_text(const its90_deviation& d) {
    std::string s;
    for (int i = 0; i < its90_subrange(d.subrange)->n_coef; ++i)
        s += " " + g17(d.coef[static_cast<std::size_t>(i)]);
    return s;
}

// Temperatures to check in a subrange: both ends, just outside them, and
// points between (0.01 degC where the subrange holds it).
std::vector<double> points_of(const its90_subrange_def& def) {
    std::vector<double> t = {def.t_lo, def.t_hi, def.t_lo - 1e-4, def.t_hi + 1e-4};
    for (double f : {0.001, 0.1, 0.37, 0.5, 0.71, 0.93, 0.999})
        t.push_back(def.t_lo + f * (def.t_hi - def.t_lo));
    if (def.t_lo < 0.01 && def.t_hi >= 0.01) t.push_back(0.01);
    if (def.t_lo < 0 && def.t_hi > 0) t.push_back(-1e-3);
    if (def.number == 6) {
        t.push_back(660.323);
        t.push_back(660.33);
    }
    return t;
}

} // namespace

// The slopes feed dR/dT, the uncertainty columns and the fits, while the
// conversions never use them: each is held to a central difference of the
// function it is the slope of, for every subrange (the c terms of 1 to 3
// included), in W (the deviation's own) and in T (the curve's).
TEST(Its90Subranges, EverySlopeIsTheDerivativeOfItsFunction) {
    for (const its90_deviation& d : its90_sets) {
        const its90_subrange_def& def = *its90_subrange(d.subrange);
        SCOPED_TRACE(d.subrange);
        const its90_curve c = curve_of({d});
        for (double f : {0.05, 0.2, 0.37, 0.5, 0.71, 0.93}) {
            const double t = def.t_lo + f * (def.t_hi - def.t_lo);
            if (std::fabs(t - 0.01) < 0.01) continue;
            const double h = 1e-3;
            const double fd_t = (its90_ratio(c, t + h) - its90_ratio(c, t - h)) / (2 * h);
            EXPECT_NEAR(its90_ratio_slope(c, t), fd_t, 1e-9 * std::fabs(fd_t)) << t << " degC";
            const double w = its90_ratio(c, t), k = 1e-6;
            double slope = NAN;
            its90_deviation_value(d, c.w_al, w, &slope);
            const double fd_w =
                (its90_deviation_value(d, c.w_al, w + k) - its90_deviation_value(d, c.w_al, w - k)) / (2 * k);
            EXPECT_NEAR(slope, fd_w, 1e-7 * std::fabs(fd_w) + 1e-13) << "W " << w;
        }
    }
}

TEST(Its90Subranges, CombinationsAllowedAndRefused) {
    // Every pair of numbers around the allowed ones: one of 1..11 alone, or
    // one of 1..4 with one of 6..11.
    for (int low = -1; low <= 12; ++low) {
        for (int high = 0; high <= 12; ++high) {
            if (high != 0 && high <= low) continue;
            const bool alone = high == 0 && low >= 1 && low <= 11;
            const bool pair = low >= 1 && low <= 4 && high >= 6 && high <= 11;
            const std::string problem = its90_combination_problem(low, high);
            EXPECT_EQ(problem.empty(), alone || pair) << low << "+" << high << ": " << problem;
        }
    }
    EXPECT_EQ(its90_combination_problem(5, 8), "subrange 5 stands alone");
    EXPECT_EQ(its90_combination_problem(4, 5), "subrange 5 stands alone");
    EXPECT_EQ(its90_combination_problem(6, 8),
              "subranges 6 and 8 do not combine: a curve takes one of 1 to 4 with one of 6 to 11");

    // The curve maker takes them in either order and refuses bad ones.
    const its90_deviation pair_given[2] = {its90_sets[7], its90_sets[3]};
    std::string problem = "x";
    const its90_curve c = its90_make_curve(pair_given, 2, &problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(c.dev[0].subrange, 4);
    EXPECT_EQ(c.dev[1].subrange, 8);
    EXPECT_EQ(c.t_lo, -189.3442);
    EXPECT_EQ(c.t_hi, 419.527);
    const its90_deviation five_and_eight[2] = {its90_sets[4], its90_sets[7]};
    EXPECT_EQ(its90_make_curve(five_and_eight, 2, &problem).count, 0);
    EXPECT_EQ(problem, "subrange 5 stands alone");
    its90_deviation extra = its90_sets[9];
    extra.coef[1] = 1e-5; // subrange 10 has a only
    EXPECT_EQ(its90_make_curve(&extra, 1, &problem).count, 0);
    EXPECT_EQ(problem, "subrange 10: takes 1 coefficients");
    its90_deviation not_a_number = its90_sets[7];
    not_a_number.coef[1] = NAN;
    EXPECT_EQ(its90_make_curve(&not_a_number, 1, &problem).count, 0);
    EXPECT_EQ(problem, "subrange 8: coefficient b8 is not a number");
}

TEST(Its90Subranges, ForwardAndInverseMatchTheScaleText) {
    // Every subrange alone at its ends, just outside them and between:
    // W from the forward, and the temperature of that W from the inverse,
    // against the 40-digit evaluation.
    std::vector<std::string> lines;
    struct check {
        const its90_curve* c;
        double t;
        double w; // the program's W (NaN: none)
    };
    std::vector<its90_curve> curves;
    curves.reserve(11);
    for (const its90_deviation& d : its90_sets) curves.push_back(curve_of({d}));
    std::vector<check> checks;
    for (std::size_t k = 0; k < 11; ++k) {
        const its90_subrange_def& def = *its90_subrange(its90_sets[k].subrange);
        for (double t : points_of(def)) {
            lines.push_back("fwd " + std::to_string(def.number) + " " + g17(t) + coef_text(its90_sets[k]));
            checks.push_back({&curves[k], t, its90_ratio(curves[k], t)});
        }
    }
    const std::vector<double> want = reference_values("its90_reference.py", lines);
    std::vector<std::string> inverse_lines;
    std::vector<std::size_t> inverse_of;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const check& k = checks[i];
        SCOPED_TRACE("subrange " + std::to_string(k.c->dev[0].subrange) + " at " + g17(k.t));
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(k.w)) << k.w;
            continue;
        }
        // About 2e-12 K at 13.8 K, 3e-12 K at 961.78 degC.
        EXPECT_NEAR(k.w, want[i], 2e-15 + 3e-15 * want[i]);
        inverse_lines.push_back("inv " + std::to_string(k.c->dev[0].subrange) + " " + g17(k.w) +
                                coef_text(k.c->dev[0]));
        inverse_of.push_back(i);
    }
    const std::vector<double> t_want = reference_values("its90_reference.py", inverse_lines);
    for (std::size_t j = 0; j < inverse_of.size(); ++j) {
        const check& k = checks[inverse_of[j]];
        SCOPED_TRACE("inverse, subrange " + std::to_string(k.c->dev[0].subrange) + " at " + g17(k.t));
        ASSERT_FALSE(std::isnan(t_want[j]));
        EXPECT_NEAR(its90_temperature(*k.c, k.w), t_want[j], 1e-9);
        // And the scale's own temperature back, within the same bound.
        EXPECT_NEAR(t_want[j], k.t, 1e-9);
    }
}

TEST(Its90Subranges, WeakAndStrongDeviationsSettleOnTheScaleText) {
    // Each subrange's set scaled down to what a very good thermometer has
    // and up to ten and forty times an ordinary one: the solver's quick
    // ending must hold for the first, and where it cannot vouch for W
    // (a strong curvature, a fold near) the answer must still be the
    // 40-digit one, or none where that has none.
    struct check {
        std::size_t curve;
        double t, w;
    };
    std::vector<its90_curve> curves;
    std::vector<its90_deviation> devs;
    std::vector<std::string> lines;
    std::vector<check> checks;
    for (double scale : {0.01, 10.0, 40.0}) {
        for (const its90_deviation& base : its90_sets) {
            its90_deviation d = base;
            for (double& k : d.coef) k *= scale;
            std::string problem;
            curves.push_back(its90_make_curve(&d, 1, &problem));
            ASSERT_EQ(problem, "");
            devs.push_back(d);
            const its90_subrange_def& def = *its90_subrange(d.subrange);
            for (double f : {0.0, 0.02, 0.15, 0.4, 0.6, 0.85, 0.98, 1.0}) {
                const double t = f == 1.0 ? def.t_hi : def.t_lo + f * (def.t_hi - def.t_lo);
                lines.push_back("fwd " + std::to_string(d.subrange) + " " + g17(t) + coef_text(d));
                checks.push_back({curves.size() - 1, t, its90_ratio(curves.back(), t)});
            }
        }
    }
    const std::vector<double> want = reference_values("its90_reference.py", lines);
    std::vector<std::string> inverse_lines;
    std::vector<std::size_t> inverse_of;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const check& k = checks[i];
        const its90_deviation& d = devs[k.curve];
        SCOPED_TRACE(lines[i]);
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(k.w)) << k.w;
            continue;
        }
        EXPECT_NEAR(k.w, want[i], 2e-15 + 3e-15 * want[i]);
        if (std::isnan(k.w)) continue;
        inverse_lines.push_back("inv " + std::to_string(d.subrange) + " " + g17(k.w) + coef_text(d));
        inverse_of.push_back(i);
    }
    const std::vector<double> t_want = reference_values("its90_reference.py", inverse_lines);
    for (std::size_t j = 0; j < inverse_of.size(); ++j) {
        const check& k = checks[inverse_of[j]];
        SCOPED_TRACE(inverse_lines[j]);
        if (std::isnan(t_want[j])) {
            EXPECT_TRUE(std::isnan(its90_temperature(curves[k.curve], k.w)));
            continue;
        }
        EXPECT_NEAR(its90_temperature(curves[k.curve], k.w), t_want[j], 1e-9);
    }
}

TEST(Its90Subranges, RoundTripsOverEveryAllowedCombination) {
    // T -> W -> T over the whole range of every allowed curve, in steps of
    // about a hundredth of the range plus the ends and the triple point.
    int combos = 0;
    for (int low = 1; low <= 11; ++low) {
        for (int high = 0; high <= 11; ++high) {
            if (high != 0 && high <= low) continue;
            if (!its90_combination_problem(low, high).empty()) continue;
            const its90_curve c =
                high == 0 ? curve_of({its90_sets[low - 1]}) : curve_of({its90_sets[low - 1], its90_sets[high - 1]});
            ++combos;
            SCOPED_TRACE(std::to_string(low) + "+" + std::to_string(high));
            std::vector<double> ts = {c.t_lo, c.t_hi, 0.01, 0.0, 0.005, 0.0100001};
            for (int i = 1; i < 100; ++i) ts.push_back(c.t_lo + (c.t_hi - c.t_lo) * i / 100.0);
            double worst = 0;
            for (double t : ts) {
                const double w = its90_ratio(c, t);
                if (!(t >= c.t_lo && t <= c.t_hi)) {
                    EXPECT_TRUE(std::isnan(w)) << t;
                    continue;
                }
                ASSERT_FALSE(std::isnan(w)) << t;
                const double back = its90_temperature(c, w);
                ASSERT_FALSE(std::isnan(back)) << t;
                // Also at and just above 0.01 degC, where the two reference
                // functions meet W = 1 a few microkelvin apart: the inverse
                // takes the side the forward used.
                EXPECT_NEAR(back, t, 1e-9) << t;
                worst = std::fmax(worst, std::fabs(back - t));
            }
            EXPECT_LT(worst, 1e-9);
            // Just outside the union there is no value, either way.
            EXPECT_TRUE(std::isnan(its90_ratio(c, c.t_lo - 1e-6)));
            EXPECT_TRUE(std::isnan(its90_ratio(c, c.t_hi + 1e-6)));
        }
    }
    EXPECT_EQ(combos, 11 + 4 * 6);
}

TEST(Its90Subranges, RatiosOutsideTheRangeHaveNoTemperature) {
    // Subrange 8 alone: W above W(419.527 degC) and below W(0 degC) give
    // no temperature; at the ends they do.
    const its90_curve c = curve_of({its90_sets[7]});
    const double w_hi = its90_ratio(c, 419.527), w_lo = its90_ratio(c, 0.0);
    EXPECT_NEAR(its90_temperature(c, w_hi), 419.527, 1e-9);
    EXPECT_NEAR(its90_temperature(c, w_lo), 0.0, 1e-9);
    EXPECT_TRUE(std::isnan(its90_temperature(c, w_hi + 1e-7)));
    EXPECT_TRUE(std::isnan(its90_temperature(c, w_lo - 1e-7)));
    // Subrange 4 alone: nothing above the triple point.
    const its90_curve c4 = curve_of({its90_sets[3]});
    EXPECT_NEAR(its90_temperature(c4, its90_ratio(c4, -189.3442)), -189.3442, 1e-9);
    EXPECT_TRUE(std::isnan(its90_temperature(c4, 1.001)));
    EXPECT_TRUE(std::isnan(its90_temperature(c4, its90_ratio(c4, -189.3442) - 1e-7)));
    EXPECT_TRUE(std::isnan(its90_temperature(c4, NAN)));
}

TEST(Its90Subranges, RootRuleFollowsTheBranchThroughOne) {
    // Subrange 8 with a = -1, b = 1: Wr - 1 = 2u - u^2 (u = W - 1) rises up
    // to W = 2 and folds there; the quadratic's other root is never taken.
    its90_deviation fold8{8, {-1.0, 1.0}};
    const its90_curve c = curve_of({fold8});
    EXPECT_NEAR(c.branch_hi, 2.0, 1e-12);
    const double t_fold = its90_reference_inverse(2.0, false);
    EXPECT_NEAR(its90_ratio(c, t_fold - 1), 2.0 - std::sqrt(1 - (its90_reference(t_fold - 1, false) - 1)),
                1e-12);
    EXPECT_TRUE(std::isnan(its90_ratio(c, t_fold + 0.01)));
    EXPECT_TRUE(std::isnan(its90_temperature(c, 2.0)));
    EXPECT_TRUE(std::isnan(its90_temperature(c, 2.5)));
    EXPECT_FALSE(std::isnan(its90_temperature(c, 1.9)));
    // The independent evaluation agrees on both sides of the fold.
    const auto want = reference_values("its90_reference.py", {"fwd 8 " + g17(t_fold - 1) + " -1 1", "fwd 8 " + g17(t_fold + 0.01) + " -1 1"});
    EXPECT_NEAR(its90_ratio(c, t_fold - 1), want[0], 1e-13);
    EXPECT_TRUE(std::isnan(want[1]));

    // The engine's 4/8 solver takes the same roots for its coefficient sets.
    const double dev_sets[][4] = {
        {-1.951465e-2, -1.742478e-4, -1.949075e-2, -2.148739e-4},
        {-1.0, -1.0, -1.0, -1.0},
        {0.9, -0.05, 0.5, 0.3},
        {1.0, 0.5, 1.0, -1.0},
    };
    for (const auto& s : dev_sets) {
        const its90_curve pair = curve_of({its90_deviation{4, {s[0], s[1]}}, its90_deviation{8, {s[2], s[3]}}});
        for (int i = -189; i <= 419; i += 2) {
            const double t = i;
            const bool below = t < 0.01;
            const double wr = its90_reference(t, below);
            const double engine = below ? its_dev_4(wr, s[0], s[1]) : its_dev_8(wr, s[2], s[3]);
            const double w = its90_ratio(pair, t);
            if (engine == 0.0) EXPECT_TRUE(std::isnan(w)) << s[0] << " at " << t << ": " << w;
            else EXPECT_NEAR(w, engine, 1e-13) << s[0] << " at " << t;
        }
    }
}

TEST(Its90Subranges, SubrangeSixTakesItsDTermAboveAluminiumOnly) {
    // Up to 660.323 degC subrange 6 is subrange 7 with the same a, b, c;
    // above, the d term adds d (W - W_Al)^2 with W_Al its own ratio at Al.
    const its90_curve six = curve_of({its90_sets[5]}), seven = curve_of({its90_sets[6]});
    EXPECT_EQ(six.w_al, its90_ratio(seven, 660.323));
    for (double t : {0.0, 100.0, 419.527, 660.323})
        EXPECT_EQ(its90_ratio(six, t), its90_ratio(seven, t)) << t;
    const double w = its90_ratio(six, 900.0);
    const double dev = its90_deviation_value(its90_sets[5], six.w_al, w);
    const double dev7 = its90_deviation_value(its90_sets[6], six.w_al, w);
    EXPECT_NEAR(dev - dev7, 1.2e-5 * (w - six.w_al) * (w - six.w_al), 1e-18);
    EXPECT_NEAR(w - dev, its90_reference(900.0, false), 1e-15);
}

TEST(Its90Subranges, ReferenceFunctionsGiveTheScaleTable) {
    // Wr of the defining fixed points as the scale's Table 1 lists them
    // (to the 9 digits given), and the converged inverses.
    const struct {
        double t;
        bool below;
        double wr;
    } points[] = {
        {-259.3467, true, 0.00119007}, {-248.5939, true, 0.00844974}, {-218.7916, true, 0.09171804},
        {-189.3442, true, 0.21585975}, {-38.8344, true, 0.84414211},  {29.7646, false, 1.11813889},
        {156.5985, false, 1.60980185}, {231.928, false, 1.89279768},  {419.527, false, 2.56891730},
        {660.323, false, 3.37600860},  {961.78, false, 4.28642053},
    };
    for (const auto& p : points) {
        const double wr = its90_reference(p.t, p.below);
        EXPECT_NEAR(wr, p.wr, 5e-9) << p.t;
        EXPECT_NEAR(its90_reference_inverse(wr, p.below), p.t, 1e-10) << p.t;
    }
    EXPECT_TRUE(std::isnan(its90_reference(-259.3468, true)));
    EXPECT_TRUE(std::isnan(its90_reference(0.0101, true)));
    EXPECT_TRUE(std::isnan(its90_reference(-0.0001, false)));
    EXPECT_TRUE(std::isnan(its90_reference(961.7801, false)));
}
