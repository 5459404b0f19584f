// The calibration commands of the built program: a fitted table file gives
// the same table as the original curve's, the screen program opens it,
// model files stand in for curves, and the calibration options of table
// and convert.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "calc/calc.h"
#include "calc/its90_sub.h"
#include "calc/model.h"
#include "cli_run.h"
#include "dialog_fixture.h"
#include "files/model_file.h"
#include "ui/tblfile.h"
#include "app/resitab.h"

namespace resitab {
namespace {

using cli_test::run_cli;
using cli_test::slurp;

std::string shipped_catalogue() { return slurp(std::string(RESITAB_SOURCE_DIR) + "/data/RESITAB.DAT"); }

struct calib_dir {
    temp_dir dir{false};
    calib_dir() { dir.write("RESITAB.DAT", shipped_catalogue()); }
    const std::string& path() const { return dir.path; }
    std::string at(const std::string& name) const { return dir.path + "/" + name; }
};

// A model file of the curve m (no covariance) over its range.
std::string model_text(const curve_model& m) {
    model_document doc;
    doc.has_model = true;
    doc.model = m;
    return model_to_json(doc);
}

std::string points_text(const curve_model& m, const std::vector<double>& temps) {
    std::ostringstream s;
    s.precision(17);
    s << "t_degC R_ohm\n";
    for (double t : temps) s << t << " " << model_resistance(m, t) << "\n";
    return s.str();
}

TEST(CalibCli, FittedTableFileGivesTheOriginalsTable) {
    curve_model cvd;
    cvd.r0 = 100.0;
    // Coefficients without short decimals, so that no table value lies on
    // a rounding tie that digits far below the fit's accuracy could tip.
    cvd.cvd = {3.95173e-3, -6.09131e-7, -3.18473e-12};
    cvd.t_lo = -200;
    cvd.t_hi = 600;
    curve_model its;
    its.kind = model_kind::its90;
    its.r0 = 99.9968;
    its.its = {-1.951465e-2, -1.742478e-4, -1.949075e-2, -2.148739e-4};
    its.t_lo = -189.3442;
    its.t_hi = 419.527;
    struct Case {
        const char* what;
        curve_model m;
        std::vector<double> temps;
        const char* kind;
    } cases[] = {
        {"custom CVD with C", cvd, {-200, -150, -100, -50, 0, 100, 200, 300, 450, 600}, "cvd"},
        {"ITS-90 sample", its, {-189.3442, -38.8344, 0.01, 231.928, 419.527}, "its90"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calib_dir dir;
        dir.dir.write("orig.json", model_text(c.m));
        dir.dir.write("run.txt", points_text(c.m, c.temps));
        auto made = run_cli("model orig.json ORIG.TBL", dir.path());
        ASSERT_EQ(made.status, 0) << made.err;
        auto fit = run_cli(std::string("fit run.txt --kind ") + c.kind + " --tbl FIT.TBL", dir.path());
        ASSERT_EQ(fit.status, 0) << fit.err;
        for (const char* form : {"-f column -i 0.5", "-f printer", "-f csv -d 6 --orientation r-t"}) {
            SCOPED_TRACE(form);
            auto a = run_cli(std::string("table ORIG.TBL ") + form, dir.path());
            auto b = run_cli(std::string("table FIT.TBL ") + form, dir.path());
            ASSERT_EQ(a.status, 0) << a.err;
            ASSERT_EQ(b.status, 0) << b.err;
            EXPECT_GT(cli_test::count_lines(a.out), 100);
            EXPECT_EQ(a.out, b.out);
        }
    }
}

TEST(CalibCli, TheScreenProgramOpensAFittedTableFile) {
    calib_dir dir;
    curve_model m;
    m.cvd = {3.9083e-3, -5.775e-7, 0};
    dir.dir.write("run.txt", points_text(m, {0, 100, 200, 300, 400}));
    auto fit = run_cli("fit run.txt --tbl FIT.TBL", dir.path());
    ASSERT_EQ(fit.status, 0) << fit.err;

    dialog::start(dialog::P1);
    const std::string name = dir.at("FIT.TBL");
    ASSERT_EQ(dialog::run([&] { read_table(name, table_read::from_menu); }), ended::returned);
    EXPECT_EQ(t, cust);
    EXPECT_STREQ(last_code, "PX");
    EXPECT_EQ(table_type, family_custom_cvd);
    EXPECT_NEAR(custompt[0], 3.9083e-3, 3.9083e-3 * 1e-9);
    EXPECT_EQ(curset.low_f, 32);  // a fit without C starts at 0 degC
    EXPECT_EQ(curset.high_f, 752); // 400 degC
    reset_program_state();
}

TEST(CalibCli, ModelFileAsCurveCarriesItsCovariance) {
    calib_dir dir;
    // Scattered points with uncertainties give a covariance.
    dir.dir.write("run.txt", "t_degC R_ohm u_R_mohm\n-100 60.2564 2\n-50 80.3063 2\n0 100.0003 2\n"
                             "50 119.3976 2\n100 138.5058 2\n200 175.8565 2\n300 212.0509 2\n");
    auto fit = run_cli("fit run.txt --model fit.json", dir.path());
    ASSERT_EQ(fit.status, 0) << fit.err;
    model_document doc;
    ASSERT_EQ(model_from_json(slurp(dir.at("fit.json")), doc), "");
    ASSERT_EQ(doc.model.params.size(), 4u);

    auto c = run_cli("convert fit.json 138.5ohm --u-r 0.01", dir.path());
    ASSERT_EQ(c.status, 0) << c.err;
    // The first line is the temperature of the model's own curve, at the
    // full precision of its R0 (not the float a table file stores), the
    // second the uncertainty with both parts.
    const double t_c = model_temperature(doc.model, 138.5);
    EXPECT_NEAR(std::stod(c.out), t_c, 1e-9) << c.out;
    EXPECT_NE(c.out.find("(input 0.02637 K, coefficients "), std::string::npos) << c.out;

    // The JSON table of a model file with its uncertainty columns.
    auto tab = run_cli("table fit.json -f json --orientation r-t --from 0 --to 10 --u-r 0.01 --coverage 3", dir.path());
    ASSERT_EQ(tab.status, 0) << tab.err;
    const auto j = nlohmann::json::parse(tab.out);
    EXPECT_EQ(j["columns"][2], nlohmann::json::parse(R"j({"key":"u_t_K","label":"u(t) (K)"})j"));
    EXPECT_EQ(j["columns"][3], nlohmann::json::parse(R"j({"key":"U_t_K","label":"U(t) k=3 (K)"})j"));
    const auto& row = j["rows"][0];
    EXPECT_NEAR(row[3].get<double>(), 3 * row[2].get<double>(), 1e-12);
    EXPECT_GT(row[2].get<double>(), 0.01 / model_slope(doc.model, row[1].get<double>()));
}

// Every covariance a fit writes is one the reader takes (symmetric and
// positive semidefinite): weighted and not, R0 held, R_TPW from the points
// (which leads the matrix) or given, subranges, and strongly correlated
// coefficients from many points.
TEST(CalibCli, EveryCovarianceAFitWritesReadsBack) {
    calib_dir dir;
    dir.dir.write("sensor.txt", "t_degC   R_ohm    u_R_mohm  u_t_mK\n-100      60.2570  0.5       2\n"
                                "-38.8344  84.7326  0.5       2\n0.01     100.0051  0.5       1\n"
                                "156.5985 159.7896  0.8       2\n231.928  187.5399  0.8       3\n");
    dir.dir.write("cvd.txt", slurp(std::string(RESITAB_SOURCE_DIR) + "/tests/fixtures/sensor_cvd.txt"));
    dir.dir.write("sprt.txt", slurp(std::string(RESITAB_SOURCE_DIR) + "/tests/fixtures/sprt_its.txt"));
    // 41 points of subranges 2 and 7 with a milliohm of scatter, and the
    // triple point of water.
    its90_deviation devs[2];
    devs[0].subrange = 2;
    devs[0].coef = {-1.2e-4, 2.1e-5, 3e-6, -1e-6, 2e-7};
    devs[1].subrange = 7;
    devs[1].coef = {-1.5e-4, 2e-5, -3e-6};
    curve_model sub;
    ASSERT_EQ(make_sub_model(25.5, devs, 2, sub), "");
    std::ostringstream many;
    many.precision(12);
    many << "t_degC R_ohm\n0.01 " << model_resistance(sub, 0.01) << "\n";
    for (int i = 0; i <= 40; ++i) {
        const double t = -248 + i * (650.0 + 248.0) / 40;
        many << t << " " << model_resistance(sub, t) + 1e-3 * std::sin(7.0 * i) << "\n";
    }
    dir.dir.write("many.txt", many.str());
    const char* fits[] = {
        "sensor.txt",
        "sensor.txt --r0 100.0012",
        "sensor.txt --kind its90",
        "sensor.txt --kind its90 --rtpw 100.0051",
        "sensor.txt --kind its90 --low 4 --high 8",
        "cvd.txt",
        "sprt.txt --kind its90",
        "many.txt --kind its90 --low 2 --high 7",
        "many.txt --kind its90 --low 2 --high 7 --rtpw 25.5",
    };
    for (const char* fit : fits) {
        SCOPED_TRACE(fit);
        const auto f = run_cli(std::string("fit ") + fit + " --model m.json", dir.path());
        ASSERT_EQ(f.status, 0) << f.err;
        model_document doc;
        ASSERT_EQ(model_from_json(slurp(dir.at("m.json")), doc), "");
        EXPECT_FALSE(doc.model.cov.empty());
        const auto c = run_cli("convert m.json 0.01C --u-t 0.001", dir.path());
        EXPECT_EQ(c.status, 0) << c.err;
        EXPECT_NE(c.out.find("(input "), std::string::npos) << c.out;
    }
}

// An uncertainty that is not a finite number is no answer: convert refuses
// the value (exit status 1) and a table leaves the cells empty (null in
// JSON).  A degenerate subrange-10 curve (a10 = 0.999999: W - 1 is a
// millionth of Wr - 1, so dR/dT is all but 0 and the forward has no
// value), and a covariance too large to propagate.
TEST(CalibCli, AnUncertaintyThatIsNotFiniteIsNoAnswer) {
    calib_dir dir;
    dir.dir.write("flat.json", R"({"format": "resitab-model", "version": 2, "model": {"kind": "its90-subranges",
 "R_TPW_ohm": 100, "subranges": [{"subrange": 10, "coefficients": {"a10": 0.999999}}],
 "range": {"low": 0.01, "high": 156.5985, "unit": "degC"}}})");
    dir.dir.write("huge.json", R"({"format": "resitab-model", "version": 1, "model": {"kind": "callendar-van-dusen",
 "R0_ohm": 100, "coefficients": {"A": 3.9083e-3, "B": -5.775e-7, "C": -4.183e-12},
 "range": {"low": -200, "high": 850, "unit": "degC"},
 "covariance": {"parameters": ["R0", "A"], "matrix": [[1e308, 1e308], [1e308, 1e308]]}}})");
    struct {
        const char* args;
        const char* message;
    } refused[] = {
        {"convert flat.json 100.0001ohm --u-r 0.001", "PIX: 100.0001 ohm: the uncertainty of the result is not a finite number"},
        {"convert flat.json 0.01C --u-t 0.001", "PIX: 0.01 degC: the uncertainty of the result is not a finite number"},
        {"convert huge.json 100C --u-t 0.01", "PX: 100 degC: the uncertainty of the result is not a finite number"},
        {"convert huge.json 138.5ohm --u-r 0.01", "PX: 138.5 ohm: the uncertainty of the result is not a finite number"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args);
        const auto r = run_cli(c.args, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("resitab: ") + c.message + "\n");
    }
    // The same model with an uncertainty it can carry answers.
    EXPECT_EQ(run_cli("convert huge.json 100C", dir.path()).status, 0);

    const auto csv = run_cli("table huge.json -f csv --u-t 0.01 --from 0 --to 100 --increment 50", dir.path());
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out.find("inf"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("\n50,119.39"), std::string::npos) << csv.out;
    // At 0 degC only R0 counts: u = sqrt(1e308) ohm, which is a number.
    EXPECT_NE(csv.out.find("\n0,100,1e+154,2e+154\n50,119.3"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find(",,\n100,138.5"), std::string::npos) << csv.out;
    EXPECT_EQ(csv.out.substr(csv.out.size() - 3), ",,\n") << csv.out;
    const auto json = run_cli("table huge.json -f json --u-t 0.01 --from 0 --to 100 --increment 50", dir.path());
    ASSERT_EQ(json.status, 0) << json.err;
    const auto rows = nlohmann::json::parse(json.out)["rows"];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][2], 1e154);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_TRUE(rows[i][2].is_null()) << rows[i];
        EXPECT_TRUE(rows[i][3].is_null()) << rows[i];
    }
}

