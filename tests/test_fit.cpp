// Least-squares fits: exact round trips on engine-computed points, residuals
// of noisy data recomputed here, refusals, and the covariance against the
// normal equations solved by hand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "calc/calc.h"
#include "calc/fit.h"
#include "test_calc_fixture.h"

namespace resitab {
namespace {

constexpr double iec_abc[3] = {3.9083e-3, -5.775e-7, -4.183e-12}; // IEC 60751
// Order R_TPW, a4, b4, a8, b8: its_model takes the first as r0 and shifts the other four down by
// one into its[0..3], so its[k] is compared with its_sample[k + 1].
constexpr double its_sample[5] = {99.9968, -1.951465e-2, -1.742478e-4, -1.949075e-2, -2.148739e-4};

// Noise-free points at the given temperatures, with abc holding A, B, C in that order. Both
// uncertainties are 0 and has_u_r is left alone, so a fit of them is unweighted unless the test
// fills these in. Points are numbered from 1 as if each were a line of a file.
points_file cvd_points(const double* abc, double r0, const std::vector<double>& temps) {
    points_file f;
    int line = 1;
    for (double t : temps) f.points.push_back({t, pt_resistance(t, 0, abc, r0), 0, 0, line++});
    return f;
}

// Takes five values in the order of its_sample; the cvd coefficients keep their defaults.
curve_model its_model(const double* s) {
    curve_model m;
    m.kind = model_kind::its90;
    m.r0 = s[0];
    m.its = {s[1], s[2], s[3], s[4]};
    return m;
}

// Points from the engine's own ITS-90 forward with the model's deviation
// coefficients as the custom set.
points_file its_points(const curve_model& m, const std::vector<double>& temps) {
    // The custom coefficients are global state that custom_its_coef() reads, so they must be set
    // before the loop computes a point. The reset before them gives a known start, and the one
    // after the loop keeps this model's values from leaking into later tests.
    reset_calc_state();
    for (std::size_t k = 0; k < 4; ++k) customits[k] = m.its[k];
    points_file f;
    int line = 1;
    for (double t : temps) f.points.push_back({t, its_pt_resistance(t, 0, custom_its_coef(), m.r0), 0, 0, line++});
    reset_calc_state();
    return f;
}

// Points of m across both deviation functions, each with a u_R and a u_t
// and scattered by them (noise from gen).
points_file weighted_its_points(const curve_model& m, std::mt19937& gen) {
    std::normal_distribution<double> noise(0.0, 1.0);
    points_file f = its_points(m, {-189.3442, -150, -100, -38.8344, -10, 25, 100, 156.5985, 231.928, 300, 419.527});
    f.has_u_r = f.has_u_t = true;
    f.points.change_each([&](cal_point& p) {
        p.u_r = 5e-5 + 1e-7 * p.r_ohm;
        p.u_t = 0.0005 + 0.00001 * std::fabs(p.t_c);
        p.r_ohm += noise(gen) * std::hypot(p.u_r, p.u_t * 0.4);
    });
    return f;
}

// The tolerance scales with want, so rel = 0, or a want of 0, demands exact equality.
void expect_rel(double got, double want, double rel) {
    EXPECT_NEAR(got, want, std::fabs(want) * rel) << "want " << want;
}

// Both ends are included when the step lands on hi; the 1e-9 keeps that last value if the running
// sum has drifted slightly above it. span(-200, 850, 50) gives 22 values, while span(-180, 410,
// 20) stops at 400.
std::vector<double> span(double lo, double hi, double step) {
    std::vector<double> v;
    for (double t = lo; t <= hi + 1e-9; t += step) v.push_back(t);
    return v;
}

// The points reach below 0 degC, so C can be determined along with A and B. The same data is
// fitted with R0 as a fourth unknown and with R0 held at its true value; both must return the
// generating set.
TEST(FitCvd, ExactPointsGiveTheCoefficientsBack) {
    const double custom[3] = {3.95e-3, -6.1e-7, -3.2e-12};
    struct Case {
        const char* what;
        const double* abc;
        double r0;
    } cases[] = {
        {"IEC 60751", iec_abc, 100.0},
        {"built-in tcr385", tcr385, 100.0},
        {"custom set with C, Pt1000", custom, 1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool fixed : {false, true}) {
            SCOPED_TRACE(fixed ? "R0 held" : "R0 fitted");
            // nullopt makes R0 an unknown of the fit; a value holds it there.
            const fit_report r = fit_cvd(cvd_points(c.abc, c.r0, span(-200, 850, 50)),
                                         fixed ? std::optional<double>(c.r0) : std::nullopt);
            ASSERT_EQ(r.error, "");
            EXPECT_TRUE(r.has_c);
            EXPECT_EQ(r.r0_fitted, !fixed);
            expect_rel(r.model.r0, c.r0, 1e-9);
            for (int k = 0; k < 3; ++k) expect_rel(r.model.cvd[static_cast<std::size_t>(k)], c.abc[k], 1e-9);
            EXPECT_LT(r.max_mohm, 1e-6);
            // With points on both sides of zero the model's range is the span of the points
            // themselves.
            EXPECT_EQ(r.model.t_lo, -200.0);
            EXPECT_EQ(r.model.t_hi, 850.0);
        }
    }
}

// C enters the equation only below 0 degC, so points from 20 degC up say nothing about it. It must
// come back as exactly 0 and be absent from params, and the range is widened down from the lowest
// point, 20, to 0.
TEST(FitCvd, WithoutPointsBelowZeroCIsNotFittedAndTheRangeStartsAtZero) {
    const fit_report r = fit_cvd(cvd_points(iec_abc, 100.0, {20, 100, 200, 300, 420}));
    ASSERT_EQ(r.error, "");
    EXPECT_FALSE(r.has_c);
    EXPECT_EQ(r.model.cvd[2], 0.0);
    expect_rel(r.model.cvd[0], iec_abc[0], 1e-9);
    expect_rel(r.model.cvd[1], iec_abc[1], 1e-9);
    EXPECT_EQ(r.model.t_lo, 0.0);
    EXPECT_EQ(r.model.t_hi, 420.0);
    EXPECT_EQ(r.model.params.size(), 3u); // R0, A, B
}

// The five fixed points determine the unknowns exactly: one gives R_TPW, two lie below it for a4
// and b4, two above for a8 and b8. The longer list has 34 points, so there the same coefficients
// must come out of a real least-squares solution.
TEST(FitIts90, SampleThermometerRoundTripsExactlyAndByLeastSquares) {
    const curve_model m = its_model(its_sample);
    // The fixed points the functions need (Ar, Hg, TPW; Sn, Zn), then many.
    const std::vector<double> fixed = {-189.3442, -38.8344, 0.01, 231.928, 419.527};
    std::vector<double> many = span(-189, 419, 19);
    // The 19-degree steps go from -18 to 1 and miss the triple point, which the pass without a
    // given R_TPW needs.
    many.push_back(0.01);
    for (const auto& temps : {fixed, many}) {
        for (bool given : {false, true}) {
            SCOPED_TRACE(std::to_string(temps.size()) + (given ? " points, R_TPW given" : " points"));
            const fit_report r = fit_its90(its_points(m, temps),
                                           given ? std::optional<double>(its_sample[0]) : std::nullopt);
            ASSERT_EQ(r.error, "");
            EXPECT_TRUE(r.has_4 && r.has_8);
            // Without R_TPW given, the point at 0.01 degC supplies it.
            expect_rel(r.model.r0, its_sample[0], given ? 0 : 1e-12);
            EXPECT_EQ(r.rtpw_from_points, !given); // the report says where R_TPW came from
            for (int k = 0; k < 4; ++k) expect_rel(r.model.its[static_cast<std::size_t>(k)], its_sample[k + 1], 1e-9);
            // The range comes from the limits of the two deviation functions, not from the data:
            // the longer list runs only from -189 to 419, yet reports the same ends.
            EXPECT_EQ(r.model.t_lo, -189.3442);
            EXPECT_EQ(r.model.t_hi, 419.527);
        }
    }
}

// The side without points keeps coefficients of 0 and is left out of the range. The two ranges
// overlap slightly: function 8 alone starts at 0 degC, function 4 alone ends at the triple point,
// 0.01 degC.
TEST(FitIts90, OneSubrangeCoversOnlyThatSubrange) {
    const curve_model m = its_model(its_sample);
    fit_report r = fit_its90(its_points(m, {0.01, 100, 231.928, 419.527}));
    ASSERT_EQ(r.error, "");
    EXPECT_FALSE(r.has_4);
    EXPECT_EQ(r.model.its[0], 0.0);
    expect_rel(r.model.its[2], its_sample[3], 1e-9);
    EXPECT_EQ(r.model.t_lo, 0.0);
    EXPECT_EQ(r.model.t_hi, 419.527);

    r = fit_its90(its_points(m, {-189.3442, -100, -38.8344, 0.01}));
    ASSERT_EQ(r.error, "");
    EXPECT_FALSE(r.has_8);
    EXPECT_EQ(r.model.t_lo, -189.3442);
    EXPECT_EQ(r.model.t_hi, 0.01);
}

// A W for the deviation equation by bisection, independent of the fit's
// Newton solver.
double bisect_w(double wr, bool f4, double a, double b) {
    // The root must lie within 10 % of wr. The deviations here are far smaller: at wr = 0.25 an a4
    // near -0.0195 moves W by about 0.014, and the bracket allows 0.025.
    double lo = wr * 0.9, hi = wr * 1.1;
    // Zero where W - Wr equals the deviation a(W - 1) + b g, with g = (W - 1) ln W for function 4
    // and (W - 1)^2 for function 8. With coefficients this small it rises with w, so a positive
    // value at mid means the root lies below and hi moves down.
    auto f = [&](double w) {
        const double g = f4 ? (w - 1) * std::log(w) : (w - 1) * (w - 1);
        return w - wr - a * (w - 1) - b * g;
    };
    // A fixed count replaces a convergence test: 200 halvings are far more than a double can
    // resolve, and the extra ones change nothing.
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (f(mid) > 0 ? hi : lo) = mid;
    }
    return (lo + hi) / 2;
}

TEST(FitResiduals, NoisyResidualsAreTheOnesRecomputedHere) {
    std::mt19937 gen(1234);
    std::normal_distribution<double> noise(0.0, 0.005); // 5 mOhm

    points_file cvd = cvd_points(iec_abc, 100.0, span(-200, 600, 40));
    cvd.points.change_each([&](cal_point& p) { p.r_ohm += noise(gen); });
    fit_report r = fit_cvd(cvd);
    ASSERT_EQ(r.error, "");
    double largest = 0;
    for (std::size_t i = 0; i < cvd.points.size(); ++i) {
        const double t = cvd.points[i].t_c;
        const double a = r.model.cvd[0], b = r.model.cvd[1], c = r.model.cvd[2], r0 = r.model.r0;
        const double fit = t < 0 ? r0 * (1 + a * t + b * t * t + c * (t - 100) * t * t * t) : r0 * (1 + a * t + b * t * t);
        const double slope = r0 * (a + 2 * b * t + (t < 0 ? c * (4 * t * t * t - 300 * t * t) : 0));
        const double mohm = (cvd.points[i].r_ohm - fit) * 1000;
        EXPECT_NEAR(r.residuals[i].mohm, mohm, 1e-7);
        EXPECT_NEAR(r.residuals[i].mk, mohm / slope, 1e-7);
        largest = std::fmax(largest, std::fabs(mohm / slope));
    }
    EXPECT_NEAR(r.max_mk, largest, 1e-7);
    EXPECT_GT(largest, 1.0); // the noise shows

    const curve_model m = its_model(its_sample);
    points_file its = its_points(m, span(-180, 410, 20));
    its.points.change_each([&](cal_point& p) { p.r_ohm += noise(gen); });
    r = fit_its90(its, its_sample[0]);
    ASSERT_EQ(r.error, "");
    for (std::size_t i = 0; i < its.points.size(); ++i) {
        const double t = its.points[i].t_c;
        const bool f4 = t < 0.01;
        const double a = r.model.its[f4 ? 0 : 2], b = r.model.its[f4 ? 1 : 3];
        auto curve = [&](double x) { return its_sample[0] * bisect_w(its_reference_ratio(x), f4, a, b); };
        const double mohm = (its.points[i].r_ohm - curve(t)) * 1000;
        const double slope = (curve(t + 1e-3) - curve(t - 1e-3)) / 2e-3;
        EXPECT_NEAR(r.residuals[i].mohm, mohm, 1e-6);
        EXPECT_NEAR(r.residuals[i].mk, mohm / slope, 1e-5);
    }
}

TEST(FitRefusals, NeverAMadeUpResult) {
    auto pts = [](std::initializer_list<std::pair<double, double>> l) {
        points_file f;
        int line = 1;
        for (auto [t, r] : l) f.points.push_back({t, r, 0, 0, line++});
        return f;
    };
    struct Case {
        const char* what;
        fit_report rep;
        const char* error;
    } cases[] = {
        {"too few for R0, A, B", fit_cvd(pts({{0, 100}, {100, 138.5}})),
         "3 unknowns (R0, A and B) need at least 3 points; the file gives 2"},
        {"too few with C", fit_cvd(pts({{-100, 60.3}, {0, 100}, {100, 138.5}})),
         "4 unknowns (R0, A, B and C) need at least 4 points; the file gives 3"},
        {"all at one temperature", fit_cvd(pts({{100, 138.5}, {100, 138.51}, {100, 138.49}})),
         "the points do not determine R0, A and B (they lie at too few different temperatures)"},
        {"two temperatures for three unknowns", fit_cvd(pts({{0, 100}, {100, 138.5}, {100, 138.51}, {0, 100.01}})),
         "the points do not determine R0, A and B (they lie at too few different temperatures)"},
        {"R0 held, only zero", fit_cvd(pts({{0, 100}, {0, 100}}), 100.0),
         "the points do not determine A and B"},
        {"outside the CVD range", fit_cvd(pts({{0, 100}, {100, 138.5}, {900, 400}})),
         "line 3: 900 degC is outside -200..850 degC, the range of the Callendar-Van Dusen equation"},
        {"below function 4", fit_its90(pts({{0.01, 100}, {-195, 20}}), 100.0),
         "line 2: -195 degC is below -189.3442 degC, where deviation function 4 begins"},
        {"above function 8", fit_its90(pts({{0.01, 100}, {420, 256}})),
         "line 2: 420 degC is above 419.527 degC, where deviation function 8 ends"},
        {"no triple point", fit_its90(pts({{100, 139}, {200, 177}})),
         "the deviation functions need R at the triple point of water: give a point at 0.01 degC, the "
         "R_TPW option or a model with R_TPW"},
        {"one point for function 4", fit_its90(pts({{0.01, 100}, {-38.8344, 84.2}, {100, 139}, {200, 177}})),
         "deviation function 4 (a4, b4) needs at least 2 points below 0.01 degC besides the triple point "
         "of water; the file gives 1"},
        {"only the triple point", fit_its90(pts({{0.01, 100}})),
         "no points besides the triple point of water: nothing to fit"},
        {"a bad file", fit_cvd(read_points("0 100\n50 x\n")), "line 2: 'x' is not a number"},
        // Repeated temperatures add points but no shape: each function's
        // unknowns need as many different temperatures.
        {"function 4 at one temperature", fit_its90(pts({{-50, 80.3}, {-50, 80.31}, {-50, 80.29}}), 100.0),
         "the points do not determine a4 and b4 (they lie at too few different temperatures)"},
        {"function 8 at one temperature", fit_its90(pts({{0.01, 100}, {100, 139}, {100, 139.1}, {100, 138.9}})),
         "the points do not determine a8 and b8 (they lie at too few different temperatures)"},
        {"two temperatures for A, B, C", fit_cvd(pts({{-50, 80.3}, {-50, 80.31}, {100, 138.5}}), 100.0),
         "the points do not determine A, B and C (they lie at too few different temperatures)"},
        {"three temperatures for R0, A, B, C",
         fit_cvd(pts({{-50, 80.3}, {-50, 80.31}, {0, 100}, {100, 138.5}, {100, 138.51}})),
         "the points do not determine R0, A, B and C (they lie at too few different temperatures)"},
        // Determined by the points, but not in doubles with the R0 held or
        // the R_TPW given (R0 t^k, or W - 1 squared, overflows or vanishes).
        {"R0 held far below", fit_cvd(pts({{-100, 60.3}, {0, 100}, {100, 138.5}, {200, 175.9}}), 1e-300),
         "R0 = 1e-300 ohm is too far from the points' resistances (60.3 to 175.9 ohm) for their fit to be computed"},
        {"R0 held far above", fit_cvd(pts({{-100, 60.3}, {0, 100}, {100, 138.5}, {200, 175.9}}), 1e300),
         "R0 = 1e+300 ohm is too far from the points' resistances (60.3 to 175.9 ohm) for their fit to be computed"},
        {"R_TPW far above", fit_its90(pts({{-100, 60.3}, {-50, 80.3}, {100, 139}, {200, 177}}), 1e300),
         "R_TPW = 1e+300 ohm is too far from the points' resistances (60.3 to 177 ohm) for their fit to be computed"},
        {"R_TPW far below", fit_its90(pts({{-100, 60.3}, {-50, 80.3}, {100, 139}, {200, 177}}), 1e-300),
         "R_TPW = 1e-300 ohm is too far from the points' resistances (60.3 to 177 ohm) for their fit to be computed"},
        // Determined, but the curve has no value at the points.
        {"no finite curve", fit_its90(pts({{100, 100}, {200, 500}, {300, 1}}), 100.0),
         "line 1: the fitted curve has no finite value there (the points do not determine a usable curve)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.rep.error, c.error);
        EXPECT_TRUE(c.rep.residuals.empty());
    }
    // Odd but computable: a report (the model file is then refused by the
    // custom-table limits, elsewhere).
    EXPECT_EQ(fit_cvd(pts({{-100, 60.3}, {0, 100}, {100, 138.5}, {200, 175.9}}), 1e-20).error, "");
    EXPECT_EQ(fit_its90(pts({{-100, 60.3}, {-50, 80.3}, {100, 139}, {200, 177}}), 100.0).error, "");
    points_file zero = read_points("t_degC R_ohm u_R_ohm\n0 100 0.01\n100 138.5 0\n200 175.9 0.01\n");
    EXPECT_EQ(fit_cvd(zero).error, "line 3: the point's uncertainty is 0; every point needs one above 0");
}

// Hand-solved normal equations of the 3-unknown case (R0, R0A, R0B):
// J'WJ by sums, its inverse by cofactors.
struct hand_fit {
    // R0, R0 A and R0 B: in these the curve is linear, R = x0 + x1 t + x2 t^2, so one solve is
    // enough.
    double x[3];
    // Inverse of J'WJ, which is the covariance of x up to the scale the caller applies.
    double inv[3][3];
    double rss_w; // weighted sum of squared residuals
};

// w holds one weight per point. There is no C term, so the points must lie at 0 degC or above, and
// at least three different temperatures are needed or det is 0.
hand_fit solve_by_hand(const points_file& f, const std::vector<double>& w) {
    double m[3][3] = {}, v[3] = {};
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        const double t = f.points[i].t_c, row[3] = {1, t, t * t};
        for (int a = 0; a < 3; ++a) {
            v[a] += w[i] * row[a] * f.points[i].r_ohm;
            for (int b = 0; b < 3; ++b) m[a][b] += w[i] * row[a] * row[b];
        }
    }
    // The zero start matters for rss_w, which is summed into without being set first.
    hand_fit h{};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            // Cyclic indices carry the cofactor's sign, so no separate (-1)^(a+b) is needed, and
            // taking rows from b and columns from a does the transpose. For a = 0, b = 1 this
            // gives m[2][1] m[0][2] - m[2][2] m[0][1], the negated minor.
            const int r1 = (b + 1) % 3, r2 = (b + 2) % 3, c1 = (a + 1) % 3, c2 = (a + 2) % 3;
            h.inv[a][b] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    for (int a = 0; a < 3; ++a) {
        h.x[a] = 0;
        for (int b = 0; b < 3; ++b) h.x[a] += h.inv[a][b] * v[b];
    }
    // A second pass, because the residuals need the finished x.
    for (std::size_t i = 0; i < f.points.size(); ++i) {
        const double t = f.points[i].t_c;
        const double res = f.points[i].r_ohm - (h.x[0] + h.x[1] * t + h.x[2] * t * t);
        h.rss_w += w[i] * res * res;
    }
    return h;
}

// Covariance of (R0, A, B) from that of (R0, R0A, R0B): A = x1/x0, B = x2/x0.
void to_abc(const hand_fit& h, const double cov_x[3][3], double out[3][3]) {
    const double x0 = h.x[0];
    // Derivatives of (x0, x1/x0, x2/x0) by x; the loops below form g cov g'. With x0 = 100 and x1
    // = 0.39083 the second row is -3.9083e-5, 0.01, 0.
    const double g[3][3] = {{1, 0, 0}, {-h.x[1] / (x0 * x0), 1 / x0, 0}, {-h.x[2] / (x0 * x0), 0, 1 / x0}};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            // The caller passes an uninitialised array, so each element is cleared before its sum.
            out[a][b] = 0;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) out[a][b] += g[a][i] * cov_x[i][j] * g[b][j];
        }
}

