// Tolerance classes at their range ends, Callendar's alpha-delta-beta form,
// and first-order propagation of uncertainty.
#include <gtest/gtest.h>

#include <cmath>

#include "calc/calc.h"
#include "calc/callendar.h"
#include "calc/fit.h"
#include "calc/propagate.h"
#include "calc/tolerance.h"

namespace resitab {
namespace {

TEST(Tolerance, BandsInsideTheirRangesOnly) {
    using enum tol_class;
    // The expected bands are linear in |t|: iec_aa is 0.1 + 0.0017·|t|, so -50 gives 0.185, and
    // iec_b is 0.3 + 0.005·|t|, so -196 gives 1.28. Pairs such as 250 and 250.01 show that a range
    // end itself belongs to the range.
    constexpr auto wire = element_build::wire_wound, film = element_build::film;
    struct Case {
        tol_class cls;
        element_build build;
        double t;
        double band; // < 0: no band
    } cases[] = {
        {iec_aa, wire, -50, 0.185},    {iec_aa, wire, -50.01, -1},  {iec_aa, wire, 250, 0.525},
        {iec_aa, wire, 250.01, -1},    {iec_aa, film, 0, 0.1},      {iec_aa, film, -0.01, -1},
        {iec_aa, film, 150, 0.355},    {iec_aa, film, 150.01, -1},  {iec_a, wire, -100, 0.35},
        {iec_a, wire, -100.01, -1},    {iec_a, wire, 450, 1.05},    {iec_a, film, -30, 0.21},
        {iec_a, film, -30.01, -1},     {iec_a, film, 300, 0.75},    {iec_a, film, 300.01, -1},
        {iec_b, wire, -196, 1.28},     {iec_b, wire, -196.01, -1},  {iec_b, wire, 600, 3.3},
        {iec_b, wire, 100, 0.8},       {iec_b, film, -50, 0.55},    {iec_b, film, 500, 2.8},
        {iec_b, film, 500.01, -1},     {iec_c, wire, -196, 2.56},   {iec_c, wire, 600, 6.6},
        {iec_c, wire, 600.01, -1},     {iec_c, film, -50, 1.1},     {iec_c, film, -50.01, -1},
        {iec_c, film, 600, 6.6},       {astm_a, wire, -200, 0.47},  {astm_a, film, 650, 1.235},
        {astm_a, wire, 650.01, -1},    {astm_b, wire, 0, 0.25},     {astm_b, film, -200, 1.09},
        {astm_b, wire, -200.01, -1},   {astm_b, wire, 650, 2.98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(tol_class_name(c.cls)) + (c.build == film ? " film " : " wire ") + std::to_string(c.t));
        const std::optional<double> b = tolerance_band_c(c.cls, c.build, c.t);
        // Real bands are positive, so a negative number in the table can stand for an empty
        // result.
        if (c.band < 0) {
            EXPECT_FALSE(b.has_value());
        } else {
            // ASSERT rather than EXPECT: it ends the test before the next line dereferences an
            // empty optional.
            ASSERT_TRUE(b.has_value());
            EXPECT_NEAR(*b, c.band, 1e-12);
        }
    }
    // Comparisons with NaN are false, so a check that only rejects t below the low end or above
    // the high end would let it through.
    EXPECT_FALSE(tolerance_band_c(iec_a, wire, std::nan("")).has_value());
}

TEST(Tolerance, NamesAndTheCurvesItAppliesTo) {
    EXPECT_EQ(tol_class_from_name("aa"), tol_class::iec_aa);
    EXPECT_EQ(tol_class_from_name("astm-b"), tol_class::astm_b);
    EXPECT_EQ(tol_class_from_name("E1137-A"), tol_class::astm_a);
    EXPECT_FALSE(tol_class_from_name("D").has_value());
    EXPECT_TRUE(tolerance_applies(tcr385));
    // A separate array with the standard's coefficients has to qualify too, which a comparison
    // with the address of tcr385 would fail.
    const double iec[3] = {3.9083e-3, -5.775e-7, -4.183e-12};
    EXPECT_TRUE(tolerance_applies(iec));
    for (const double* other : {tcr392, tcr391, tcr3923, tcr375}) EXPECT_FALSE(tolerance_applies(other));
    EXPECT_FALSE(tolerance_applies(nullptr));
}

// The classes hold for alpha within 5e-6 of 0.00385: just inside the
// window on either side they apply, just outside they do not.
TEST(Tolerance, TheAlphaWindowFromBothSides) {
    const double b = -5.775e-7, c = -4.183e-12;
    struct {
        double alpha;
        bool applies;
    } cases[] = {
        {0.00385 + 4.9e-6, true},  {0.00385 - 4.9e-6, true},  {0.00385, true},
        {0.00385 + 5.1e-6, false}, {0.00385 - 5.1e-6, false}, {0.003926, false},
    };
    for (const auto& k : cases) {
        // Alpha is the mean slope from 0 to 100 degC, A + 100·B, so this solves for the A that
        // gives the wanted alpha: 0.00385 needs A = 0.00390775. C plays no part, because its term
        // acts only below 0 degC.
        const double abc[3] = {k.alpha - 100 * b, b, c};
        EXPECT_EQ(tolerance_applies(abc), k.applies) << k.alpha;
    }
}

// The relations are alpha = A + 100·B, delta = -1e4·B/alpha and beta = -1e8·C/alpha. For the IEC
// set, 3.9083e-3 - 5.775e-5 = 3.85055e-3, and then 5.775e-3 / 3.85055e-3 = 1.49979. Each tolerance
// is half a unit in the last digit of the expected number.
TEST(Callendar, IecSetBothWays) {
    double abc[3];
    abc_from_callendar({0.00385055, 1.49979, 0.108634}, abc);
    EXPECT_NEAR(abc[0], 3.9083e-3, 0.00005e-3);
    EXPECT_NEAR(abc[1], -5.775e-7, 0.0005e-7);
    EXPECT_NEAR(abc[2], -4.183e-12, 0.0005e-12);

    const double iec[3] = {3.9083e-3, -5.775e-7, -4.183e-12};
    const callendar_form f = callendar_from_abc(iec);
    EXPECT_NEAR(f.alpha, 0.00385055, 0.000000005);
    EXPECT_NEAR(f.delta, 1.49979, 0.000005);
    EXPECT_NEAR(f.beta, 0.108634, 0.0000005);
}

TEST(Callendar, BuiltInSetsRoundTrip) {
    // Each set's alpha lies within the binding window of the TCR it is
    // named after.
    const std::pair<const double*, double> sets[] = {
        {tcr3923, 0.003923}, {tcr392, 0.00392}, {tcr391, 0.00391}, {tcr385, 0.00385}, {tcr375, 0.00375}};
    for (auto [set, alpha] : sets) {
        const callendar_form f = callendar_from_abc(set);
        EXPECT_NEAR(f.alpha, alpha, 7e-6);
        EXPECT_GT(f.delta, 1.4);
        EXPECT_LT(f.delta, 1.7);
        double back[3];
        abc_from_callendar(f, back);
        // The tolerance is relative because the coefficients run from about 1e-3 down to 1e-12;
        // one absolute limit would be too tight for A or meaningless for C.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], set[k], std::fabs(set[k]) * 1e-14);
    }
    // Alpha divides in both delta and beta, so an all-zero set is the degenerate input of this
    // conversion.
    const double zero[3] = {0, 0, 0};
    EXPECT_EQ(callendar_from_abc(zero).alpha, 0.0);
}

TEST(Propagate, Pt100At100DegreesFromResistance) {
    curve_model m;
    m.cvd = {tcr385[0], tcr385[1], tcr385[2]};
    // dR/dt at 100 degC is R0·(A + 2·B·t), about 0.379 ohm per degC. The first 100 is R0, which m
    // leaves at its default; the last is the temperature.
    const double slope = 100 * (tcr385[0] + 2 * tcr385[1] * 100);
    const propagation p = propagate_model(m, propagate_dir::t_from_r, 100.0, 0.01, 2.0);
    // Resistance to temperature divides by the slope: 0.01 ohm becomes about 0.026 degC, and
    // coverage factor 2 doubles it. The opposite direction below multiplies by the slope.
    EXPECT_NEAR(p.u, 0.01 / slope, 1e-12);
    EXPECT_EQ(p.u_model, 0.0);
    EXPECT_NEAR(p.expanded, 2 * 0.01 / slope, 1e-12);
    const propagation q = propagate_model(m, propagate_dir::r_from_t, 100.0, 0.05, 3.0);
    EXPECT_NEAR(q.u, 0.05 * slope, 1e-12);
    EXPECT_NEAR(q.expanded, 3 * 0.05 * slope, 1e-12);
}

TEST(Propagate, FittedModelTermAgainstFiniteDifferences) {
    // A fit with a covariance, then the temperature at a fixed resistance
    // moved by each coefficient in turn.
    points_file f;
    const double noise[] = {0.004, -0.003, 0.006, -0.005, 0.002, -0.004, 0.003, 0.001};
    // Temperatures on both sides of zero are needed: C has no effect at or above 0 degC, so
    // positive points alone could not determine it.
    const double temps[] = {-190, -120, -60, 0, 80, 160, 300, 450};
    for (int i = 0; i < 8; ++i)
        f.points.push_back({temps[i], pt_resistance(temps[i], 0, tcr385, 100) + noise[i], 0, 0, i + 1});
    const fit_report r = fit_cvd(f);
    ASSERT_EQ(r.error, "");
    // The loops below index four parameters and a 4x4 covariance, so any other count must stop the
    // test here.
    ASSERT_EQ(r.model.params.size(), 4u);

    // Only -100 exercises the C term; at 50 and 200 its derivative is zero.
    for (double t : {-100.0, 50.0, 200.0}) {
        SCOPED_TRACE(t);
        const double res = model_resistance(r.model, t);
        std::vector<double> g;
        for (std::size_t i = 0; i < 4; ++i) {
            curve_model up = r.model, down = r.model;
            // The step is a millionth of the coefficient itself, about 1e-4 for an R0 near 100 and
            // far smaller for C. A coefficient of exactly zero would make h zero and the quotient
            // below undefined.
            const double h = std::fabs(param_value(r.model, r.model.params[i])) * 1e-6;
            auto nudge = [&](curve_model& m, double d) {
                // This relies on the parameter order R0, A, B, C: index 0 is r0 and index i is
                // cvd[i - 1].
                if (i == 0) m.r0 += d; else m.cvd[i - 1] += d;
            };
            nudge(up, h);
            nudge(down, -h);
            // Central difference for the change of temperature per unit of coefficient i, with the
            // resistance held at res.
            g.push_back((model_temperature(up, res) - model_temperature(down, res)) / (2 * h));
        }
        double var = 0;
        // The variance is g·cov·g over the row-major matrix. The off-diagonal terms matter because
        // fitted coefficients are correlated.
        for (std::size_t i = 0; i < 4; ++i)
            for (std::size_t j = 0; j < 4; ++j) var += g[i] * r.model.cov[i * 4 + j] * g[j];
        // With zero input uncertainty, the total must equal the model term alone.
        const propagation p = propagate_model(r.model, propagate_dir::t_from_r, t, 0.0, 2.0);
        EXPECT_NEAR(p.u_model, std::sqrt(var), std::sqrt(var) * 1e-4);
        EXPECT_NEAR(p.u, p.u_model, 1e-15);
        const propagation q = propagate_model(r.model, propagate_dir::t_from_r, t, 0.01, 2.0);
        // Input and model parts are independent and add in quadrature, not linearly.
        EXPECT_NEAR(q.u, std::hypot(q.u_input, p.u_model), 1e-15);
    }
}

} // namespace
} // namespace resitab