// --r0 is computed with as typed, not as the 32-bit float a table file
// would hold (100.0051 is the float 100.00509643554688), and the table's
// JSON reports it so; a table file written from a double R0 says once what
// it stored.  The floats from python3's struct, the values from the
// Callendar-Van Dusen equation with tcr385 evaluated by python3.
TEST(CalibCli, TheTypedR0IsKeptAndATableFileSaysWhatItStores) {
    calib_dir dir;
    const auto ref = cli_test::run_script("python3 - <<'END'\nimport struct\n"
                                          "f = lambda v: struct.unpack('f', struct.pack('f', v))[0]\n"
                                          "print(repr(f(100.0051)), repr(f(100.00000001)))\n"
                                          "A, B = 0.003908, -5.8019e-07\n"
                                          "print(repr(100.0051 * (1 + 100 * (A + B * 100))))\nEND");
    ASSERT_EQ(ref.status, 0) << ref.err;
    std::istringstream want(ref.out);
    std::string float_0051, float_tiny, r100;
    want >> float_0051 >> float_tiny >> r100;
    ASSERT_EQ(float_0051, "100.00509643554688");
    ASSERT_EQ(float_tiny, "100.0");

    const auto c = run_cli("convert P1 --r0 100.0051 0C 100C", dir.path());
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out, "100.0051 ohm\n" + r100 + " ohm\n");
    EXPECT_EQ(c.err, "");
    // 100.00000001 is the float 100: the JSON gives R0 as typed, and its
    // rows follow it.
    const auto j = run_cli("table P1 --r0 100.00000001 -f json --from 0 --to 1", dir.path());
    ASSERT_EQ(j.status, 0) << j.err;
    const auto doc = nlohmann::json::parse(j.out);
    EXPECT_EQ(doc["table"]["r0_ohm"], 100.00000001);
    EXPECT_EQ(doc["rows"][0][1], 100.00000001);

    // A table file holds the float, and says so once; a value the float
    // holds whole is written without a word.
    dir.dir.write("pts.txt", "t_degC R_ohm\n0 100.0051\n100 138.5123\n200 175.8708\n");
    auto fit = run_cli("fit pts.txt --r0 100.0051 --tbl a.tbl --model a.json", dir.path());
    ASSERT_EQ(fit.status, 0) << fit.err;
    EXPECT_EQ(fit.err, "resitab: a.tbl: a table file stores R0 as a 32-bit float: it holds " + float_0051 +
                           " ohm, not 100.0051\n");
    EXPECT_EQ(nlohmann::json::parse(slurp(dir.at("a.json")))["model"]["R0_ohm"], 100.0051);
    fit = run_cli("fit pts.txt --r0 100.0051 --model b.json", dir.path());
    EXPECT_EQ(fit.err, "");
    const auto m = run_cli("model b.json B.TBL", dir.path());
    EXPECT_EQ(m.status, 0) << m.err;
    EXPECT_EQ(m.err, "resitab: B.TBL: a table file stores R0 as a 32-bit float: it holds " + float_0051 +
                         " ohm, not 100.0051\n");
    fit = run_cli("fit pts.txt --r0 100.5 --tbl c.tbl", dir.path());
    ASSERT_EQ(fit.status, 0) << fit.err;
    EXPECT_EQ(fit.err, "");
}