TEST(FitCovariance, MatchesTheNormalEquationsByHand) {
    std::mt19937 gen(77);
    std::normal_distribution<double> noise(0.0, 0.01);
    points_file f = cvd_points(iec_abc, 100.0, {0, 60, 130, 200, 290, 410});
    f.points.change_each([&](cal_point& p) { p.r_ohm += noise(gen); });

    for (bool weighted : {false, true}) {
        SCOPED_TRACE(weighted ? "weighted" : "unweighted");
        std::vector<double> w(f.points.size(), 1.0);
        if (weighted) {
            f.has_u_r = true;
            for (std::size_t i = 0; i < f.points.size(); ++i) {
                cal_point p = f.points[i];
                p.u_r = 0.005 * static_cast<double>(i + 1);
                f.points.set(i, p);
                w[i] = 1 / (p.u_r * p.u_r);
            }
        }
        const hand_fit h = solve_by_hand(f, w);
        const fit_report r = fit_cvd(f);
        ASSERT_EQ(r.error, "");
        ASSERT_TRUE(r.uncertainty_known);
        EXPECT_EQ(r.weighted, weighted);
        EXPECT_EQ(r.dof, 3);
        expect_rel(r.model.r0, h.x[0], 1e-10);
        expect_rel(r.model.cvd[0], h.x[1] / h.x[0], 1e-9);
        expect_rel(r.model.cvd[1], h.x[2] / h.x[0], 1e-8);

        double cov_x[3][3], want[3][3];
        const double scale = weighted ? 1.0 : h.rss_w / 3;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) cov_x[a][b] = h.inv[a][b] * scale;
        to_abc(h, cov_x, want);
        ASSERT_EQ(r.model.cov.size(), 9u);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                expect_rel(r.model.cov[static_cast<std::size_t>(a * 3 + b)], want[a][b], 1e-7);
        if (weighted) expect_rel(r.chi2, h.rss_w, 1e-8);
    }
}

