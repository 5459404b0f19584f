// Calibration columns on a current table: tolerance bands in degrees and
// ohm (against a finite-difference slope), the difference from another
// curve, and propagated uncertainty.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "calc/calc.h"
#include "cli/calib_commands.h"
#include "state/current.h"
#include "calc/units.h"
#include "output/calib_columns.h"
#include "app/resitab.h"
#include "app/tables.h"

namespace resitab {
namespace {

// Order matters here: the tests pick tables by their index in this text, 0 for P1, 1 for PI1, 2
// for C1 and 3 for P2. The limits are in degF, so -328 and 1562 mean -200 and 850 degC.
const char catalogue[] =
    "P1, 100, 0.00385, -328, 1562,Platinum 100\n"
    "PI1, 100, 0.003925, -434, 1763,ITS-90 SPRT\n"
    "C1, 10, 0.00427, -148, 500,Copper 10\n"
    "P2, 100, 0.00392, -328, 1562,Platinum 0.00392\n";

// Starts each test with P1 as the current table. The table list, curset and the custom
// coefficients are program-wide state that the tests overwrite, hence a reset both before and
// after each one.
class CalibColumns : public ::testing::Test {
protected:
    void SetUp() override {
        reset_program_state();
        // A failed read ends SetUp here, and GoogleTest then skips the test body, so no test runs
        // against an empty table list.
        ASSERT_EQ(read_catalogue(catalogue), "");
        make_current(0);
    }
    void TearDown() override { reset_program_state(); }

