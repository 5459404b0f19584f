// Binding of coefficient sets and curve functions by family and TCR.

#include <cmath>

#include "tests/test_calc_fixture.h"

using namespace resitab;

namespace {

using CalcBinding = CalcState;

struct Binding {
    const double* coef;
    curve_fn inverse;
    curve_fn forward;
};

Binding bind(int16_t family, double tcr) {
    assign_equation(family, tcr, &curset.coef, &curset.temperature_fn, &curset.resistance_fn);
    return {curset.coef, curset.temperature_fn, curset.resistance_fn};
}

struct BindCase {
    const char* what;
    int16_t family;
    double tcr;
    const double* coef;
    curve_fn inverse;
    curve_fn forward;
    bool own_window; // tcr_selects_curve
};

const curve_fn pt_inv = pt_temperature, pt_fwd = pt_resistance;
const curve_fn its_inv = its_pt_temperature, its_fwd = its_pt_resistance;
const curve_fn cu_inv = cu_temperature, cu_fwd = cu_resistance;
const curve_fn fe_inv = nife_temperature, fe_fwd = nife_resistance;
const curve_fn din_inv = din_ni_temperature, din_fwd = din_ni_resistance;
const curve_fn us_inv = us_ni_temperature, us_fwd = us_ni_resistance;

const BindCase bind_cases[] = {
    // Platinum: the first test that holds wins.
    {"0.003922 as a float is above 0.003922", 0, static_cast<double>(0.003922f), tcr3923, pt_inv,
     pt_fwd, true},
    {"0.003922 as a double", 0, 0.003922, tcr392, pt_inv, pt_fwd, true},
    {"0.003925, also within 7e-6 of 0.00392", 0, 0.003925, tcr3923, pt_inv, pt_fwd, true},
    {"0.003923 float", 0, static_cast<double>(0.003923f), tcr3923, pt_inv, pt_fwd, true},
    {"0.00392 float", 0, static_cast<double>(0.00392f), tcr392, pt_inv, pt_fwd, true},
    {"0.003914, in the 0.00392 and 0.00391 windows", 0, 0.003914, tcr392, pt_inv, pt_fwd, true},
    {"0.003912", 0, 0.003912, tcr391, pt_inv, pt_fwd, true},
    {"0.00391 float", 0, static_cast<double>(0.00391f), tcr391, pt_inv, pt_fwd, true},
    {"0.003904, outside both windows", 0, 0.003904, tcr375, pt_inv, pt_fwd, true},
    {"0.0039", 0, 0.0039, tcr375, pt_inv, pt_fwd, true},
    {"0.00385 float", 0, static_cast<double>(0.00385f), tcr385, pt_inv, pt_fwd, true},
    {"0.00385055 float: IEC 60751:2008", 0, static_cast<double>(0.00385055f), tcr385055, pt_inv, pt_fwd, true},
    {"0.0038503501, inside the 2008 window", 0, 0.0038503501, tcr385055, pt_inv, pt_fwd, true},
    {"0.0038503499, below it: the 0.00385 window", 0, 0.0038503499, tcr385, pt_inv, pt_fwd, true},
    {"0.0038507499, inside the 2008 window", 0, 0.0038507499, tcr385055, pt_inv, pt_fwd, true},
    {"0.0038507501, above it: the 0.00385 window", 0, 0.0038507501, tcr385, pt_inv, pt_fwd, true},
    {"0.003854", 0, 0.003854, tcr385, pt_inv, pt_fwd, true},
    {"0.003846", 0, 0.003846, tcr385, pt_inv, pt_fwd, true},
    {"0.003856", 0, 0.003856, tcr375, pt_inv, pt_fwd, true},
    {"0.00375 float", 0, static_cast<double>(0.00375f), tcr375, pt_inv, pt_fwd, true},
    {"platinum TCR 0", 0, 0.0, tcr375, pt_inv, pt_fwd, true},
    // ITS-90 and the custom tables ignore the TCR.
    {"ITS-90", 1, static_cast<double>(0.003925f), nomits, its_inv, its_fwd, true},
    {"custom CVD, TCR 0", 2, 0.0, custompt, pt_inv, pt_fwd, true},
    {"custom CVD, catalogue TCR", 2, 0.00385, custompt, pt_inv, pt_fwd, true},
    {"custom ITS-90", 3, 0.0, nomits, its_inv, its_fwd, true},
    // Copper binds no set.
    {"copper", 4, static_cast<double>(0.00427f), nullptr, cu_inv, cu_fwd, true},
    {"copper TCR the functions reject", 4, 0.2, nullptr, cu_inv, cu_fwd, false},
    // Nickel-iron: the windows, then the nearer curve.
    {"0.00518 float", 5, static_cast<double>(0.00518f), tcr518, fe_inv, fe_fwd, true},
    {"0.005186", 5, 0.005186, tcr518, fe_inv, fe_fwd, true},
    {"0.00527 float", 5, static_cast<double>(0.00527f), tcr527, fe_inv, fe_fwd, true},
    {"0.005264", 5, 0.005264, tcr527, fe_inv, fe_fwd, true},
    {"0.0050, nearer 0.00518", 5, 0.0050, tcr518, fe_inv, fe_fwd, false},
    {"0.00522, nearer 0.00518", 5, 0.00522, tcr518, fe_inv, fe_fwd, false},
    {"0.00524, nearer 0.00527", 5, 0.00524, tcr527, fe_inv, fe_fwd, false},
    {"0.0060, nearer 0.00527", 5, 0.0060, tcr527, fe_inv, fe_fwd, false},
    {"nickel-iron TCR 0", 5, 0.0, tcr518, fe_inv, fe_fwd, false},
    // Nickel: no set; the windows, then the nearer curve.
    {"0.00618 float", 6, static_cast<double>(0.00618f), nullptr, din_inv, din_fwd, true},
    {"0.006186", 6, 0.006186, nullptr, din_inv, din_fwd, true},
    {"0.00672 float", 6, static_cast<double>(0.00672f), nullptr, us_inv, us_fwd, true},
    {"0.006716", 6, 0.006716, nullptr, us_inv, us_fwd, true},
    {"0.006714, just outside the 0.00672 window", 6, 0.006714, nullptr, us_inv, us_fwd, false},
    {"0.006172, just outside the 0.00618 window", 6, 0.006172, nullptr, din_inv, din_fwd, false},
    {"0.0064, nearer 0.00618", 6, 0.0064, nullptr, din_inv, din_fwd, false},
    {"0.0065, nearer 0.00672", 6, 0.0065, nullptr, us_inv, us_fwd, false},
    {"nickel TCR 0", 6, 0.0, nullptr, din_inv, din_fwd, false},
};

TEST_F(CalcBinding, SetAndFunctionsByFamilyAndTcr) {
    for (const BindCase& c : bind_cases) {
        SCOPED_TRACE(c.what);
        // Start from a different binding so that every field must be written.
        bind(family_pt_its, 0);
        const Binding b = bind(c.family, c.tcr);
        EXPECT_EQ(b.coef, c.coef);
        EXPECT_EQ(b.inverse, c.inverse);
        EXPECT_EQ(b.forward, c.forward);
        EXPECT_EQ(calc_table_type, c.family);
        EXPECT_EQ(tcr_selects_curve(c.family, c.tcr), c.own_window);
    }
}

TEST_F(CalcBinding, Iec2008WindowOnTheWidenedFloat) {
    // A catalogue or table file stores the TCR as a float; the window is
    // tested on its widened value.  At each end of 0.00385055 +- 2e-7 the
    // last float inside binds the 2008 set and the next one out the 0.00385
    // set, which 0.00385 itself keeps.
    for (double edge : {0.00385035, 0.00385075}) {
        SCOPED_TRACE(edge);
        const bool upper = edge > 0.00385055;
        float in = static_cast<float>(edge);
        while (!(std::fabs(static_cast<double>(in) - 0.00385055) < 2e-7))
            in = std::nextafter(in, 0.00385055f);
        while (std::fabs(static_cast<double>(std::nextafter(in, upper ? 1.0f : 0.0f)) - 0.00385055) < 2e-7)
            in = std::nextafter(in, upper ? 1.0f : 0.0f);
        const float out = std::nextafter(in, upper ? 1.0f : 0.0f);
        EXPECT_EQ(bind(family_pt_cvd, static_cast<double>(in)).coef, tcr385055) << in;
        EXPECT_EQ(bind(family_pt_cvd, static_cast<double>(out)).coef, tcr385) << out;
        EXPECT_EQ(pt_cvd_set(static_cast<double>(out)), tcr385);
    }
    EXPECT_EQ(bind(family_pt_cvd, static_cast<double>(0.00385f)).coef, tcr385);
}

TEST_F(CalcBinding, FamilyOutsideTheCodesLeavesTheBindingWhole) {
    customits[2] = -1.5e-04;
    customits[3] = 2e-05;
    const Binding before = bind(family_custom_its, 0);
    const double res = curset.resistance_fn(500, 0, curset.coef, 100);
    for (int16_t family : {int16_t{-1}, int16_t{7}, int16_t{100}}) {
        SCOPED_TRACE(family);
        const Binding after = bind(family, 0.00385);
        EXPECT_EQ(after.coef, before.coef);
        EXPECT_EQ(after.inverse, before.inverse);
        EXPECT_EQ(after.forward, before.forward);
        // The custom ITS-90 table still applies its deviation functions.
        EXPECT_EQ(calc_table_type, family_custom_its);
        EXPECT_EQ(curset.resistance_fn(500, 0, curset.coef, 100), res);
        EXPECT_FALSE(tcr_selects_curve(family, 0.00385));
    }
}

TEST_F(CalcBinding, CatalogueTableAfterCustomIts90SwitchesTheDeviationOff) {
    for (double& c : customits) c = 1e-3;
    bind(family_pt_its, 0);
    const double plain = curset.resistance_fn(200, 0, curset.coef, 100);
    const double plain_back = curset.temperature_fn(150, 0, curset.coef, 100);
    bind(family_custom_its, 0);
    EXPECT_NE(curset.resistance_fn(200, 0, curset.coef, 100), plain);
    EXPECT_NE(curset.temperature_fn(150, 0, curset.coef, 100), plain_back);
    bind(family_pt_its, 0);
    EXPECT_EQ(calc_table_type, family_pt_its);
    EXPECT_EQ(curset.resistance_fn(200, 0, curset.coef, 100), plain);
    EXPECT_EQ(curset.temperature_fn(150, 0, curset.coef, 100), plain_back);
    // customits keeps its values for a later custom table.
    EXPECT_EQ(customits[0], 1e-3);
}

TEST_F(CalcBinding, CustomCvdTableUsesTheCurrentCustomSet) {
    for (int i = 0; i < 3; ++i) custompt[i] = tcr391[i];
    bind(family_custom_cvd, 0);
    // The binding refers to custompt itself, so later values are seen.
    EXPECT_EQ(curset.resistance_fn(100, 0, curset.coef, 100),
              pt_resistance(100, 0, tcr391, 100));
    for (int i = 0; i < 3; ++i) custompt[i] = tcr385[i];
    EXPECT_NEAR(curset.resistance_fn(100, 0, curset.coef, 100), 138.49981, 5e-6);
    EXPECT_NEAR(curset.temperature_fn(80, 0, curset.coef, 100), -50.7727762, 5e-8);
}

TEST_F(CalcBinding, EveryBindingOfAFamilyCanEvaluate) {
    // Whatever TCR a family gets, both bound functions give real values on
    // either side of 0 degC.
    const double tcrs[] = {0.0, 0.003, 0.00385, 0.00427, 0.00518, 0.00527, 0.0055,
                           0.00618, 0.0065, 0.00672, 0.01};
    for (int i = 0; i < 3; ++i) custompt[i] = tcr385[i];
    for (int16_t family = 0; family <= 6; ++family) {
        for (double tcr : tcrs) {
            SCOPED_TRACE(testing::Message() << "family " << family << " tcr " << tcr);
            reset_globals();
            const Binding b = bind(family, tcr);
            ASSERT_NE(b.inverse, nullptr);
            ASSERT_NE(b.forward, nullptr);
            for (double temp : {-20.0, 20.0}) {
                const double res = b.forward(temp, tcr, b.coef, 100);
                ASSERT_GT(res, 0) << temp;
                EXPECT_NEAR(b.inverse(res, tcr, b.coef, 100), temp, 0.05);
            }
        }
    }
}

} // namespace