TEST(FitCovariance, UncertaintiesShrinkAsOneOverRootN) {
    const std::vector<double> base = {-150, -60, 0, 100, 250, 420};
    // repeats copies of the six temperatures, each with its own noise: 4 give 24 points and 64
    // give 384, 16 times as many, hence the expected ratio of 4.
    auto run = [&](int repeats, bool weighted, unsigned seed) {
        std::mt19937 gen(seed);
        std::normal_distribution<double> noise(0.0, 0.004);
        points_file f;
        for (int k = 0; k < repeats; ++k)
            for (double t : base)
                f.points.push_back({t, pt_resistance(t, 0, iec_abc, 100.0) + noise(gen), weighted ? 0.004 : 0.0, 0,
                                    static_cast<int>(f.points.size()) + 1});
        f.has_u_r = weighted;
        const fit_report r = fit_cvd(f);
        // The lambda returns a value, so an ASSERT, which returns nothing, cannot stand here.
        EXPECT_EQ(r.error, "");
        return r;
    };
    // With known point uncertainties the ratio is 4 up to the slight
    // dependence of the A, B, C transform on the fitted values.
    const fit_report few = run(4, true, 11), many = run(64, true, 12);
    for (std::size_t i = 0; i < few.model.params.size(); ++i)
        EXPECT_NEAR(param_uncertainty(few.model, i) / param_uncertainty(many.model, i), 4.0, 1e-3)
            << param_name(few.model.params[i], model_kind::cvd);
    // From the scatter alone each estimate spreads by about 1/sqrt(2 nu);
    // the mean over ten seeds holds the ratio to a few per cent.
    for (std::size_t i = 0; i < 4; ++i) {
        // Four repeats leave nu = 20, so a single estimate spreads by about 16 % and the mean of
        // ten by about 5 %, or 0.2 on a ratio of 4. The seeds 1..10 and 101..110 keep the two
        // sizes on different noise.
        double u_few = 0, u_many = 0;
        for (unsigned seed = 1; seed <= 10; ++seed) {
            u_few += param_uncertainty(run(4, false, seed).model, i);
            u_many += param_uncertainty(run(64, false, 100 + seed).model, i);
        }
        EXPECT_NEAR(u_few / u_many, 4.0, 0.6) << i;
    }
}

