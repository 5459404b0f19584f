// ITS-90 subrange curves as models: fits of every subrange and every
// allowed combination recover coefficients from points of the independent
// evaluation (tests/its90_reference.py), the fit's refusals from both sides
// of each limit, model files of version 2, and the built program's
// convert, table and table-file refusal on them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "calc/fit.h"
#include "calc/its90_sub.h"
#include "calc/model.h"
#include "cli_run.h"
#include "files/model_file.h"
#include "harness.h"
#include "its90_sets.h"
#include "reference_script.h"
#include "output/plot.h"

namespace resitab {
namespace {

// Checks the subrange fits, the model files and the command line by a closed loop: known
// coefficients from its90_sets go through the python3 evaluation, come back as resistances, and
// the fit must return the same coefficients. The resistances are computed once, cached by
// points_by_subrange, and reach the library through file_of or the program through put_points.
// Tests that run the program work in a temporary directory that needs put_catalogue before the
// first command. Expected values that matter come from the python3 script with mpmath, so both
// must be installed. This constant is the scale between ratio and resistance, and the expected
// texts with 25.5 depend on it.
constexpr double r_tpw = 25.5;

// Temperatures for subrange n: n_coef + 2 of them over its range, away
// from 0.01 degC (and from 0..0.01 degC, which a lower subrange serves in
// a pair); subrange 6 has two above the aluminium point for its d.
std::vector<double> temperatures(int n) {
    // Evenly spaced points include both ends of the range, so a fit of them also shows that the
    // limits themselves are accepted. Subrange 8 has two coefficients and so four points over
    // 0..419.527 degC: 0, 139.842, 279.685 and 419.527, of which the 0 then becomes 1. Two points
    // more than coefficients leave two degrees of freedom in a fit with R_TPW given.
    const its90_subrange_def& def = *its90_subrange(n);
    std::vector<double> t;
    const double lo = def.t_lo, hi = def.t_hi;
    const int k = def.n_coef + 2;
    for (int i = 0; i < k; ++i) {
        double v = lo + (hi - lo) * i / (k - 1);
        // At 0.01 degC the ratio is 1 and the deviation is zero whatever the coefficients, so a
        // point there would tell the fit nothing about them. The replacement stays on the
        // subrange's own side: -1 degC for 1 to 5, 1 degC for the others.
        if (std::fabs(v - 0.01) < 0.5 || (v >= 0 && v < 0.01)) v = n <= 5 ? -1.0 : 1.0;
        t.push_back(v);
    }
    if (n == 6) {
        // These come after 961.78 degC, so the list is not in ascending order, and the last point
        // of subrange 6 is the one at 900 degC. Tests that pick points by index or with back()
        // rely on this.
        t.push_back(700.0);
        t.push_back(900.0);
    }
    return t;
}

// Resistances at the temperatures of every subrange, from the 40-digit
// evaluation (R_TPW 25.5 ohm), by subrange.
std::map<int, std::vector<std::pair<double, double>>> reference_points() {
    // One request line is collected for each point, and what keeps the subrange and temperature of
    // each in the same order. The script's answers carry neither, so this shared order is the sole
    // link between an answer and its point.
    std::vector<std::string> lines;
    std::vector<std::pair<int, double>> what;
    for (const its90_deviation& d : its90_sets) {
        std::string coef;
        // Seventeen significant digits give a double back exactly when read, so the script works
        // with the coefficients the tests later compare against.
        for (int i = 0; i < its90_subrange(d.subrange)->n_coef; ++i) coef += " " + g17(d.coef[static_cast<std::size_t>(i)]);
        for (double t : temperatures(d.subrange)) {
            lines.push_back("fwd " + std::to_string(d.subrange) + " " + g17(t) + coef);
            what.push_back({d.subrange, t});
        }
    }
    temp_dir dir(false);
    std::string input;
    for (const std::string& l : lines) input += l + "\n";
    dir.write("in.txt", input);
    const std::string cmd = std::string("python3 '") + RESITAB_SOURCE_DIR + "/tests/its90_reference.py' <'" + dir.path +
                            "/in.txt' >'" + dir.path + "/out.txt'";
    // EXPECT rather than ASSERT, because googletest's ASSERT macros can only return from a
    // function that returns void, and this one returns the points.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "python3 with mpmath (Debian python3-mpmath) must run " << cmd;
    std::ifstream out(dir.path + "/out.txt");
    std::map<int, std::vector<std::pair<double, double>>> pts;
    std::string word;
    for (const auto& [n, t] : what) {
        out >> word;
        EXPECT_NE(word, "none") << n << " at " << t;
        // The script answers with the ratio W, and the multiplication turns it into ohms. The word
        // none stands where it has no value, which would mean a temperature chosen outside the
        // subrange.
        pts[n].push_back({t, std::strtod(word.c_str(), nullptr) * r_tpw});
    }
    return pts;
}

// The static local is filled on the first call, so python3 starts once for the whole test program
// here, and a failure in that run is reported under whichever test called first. Callers may keep
// references into the map, since it lives until the program ends and is const.
const std::map<int, std::vector<std::pair<double, double>>>& points_by_subrange() {
    static const auto pts = reference_points();
    return pts;
}

// A directory's catalogue, and its points file p.txt with the reference
// points of subranges subs, as the fit command reads them.
void put_catalogue(const temp_dir& dir) {
    dir.write("RESITAB.DAT", file_bytes(std::string(RESITAB_SOURCE_DIR) + "/data/RESITAB.DAT"));
}

void put_points(const temp_dir& dir, std::initializer_list<int> subs) {
    std::ostringstream pts;
    // The stream's default of six digits would round the resistances and spoil the recovery of the
    // coefficients; 17 digits carry the doubles through the text unchanged.
    pts.precision(17);
    pts << "t_degC R_ohm\n";
    for (int n : subs)
        for (const auto& [t_c, r] : points_by_subrange().at(n)) pts << t_c << " " << r << "\n";
    dir.write("p.txt", pts.str());
}

// The same points as put_points writes, without the way through a file. Subranges follow one
// another in the order given, and R_TPW is not among the points, so a fit of them needs it from
// elsewhere.
points_file file_of(std::initializer_list<int> subs) {
    points_file f;
    int line = 2;
    for (int n : subs)
        for (const auto& [t, r] : points_by_subrange().at(n)) f.points.push_back({t, r, 0, 0, line++});
    return f;
}

} // namespace

TEST(Its90SubrangeFit, RecoversTheCoefficientsOfEverySubrangeAndEveryPair) {
    int fitted = 0;
    for (int low = 1; low <= 11; ++low) {
        // A high of 0 means that low stands alone.
        for (int high = 0; high <= 11; ++high) {
            // Pairs are named with the lower number first, so high <= low would only repeat or
            // reverse one. An empty answer from its90_combination_problem means the scale allows
            // the combination.
            if ((high != 0 && high <= low) || !its90_combination_problem(low, high).empty()) continue;
            SCOPED_TRACE(std::to_string(low) + "+" + std::to_string(high));
            const points_file f = high ? file_of({low, high}) : file_of({low});
            const fit_report r = fit_its90_subranges(f, low, high, r_tpw);
            ASSERT_EQ(r.error, "");
            ASSERT_EQ(r.model.kind, model_kind::its90_sub);
            for (int k = 0; k < r.model.sub.count; ++k) {
                const its90_deviation& got = r.model.sub.dev[static_cast<std::size_t>(k)];
                // The sets are stored in order of subrange number, so subrange n is at index n -
                // 1. Reordering its90_sets would break this lookup and the fixed indices used
                // further down.
                const its90_deviation& want = its90_sets[got.subrange - 1];
                for (int i = 0; i < its90_subrange(got.subrange)->n_coef; ++i) {
                    // The powers of ln W (up to the seventh in subrange 1)
                    // make the c terms of 1 to 3 the least determined by
                    // the points: 1e-4 of their size.
                    const double w = want.coef[static_cast<std::size_t>(i)];
                    // The tolerance scales with the coefficient: an a7 of -0.000298 must come back
                    // within about 3e-11. The added 1e-16 keeps the comparison possible for a
                    // coefficient of zero, where the relative part vanishes.
                    const double rel = got.subrange <= 3 && i >= 2 ? 1e-4 : 1e-7;
                    EXPECT_NEAR(got.coef[static_cast<std::size_t>(i)], w, rel * std::fabs(w) + 1e-16)
                        << its90_subrange(got.subrange)->names[i];
                }
            }
            // The points carry no noise, so a sound fit leaves next to no residual. This catches a
            // set of coefficients that look close but do not reproduce the points together.
            EXPECT_LT(r.max_mk, 1e-6);
            ++fitted;
        }
    }
    // Guards against a loop that skips too much and passes for lack of cases: eleven subranges
    // alone, and each of 1 to 4 with each of 6 to 11, make 35 fits.
    EXPECT_EQ(fitted, 11 + 4 * 6);
}

TEST(Its90SubrangeFit, PointsOutsideAndTooFewAreRefused) {
    // Subrange 8 alone: 419.527 degC is its end, 419.528 is past it.
    points_file f = file_of({8});
    // The limit belongs to the range, so this point is fitted; its resistance is only roughly
    // right, which is enough because just the refusal is looked at here. The last field, 90, is
    // the line number expected in the message below.
    f.points.push_back({419.527, 65.5, 0, 0, 90});
    EXPECT_EQ(fit_its90_subranges(f, 8, 0, r_tpw).error, "");
    // Replaces the point just added instead of adding another, so the accepted and the refused fit
    // differ in one temperature by 0.001 degC and nothing else.
    f.points.set(f.points.size() - 1, {419.528, 65.5, 0, 0, 90});
    EXPECT_EQ(fit_its90_subranges(f, 8, 0, r_tpw).error,
              "line 90: 419.528 degC is outside 0..419.527 degC, the range of the subranges fitted");
    // Subrange 4 below: -189.3442 is its end.
    points_file g = file_of({4});
    // Only 0.0001 degC below the end, so a range check that rounds or allows a margin would let it
    // pass.
    g.points.push_back({-189.3443, 5.5, 0, 0, 91});
    EXPECT_NE(fit_its90_subranges(g, 4, 0, r_tpw).error.find("line 91: -189.3443 degC is outside"), std::string::npos);

    // Subrange 7 takes three coefficients: three points do, two do not.
    const auto& p7 = points_by_subrange().at(7);
    points_file three, two;
    // Skips the first point, at 1 degC, and takes the three inner ones, about 165, 330 and 495
    // degC. Three points for three coefficients leave no degrees of freedom, and that is still a
    // valid fit.
    for (int i = 0; i < 3; ++i) three.points.push_back({p7[static_cast<std::size_t>(i + 1)].first, p7[static_cast<std::size_t>(i + 1)].second, 0, 0, i + 2});
    two.points = {three.points[0], three.points[1]};
    EXPECT_EQ(fit_its90_subranges(three, 7, 0, r_tpw).error, "");
    EXPECT_EQ(fit_its90_subranges(two, 7, 0, r_tpw).error,
              "subrange 7 (a7, b7 and c7) needs at least 3 points in its range besides the triple point of water; "
              "the file gives 2");
    // Combinations the scale does not make.
    EXPECT_EQ(fit_its90_subranges(file_of({5}), 5, 8, r_tpw).error, "subrange 5 stands alone");
    EXPECT_NE(fit_its90_subranges(file_of({7}), 6, 7, r_tpw).error.find("do not combine"), std::string::npos);
}

TEST(Its90SubrangeFit, SubrangesFourAndEightFitAsTheFourAndEightFit) {
    // The same points and weights: the subrange fit and the 4/8 fit agree,
    // coefficients, chi-squared and covariance, R_TPW from the points.
    points_file f = file_of({4, 8});
    // With this point present neither fit needs R_TPW as an argument; it becomes a fitted
    // parameter with its own row in the covariance.
    f.points.push_back({0.01, r_tpw, 0, 0, 99});
    f.has_u_r = true;
    double sign = 1;
    f.points.change_each([&](cal_point& p) {
        p.u_r = 2e-5;
        // Shifts of half the stated uncertainty, with alternating sign, keep chi-squared well away
        // from zero. With exact points it would be rounding noise, and the relative comparison
        // below would mean nothing.
        p.r_ohm += sign * 1e-5;
        sign = -sign;
    });
    const fit_report a = fit_its90_subranges(f, 4, 8);
    const fit_report b = fit_its90(f);
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    EXPECT_NEAR(a.model.r0, b.model.r0, 1e-12);
    for (std::size_t i = 0; i < 2; ++i) {
        // The older fit keeps its four coefficients in one array, a4 and b4 first and a8 and b8
        // from index 2, while the subrange model has one entry per subrange.
        EXPECT_NEAR(a.model.sub.dev[0].coef[i], b.model.its[i], 1e-10 * std::fabs(b.model.its[i]));
        EXPECT_NEAR(a.model.sub.dev[1].coef[i], b.model.its[2 + i], 1e-10 * std::fabs(b.model.its[2 + i]));
    }
    EXPECT_NEAR(a.chi2, b.chi2, 1e-8 * b.chi2);
    ASSERT_EQ(a.model.cov.size(), b.model.cov.size());
    for (std::size_t i = 0; i < a.model.cov.size(); ++i)
        EXPECT_NEAR(a.model.cov[i], b.model.cov[i], 1e-6 * std::fabs(b.model.cov[i]) + 1e-30) << i;
    // Five parameters, R_TPW, a4, b4, a8 and b8 in that order, give 25 covariance elements.
    // Elements are compared by position, so the match above holds only while both models order
    // their parameters alike.
    EXPECT_EQ(param_name(a.model, a.model.params[0]), std::string("R_TPW"));
    EXPECT_EQ(param_name(a.model, a.model.params[1]), std::string("a4"));
    EXPECT_EQ(param_name(a.model, a.model.params[4]), std::string("b8"));
}

TEST(Its90ModelFile, VersionTwoRoundTripsAndIsRefusedWhereItIsWrong) {
    const its90_deviation devs[2] = {its90_sets[3], its90_sets[5]};
    model_document doc;
    doc.has_model = true;
    ASSERT_EQ(make_sub_model(r_tpw, devs, 2, doc.model), "");
    // The first index of sub_param is the place in the model, not the subrange number, so (1, 3)
    // is the fourth coefficient of the second subrange, d of subrange 6. Naming three of the
    // model's seven parameters shows that a covariance may cover just some of them.
    doc.model.params = {model_param::r0, sub_param(0, 0), sub_param(1, 3)};
    // Row by row, three by three, and symmetric. The values differ for each pair of parameters, so
    // an element stored in the wrong place would show.
    doc.model.cov = {4, 1, 0.5, 1, 9, 0.25, 0.5, 0.25, 16};
    const std::string text = model_to_json(doc);
    const nlohmann::json j = nlohmann::json::parse(text);
    EXPECT_EQ(j["version"], 2);
    EXPECT_EQ(j["model"]["kind"], "its90-subranges");
    EXPECT_EQ(j["model"]["subranges"][1]["subrange"], 6);
    EXPECT_EQ(j["model"]["subranges"][1]["coefficients"]["d"], 1.2e-5);
    EXPECT_EQ(j["model"]["covariance"]["parameters"], nlohmann::json::parse(R"(["R_TPW","a4","d"])"));
    model_document back;
    ASSERT_EQ(model_from_json(text, back), "");
    ASSERT_EQ(back.model.kind, model_kind::its90_sub);
    EXPECT_EQ(back.model.r0, r_tpw);
    ASSERT_EQ(back.model.sub.count, 2);
    for (int k = 0; k < 2; ++k)
        for (std::size_t i = 0; i < its90_max_coef; ++i)
            EXPECT_EQ(back.model.sub.dev[static_cast<std::size_t>(k)].coef[i], devs[k].coef[i]);
    EXPECT_EQ(back.model.params, doc.model.params);
    EXPECT_EQ(back.model.cov, doc.model.cov);
    // The model's range is the union of its subranges: the lower end of 4 and the upper end of 6.
    EXPECT_EQ(back.model.t_lo, -189.3442);
    EXPECT_EQ(back.model.t_hi, 961.78);
    // Writing what was read must give the same text, which also covers fields that the comparisons
    // above do not name.
    EXPECT_EQ(model_to_json(back), text);

    // Each edit starts from a fresh copy of the good text and changes the first match only, so
    // every refusal has a single cause. A pattern that is not there fails the expectation, and
    // replace then throws, instead of testing an unedited file.
    auto edited = [&](const std::string& from, const std::string& to) {
        std::string e = text;
        const std::size_t at = e.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return e.replace(at, from.size(), to);
    };
    // Two subranges of one side do not make a curve.
    nlohmann::json two_high = j;
    two_high["model"]["subranges"] = nlohmann::json::parse(
        R"([{"subrange": 7, "coefficients": {"a7": 0, "b7": 0, "c7": 0}}, {"subrange": 8, "coefficients": {"a8": 0, "b8": 0}}])");
    // The covariance names a4 and d, which a model of 7 and 8 does not have. Left in place it
    // would be a second error, and the refusal would no longer have to be about the combination.
    two_high["model"].erase("covariance");
    // The patterns depend on the layout of the written text: "d" followed by a colon is the
    // coefficient's key, while "d" followed by a line end is the last name in the covariance's
    // parameter list. The range edit goes 0.01 degC past the end of subrange 6.
    const struct {
        std::string text, why;
    } bad[] = {
        {edited("\"version\": 2", "\"version\": 1"), "model.kind \"its90-subranges\" needs version 2"},
        {two_high.dump(), "model.subranges subranges 7 and 8 do not combine"},
        {edited("\"subrange\": 6", "\"subrange\": 12"), "model.subranges[1].subrange must be one of 1 to 11"},
        {edited("\"d\": 1.2e-05", "\"e\": 1.2e-05"), "model.subranges[1].coefficients.d is missing"},
        {edited("\"b4\"", "\"b4\": 0, \"c4\""), "model.subranges[0].coefficients must hold exactly the subrange's coefficients"},
        {edited("\"d\"\n", "\"d7\"\n"), "model.covariance.parameters[2] names 'd7', which is not a parameter of this model"},
        {edited("\"high\": 961.78", "\"high\": 961.79"), "model.range lies outside the equation's own range"},
    };
    for (const auto& b : bad) {
        model_document out;
        const std::string why = model_from_json(b.text, out);
        EXPECT_NE(why.find(b.why), std::string::npos) << why << "\nwanted: " << b.why;
    }
}

TEST(Its90ModelFile, ConvertAndTableTakeAVersionTwoModel) {
    temp_dir dir(false);
    put_catalogue(dir);
    const its90_deviation devs[2] = {its90_sets[0], its90_sets[5]};
    model_document doc;
    doc.has_model = true;
    ASSERT_EQ(make_sub_model(r_tpw, devs, 2, doc.model), "");
    dir.write("m.json", model_to_json(doc));
    // Against the independent evaluation, R_TPW 25.5 ohm.
    const auto& p1 = points_by_subrange().at(1);
    const auto& p6 = points_by_subrange().at(6);
    // Two points on each side of the triple point, so both subranges serve the conversions. The
    // last is the 900 degC point, where the d of subrange 6 takes part.
    for (const auto& [t_c, r] : {p1[1], p1[3], p6[2], p6.back()}) {
        SCOPED_TRACE(t_c);
        // The unit on the value chooses the direction: C asks for a resistance, ohm for a
        // temperature. Feeding the reference resistance back, not the program's own answer, keeps
        // the two directions from hiding each other's errors.
        auto c = cli_test::run_cli("convert m.json " + g17(t_c) + "C", dir.path);
        ASSERT_EQ(c.status, 0) << c.err;
        EXPECT_NEAR(std::strtod(c.out.c_str(), nullptr), r, 1e-12 * r) << c.out;
        auto back = cli_test::run_cli("convert m.json " + g17(r) + "ohm", dir.path);
        ASSERT_EQ(back.status, 0) << back.err;
        EXPECT_NEAR(std::strtod(back.out.c_str(), nullptr), t_c, 1e-9) << back.out;
    }
    // Outside the union there is no value.
    auto outside = cli_test::run_cli("convert m.json 961.79C", dir.path);
    EXPECT_EQ(outside.status, 1);
    auto table = cli_test::run_cli("table m.json -f csv --from -250 --to 950 --increment 100", dir.path);
    ASSERT_EQ(table.status, 0) << table.err;
    std::istringstream rows(table.out);
    std::string head, row;
    std::getline(rows, head);
    int n = 0;
    while (std::getline(rows, row)) {
        const double t_c = std::strtod(row.c_str(), nullptr);
        // strtod stops at the comma, so the row itself yields the temperature and the text after
        // its first comma the resistance.
        const double r = std::strtod(row.c_str() + row.find(',') + 1, nullptr);
        // The library's own ratio is good enough as the expected value here, since the loop above
        // has already held the program to the independent evaluation. What is tested is that the
        // table uses the model on each row.
        EXPECT_NEAR(r, r_tpw * its90_ratio(doc.model.sub, t_c), 1e-12 * r) << row;
        ++n;
    }
    // From -250 to 950 in steps of 100 is twelve steps and so 13 rows, both ends included. A range
    // cut short at the triple point would give fewer.
    EXPECT_EQ(n, 13);

    // A table file holds functions 4 and 8 only: subranges 1 and 6 are
    // refused with the reason, 4 and 8 are written as the custom table.
    auto tbl = cli_test::run_cli("model m.json OUT.TBL", dir.path);
    EXPECT_EQ(tbl.status, 1);
    EXPECT_NE(tbl.err.find("a table file holds the ITS-90 deviation functions 4 and 8 only"), std::string::npos)
        << tbl.err;
    EXPECT_NE(tbl.err.find("subrange 1 cannot be stored in one"), std::string::npos) << tbl.err;
    const its90_deviation four_eight[2] = {its90_sets[3], its90_sets[7]};
    model_document fe;
    fe.has_model = true;
    ASSERT_EQ(make_sub_model(100.0, four_eight, 2, fe.model), "");
    dir.write("fe.json", model_to_json(fe));
    auto ok = cli_test::run_cli("model fe.json FE.TBL", dir.path);
    EXPECT_EQ(ok.status, 0) << ok.err;
}

// The table JSON reports a version-2 model's subranges with their own
// numbers and coefficient names, as the model file gives them (a 4 + 7
// curve once showed a7, b7 as "a8", "b8" and dropped c7).
TEST(Its90ModelFile, TheTableJsonNamesEachSubrangeAndItsCoefficients) {
    temp_dir dir(false);
    put_catalogue(dir);
    const std::vector<std::vector<int>> curves = {{4, 7}, {5}, {10}, {1, 6}, {3, 11}, {8}};
    for (const std::vector<int>& subs : curves) {
        // For a curve of one subrange the second entry stays unused, because make_sub_model is
        // told the count.
        its90_deviation devs[2];
        for (std::size_t k = 0; k < subs.size(); ++k)
            devs[k] = *std::find_if(std::begin(its90_sets), std::end(its90_sets),
                                    [&](const its90_deviation& d) { return d.subrange == subs[k]; });
        model_document doc;
        doc.has_model = true;
        ASSERT_EQ(make_sub_model(r_tpw, devs, static_cast<int>(subs.size()), doc.model), "");
        const std::string text = model_to_json(doc);
        dir.write("m.json", text);
        const nlohmann::json file = nlohmann::json::parse(text)["model"]["subranges"];
        SCOPED_TRACE(file.dump());
        // The step is coarse because only the description of the curve is read, not the rows.
        const auto r = cli_test::run_cli("table m.json -f json --increment 1000", dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json table = nlohmann::json::parse(r.out)["table"];
        EXPECT_EQ(table["curve"], "its90-subranges");
        EXPECT_EQ(table["subranges"], file);
        // The flat list of coefficients must be the union over the subranges. For 4 + 7 that is
        // a4, b4, a7, b7 and c7; a dropped or renamed one makes the objects differ.
        nlohmann::json merged = nlohmann::json::object();
        for (const auto& part : file) merged.update(part["coefficients"]);
        EXPECT_EQ(table["coefficients"], merged);
    }
    // The custom table's functions 4 and 8 are subranges 4 and 8.
    const auto custom = cli_test::run_cli("table PI1 --its 1e-4,2e-5,3e-4,-1e-5 -f json --increment 1000", dir.path);
    ASSERT_EQ(custom.status, 0) << custom.err;
    EXPECT_EQ(nlohmann::json::parse(custom.out)["table"]["subranges"],
              nlohmann::json::parse(R"([{"subrange": 4, "coefficients": {"a4": 1e-4, "b4": 2e-5}},
                                        {"subrange": 8, "coefficients": {"a8": 3e-4, "b8": -1e-5}}])"));
    const auto reference = cli_test::run_cli("table PI1 -f json --increment 1000", dir.path);
    // A table without --its has no deviation and so no subranges. Indexing a parsed object by a
    // missing key gives null too, so the key may be absent or null.
    EXPECT_TRUE(nlohmann::json::parse(reference.out)["table"]["subranges"].is_null());
}

// R_TPW from the point at 0.01 degC: its u_t enters u(R_TPW) through the
// thermometer's own dR/dT there (the fitted deviation's, on the side the
// curve serves 0.01 degC from), not the reference function's; for the
// README's a8 = -0.02 the reference slope made u(R_TPW) 0.8 % high.
// Against the 40-digit forward of tests/its90_reference.py, differentiated
// by mpmath.
TEST(Its90SubrangeFit, TheTriplePointUncertaintyGoesThroughTheThermometersSlope) {
    temp_dir dir(false);
    put_catalogue(dir);
    const std::string both = "t_degC R_ohm u_R_mohm u_t_mK\n-100 60.2570 0.5 2\n-38.8344 84.7326 0.5 2\n"
                             "0.01 100.0051 0.5 1\n156.5985 159.7896 0.8 2\n231.928 187.5399 0.8 3\n";
    dir.write("both.txt", both);
    // Cuts after the line end before 156.5985, which leaves the heading and the rows at -100,
    // -38.8344 and 0.01 degC: a curve with no upper subrange, so that 0.01 degC is served from
    // below.
    dir.write("low.txt", both.substr(0, both.find("\n156.5985") + 1));
    const struct {
        const char* fit;
        std::vector<int> subs; // the subranges the model holds, by the names it gives them
        int tpw_sub;           // the one that serves 0.01 degC
        int side;              // the side its slope is taken from: +1 above, -1 below
    } cases[] = {
        {"both.txt --kind its90", {4, 8}, 8, +1},
        {"both.txt --kind its90 --low 4 --high 9", {4, 9}, 9, +1},
        {"low.txt --kind its90", {4}, 4, -1},
        {"low.txt --kind its90 --low 4", {4}, 4, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fit);
        const auto r = cli_test::run_cli(std::string("fit ") + c.fit + " --model m.json", dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json m = nlohmann::json::parse(file_bytes(dir.path + "/m.json"))["model"];
        // The value fitted from the 0.01 degC row, about 100 ohm; inside this loop it hides the
        // 25.5 ohm constant of the same name.
        const double r_tpw = m["R_TPW_ohm"];
        ASSERT_EQ(m["covariance"]["parameters"][0], "R_TPW");
        // R_TPW is the first parameter, as just asserted, so the first diagonal element is its
        // variance.
        const double u_fit = std::sqrt(m["covariance"]["matrix"][0][0].get<double>());
        // The served subrange's coefficients, in its own order.
        const nlohmann::json& k = m.contains("subranges") ? m["subranges"].back()["coefficients"] : m["coefficients"];
        std::string coef;
        // Unused places in the names array are null and must be skipped before the lookup.
        for (const char* name : its90_subrange(c.tpw_sub)->names)
            if (name && k.contains(name)) coef += ", mpf('" + g17(k[name].get<double>()) + "')";
        // The row at 0.01 degC gives 0.5 mohm and 1 mK, written here as 0.0005 ohm and 0.001 K.
        // With a slope near 0.4 ohm/K the two parts are 0.5 and 0.4 mohm, together about 0.64
        // mohm. The derivative is one-sided because the deviation function changes at this point
        // and subrange 4 ends there.
        const std::string script =
            "import sys\nsys.path.insert(0, '" + std::string(RESITAB_SOURCE_DIR) + "/tests')\n"
            "from its90_reference import forward\nfrom mpmath import mp, mpf, diff, sqrt\nmp.dps = 40\n"
            "k = [" + (coef.empty() ? std::string() : coef.substr(2)) + "]\n" +
            "slope = " + g17(r_tpw) + " * diff(lambda t: forward(" + std::to_string(c.tpw_sub) + ", t, k), mpf('0.01'), "
            "direction=" + std::to_string(c.side) + ")\n"
            "print(mp.nstr(sqrt(mpf('0.0005')**2 + (mpf('0.001') * slope)**2), 20))\n";
        // Quoting END stops the shell from expanding anything inside the script.
        const auto ref = cli_test::run_script("python3 - <<'END'\n" + script + "END");
        ASSERT_EQ(ref.status, 0) << "python3 with mpmath (Debian python3-mpmath): " << ref.err << script;
        EXPECT_NEAR(u_fit, std::strtod(ref.out.c_str(), nullptr), 1e-9 * u_fit) << ref.out;
    }
}

TEST(Its90SubrangeFit, TheFitCommandTakesTheSubranges) {
    temp_dir dir(false);
    put_catalogue(dir);
    put_points(dir, {4, 7});
    auto fit = cli_test::run_cli("fit p.txt --kind its90 --low 4 --high 7 --rtpw 25.5 --model m.json", dir.path);
    ASSERT_EQ(fit.status, 0) << fit.err;
    // Four points of subrange 4 and five of subrange 7 make 9; less the five coefficients a4, b4,
    // a7, b7 and c7 that is 4 degrees of freedom, as R_TPW is given and not fitted.
    EXPECT_NE(fit.out.find("ITS-90 subrange 4 and 7 fit of p.txt: 9 points, 4 degrees of freedom"), std::string::npos)
        << fit.out;
    EXPECT_NE(fit.out.find("  a7     = -0.000298 "), std::string::npos) << fit.out;
    EXPECT_NE(fit.out.find("  c7     = 5.06e-06 "), std::string::npos) << fit.out;
    model_document doc;
    ASSERT_EQ(model_from_json(file_bytes(dir.path + "/m.json"), doc), "");
    EXPECT_EQ(doc.model.kind, model_kind::its90_sub);
    EXPECT_EQ(doc.model.sub.dev[1].subrange, 7);

    // In these cases status 2 goes with options that are wrong in themselves and status 1 with
    // options that are well formed but that the points or the kind of output do not allow. With
    // --high 8 alone, the points of subrange 4 fall outside the range.
    const struct {
        const char* args;
        int status;
        const char* message;
    } refusals[] = {
        {"fit p.txt --kind its90 --low 4 --high 7 --rtpw 25.5 --tbl X.TBL", 1,
         "X.TBL: not written: a table file holds the ITS-90 deviation functions 4 and 8 only"},
        {"fit p.txt --kind its90 --low 5 --high 8 --rtpw 25.5", 2, "--low 5 stands alone"},
        {"fit p.txt --kind its90 --high 8 --rtpw 25.5", 1, "the range of the subranges fitted"},
        {"fit p.txt --low 4", 2, "--low and --high name ITS-90 subranges: give --kind its90"},
        {"fit p.txt --kind its90 --high 12 --rtpw 25.5", 2, "--high"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.args);
        auto r = cli_test::run_cli(c.args, dir.path);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

} // namespace resitab

namespace resitab {
namespace {

// A model file of subranges 4 and 7 (R_TPW 25.5 ohm) in dir, with cov as
// its covariance over params when given.
void write_four_seven(temp_dir& dir, const std::string& name, double r, const std::vector<model_param>& params = {},
                      const std::vector<double>& cov = {}) {
    // Places 3 and 6 hold subranges 4 and 7. When given, cov holds the square of the number of
    // params, row by row in their order.
    const its90_deviation devs[2] = {its90_sets[3], its90_sets[6]};
    model_document doc;
    doc.has_model = true;
    // A failed ASSERT returns from this helper only; the calling test runs on and fails again
    // where it reads the file.
    ASSERT_EQ(make_sub_model(r, devs, 2, doc.model), "");
    doc.model.params = params;
    doc.model.cov = cov;
    dir.write(name, model_to_json(doc));
}

std::string coef_words(int n) {
    std::string words;
    // Each word brings its own leading space, so the result can follow a request line directly or
    // another call's result.
    for (int i = 0; i < its90_subrange(n)->n_coef; ++i) words += " " + g17(its90_sets[n - 1].coef[static_cast<std::size_t>(i)]);
    return words;
}

// Runs a python3 script (with tests/ on its path, for its90_reference) in
// dir and returns its standard output.
std::string python(temp_dir& dir, const std::string& script) {
    // Each call overwrites check.py. The script runs in dir, so it can open files written there by
    // bare name, and sys is already imported for it.
    dir.write("check.py", "import sys\nsys.path.insert(0, '" + std::string(RESITAB_SOURCE_DIR) + "/tests')\n" + script);
    const auto r = cli_test::run_script("python3 check.py", dir.path);
    EXPECT_EQ(r.status, 0) << "python3 with mpmath (Debian python3-mpmath) must run: " << r.err;
    return r.out;
}

} // namespace

TEST(Its90ModelFile, PlotDrawsAVersionTwoCurveOnTheUnionOfItsSubrangesOnly) {
    temp_dir dir(false);
    put_catalogue(dir);
    write_four_seven(dir, "m.json", r_tpw);
    // Asked wider than the union -189.3442..660.323 degC.
    auto p = cli_test::run_cli("plot m.json -o c.svg --from -200 --to 700", dir.path);
    ASSERT_EQ(p.status, 0) << p.err;
    // The points of the longest stroked path in the first series' colour.
    const auto colour = series_colour(0);
    // The SVG gives colours as percentages, so they are brought back to 0..255 and rounded before
    // the comparison. Taking the longest path leaves out shorter strokes in the same colour. Its
    // numbers are printed as x y pairs in drawing units.
    const std::string xy = python(dir, R"(import re, xml.etree.ElementTree as E
want = ()" + std::to_string(colour[0]) + ", " + std::to_string(colour[1]) + ", " + std::to_string(colour[2]) + R"()
best = ''
for e in E.parse('c.svg').getroot().iter():
    style = dict(kv.split(':', 1) for kv in (e.get('style') or '').split(';') if ':' in kv)
    m = re.match(r'rgb\(([\d.]+)%,([\d.]+)%,([\d.]+)%\)', style.get('stroke', ''))
    if m and tuple(round(float(v) * 255 / 100) for v in m.groups()) == want and len(e.get('d', '')) > len(best):
        best = e.get('d')
nums = re.findall(r'-?[\d.]+', best)
for i in range(0, len(nums) - 1, 2):
    print(nums[i], nums[i + 1])
)");
    std::vector<std::pair<double, double>> pts;
    std::istringstream in(xy);
    for (double x, y; in >> x >> y;) pts.push_back({x, y});
    // Makes sure a real curve was found, and not a short stroke, before its points are judged.
    ASSERT_GT(pts.size(), 100u) << xy;

    // The axes of a figure with the curve's extremes.
    const double lo = -189.3442, hi = 660.323;
    const its90_deviation devs[2] = {its90_sets[3], its90_sets[6]};
    curve_model m;
    ASSERT_EQ(make_sub_model(r_tpw, devs, 2, m), "");
    plot_figure extremes;
    // Resistance rises with temperature, so the two ends of the union hold the smallest and
    // largest values and are enough to fix the axes.
    extremes.series.push_back({"m.json", {lo, hi}, {r_tpw * its90_ratio(m.sub, lo), r_tpw * its90_ratio(m.sub, hi)}});
    // The drawing is read back through this layout, so the size given must be the one the plot
    // command draws at; otherwise the temperatures and resistances derived below would be shifted.
    const plot_layout l = layout_plot(extremes, 1200, 800);
    // Undoes the linear mapping of the axes: x = left gives x_min and x = right gives x_max. In
    // r_of the direction turns round, because y grows downwards in the drawing and the bottom edge
    // is y_min.
    auto t_of = [&](double x) { return l.x_min + (x - l.left) / (l.right - l.left) * (l.x_max - l.x_min); };
    auto r_of = [&](double y) { return l.y_min + (l.bottom - y) / (l.bottom - l.top) * (l.y_max - l.y_min); };
    const double ohm_per_unit = (l.y_max - l.y_min) / (l.bottom - l.top);

    // Nothing drawn outside the union, and the curve reaches near both ends.
    double t_min = 1e9, t_max = -1e9;
    for (const auto& [x, y] : pts) {
        t_min = std::min(t_min, t_of(x));
        t_max = std::max(t_max, t_of(x));
    }
    // The 0.01 degC allows for rounded coordinates in the file; the 2 degC on the inner side shows
    // that the curve is not cut short.
    EXPECT_GE(t_min, lo - 0.01);
    EXPECT_LT(t_min, lo + 2);
    EXPECT_LE(t_max, hi + 0.01);
    EXPECT_GT(t_max, hi - 2);

    // Every tenth point lies on the independent evaluation's curve, within a
    // tenth of a drawing unit (the deviation of subrange 4 moves the curve
    // by two units at its low end).
    std::string cases;
    std::vector<std::pair<double, double>> checked;
    for (std::size_t i = 0; i < pts.size(); i += 10) {
        const double t_c = t_of(pts[i].first);
        const int sub = t_c < 0.01 ? 4 : 7;
        // A rounded coordinate can land just outside the union, where the evaluation has no value,
        // so the request is clamped to the limits. The lower subrange is asked below 0.01 degC and
        // the upper from there on.
        cases += "fwd " + std::to_string(sub) + " " + g17(std::clamp(t_c, lo, hi)) + coef_words(sub) + "\n";
        checked.push_back({t_c, r_of(pts[i].second)});
    }
    dir.write("cases.txt", cases);
    // The module normally reads requests from standard input; pointing sys.stdin at the file lets
    // its main be used unchanged. Answers come in request order, which is the order of checked.
    std::istringstream ref(python(dir, "import its90_reference\nsys.stdin = open('cases.txt')\nits90_reference.main()\n"));
    for (const auto& [t_c, r] : checked) {
        std::string w;
        ref >> w;
        ASSERT_NE(w, "none") << t_c;
        EXPECT_NEAR(r, std::strtod(w.c_str(), nullptr) * r_tpw, 0.1 * ohm_per_unit) << "at " << t_c << " degC";
    }
}

TEST(Its90SubrangeFit, TheRatioAtTheTriplePointComesFromAModelFile) {
    temp_dir dir(false);
    put_catalogue(dir);
    // No triple point among them.
    for (int n : {4, 7})
        for (const auto& pt : points_by_subrange().at(n)) ASSERT_GT(std::fabs(pt.first - 0.01), 0.5);
    put_points(dir, {4, 7});
    write_four_seven(dir, "tpw.json", r_tpw);
    write_four_seven(dir, "other.json", 25.4);
    const std::string fit = "fit p.txt --kind its90 --low 4 --high 7 ";

    auto given = cli_test::run_cli(fit + "--from tpw.json --model out.json", dir.path);
    ASSERT_EQ(given.status, 0) << given.err;
    EXPECT_NE(given.out.find("  R_TPW  = 25.5              (given)"), std::string::npos) << given.out;
    model_document out;
    ASSERT_EQ(model_from_json(file_bytes(dir.path + "/out.json"), out), "");
    ASSERT_EQ(out.model.sub.count, 2);
    // Exact equality: a given R_TPW is passed through to the new model and not adjusted by the
    // fit.
    EXPECT_EQ(out.model.r0, r_tpw);
    for (int k = 0; k < 2; ++k) {
        const its90_deviation& got = out.model.sub.dev[static_cast<std::size_t>(k)];
        for (int i = 0; i < its90_subrange(got.subrange)->n_coef; ++i) {
            const double w = its90_sets[got.subrange - 1].coef[static_cast<std::size_t>(i)];
            EXPECT_NEAR(got.coef[static_cast<std::size_t>(i)], w, 1e-7 * std::fabs(w)) << got.subrange << " " << i;
        }
    }
    // The model's R_TPW is the one used: another gives other coefficients
    // and residuals of millikelvins.
    auto other = cli_test::run_cli(fit + "--from other.json --model other_out.json", dir.path);
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_NE(other.out.find("  R_TPW  = 25.4              (given)"), std::string::npos) << other.out;
    model_document o2;
    ASSERT_EQ(model_from_json(file_bytes(dir.path + "/other_out.json"), o2), "");
    EXPECT_EQ(o2.model.r0, 25.4);
    EXPECT_GT(std::fabs(o2.model.sub.dev[0].coef[0] - its90_sets[3].coef[0]), 1e-4);

    // Without it, or from a model of another kind, there is no R_TPW.
    auto none = cli_test::run_cli(fit, dir.path);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("need R at the triple point of water: give a point at 0.01 degC, the R_TPW option or a "
                            "model with R_TPW"),
              std::string::npos)
        << none.err;
    // Without --kind the command fits a Callendar-Van Dusen model, which gives a valid model file
    // of the wrong kind for the next command.
    auto c = cli_test::run_cli("fit p.txt --model cvd.json", dir.path);
    ASSERT_EQ(c.status, 0) << c.err;
    auto wrong = cli_test::run_cli(fit + "--from cvd.json", dir.path);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("cvd.json: holds a Callendar-Van Dusen model, not the kind fitted here"), std::string::npos)
        << wrong.err;
}


TEST(Its90SubrangeFit, FitPlotOfASubrangeFit) {
    temp_dir dir(false);
    put_catalogue(dir);
    put_points(dir, {4, 7});
    const std::string fit = "fit p.txt --kind its90 --low 4 --high 7 --rtpw 25.5 ";
    // The opening bytes tell the formats apart, so a picture written in another format than its
    // name says is caught.
    const struct {
        const char* name;
        std::string head;
    } pictures[] = {{"r.svg", "<?xml"}, {"r.png", "\x89PNG"}, {"r.pdf", "%PDF"}};
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        auto r = cli_test::run_cli(fit + "--plot " + p.name, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(file_bytes(dir.path + "/" + p.name).substr(0, p.head.size()), p.head);
    }
    // The first bytes say nothing about the rest, so the SVG is also parsed in full; an unclosed
    // element or unescaped text would fail here.
    auto xml = cli_test::run_script("python3 -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' r.svg",
                                    dir.path);
    EXPECT_EQ(xml.status, 0) << xml.err;

    // Refused, nothing written: a picture type not known, a fit the points
    // do not allow (660 degC is past subrange 8), two outputs on standard
    // output.
    const struct {
        std::string args;
        int status;
        const char* message;
    } refusals[] = {
        {fit + "--plot q.gif", 2, "--plot q.gif: unknown picture type (use .png, .svg or .pdf)"},
        {"fit p.txt --kind its90 --low 4 --high 8 --rtpw 25.5 --plot q.svg", 1,
         "is outside -189.3442..419.527 degC, the range of the subranges fitted"},
        {fit + "--plot - --model -", 2, "only one of --tbl, --model and --plot can be - (standard output)"},
        {fit + "--plot q.svg --tbl q.TBL", 1, "a table file holds the ITS-90 deviation functions 4 and 8 only"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.args);
        auto r = cli_test::run_cli(c.args, dir.path);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Looked for after each refusal and under all three names. In the last case the picture
        // alone would have been possible, so this shows that the table file is checked before any
        // output is written.
        for (const char* f : {"q.gif", "q.svg", "q.TBL"}) EXPECT_FALSE(std::ifstream(dir.path + "/" + f).good()) << f;
    }
}

TEST(Its90ModelFile, CoefficientUncertaintyFollowsTheCovarianceOfAVersionTwoModel) {
    temp_dir dir(false);
    put_catalogue(dir);
    // R_TPW, a4, b4, a7, b7, c7, with correlations inside each subrange and
    // between R_TPW and a4.
    const std::vector<double> cov = {
        1e-10,  5e-12, 0,      0,      0,      0,      //
        5e-12,  1e-12, 6e-13,  0,      0,      0,      //
        0,      6e-13, 1e-12,  0,      0,      0,      //
        0,      0,     0,      4e-12,  -3e-12, 1e-12,  //
        0,      0,     0,      -3e-12, 4e-12,  -1e-12, //
        0,      0,     0,      1e-12,  -1e-12, 1e-12,  //
    };
    write_four_seven(dir, "m.json", r_tpw,
                     {model_param::r0, sub_param(0, 0), sub_param(0, 1), sub_param(1, 0), sub_param(1, 1), sub_param(1, 2)},
                     cov);
    // The independent figure: central differences of the 40-digit evaluation
    // in every parameter, through the matrix.
    std::string c_text = "[";
    for (double v : cov) c_text += g17(v) + ",";
    c_text += "]";
    // Propagates the covariance as sqrt(g C g), where g holds the derivative by each of the six
    // parameters from a step of 1e-12 either way. Row i, column j of C is element 6 i + j. The
    // parameters are split as R_TPW, two coefficients of subrange 4 and three of 7, the order of
    // the matrix. For resistances 10 and 20 ohm are below R_TPW and use subrange 4; 40 and 70 use
    // 7.
    const std::string script = R"(import its90_reference as ref
from mpmath import mp, mpf, sqrt
C = )" + c_text + R"(
p0 = [mpf(25.5)] + [mpf(x) for x in ')" + coef_words(4) + coef_words(7) + R"('.split()]
def split(p):
    return p[0], p[1:3], p[3:6]
def r_of(t, p):
    r, k4, k7 = split(p)
    return r * (ref.forward(4, t, k4) if mpf(t) < mpf('0.01') else ref.forward(7, t, k7))
def t_of(R, p):
    r, k4, k7 = split(p)
    w = mpf(R) / r
    return ref.inverse(4, w, k4) if w < 1 else ref.inverse(7, w, k7)
def u(f, x):
    h = mpf('1e-12')
    g = []
    for i in range(6):
        up = list(p0); up[i] += h
        dn = list(p0); dn[i] -= h
        g.append((f(x, up) - f(x, dn)) / (2 * h))
    return sqrt(sum(g[i] * C[6 * i + j] * g[j] for i in range(6) for j in range(6)))
for t in ['-150', '-40', '100', '450']:
    print(mp.nstr(u(r_of, t), 12))
for R in ['10', '20', '40', '70']:
    print(mp.nstr(u(t_of, R), 12))
)";
    // The script prints four u(R) and then four u(t), and the two loops below read them from this
    // one stream in that order, so their lists must stay in step with the script's.
    std::istringstream want(python(dir, script));
    // table --u-t 0: the coefficients' part alone, in full.
    auto table = cli_test::run_cli("table m.json -f csv --from -150 --to 450 --increment 10 --u-t 0", dir.path);
    ASSERT_EQ(table.status, 0) << table.err;
    std::map<double, double> u_at;
    std::istringstream rows(table.out);
    std::string row;
    std::getline(rows, row);
    while (std::getline(rows, row)) {
        std::vector<double> f;
        std::istringstream cols(row);
        for (std::string cell; std::getline(cols, cell, ',');) f.push_back(std::strtod(cell.c_str(), nullptr));
        ASSERT_GE(f.size(), 3u) << row;
        // Keyed by the temperature as parsed, with u(R) from the third column. The lookups need
        // exact doubles, which works because the temperatures are whole degrees.
        u_at[f[0]] = f[2];
    }
    for (double t_c : {-150.0, -40.0, 100.0, 450.0}) {
        double w;
        want >> w;
        // Checked first, because indexing the map with a temperature that is not there would add
        // it with an uncertainty of zero.
        ASSERT_TRUE(u_at.count(t_c)) << t_c;
        EXPECT_NEAR(u_at[t_c], w, 1e-6 * w) << "u(R) at " << t_c << " degC";
        // convert prints it to four digits.
        auto c = cli_test::run_cli("convert m.json " + g17(t_c) + "C --u-t 0", dir.path);
        ASSERT_EQ(c.status, 0) << c.err;
        const std::size_t at = c.out.find("coefficients ");
        ASSERT_NE(at, std::string::npos) << c.out;
        // The 13 steps over the word "coefficients " to its number. Rounding to four digits is off
        // by at most half a unit of the last, 0.0005 in 1.000 or 5e-4 in relative terms, so 6e-4
        // admits the rounding and little else.
        EXPECT_NEAR(std::strtod(c.out.c_str() + at + 13, nullptr), w, 6e-4 * w) << c.out;
    }
    for (double r : {10.0, 20.0, 40.0, 70.0}) {
        double w;
        want >> w;
        // The reading's own uncertainty is set to zero, as with --u-t 0 above, and what remains is
        // the coefficients' part carried into temperature.
        auto c = cli_test::run_cli("convert m.json " + g17(r) + "ohm --u-r 0", dir.path);
        ASSERT_EQ(c.status, 0) << c.err;
        const std::size_t at = c.out.find("coefficients ");
        ASSERT_NE(at, std::string::npos) << c.out;
        EXPECT_NEAR(std::strtod(c.out.c_str() + at + 13, nullptr), w, 6e-4 * w) << r << " ohm: " << c.out;
    }
}

} // namespace resitab
