// Model files are evaluated at the full precision of their own numbers: R0
// (or R_TPW) and the coefficients as the doubles the file gives, and the
// converged inverse.  Checked against an independent 40-digit evaluation
// (tests/model_curve_reference.py and tests/its90_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calc/model.h"
#include "harness.h"
#include "reference_script.h"
#include "tests/cli_run.h"

using namespace resitab;
using namespace resitab::cli_test;

namespace {

// The numbers of convert's answer lines ("138.5 ohm", "100 degC").
std::vector<double> answers(const std::string& out) {
    std::vector<double> v;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) v.push_back(std::strtod(line.c_str(), nullptr));
    return v;
}

constexpr const char* cvd_model = R"({"format": "resitab-model", "version": 1,
 "model": {"kind": "callendar-van-dusen", "R0_ohm": 100.00044742,
  "coefficients": {"A": 3.9083e-3, "B": -5.775e-7, "C": -4.183e-12},
  "range": {"low": -200, "high": 850, "unit": "degC"}}})";

constexpr const char* its_model = R"({"format": "resitab-model", "version": 1,
 "model": {"kind": "its90-deviation", "R_TPW_ohm": 100.0123456789,
  "coefficients": {"a4": -2.5e-4, "b4": 1.2e-5, "a8": -1.5e-4, "b8": 2e-5},
  "range": {"low": -189.3442, "high": 450, "unit": "degC"}}})";

} // namespace

TEST(ModelCurve, CallendarVanDusenModelFileAtFullPrecision) {
    temp_dir dir(false);
    dir.write("cvd.json", cvd_model);
    const run_result r = run_cli("convert cvd.json 0C -150C 419.5C 100.00044742ohm 60ohm 300ohm -d 12", dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    // R0 itself, not the float a table file stores (100.00045013).
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "100.000447420000 ohm");
    const std::string k = "100.00044742 3.9083e-3 -5.775e-7 -4.183e-12 ";
    const std::vector<double> want = reference_values(
        "model_curve_reference.py", {"cvd " + k + "0", "cvd " + k + "-150", "cvd " + k + "419.5",
                                     "cvdinv " + k + "100.00044742", "cvdinv " + k + "60", "cvdinv " + k + "300"});
    const std::vector<double> got = answers(r.out);
    ASSERT_EQ(got.size(), want.size()) << r.out;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i << ": " << r.out;
    // The converged inverse: to the decimals printed, not the two steps'
    // millikelvin.
    for (std::size_t i = 3; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 2e-12) << i << ": " << r.out;
}

TEST(ModelCurve, Its90ModelFileAtFullPrecision) {
    temp_dir dir(false);
    dir.write("its.json", its_model);
    const run_result r = run_cli("convert its.json 419.5C -100C 0.01C 250ohm 60ohm -d 12", dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const double r_tpw = 100.0123456789;
    const std::vector<double> want = reference_values(
        "its90_reference.py", {"fwd 8 419.5 -1.5e-4 2e-5", "fwd 4 -100 -2.5e-4 1.2e-5",
                               "fwd 8 0.01 -1.5e-4 2e-5", "inv 8 " + g17(250 / r_tpw) + " -1.5e-4 2e-5",
                               "inv 4 " + g17(60 / r_tpw) + " -2.5e-4 1.2e-5"});
    const std::vector<double> got = answers(r.out);
    ASSERT_EQ(got.size(), want.size()) << r.out;
    // R_TPW itself carries the curve (a table file's float of it is
    // 100.01234436, which made 419.5 degC some 8 uohm off).
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], r_tpw * want[i], 1e-9) << i << ": " << r.out;
    for (std::size_t i = 3; i < 5; ++i) EXPECT_NEAR(got[i], want[i], 2e-9) << i << ": " << r.out;
}