// The independent fit of tests/fit_reference.py on f (kind "cvd" or
// "its90 R_TPW"): the coefficients (R0, A, B, C or a4, b4, a8, b8) and
// chi-squared (unweighted: the sum of squared residuals).  counts, when
// given, says how many times each point counts.  Fails the test when
// python3 with mpmath cannot run it.
std::vector<double> reference_fit(const std::string& kind, const points_file& f, const std::vector<int>& counts = {}) {
    char in_name[] = "/tmp/resitab-fit-in-XXXXXX", out_name[] = "/tmp/resitab-fit-out-XXXXXX";
    close(mkstemp(in_name));
    close(mkstemp(out_name));
    {
        std::ofstream in(in_name);
        in.precision(17);
        in << kind << "\n";
        for (std::size_t i = 0; i < f.points.size(); ++i) {
            const cal_point p = f.points[i];
            in << p.t_c << " " << p.r_ohm << " " << p.u_r << " " << p.u_t;
            if (!counts.empty()) in << " " << counts[i];
            in << "\n";
        }
    }
    const std::string cmd =
        std::string("python3 '") + RESITAB_SOURCE_DIR + "/tests/fit_reference.py' <" + in_name + " >" + out_name;
    const int status = std::system(cmd.c_str());
    std::vector<double> got;
    std::ifstream out(out_name);
    double v;
    while (out >> v) got.push_back(v);
    std::remove(in_name);
    std::remove(out_name);
    EXPECT_EQ(status, 0) << "python3 with mpmath (Debian python3-mpmath) must run " << cmd;
    got.resize(5, NAN);
    return got;
}