TEST(CalibCli, ToleranceColumnsEndWithTheClassRange) {
    calib_dir dir;
    auto r = run_cli("table P1 -f csv --from -101 --to -99 --tolerance A", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string head, below, at, above;
    std::getline(lines, head);
    std::getline(lines, below);
    std::getline(lines, at);
    std::getline(lines, above);
    EXPECT_EQ(head, "temperature (degC),resistance (ohm),tol A (degC),tol A (ohm),R min A (ohm),R max A (ohm)");
    EXPECT_EQ(below.substr(below.find(',', 5)), ",,,,");
    EXPECT_EQ(at.substr(0, at.find(',', 6)).substr(0, 4), "-100");
    EXPECT_NE(at.find(",0.35,"), std::string::npos) << at;
    EXPECT_NE(above.find(",0.348,"), std::string::npos) << above;

    struct Case {
        const char* args;
        int status;
        const char* message;
    } refusals[] = {
        {"table P1 --tolerance B", 2, "are for the csv and json formats"},
        {"table C1 -f csv --tolerance B", 2, "C1: tolerance classes are defined for platinum"},
        {"table P1 -f csv --tolerance D", 2, "--tolerance: 'D' is no class"},
        {"table P1 -f csv --u-r 0.01", 2, "--u-r is for resistance-first tables"},
        {"table P1 -f csv --deviation-from XX", 2, "XX: no such table in the catalogue"},
        {"convert P1 100C --u-r 0.01", 2, "--u-r is for resistance inputs"},
        {"fit nothing.txt", 2, "nothing.txt: cannot open: No such file"},
        {"model nothing.json out.TBL", 2, "nothing.json: cannot open"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.args);
        auto x = run_cli(c.args, dir.path());
        EXPECT_EQ(x.status, c.status);
        EXPECT_NE(x.err.find(c.message), std::string::npos) << x.err;
    }
}

TEST(CalibCli, ToleranceSaysWhichCurveTheBandIsDrawnAround) {
    // The classes are defined around the IEC 60751:2008 curve: on PE1 (and
    // a custom set of its A, B, C) the band needs no note; on the older
    // alpha 0.00385 set it still works and says whose curve it follows.
    calib_dir dir;
    const std::string note = "P1: the band is drawn around this table's curve; IEC 60751:2008 defines the classes";
    auto pe1 = run_cli("convert PE1 100C --tolerance B", dir.path());
    ASSERT_EQ(pe1.status, 0) << pe1.err;
    // Class B at 100 degC: 0.3 + 0.005*100 = 0.8 degC, times the slope
    // 100 (A + 2 B 100) ohm/K of the 2008 curve.
    const double band = 0.8 * 100 * (3.9083e-3 + 2 * -5.775e-7 * 100);
    char want[128];
    std::snprintf(want, sizeof want, "+-0.8 degC, +-%.4f ohm, %.4f..%.4f ohm", band, 138.5055 - band, 138.5055 + band);
    EXPECT_NE(pe1.out.find(want), std::string::npos) << pe1.out << want;
    EXPECT_EQ(pe1.out.find("note:"), std::string::npos) << pe1.out;
    auto custom = run_cli("convert P1 100C --cvd 3.9083e-3,-5.775e-7,-4.183e-12 --tolerance B", dir.path());
    ASSERT_EQ(custom.status, 0) << custom.err;
    EXPECT_EQ(custom.out.find("note:"), std::string::npos) << custom.out;

    auto p1 = run_cli("convert P1 100C --tolerance B", dir.path());
    ASSERT_EQ(p1.status, 0) << p1.err;
    EXPECT_NE(p1.out.find("class B (wire-wound): +-0.8 degC"), std::string::npos) << p1.out;
    EXPECT_NE(p1.out.find("\n  note: " + note), std::string::npos) << p1.out;
    // The note is said once a run, after the first result, however many
    // values follow.
    auto several = run_cli("convert P1 100C 200C 300C --tolerance B", dir.path());
    ASSERT_EQ(several.status, 0) << several.err;
    const std::size_t first = several.out.find("\n  note: " + note);
    EXPECT_LT(first, several.out.find("175.8")) << several.out;
    EXPECT_EQ(several.out.find("note:", first + 10), std::string::npos) << several.out;
    EXPECT_NE(several.out.find("class B (wire-wound): +-1.8 degC"), std::string::npos) << several.out;
    auto table_p1 = run_cli("table P1 -f csv --from 0 --to 100 --increment 50 --tolerance A", dir.path());
    ASSERT_EQ(table_p1.status, 0) << table_p1.err;
    EXPECT_NE(table_p1.err.find("resitab: note: " + note), std::string::npos) << table_p1.err;
    auto table_pe1 = run_cli("table PE1 -f csv --from 0 --to 100 --increment 50 --tolerance A", dir.path());
    ASSERT_EQ(table_pe1.status, 0) << table_pe1.err;
    EXPECT_EQ(table_pe1.err, "");
}

TEST(CalibCli, CallendarFormIsAcceptedBesideABC) {
    calib_dir dir;
    auto adb = run_cli("convert P1 -50C --adb 0.00385055,1.49979,0.108634", dir.path());
    auto abc = run_cli("convert P1 -50C --cvd 3.9083e-3,-5.775e-7,-4.183e-12", dir.path());
    ASSERT_EQ(adb.status, 0) << adb.err;
    ASSERT_EQ(abc.status, 0) << abc.err;
    EXPECT_NEAR(std::stod(adb.out), std::stod(abc.out), 1e-5);
    auto both = run_cli("convert P1 0C --adb 0.00385,1.5,0.1 --cvd 3.9e-3,-5.8e-7,0", dir.path());
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("--adb excludes --cvd and --its"), std::string::npos) << both.err;
}