// A model file's R0 (R_TPW) is refused with the field named when it is 0
// or below, and with the custom-table limits when it lies outside
// 0.99..6000 ohm, both ends taken.
TEST(ModelCurve, TheMessagesForAnR0ThatNoTableTakes) {
    temp_dir dir(false);
    auto cvd = [](const char* r0) {
        return std::string(R"({"format": "resitab-model", "version": 1, "model": {"kind": "callendar-van-dusen", "R0_ohm": )") +
               r0 + R"(, "coefficients": {"A": 3.9083e-3, "B": -5.775e-7, "C": -4.183e-12},
  "range": {"low": -200, "high": 850, "unit": "degC"}}})";
    };
    const struct {
        std::string text;
        int status;
        const char* err;
    } cases[] = {
        {cvd("0"), 2, "resitab: m.json: model.R0_ohm must be above 0\n"},
        {cvd("-100"), 2, "resitab: m.json: model.R0_ohm must be above 0\n"},
        {cvd("0.98"), 2, "resitab: m.json: R0 = 0.98 is outside 0.99..6000 ohm (the custom-table limits)\n"},
        {cvd("0.99"), 0, ""},
        {cvd("6000"), 0, ""},
        {cvd("6000.001"), 2, "resitab: m.json: R0 = 6000.001 is outside 0.99..6000 ohm (the custom-table limits)\n"},
        {R"({"format": "resitab-model", "version": 1, "model": {"kind": "its90-deviation", "R_TPW_ohm": 0,
 "coefficients": {"a4": 0, "b4": 0, "a8": 0, "b8": 0}, "range": {"low": -189, "high": 400, "unit": "degC"}}})",
         2, "resitab: m.json: model.R_TPW_ohm must be above 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dir.write("m.json", c.text);
        const run_result r = run_cli("convert m.json 0C", dir.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
}

// A custom set whose curve folds below 0 degC (C = 1e-10: the fold at
// -195.476 degC, 43.465 ohm): no temperature for a resistance the curve
// never reaches, from the command line's custom table (two steps) and from
// a model file (converged) alike; the table's rows there are empty.
TEST(ModelCurve, AFoldedCustomCurveGivesNoTemperatureBelowItsFold) {
    temp_dir dir(false);
    dir.write("RESITAB.DAT", slurp(RESITAB_SOURCE_DIR "/data/RESITAB.DAT"));
    dir.write("fold.json", R"({"format": "resitab-model", "version": 1,
 "model": {"kind": "callendar-van-dusen", "R0_ohm": 100,
  "coefficients": {"A": 3.9083e-3, "B": -5.775e-7, "C": 1e-10},
  "range": {"low": -200, "high": 850, "unit": "degC"}}})");
    const std::string k = "3.9083e-3 -5.775e-7 1e-10 100 ";
    const std::vector<double> want =
        reference_values("cvd_fold_reference.py", {"inv " + k + "44", "root " + k + "44", "root " + k + "43.4"});
    ASSERT_TRUE(std::isnan(want[2]));
    for (const std::string curve : {"PE1 --cvd 3.9083e-3,-5.775e-7,1e-10", "fold.json"}) {
        SCOPED_TRACE(curve);
        for (const char* r : {"20ohm", "43.4ohm"}) {
            const run_result no = run_cli("convert " + curve + " " + r, dir.path);
            EXPECT_EQ(no.status, 1) << no.out;
            EXPECT_NE(no.err.find("ohm gives no temperature"), std::string::npos) << no.err;
        }
        const run_result yes = run_cli("convert " + curve + " 44ohm -d 12", dir.path);
        ASSERT_EQ(yes.status, 0) << yes.err;
        // The custom table's two steps; the model's converged inverse.
        EXPECT_NEAR(answers(yes.out)[0], curve == "fold.json" ? want[1] : want[0], 1e-9) << yes.out;
        const run_result rows = run_cli("table " + curve + " --orientation r-t -f csv --from -200 --to -150", dir.path);
        ASSERT_EQ(rows.status, 0) << rows.err;
        EXPECT_EQ(rows.out.substr(0, rows.out.find("\n44,")), "resistance (ohm),temperature (degC)\n43,") << rows.out;
    }
}