// Temperature uncertainties enter through the curve's slope: with u_t
// dominating u_R the weights, and so chi-squared and the coefficients,
// are those of the independent fit (a weight from u_R alone, or from u_t
// taken per ohm, gives a chi-squared off by orders of magnitude).
TEST(FitWeighting, TemperatureUncertaintiesThroughTheSlope) {
    std::mt19937 gen(2024);
    std::normal_distribution<double> noise(0.0, 1.0);
    points_file f;
    f.has_u_r = f.has_u_t = true;
    int line = 1;
    for (double t : {-190.0, -120.0, -60.0, -20.0, 0.0, 50.0, 100.0, 180.0, 260.0, 340.0, 420.0, 500.0}) {
        // At -190 degC this is 0.0096 K, about 3.7 mOhm through the slope, against a u_R of 0.002
        // mOhm: the weights rest almost wholly on u_t.
        const double u_t = 0.002 + 0.00004 * std::fabs(t); // K, growing away from 0 degC
        const double slope = 0.39;                          // ohm/K, near enough for the noise
        f.points.push_back({t, pt_resistance(t, 0, iec_abc, 100.0) + noise(gen) * u_t * slope, 2e-6, u_t, line++});
    }
    const fit_report r = fit_cvd(f);
    ASSERT_EQ(r.error, "");
    ASSERT_TRUE(r.weighted);
    const std::vector<double> want = reference_fit("cvd", f);
    expect_rel(r.model.r0, want[0], 1e-12);
    for (std::size_t k = 0; k < 3; ++k) expect_rel(r.model.cvd[k], want[k + 1], 1e-8);
    expect_rel(r.chi2, want[4], 1e-7);
    // Twelve points less four unknowns leave nu = 8; the bounds are wide because this is one draw
    // of the noise.
    EXPECT_GT(r.chi2, 1.0) << "the noise is of the stated size: chi-squared near nu";
    EXPECT_LT(r.chi2, 40.0);
}

