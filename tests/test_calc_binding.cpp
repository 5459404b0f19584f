// Binding of coefficient sets and curve functions by family and TCR.

#include <cmath>
#include <cstring>

#include "tests/test_calc_fixture.h"

#include <string>

#include "calc/custom_slot.h"
#include "state/current.h"
#include "tests/harness.h"
#include "tests/oracle.h"

using namespace resitab;

namespace {

using CalcBinding = CalcState;

// The engine's binding of family for a TCR, with the custom table's
// coefficients as they are; unbound outside the family codes.
curve bind(int16_t family, double tcr) {
    // The null test has to come first because bind_curve takes the row by reference. The reference
    // resistance is fixed at 100, and custompt and customits are passed as they stand at the call,
    // so a test that needs particular custom values must fill them before calling this.
    const family_row* f = family_by_code(family);
    return f ? bind_curve(*f, tcr, 100, {custompt, customits}) : curve{};
}

// The same through the current table: entry 0 with the TCR as a float.
curve bind_table(int16_t family, float tcr) {
    // bind_current takes no arguments, so everything it works from has to be in the globals before
    // it runs. Calls build on each other: what one call leaves bound is what the next starts from,
    // and the tests below rely on that.
    ntables = 1;
    cust = 2;
    table_list[0] = table_entry{"P1", 100.0f, tcr, -328, 1562, nullptr};
    t = 0;
    table_type = family;
    bind_current();
    return current_curve();
}

// The coefficient values a set name stands for (null: none bound): the
// oracle's, or the custom set as the test gave it.
const double* set_values(const std::string& name) {
    if (name == "custompt") return custompt;
    const oracle::coefficient_set* s = oracle::coefficient_set_of(name.c_str());
    return s ? s->values.data() : nullptr;
}

// One expected binding: the family and TCR go in, the remaining fields are what must come out.
// what is only the trace text that identifies a failing row.
struct BindCase {
    const char* what;
    int16_t family;
    double tcr;
    const char* set; // the set or function pair bound
    // inverse turns a resistance into a temperature, forward a temperature into a resistance.
    curve_fn inverse;
    curve_fn forward;
    // False where the TCR fits no window and the nearer curve is bound instead, or where copper's
    // functions reject the TCR. Platinum rows are true even for TCR 0, since tcr375 takes whatever
    // the other tests leave.
    bool own_window; // tcr_selects_curve
};

// Each pair is declared inverse first, the order in which BindCase takes them; both have the same
// type, so a swap in a row would still compile.
const curve_fn pt_inv = pt_temperature, pt_fwd = pt_resistance;
const curve_fn its_inv = its_pt_temperature, its_fwd = its_pt_resistance;
const curve_fn cu_inv = cu_temperature, cu_fwd = cu_resistance;
const curve_fn fe_inv = nife_temperature, fe_fwd = nife_resistance;
const curve_fn din_inv = din_ni_temperature, din_fwd = din_ni_resistance;
const curve_fn us_inv = us_ni_temperature, us_fwd = us_ni_resistance;

// The rows sit close to the limits, so moving a window or reordering the tests breaks at least
// one. 0.003925 is only 5e-6 from 0.00392 but binds tcr3923, because the test for values above
// 0.003922 comes first. 0.003914 is 6e-6 from 0.00392 and 4e-6 from 0.00391, and the first wins.
// For nickel-iron the midpoint is 0.005225, so 0.00522 goes to tcr518 and 0.00524 to tcr527; for
// nickel it is 0.00645, between the rows 0.0064 and 0.0065.
const BindCase bind_cases[] = {
    // Platinum: the first test that holds wins.
    {"0.003922 as a float is above 0.003922", 0, static_cast<double>(0.003922f), "tcr3923", pt_inv,
     pt_fwd, true},
    {"0.003922 as a double", 0, 0.003922, "tcr392", pt_inv, pt_fwd, true},
    {"0.003925, also within 7e-6 of 0.00392", 0, 0.003925, "tcr3923", pt_inv, pt_fwd, true},
    {"0.003923 float", 0, static_cast<double>(0.003923f), "tcr3923", pt_inv, pt_fwd, true},
    {"0.00392 float", 0, static_cast<double>(0.00392f), "tcr392", pt_inv, pt_fwd, true},
    {"0.003914, in the 0.00392 and 0.00391 windows", 0, 0.003914, "tcr392", pt_inv, pt_fwd, true},
    {"0.003912", 0, 0.003912, "tcr391", pt_inv, pt_fwd, true},
    {"0.00391 float", 0, static_cast<double>(0.00391f), "tcr391", pt_inv, pt_fwd, true},
    {"0.003904, outside both windows", 0, 0.003904, "tcr375", pt_inv, pt_fwd, true},
    {"0.0039", 0, 0.0039, "tcr375", pt_inv, pt_fwd, true},
    {"0.00385 float", 0, static_cast<double>(0.00385f), "tcr385", pt_inv, pt_fwd, true},
    {"0.00385055 float: IEC 60751:2008", 0, static_cast<double>(0.00385055f), "tcr385055", pt_inv, pt_fwd, true},
    {"0.0038503501, inside the 2008 window", 0, 0.0038503501, "tcr385055", pt_inv, pt_fwd, true},
    {"0.0038503499, below it: the 0.00385 window", 0, 0.0038503499, "tcr385", pt_inv, pt_fwd, true},
    {"0.0038507499, inside the 2008 window", 0, 0.0038507499, "tcr385055", pt_inv, pt_fwd, true},
    {"0.0038507501, above it: the 0.00385 window", 0, 0.0038507501, "tcr385", pt_inv, pt_fwd, true},
    {"0.003854", 0, 0.003854, "tcr385", pt_inv, pt_fwd, true},
    {"0.003846", 0, 0.003846, "tcr385", pt_inv, pt_fwd, true},
    {"0.003856", 0, 0.003856, "tcr375", pt_inv, pt_fwd, true},
    {"0.00375 float", 0, static_cast<double>(0.00375f), "tcr375", pt_inv, pt_fwd, true},
    {"platinum TCR 0", 0, 0.0, "tcr375", pt_inv, pt_fwd, true},
    // ITS-90 and the custom tables ignore the TCR.
    {"ITS-90", 1, static_cast<double>(0.003925f), "its90", its_inv, its_fwd, true},
    {"custom CVD, TCR 0", 2, 0.0, "custompt", pt_inv, pt_fwd, true},
    {"custom CVD, catalogue TCR", 2, 0.00385, "custompt", pt_inv, pt_fwd, true},
    {"custom ITS-90", 3, 0.0, "its90+customits", its_inv, its_fwd, true},
    // Copper binds no set.
    {"copper", 4, static_cast<double>(0.00427f), "copper", cu_inv, cu_fwd, true},
    {"copper TCR the functions reject", 4, 0.2, "copper", cu_inv, cu_fwd, false},
    // Nickel-iron: the windows, then the nearer curve.
    {"0.00518 float", 5, static_cast<double>(0.00518f), "tcr518", fe_inv, fe_fwd, true},
    {"0.005186", 5, 0.005186, "tcr518", fe_inv, fe_fwd, true},
    {"0.00527 float", 5, static_cast<double>(0.00527f), "tcr527", fe_inv, fe_fwd, true},
    {"0.005264", 5, 0.005264, "tcr527", fe_inv, fe_fwd, true},
    {"0.0050, nearer 0.00518", 5, 0.0050, "tcr518", fe_inv, fe_fwd, false},
    {"0.00522, nearer 0.00518", 5, 0.00522, "tcr518", fe_inv, fe_fwd, false},
    {"0.00524, nearer 0.00527", 5, 0.00524, "tcr527", fe_inv, fe_fwd, false},
    {"0.0060, nearer 0.00527", 5, 0.0060, "tcr527", fe_inv, fe_fwd, false},
    {"nickel-iron TCR 0", 5, 0.0, "tcr518", fe_inv, fe_fwd, false},
    // Nickel: no set; the windows, then the nearer curve.
    {"0.00618 float", 6, static_cast<double>(0.00618f), "din_nickel", din_inv, din_fwd, true},
    {"0.006186", 6, 0.006186, "din_nickel", din_inv, din_fwd, true},
    {"0.00672 float", 6, static_cast<double>(0.00672f), "us_nickel", us_inv, us_fwd, true},
    {"0.006716", 6, 0.006716, "us_nickel", us_inv, us_fwd, true},
    {"0.006714, just outside the 0.00672 window", 6, 0.006714, "us_nickel", us_inv, us_fwd, false},
    {"0.006172, just outside the 0.00618 window", 6, 0.006172, "din_nickel", din_inv, din_fwd, false},
    {"0.0064, nearer 0.00618", 6, 0.0064, "din_nickel", din_inv, din_fwd, false},
    {"0.0065, nearer 0.00672", 6, 0.0065, "us_nickel", us_inv, us_fwd, false},
    {"nickel TCR 0", 6, 0.0, "din_nickel", din_inv, din_fwd, false},
};

TEST_F(CalcBinding, SetAndFunctionsByFamilyAndTcr) {
    // Filled before the loop, because bind copies custompt at each call and the custom rows then
    // compare the copy with the array.
    for (int i = 0; i < 3; ++i) custompt[i] = tcr391[i];
    for (const BindCase& c : bind_cases) {
        SCOPED_TRACE(c.what);
        const curve b = bind(c.family, c.tcr);
        EXPECT_STREQ(b.set, c.set);
        // Fatal, unlike the checks around it, since the next lines read through family.
        ASSERT_NE(b.family, nullptr);
        EXPECT_EQ(b.family->code, c.family);
        EXPECT_EQ(b.inverse, c.inverse);
        EXPECT_EQ(b.forward, c.forward);
        // The curve keeps the TCR it was given, exactly, even when a set for another TCR was
        // chosen.
        EXPECT_EQ(b.tcr, c.tcr);
        EXPECT_EQ(b.r0, 100);
        // The set's values are copied into the curve.
        if (const double* v = set_values(c.set)) {
            ASSERT_TRUE(b.has_coef);
            // A nickel-iron set has six coefficients, the other sets in set_values three.
            const std::size_t n = b.family->code == family_nife ? 6 : 3;
            for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(b.coef[i], v[i]) << i;
        } else if (b.family->code != family_custom_its) {
            // Reached for ITS-90, copper and nickel. Custom ITS-90 is excluded because it does
            // carry coefficients, in a layout of its own that CustomIts90BindsSubranges4And8
            // checks.
            EXPECT_FALSE(b.has_coef);
            EXPECT_EQ(b.coefficients(), nullptr);
        }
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
        // Tells which way is outward: towards 1 at the upper edge, towards 0 at the lower.
        const bool upper = edge > 0.00385055;
        float in = static_cast<float>(edge);
        // Rounding the edge to a float may land on either side of it. This loop first steps inward
        // until the value is inside; the next one steps outward for as long as the neighbour is
        // still inside. Together they leave in as the last float within the window, whichever way
        // the rounding went.
        while (!(std::fabs(static_cast<double>(in) - 0.00385055) < 2e-7))
            in = std::nextafter(in, 0.00385055f);
        while (std::fabs(static_cast<double>(std::nextafter(in, upper ? 1.0f : 0.0f)) - 0.00385055) < 2e-7)
            in = std::nextafter(in, upper ? 1.0f : 0.0f);
        const float out = std::nextafter(in, upper ? 1.0f : 0.0f);
        EXPECT_EQ(bind(family_pt_cvd, static_cast<double>(in)).set, std::string("tcr385055")) << in;
        EXPECT_EQ(bind(family_pt_cvd, static_cast<double>(out)).set, std::string("tcr385")) << out;
        // Compares addresses: pt_cvd_set must return the tcr385 array itself.
        EXPECT_EQ(pt_cvd_set(static_cast<double>(out)), tcr385);
    }
    // 0.00385 is 5.5e-7 below the centre, well beyond the 2e-7 half-width.
    EXPECT_EQ(bind(family_pt_cvd, static_cast<double>(0.00385f)).set, std::string("tcr385"));
}

TEST_F(CalcBinding, CustomIts90BindsSubranges4And8) {
    // Four different values, so that a swapped pair or a mixed-up order shows. The first two
    // belong to the low group and the last two to the high group, each stored after its subrange
    // number.
    customits[0] = 1e-3;
    customits[1] = -2e-4;
    customits[2] = 3e-3;
    customits[3] = -4e-5;
    const curve b = bind(family_custom_its, 0);
    ASSERT_TRUE(b.has_coef);
    EXPECT_EQ(b.coef[its_layout::low], 4);
    EXPECT_EQ(b.coef[its_layout::low + 1], 1e-3);
    EXPECT_EQ(b.coef[its_layout::low + 2], -2e-4);
    EXPECT_EQ(b.coef[its_layout::high], 8);
    EXPECT_EQ(b.coef[its_layout::high + 1], 3e-3);
    EXPECT_EQ(b.coef[its_layout::high + 2], -4e-5);
    // The reference curve carries no deviation at all.
    EXPECT_FALSE(bind(family_pt_its, 0).has_coef);
}

TEST_F(CalcBinding, FamilyOutsideTheCodesLeavesTheBindingWhole) {
    customits[2] = -1.5e-04;
    customits[3] = 2e-05;
    const curve before = bind_table(family_custom_its, 0.0f);
    const double res = before.resistance(500);
    for (int16_t family : {int16_t{-1}, code_outside_families(), int16_t{100}}) {
        SCOPED_TRACE(family);
        EXPECT_FALSE(bind(family, 0.00385).bound());
        EXPECT_EQ(family_by_code(family), nullptr);
        const curve after = bind_table(family, 0.00385f);
        EXPECT_EQ(after.family, before.family);
        EXPECT_EQ(after.inverse, before.inverse);
        EXPECT_EQ(after.forward, before.forward);
        // The custom ITS-90 table still applies its deviation functions.
        EXPECT_EQ(after.resistance(500), res);
        EXPECT_FALSE(tcr_selects_curve(family, 0.00385));
    }
}

TEST_F(CalcBinding, CatalogueTableAfterCustomIts90SwitchesTheDeviationOff) {
    for (double& c : customits) c = 1e-3;
    // The baseline is taken before any custom table is bound, so nothing can have leaked into it.
    const curve plain_curve = bind_table(family_pt_its, 0.0f);
    const double plain = plain_curve.resistance(200);
    const double plain_back = plain_curve.temperature(150);
    const curve custom = bind_table(family_custom_its, 0.0f);
    // Shows that the deviation has an effect at these points; without that, the equalities after
    // rebinding would prove nothing.
    EXPECT_NE(custom.resistance(200), plain);
    EXPECT_NE(custom.temperature(150), plain_back);
    const curve again = bind_table(family_pt_its, 0.0f);
    // Exact equality is intended: the same curve without deviation must repeat the same
    // arithmetic.
    EXPECT_EQ(again.resistance(200), plain);
    EXPECT_EQ(again.temperature(150), plain_back);
    // customits keeps its values for a later custom table.
    EXPECT_EQ(customits[0], 1e-3);
}

TEST_F(CalcBinding, CustomCvdTableUsesTheCurrentCustomSet) {
    for (int i = 0; i < 3; ++i) custompt[i] = tcr391[i];
    bind_table(family_custom_cvd, 0.0f);
    // The current table's curve reads custompt as it is, so later values
    // are seen.
    EXPECT_EQ(current_curve().resistance(100), pt_resistance(100, 0, tcr391, 100));
    // Changed without binding again: the current table's curve must follow custompt, whereas a
    // curve from bind keeps the values copied when it was made.
    for (int i = 0; i < 3; ++i) custompt[i] = tcr385[i];
    // The tolerances here and below are half a unit of the last decimal given.
    EXPECT_NEAR(current_curve().resistance(100), 138.49981, 5e-6);
    EXPECT_NEAR(current_curve().temperature(80), -50.7727762, 5e-8);
}

TEST_F(CalcBinding, EveryBindingOfAFamilyCanEvaluate) {
    // Whatever TCR a family gets, both bound functions give real values on
    // either side of 0 degC.
    const double tcrs[] = {0.0, 0.003, 0.00385, 0.00427, 0.00518, 0.00527, 0.0055,
                           0.00618, 0.0065, 0.00672, 0.01};
    for (int i = 0; i < 3; ++i) custompt[i] = tcr385[i];
    for (const family_row& row : family_table()) {
        const int16_t family = row.code;
        for (double tcr : tcrs) {
            SCOPED_TRACE(testing::Message() << "family " << family << " tcr " << tcr);
            const curve b = bind(family, tcr);
            ASSERT_NE(b.inverse, nullptr);
            ASSERT_NE(b.forward, nullptr);
            for (double temp : {-20.0, 20.0}) {
                const double res = b.resistance(temp);
                ASSERT_GT(res, 0) << temp;
                EXPECT_NEAR(b.temperature(res), temp, 0.05);
            }
        }
    }
}

// Each row of the family table says what the oracle says of its family,
// and every family of the oracle has its row.
TEST(FamilyTable, RowsAreTheOraclesFamilies) {
    ASSERT_EQ(family_table().size(), std::size(oracle::families));
    for (const family_row& f : family_table()) {
        SCOPED_TRACE(f.name);
        const oracle::family* o = oracle::family_of(f.code);
        ASSERT_NE(o, nullptr) << f.code;
        EXPECT_STREQ(f.prefix ? f.prefix : "", o->prefix ? o->prefix : "");
        EXPECT_EQ(f.letter, o->letter);
        EXPECT_STREQ(f.element, o->element);
        EXPECT_EQ(f.low_c, o->low_c);
        EXPECT_EQ(f.high_c, o->high_c);
        EXPECT_STREQ(f.custom_code ? f.custom_code : "", o->custom_code ? o->custom_code : "");
        EXPECT_EQ(f.custom, o->custom_code != nullptr);
        EXPECT_EQ(f.slot_low_f, o->slot_low_f);
        EXPECT_EQ(f.slot_high_f, o->slot_high_f);
    }
}

// The custom slot after an R0 change keeps the table and marks its code's
// last letter; after custom coefficients it is the family's custom table.
TEST(CustomSlot, AfterAnR0ChangeOrCustomCoefficients) {
    const struct {
        const char* code;
        int16_t family;
        const char* want;
    } r0_cases[] = {{"P1", 0, "PX"}, {"PIS", 1, "PIX"}, {"C1", 4, "CX"}, {"N10", 6, "N1X"},
                    {"PX", 2, "PX"}, {"Q", 5, "X"}, {"", 0, "X"}};
    for (const auto& c : r0_cases) {
        SCOPED_TRACE(c.code);
        slot_table from;
        std::strcpy(from.code.data(), c.code);
        from.family = c.family;
        from.tcr = 0.00385f;
        from.tmin_f = -100;
        from.tmax_f = 400;
        const slot_table to = custom_slot_after(from, nullptr);
        EXPECT_STREQ(to.code.data(), c.want);
        EXPECT_EQ(to.family, c.family);
        EXPECT_EQ(to.tcr, 0.00385f);
        EXPECT_EQ(to.tmin_f, -100);
        EXPECT_EQ(to.tmax_f, 400);
    }
    for (const oracle::family& o : oracle::families) {
        if (!o.custom_code) continue;
        SCOPED_TRACE(o.custom_code);
        slot_table from;
        std::strcpy(from.code.data(), "C1");
        from.family = family_copper;
        from.tcr = 0.00427f;
        const slot_table to = custom_slot_after(from, family_by_code(o.code));
        EXPECT_STREQ(to.code.data(), o.custom_code);
        EXPECT_EQ(to.family, o.code);
        EXPECT_EQ(to.tcr, 0.0f);
        EXPECT_EQ(to.tmin_f, o.slot_low_f);
        EXPECT_EQ(to.tmax_f, o.slot_high_f);
    }
}

} // namespace