TEST(CalibCli, DeviationFromTheNominalCurve) {
    calib_dir dir;
    auto r = run_cli("table P1 -f csv --from 100 --to 101 --cvd 3.9083e-3,-5.775e-7,-4.183e-12 --deviation-from P1",
                     dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const double iec[3] = {3.9083e-3, -5.775e-7, -4.183e-12};
    const double want = (pt_resistance(100, 0, iec, 100) - pt_resistance(100, 0, tcr385, 100)) * 1000;
    std::string row = r.out.substr(r.out.find('\n') + 1);
    row = row.substr(0, row.find('\n'));
    EXPECT_NEAR(std::stod(row.substr(row.rfind(',') + 1)), want, 1e-9) << r.out;
    EXPECT_NE(r.out.find("minus P1 (mohm)"), std::string::npos);
}

// Points of curve m at temps, each moved by a few micro-ohms so that a fit
// has residuals to report.
std::string noisy_points(const curve_model& m, const std::vector<double>& temps) {
    std::ostringstream s;
    s.precision(17);
    s << "t_degC R_ohm\n";
    for (std::size_t i = 0; i < temps.size(); ++i)
        s << temps[i] << " " << model_resistance(m, temps[i]) + 2e-5 * std::sin(1.7 * static_cast<double>(i)) << "\n";
    return s.str();
}

std::vector<double> spread(double lo, double hi, std::size_t n) {
    std::vector<double> t(n);
    for (std::size_t i = 0; i < n; ++i) t[i] = lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(n - 1);
    return t;
}

// Every model file the program writes, by fit (each kind, a held R0, the
// JSON report, with a table file's settings, a fit of more points than a
// file lists) and by model, is one that convert, table and plot read; a fit
// whose model they would refuse writes nothing and says why.
TEST(CalibCli, EveryModelFileWrittenReadsBackThroughConvertTableAndPlot) {
    calib_dir dir;
    dir.dir.write("cvd.txt", slurp(std::string(RESITAB_SOURCE_DIR) + "/tests/fixtures/sensor_cvd.txt"));
    dir.dir.write("its.txt", slurp(std::string(RESITAB_SOURCE_DIR) + "/tests/fixtures/sprt_its.txt"));
    dir.dir.write("KNOWN.TBL", slurp(std::string(RESITAB_SOURCE_DIR) + "/tests/golden/known_state.tbl"));
    curve_model cvd;
    cvd.kind = model_kind::cvd;
    cvd.r0 = 100.02;
    cvd.cvd = {3.9083e-3, -5.775e-7, -4.183e-12};
    cvd.t_lo = -200;
    cvd.t_hi = 850;
    dir.dir.write("many.txt", noisy_points(cvd, spread(-100, 400, listed_residuals + 1)));
    its90_deviation devs[2];
    devs[0].subrange = 3;
    devs[1].subrange = 7;
    curve_model sub;
    ASSERT_EQ(make_sub_model(25.5, devs, 2, sub), "");
    dir.dir.write("sub.txt", noisy_points(sub, {-210, -180, -150, -100, -50, -20, 0.01, 50, 150, 300, 450, 600}));
    const struct {
        const char* command;
        const char* file;
    } writes[] = {
        {"fit cvd.txt --model a.json", "a.json"},
        {"fit cvd.txt --r0 100 --model b.json", "b.json"},
        {"fit cvd.txt -f json >c.json", "c.json"},
        {"fit its.txt --kind its90 --model d.json", "d.json"},
        {"fit sub.txt --kind its90 --low 3 --high 7 --model e.json", "e.json"},
        {"fit many.txt --model f.json", "f.json"},
        {"fit cvd.txt --tbl g.tbl --model g.json", "g.json"},
        {"model KNOWN.TBL h.json", "h.json"},
        {"model g.tbl i.json", "i.json"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.command);
        const auto made = cli_test::run_script(std::string("\"$B\" ") + w.command + " </dev/null", dir.path());
        ASSERT_EQ(made.status, 0) << made.err;
        for (const std::string& use : {std::string("convert ") + w.file + " 50C", std::string("table ") + w.file,
                                       std::string("plot ") + w.file + " -o " + w.file + ".svg"}) {
            const auto r = run_cli(use, dir.path());
            EXPECT_EQ(r.status, 0) << use << ": " << r.err;
            EXPECT_EQ(r.err, "") << use;
        }
    }

    // Three points fix R0, A and B exactly, at R0 = 1e300: no curve the
    // readers take, so no model file, and the text report still comes.
    dir.dir.write("huge.txt", "0 1e300\n100 1.385e300\n200 1.7586e300\n");
    for (const char* command : {"fit huge.txt --model m.json", "fit huge.txt -f json"}) {
        SCOPED_TRACE(command);
        const auto r = run_cli(command, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(": not written: R0 = 1e+300 is outside 0.99..6000 ohm"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.at("m.json")));
    EXPECT_EQ(run_cli("fit huge.txt", dir.path()).status, 0);
}

// A fit of more points than a model file lists writes their summary,
// which an independent computation from the file's own curve and the
// points confirms; at the limit every point is still listed.
TEST(CalibCli, AModelFileSummarisesTheResidualsOfManyPoints) {
    calib_dir dir;
    curve_model cvd;
    cvd.kind = model_kind::cvd;
    cvd.r0 = 100.02;
    cvd.cvd = {3.9083e-3, -5.775e-7, -4.183e-12};
    for (const std::size_t n : {listed_residuals, listed_residuals + 1}) {
        SCOPED_TRACE(n);
        dir.dir.write("pts.txt", noisy_points(cvd, spread(-100, 400, n)));
        const auto r = run_cli("fit pts.txt --model m.json", dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json m = nlohmann::json::parse(slurp(dir.at("m.json")));
        const nlohmann::json& source = m["source"];
        if (n == listed_residuals) {
            EXPECT_EQ(source["residuals"].size(), n);
            EXPECT_FALSE(source.contains("residuals_summary"));
            continue;
        }
        EXPECT_FALSE(source.contains("residuals"));
        EXPECT_LT(slurp(dir.at("m.json")).size(), 4096u);
        // The residuals again, from the points and the curve the file holds.
        const auto check = cli_test::run_script(R"(python3 - <<'END'
import json, math
m = json.load(open("m.json"))["model"]
r0, a, b, c = m["R0_ohm"], m["coefficients"]["A"], m["coefficients"]["B"], m["coefficients"]["C"]
rows = []
for n, text in enumerate(open("pts.txt"), 1):
    w = text.split()
    if n == 1: continue
    t, r = float(w[0]), float(w[1])
    cc = c if t < 0 else 0.0
    fit = r0 * (1 + a*t + b*t*t + cc*(t - 100)*t**3)
    slope = r0 * (a + 2*b*t + cc*(4*t**3 - 300*t*t))
    mohm = (r - fit) * 1000
    rows.append((n, mohm, mohm / slope))
worst = max(rows, key=lambda x: abs(x[2]))
print(len(rows), math.sqrt(sum(x[2]**2 for x in rows) / len(rows)), math.sqrt(sum(x[1]**2 for x in rows) / len(rows)),
      max(abs(x[2]) for x in rows), max(abs(x[1]) for x in rows), worst[0], worst[2])
END)", dir.path());
        ASSERT_EQ(check.status, 0) << check.err;
        std::istringstream want(check.out);
        double count, rms_mk, rms_mohm, largest_mk, largest_mohm, line, worst_mk;
        want >> count >> rms_mk >> rms_mohm >> largest_mk >> largest_mohm >> line >> worst_mk;
        const nlohmann::json& sum = source["residuals_summary"];
        EXPECT_EQ(sum["count"].get<double>(), count);
        EXPECT_NEAR(sum["rms_mK"].get<double>(), rms_mk, 1e-6 * rms_mk);
        EXPECT_NEAR(sum["rms_mohm"].get<double>(), rms_mohm, 1e-6 * rms_mohm);
        EXPECT_NEAR(sum["largest_mK"].get<double>(), largest_mk, 1e-6 * largest_mk);
        EXPECT_NEAR(sum["largest_mohm"].get<double>(), largest_mohm, 1e-6 * largest_mohm);
        EXPECT_EQ(sum["worst"]["line"].get<double>(), line);
        EXPECT_NEAR(sum["worst"]["residual_mK"].get<double>(), worst_mk, 1e-6 * std::fabs(worst_mk));
    }
}

} // namespace
} // namespace resitab