TEST(FitWeighting, WeightedIts90FitMatchesAnIndependentOne) {
    // Both deviation functions, R_TPW given, u_R and u_t on every point.
    const curve_model m = its_model(its_sample);
    std::mt19937 gen(90);
    points_file f = weighted_its_points(m, gen);
    const fit_report r = fit_its90(f, m.r0);
    ASSERT_EQ(r.error, "");
    ASSERT_TRUE(r.weighted);
    char kind[64];
    std::snprintf(kind, sizeof kind, "its90 %.17g", m.r0);
    const std::vector<double> want = reference_fit(kind, f);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(r.model.its[k], want[k], 1e-9 * std::fabs(want[k]) + 1e-15) << k;
    expect_rel(r.chi2, want[4], 1e-6);
    EXPECT_EQ(r.dof, 7);
}

// More rows than one block of the solve (fit_block_rows) are factored
// block by block.  A few noisy points, each repeated many times, stand for
// a long file: the first half of the rows holds the low points more often,
// the second half the high ones, so that a block lost or counted twice
// moves the coefficients; the independent fit takes each point once with
// its count.  At the block's size (one factorisation) and past it, every
// kind of fit gives the independent fit's coefficients and chi-squared, and
// a Callendar-Van Dusen fit the covariance of the normal equations by hand.
TEST(FitBlocks, ManyRowsAgreeWithTheIndependentFit) {
    std::mt19937 gen(31);
    std::normal_distribution<double> noise(0.0, 1.0);
    points_file cvd = cvd_points(iec_abc, 100.0, {0, 45, 100, 160, 230, 310, 400, 480, 560, 640});
    cvd.points.change_each([&](cal_point& p) {
        p.u_r = 0.002 + 0.00001 * p.t_c;
        p.r_ohm += noise(gen) * p.u_r;
    });
    const curve_model m = its_model(its_sample);
    points_file its = weighted_its_points(m, gen);
    // n rows of the points of distinct, point i (i + 1) times in each run
    // of k (k + 1) / 2 rows, reversed in the second half; counts by point.
    auto repeated = [](const points_file& distinct, std::size_t n, std::vector<int>& counts) {
        const std::size_t k = distinct.points.size(), run = k * (k + 1) / 2;
        points_file f;
        f.has_u_r = distinct.has_u_r;
        f.has_u_t = distinct.has_u_t;
        f.points.reserve(n);
        counts.assign(k, 0);
        for (std::size_t j = 0; j < n; ++j) {
            std::size_t i = 0;
            for (std::size_t q = j % run; q > i; q -= ++i) {}
            if (j >= n / 2) i = k - 1 - i;
            cal_point p = distinct.points[i];
            p.line = static_cast<int>(j + 1);
            f.points.push_back(p);
            ++counts[i];
        }
        return f;
    };
    char its_kind[64];
    std::snprintf(its_kind, sizeof its_kind, "its90 %.17g", m.r0);
    for (const std::size_t n : {fit_block_rows, fit_block_rows + 1, 2 * fit_block_rows + 1000}) {
        SCOPED_TRACE(n);
        std::vector<int> counts;
        for (const bool weighted : {false, true}) {
            SCOPED_TRACE(weighted ? "weighted" : "unweighted");
            cvd.has_u_r = weighted;
            points_file f = repeated(cvd, n, counts);
            if (!weighted) f.points.change_each([](cal_point& p) { p.u_r = 0; });
            points_file distinct = cvd;
            if (!weighted) distinct.points.change_each([](cal_point& p) { p.u_r = 0; });
            const fit_report r = fit_cvd(f);
            ASSERT_EQ(r.error, "");
            EXPECT_EQ(r.n_used, static_cast<int>(n));
            EXPECT_EQ(r.dof, static_cast<int>(n) - 3);
            const std::vector<double> want = reference_fit("cvd", distinct, counts);
            expect_rel(r.model.r0, want[0], 1e-12);
            for (std::size_t k = 0; k < 2; ++k) expect_rel(r.model.cvd[k], want[k + 1], 1e-10);
            std::vector<double> w(counts.begin(), counts.end());
            for (std::size_t i = 0; weighted && i < w.size(); ++i) w[i] /= distinct.points[i].u_r * distinct.points[i].u_r;
            const hand_fit h = solve_by_hand(distinct, w);
            if (weighted) expect_rel(r.chi2, want[4], 1e-7);
            double cov_x[3][3], cov[3][3];
            const double scale = weighted ? 1.0 : want[4] / r.dof;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) cov_x[a][b] = h.inv[a][b] * scale;
            to_abc(h, cov_x, cov);
            ASSERT_EQ(r.model.cov.size(), 9u);
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) expect_rel(r.model.cov[static_cast<std::size_t>(a * 3 + b)], cov[a][b], 1e-6);
        }
        const points_file f = repeated(its, n, counts);
        const std::vector<double> want = reference_fit(its_kind, its, counts);
        const fit_report r = fit_its90(f, m.r0);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.dof, static_cast<int>(n) - 4);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(r.model.its[k], want[k], 1e-9 * std::fabs(want[k]) + 1e-15) << k;
        expect_rel(r.chi2, want[4], 1e-6);
        // Subranges 4 and 8 are deviation functions 4 and 8.
        const fit_report sub = fit_its90_subranges(f, 4, 8, m.r0);
        ASSERT_EQ(sub.error, "");
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(sub.model.sub.dev[k / 2].coef[k % 2], want[k], 1e-9 * std::fabs(want[k]) + 1e-15) << k;
        expect_rel(sub.chi2, want[4], 1e-6);
    }
}