    // The custom slot as a custom curve of the family, made current.
    static void custom(int16_t family) {
        // Only the code, R0, TCR and range are filled in here. The coefficients live in custompt
        // or customits, which the calling test sets first.
        table_entry& slot = table_list[static_cast<std::size_t>(cust)];
        std::strcpy(slot.code, family == family_custom_its ? "PIX" : "PX");
        slot.r0 = 100.0f;
        slot.tcr = 0.0f;
        // In degC the range is about -189.4 to 500.
        slot.tmin_f = -309;
        slot.tmax_f = 932;
        make_current(cust, family);
    }
};

// Asks for the current curve at each call, so the same t_c gives another resistance once
// make_current has switched tables.
double r_at(double t_c) { return current_curve().resistance(t_c); }

// The screen's current table as the calibration columns take it.
calib_table current_calib_table() {
    // Stored codes can carry trailing blanks. They are cut because the code opens the refusal
    // messages, which the tests compare as whole strings.
    std::string code = current_entry().code;
    while (!code.empty() && code.back() == ' ') code.pop_back();
    return {current_curve(), curset, code};
}

// The deviation column from catalogue code code for the current table.
std::string deviation(const std::string& code, std::vector<extra_column>& cols) {
    const int16_t found = find_code(code);
    if (found < 0) return code + ": no such table in the catalogue (resitab list shows them)";
    const table_entry& other = table_list[static_cast<std::size_t>(found)];
    // The label is taken from the stored entry and not from the argument, so a lookup of "p1"
    // still heads its column "minus P1".
    std::string label = other.code;
    while (!label.empty() && label.back() == ' ') label.pop_back();
    return add_deviation_column(label, entry_curve(other, family_of_code(other.code)), current_calib_table(), cols);
}

TEST_F(CalibColumns, ToleranceInDegreesAndOhmThroughTheSlope) {
    for (char unit : {'C', 'F'}) {
        SCOPED_TRACE(unit);
        curset.unit = unit;
        std::vector<extra_column> cols;
        ASSERT_EQ(add_tolerance_columns(tol_class::iec_b, element_build::wire_wound, current_calib_table(), cols), "");
        ASSERT_EQ(cols.size(), 4u);
        EXPECT_EQ(cols[0].name, unit == 'F' ? "tol B (degF)" : "tol B (degC)");
        EXPECT_EQ(cols[1].name, "tol B (ohm)");
        // -196 and 600 degC are the ends of the wire-wound class B range, so both limits are
        // checked as inside. 0 is where the band's |t| term turns.
        for (double t : {-196.0, -50.0, 0.0, 100.0, 600.0}) {
            SCOPED_TRACE(t);
            // The first column is in the table's unit, while row_point holds degC, so the
            // Fahrenheit pass also checks the conversion back.
            const double first = unit == 'F' ? c_to_f(t) : t;
            const row_point p = row_point_of(first, r_at(t), curset);
            EXPECT_NEAR(p.t_c, t, 1e-12);
            const double band = 0.3 + 0.005 * std::fabs(t);
            // A band is a temperature difference, so it scales by 1.8 without the offset of 32: at
            // -196 degC it is 0.3 + 0.98 = 1.28 degC, or 2.304 degF.
            EXPECT_NEAR(*cols[0].value(p), unit == 'F' ? band * 1.8 : band, 1e-12);
            // Central difference over 2e-4 K, a slope found independently of the one the columns
            // use. The comparison below is therefore relative, at 1e-7.
            const double fd = (r_at(t + 1e-4) - r_at(t - 1e-4)) / 2e-4;
            EXPECT_NEAR(*cols[1].value(p), band * fd, band * fd * 1e-7);
            EXPECT_NEAR(*cols[2].value(p), r_at(t) - band * fd, 1e-6);
            EXPECT_NEAR(*cols[3].value(p), r_at(t) + band * fd, 1e-6);
        }
        // Just outside the class's range, and a row without a value.
        for (double t : {-196.01, 600.01})
            for (const extra_column& c : cols) EXPECT_FALSE(c.value({t, r_at(t)}).has_value()) << c.name << t;
        EXPECT_FALSE(cols[1].value({100, std::nan("")}).has_value());
    }
    // A resistance-first table: the row's temperature comes from its second column.
    curset.type = 1;
    curset.unit = 'C';
    std::vector<extra_column> cols;
    ASSERT_EQ(add_tolerance_columns(tol_class::iec_aa, element_build::film, current_calib_table(), cols), "");
    const row_point p = row_point_of(138.5055, 100.0, curset);
    EXPECT_EQ(p.t_c, 100.0);
    // Class AA at 100 degC: 0.1 + 0.0017*100 = 0.27 degC.
    EXPECT_NEAR(*cols[0].value(p), 0.27, 1e-12);
    EXPECT_FALSE(cols[0].value(row_point_of(175.0, 200.0, curset)).has_value()); // film AA ends at 150
}

TEST_F(CalibColumns, ToleranceOnlyForAlpha385Platinum) {
    std::vector<extra_column> cols;
    make_current(2);
    EXPECT_EQ(add_tolerance_columns(tol_class::iec_a, element_build::wire_wound, current_calib_table(), cols),
              "C1: tolerance classes are defined for platinum Callendar-Van Dusen curves of alpha 0.00385 only");
    // P2 is platinum too, but its alpha of 0.00392 rules it out.
    make_current(3);
    EXPECT_NE(add_tolerance_columns(tol_class::iec_a, element_build::wire_wound, current_calib_table(), cols), "");
    // PI1 is an ITS-90 curve, not a Callendar-Van Dusen one.
    make_current(1);
    EXPECT_NE(add_tolerance_columns(tol_class::iec_a, element_build::wire_wound, current_calib_table(), cols), "");
    // A refusal must leave the caller's columns as they were; all three calls shared this vector.
    EXPECT_TRUE(cols.empty());
}

TEST_F(CalibColumns, DeviationFromAnotherCurveBothOrientations) {
    const double iec[3] = {3.9083e-3, -5.775e-7, -4.183e-12};
    std::copy(iec, iec + 3, custompt);
    custom(family_custom_cvd);
    std::vector<extra_column> cols;
    ASSERT_EQ(deviation("p1", cols), "");
    ASSERT_EQ(cols.size(), 1u);
    EXPECT_EQ(cols[0].name, "minus P1 (mohm)");
    for (double t : {-150.0, 0.0, 250.0}) {
        // Resistance-first order is off here, so the curves are compared at equal temperature, in
        // mohm. At 0 degC both give R0 and the difference is 0.
        const double want = (pt_resistance(t, 0, iec, 100) - pt_resistance(t, 0, tcr385, 100)) * 1000;
        EXPECT_NEAR(*cols[0].value({t, pt_resistance(t, 0, iec, 100)}), want, 1e-9);
    }
    curset.type = 1;
    // The column functions append, so the vector is emptied before cols[0] is read again.
    cols.clear();
    ASSERT_EQ(deviation("P1", cols), "");
    EXPECT_EQ(cols[0].name, "minus P1 (mK)");
    const double r = 150.0, t_this = pt_temperature(r, 0.00385, iec, 100);
    // Now the curves are compared at equal resistance: the difference of the two temperatures for
    // 150 ohm, in mK.
    EXPECT_NEAR(*cols[0].value({t_this, r}), (t_this - pt_temperature(r, 0.00385, tcr385, 100)) * 1000, 1e-9);
    EXPECT_EQ(deviation("ZZ", cols), "ZZ: no such table in the catalogue (resitab list shows them)");
}

TEST_F(CalibColumns, DeviationOfACustomIts90CurveFromTheReference) {
    customits[2] = -1.5e-4;
    customits[3] = 2e-5;
    custom(family_custom_its);
    std::vector<extra_column> cols;
    ASSERT_EQ(deviation("PI1", cols), "");
    const double r_this = r_at(300.0);
    // The reference curve is computed without the custom deviation, and the
    // custom one keeps it afterwards.
    const double r_ref = its_pt_resistance(300.0, 0, nullptr, 100.0);
    EXPECT_NEAR(*cols[0].value({300.0, r_this}), (r_this - r_ref) * 1000, 1e-9);
    // Guards the check above: the custom deviation must shift the curve by more than 1 mohm at 300
    // degC, or mixing up the two curves could go unnoticed.
    EXPECT_GT(std::fabs(r_this - r_ref), 1e-3);
    EXPECT_EQ(r_at(300.0), r_this);
}

TEST_F(CalibColumns, UncertaintyThroughTheSlope) {
    curset.type = 1;
    std::vector<extra_column> cols;
    add_uncertainty_columns(0.01, 2.0, nullptr, current_calib_table(), cols);
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_EQ(cols[0].name, "u(t) (K)");
    EXPECT_EQ(cols[1].name, "U(t) k=2 (K)");
    // Derivative of R0 (1 + A t + B t^2) at 100 degC, about 0.3792 ohm/K. An input of 0.01 ohm
    // thus becomes 0.01 / 0.3792 = 0.02637 K, and twice that with k = 2.
    const double slope = 100 * (tcr385[0] + 2 * tcr385[1] * 100);
    EXPECT_NEAR(*cols[0].value({100.0, r_at(100.0)}), 0.01 / slope, 1e-12);
    EXPECT_NEAR(*cols[1].value({100.0, r_at(100.0)}), 0.02 / slope, 1e-12);
    EXPECT_EQ(uncertainty_line(true, current_curve(), 100.0, 0.01, 2.0, nullptr), "u = 0.02637 K, U (k = 2) = 0.05274 K");

    curset.type = 0;
    cols.clear();
    add_uncertainty_columns(0.05, 3.0, nullptr, current_calib_table(), cols);
    EXPECT_EQ(cols[0].name, "u(R) (ohm)");
    // With temperature first the slope multiplies instead of dividing: 0.05 K gives about 0.019
    // ohm, and k = 3 about 0.057 ohm.
    EXPECT_NEAR(*cols[1].value({100.0, r_at(100.0)}), 3 * 0.05 * slope, 1e-12);
}

TEST_F(CalibColumns, ColumnsKeepTheCurveTheyWereMadeFor) {
    // Columns made for P1 give the same values after another table became
    // current: they hold the curve, not a reference to the current table.
    std::vector<extra_column> cols;
    ASSERT_EQ(add_tolerance_columns(tol_class::iec_b, element_build::wire_wound, current_calib_table(), cols), "");
    ASSERT_EQ(deviation("P2", cols), "");
    add_uncertainty_columns(0.05, 2.0, nullptr, current_calib_table(), cols);
    // Must be taken while P1 is still current, since r_at follows the current table.
    const row_point p{200.0, r_at(200.0)};
    std::vector<std::optional<double>> before;
    for (const extra_column& c : cols) before.push_back(c.value(p));
    make_current(2); // C1, copper
    // Makes sure the switch really changed the current curve; otherwise the equality below would
    // prove nothing.
    ASSERT_NE(r_at(200.0), p.r_ohm);
    for (std::size_t i = 0; i < cols.size(); ++i) EXPECT_EQ(cols[i].value(p), before[i]) << cols[i].name;
    // The P1 band in ohm: 0.3 + 0.005*200 K through P1's own slope.
    const double slope = 100 * (tcr385[0] + 2 * tcr385[1] * 200);
    EXPECT_NEAR(*before[1], 1.3 * slope, 1e-12);
}

TEST_F(CalibColumns, ToleranceLineForConvert) {
    // The limits lie around P1's own value at 100 degC, about 138.4999 ohm, not around the
    // 138.5055 ohm of the IEC 60751:2008 curve.
    EXPECT_EQ(tolerance_line(tol_class::iec_b, element_build::wire_wound, current_curve(), 100.0, 'C'),
              "class B (wire-wound): +-0.8 degC, +-0.3034 ohm, 138.1965..138.8032 ohm");
    // The temperature argument is in degC whatever the unit; 'F' affects the text. Film AA runs
    // from 0 to 150 degC, printed as 32..302 degF, so 200 degC has no band.
    EXPECT_EQ(tolerance_line(tol_class::iec_aa, element_build::film, current_curve(), 200.0, 'F'),
              "class AA (film): none outside 32..302 degF");
    // The ASTM grade is named without the element build, even though film is passed.
    EXPECT_EQ(tolerance_line(tol_class::astm_a, element_build::film, current_curve(), 0.0, 'C'),
              "grade ASTM-A: +-0.13 degC, +-0.0508 ohm, 99.9492..100.0508 ohm");
}

} // namespace
} // namespace resitab