TEST(FitCovariance, NoDegreesOfFreedomIsSaidPlainly) {
    const fit_report r = fit_cvd(cvd_points(iec_abc, 100.0, {0, 100, 200}));
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.dof, 0);
    EXPECT_FALSE(r.uncertainty_known);
    EXPECT_TRUE(r.model.cov.empty());
    EXPECT_NE(r.uncertainty_note.find("no degrees of freedom"), std::string::npos);

    // The exact ITS-90 case with stated uncertainties: covariance known,
    // chi^2/nu undefined.
    points_file f = its_points(its_model(its_sample), {-189.3442, -38.8344, 0.01, 231.928, 419.527});
    f.has_u_r = true;
    f.points.change_each([](cal_point& p) { p.u_r = 1e-4; });
    const fit_report w = fit_its90(f);
    ASSERT_EQ(w.error, "");
    EXPECT_EQ(w.dof, 0);
    EXPECT_TRUE(w.uncertainty_known);
    // R_TPW came from the point at 0.01 degC: it leads the covariance with
    // that point's variance.
    ASSERT_EQ(w.model.cov.size(), 25u);
    EXPECT_EQ(w.model.params[0], model_param::r0);
    EXPECT_NEAR(w.model.cov[0], 1e-8, 1e-20);
    EXPECT_NE(w.uncertainty_note.find("chi^2/nu"), std::string::npos);
}

TEST(FitCovariance, RtpwFromThePointsCarriesItsUncertainty) {
    // Two points at 0.01 degC with u_R 2e-4 give R_TPW a variance of
    // (2e-4)^2 / 2.  The coefficients move with R_TPW as fits with R_TPW
    // given at R_TPW -+ h show; their covariance with R_TPW, and the part
    // R_TPW adds to their own variances, follow from that sensitivity.
    const curve_model m = its_model(its_sample);
    points_file f = its_points(m, {-189.3442, -100, -38.8344, 0.01, 0.01, 100, 231.928, 419.527});
    f.has_u_r = true;
    f.points.change_each([](cal_point& p) { p.u_r = 2e-4; });
    const fit_report r = fit_its90(f);
    ASSERT_EQ(r.error, "");
    ASSERT_TRUE(r.rtpw_from_points);
    ASSERT_EQ(r.model.params.size(), 5u);
    const double var_rt = 2e-4 * 2e-4 / 2;
    EXPECT_NEAR(r.model.cov[0], var_rt, 1e-6 * var_rt);
    const fit_report given = fit_its90(f, r.model.r0);
    ASSERT_EQ(given.error, "");
    const double h = 1e-4;
    const fit_report up = fit_its90(f, r.model.r0 + h), down = fit_its90(f, r.model.r0 - h);
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const double dx = (up.model.its[k] - down.model.its[k]) / (2 * h);
        EXPECT_NEAR(r.model.cov[1 + k], dx * var_rt, 1e-5 * std::fabs(dx * var_rt) + 1e-30);
        const double own = given.model.cov[k * 4 + k];
        EXPECT_NEAR(r.model.cov[(1 + k) * 5 + 1 + k], own + dx * dx * var_rt, 1e-5 * (own + dx * dx * var_rt));
    }
}

TEST(FitModel, LimitsOfTheCustomTableAreNamed) {
    curve_model m;
    m.cvd = {iec_abc[0], iec_abc[1], iec_abc[2]};
    EXPECT_EQ(model_limits_problem(m), "");
    m.r0 = 0.5;
    EXPECT_EQ(model_limits_problem(m), "R0 = 0.5 is outside 0.99..6000 ohm");
    m.r0 = 100;
    m.cvd[0] = 5.1e-3;
    EXPECT_EQ(model_limits_problem(m), "A = 0.0051 is outside 3.8e-3..4.9e-3");
    // A goes back inside its limits before C leaves them, so that C is the value the message
    // names.
    m.cvd[0] = 3.9e-3;
    m.cvd[2] = -2e-11;
    EXPECT_EQ(model_limits_problem(m), "C = -2e-11 is outside -1e-11..0.1");
    m.kind = model_kind::its90;
    // C is still out of its limits here, but an ITS-90 model is judged by its own coefficients
    // alone. An a4 of 0.1 passes, so b4 is the one named.
    m.its = {0.1, -1.5, 0, 0};
    EXPECT_EQ(model_limits_problem(m), "b4 = -1.5 is outside -1..1");
}

TEST(FitModel, InverseAndSlopeAgreeWithTheForward) {
    const curve_model its = its_model(its_sample);
    curve_model cvd;
    cvd.cvd = {iec_abc[0], iec_abc[1], iec_abc[2]};
    // The temperatures close to zero lie on both sides of the places where the curves change form:
    // 0 degC for the C term, 0.01 degC for the deviation functions.
    for (const curve_model* m : std::initializer_list<const curve_model*>{&its, &cvd})
        for (double t : {-189.0, -50.0, 0.0, 0.005, 0.02, 25.0, 419.0}) {
            SCOPED_TRACE(t);
            const double r = model_resistance(*m, t);
            EXPECT_NEAR(model_temperature(*m, r), t, 1e-9);
            // A central difference over 0.2 mK, independent of the analytic slope it checks.
            const double fd = (model_resistance(*m, t + 1e-4) - model_resistance(*m, t - 1e-4)) / 2e-4;
            EXPECT_NEAR(model_slope(*m, t), fd, 1e-7);
        }
    // The model's ITS-90 forward is the engine's, without the global state.
    const points_file engine = its_points(its, {-189.0, -50.0, 0.0, 0.01, 100.0, 419.0});
    // The tolerance is a few units in the last place of a double, so both routes must do
    // practically the same arithmetic.
    for (const cal_point& p : engine.points) EXPECT_NEAR(model_resistance(its, p.t_c), p.r_ohm, p.r_ohm * 1e-14);
    // Outside its range the model answers NaN in both directions instead of extrapolating.
    EXPECT_TRUE(std::isnan(model_resistance(cvd, 851)));
    EXPECT_TRUE(std::isnan(model_temperature(cvd, 1000)));
}

} // namespace
} // namespace resitab
