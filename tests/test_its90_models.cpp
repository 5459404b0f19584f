// ITS-90 subrange curves as models: fits of every subrange and every
// allowed combination recover coefficients from points of the independent
// evaluation (tests/its90_reference.py), the fit's refusals from both sides
// of each limit, model files of version 2, and the built program's
// convert, table and table-file refusal on them.

#include <gtest/gtest.h>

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

namespace resitab {
namespace {

// Coefficients of the size certificates give, one set per subrange.
const its90_deviation sets[11] = {
    {1, {-2e-4, 1e-5, 1e-6, 5e-8, 3e-9, 2e-10, 1e-11}},
    {2, {-1.5e-4, 2e-5, 3e-6, -1e-6, 2e-7}},
    {3, {-1.8e-4, -3e-5, 4e-6}},
    {4, {-1.951465e-2, -1.742478e-4}},
    {5, {-2.8e-4, -3.2e-5}},
    {6, {-2.98e-4, -2.35e-5, 5.06e-6, 1.2e-5}},
    {7, {-2.98e-4, -2.35e-5, 5.06e-6}},
    {8, {-1.949075e-2, -2.148739e-4}},
    {9, {-1.6e-4, 1.1e-5}},
    {10, {-1.2e-4}},
    {11, {9e-5}},
};

constexpr double r_tpw = 25.5;

std::string g17(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Temperatures for subrange n: n_coef + 2 of them over its range, away
// from 0.01 degC (and from 0..0.01 degC, which a lower subrange serves in
// a pair); subrange 6 has two above the aluminium point for its d.
std::vector<double> temperatures(int n) {
    const its90_subrange_def& def = *its90_subrange(n);
    std::vector<double> t;
    const double lo = def.t_lo, hi = def.t_hi;
    const int k = def.n_coef + 2;
    for (int i = 0; i < k; ++i) {
        double v = lo + (hi - lo) * i / (k - 1);
        if (std::fabs(v - 0.01) < 0.5 || (v >= 0 && v < 0.01)) v = n <= 5 ? -1.0 : 1.0;
        t.push_back(v);
    }
    if (n == 6) {
        t.push_back(700.0);
        t.push_back(900.0);
    }
    return t;
}

// Resistances at the temperatures of every subrange, from the 40-digit
// evaluation (R_TPW 25.5 ohm), by subrange.
std::map<int, std::vector<std::pair<double, double>>> reference_points() {
    std::vector<std::string> lines;
    std::vector<std::pair<int, double>> what;
    for (const its90_deviation& d : sets) {
        std::string coef;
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
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "python3 with mpmath (Debian python3-mpmath) must run " << cmd;
    std::ifstream out(dir.path + "/out.txt");
    std::map<int, std::vector<std::pair<double, double>>> pts;
    std::string word;
    for (const auto& [n, t] : what) {
        out >> word;
        EXPECT_NE(word, "none") << n << " at " << t;
        pts[n].push_back({t, std::strtod(word.c_str(), nullptr) * r_tpw});
    }
    return pts;
}

const std::map<int, std::vector<std::pair<double, double>>>& points_by_subrange() {
    static const auto pts = reference_points();
    return pts;
}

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
        for (int high = 0; high <= 11; ++high) {
            if ((high != 0 && high <= low) || !its90_combination_problem(low, high).empty()) continue;
            SCOPED_TRACE(std::to_string(low) + "+" + std::to_string(high));
            const points_file f = high ? file_of({low, high}) : file_of({low});
            const fit_report r = fit_its90_subranges(f, low, high, r_tpw);
            ASSERT_EQ(r.error, "");
            ASSERT_EQ(r.model.kind, model_kind::its90_sub);
            for (int k = 0; k < r.model.sub.count; ++k) {
                const its90_deviation& got = r.model.sub.dev[static_cast<std::size_t>(k)];
                const its90_deviation& want = sets[got.subrange - 1];
                for (int i = 0; i < its90_subrange(got.subrange)->n_coef; ++i) {
                    // The powers of ln W (up to the seventh in subrange 1)
                    // make the c terms of 1 to 3 the least determined by
                    // the points: 1e-4 of their size.
                    const double w = want.coef[static_cast<std::size_t>(i)];
                    const double rel = got.subrange <= 3 && i >= 2 ? 1e-4 : 1e-7;
                    EXPECT_NEAR(got.coef[static_cast<std::size_t>(i)], w, rel * std::fabs(w) + 1e-16)
                        << its90_subrange(got.subrange)->names[i];
                }
            }
            EXPECT_LT(r.max_mk, 1e-6);
            ++fitted;
        }
    }
    EXPECT_EQ(fitted, 11 + 4 * 6);
}

TEST(Its90SubrangeFit, PointsOutsideAndTooFewAreRefused) {
    // Subrange 8 alone: 419.527 degC is its end, 419.528 is past it.
    points_file f = file_of({8});
    f.points.push_back({419.527, 65.5, 0, 0, 90});
    EXPECT_EQ(fit_its90_subranges(f, 8, 0, r_tpw).error, "");
    f.points.back().t_c = 419.528;
    EXPECT_EQ(fit_its90_subranges(f, 8, 0, r_tpw).error,
              "line 90: 419.528 degC is outside 0..419.527 degC, the range of the subranges fitted");
    // Subrange 4 below: -189.3442 is its end.
    points_file g = file_of({4});
    g.points.push_back({-189.3443, 5.5, 0, 0, 91});
    EXPECT_NE(fit_its90_subranges(g, 4, 0, r_tpw).error.find("line 91: -189.3443 degC is outside"), std::string::npos);

    // Subrange 7 takes three coefficients: three points do, two do not.
    const auto& p7 = points_by_subrange().at(7);
    points_file three, two;
    for (int i = 0; i < 3; ++i) three.points.push_back({p7[static_cast<std::size_t>(i + 1)].first, p7[static_cast<std::size_t>(i + 1)].second, 0, 0, i + 2});
    two.points.assign(three.points.begin(), three.points.begin() + 2);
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
    f.points.push_back({0.01, r_tpw, 0, 0, 99});
    f.has_u_r = true;
    double sign = 1;
    for (cal_point& p : f.points) {
        p.u_r = 2e-5;
        p.r_ohm += sign * 1e-5;
        sign = -sign;
    }
    const fit_report a = fit_its90_subranges(f, 4, 8);
    const fit_report b = fit_its90(f);
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    EXPECT_NEAR(a.model.r0, b.model.r0, 1e-12);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(a.model.sub.dev[0].coef[i], b.model.its[i], 1e-10 * std::fabs(b.model.its[i]));
        EXPECT_NEAR(a.model.sub.dev[1].coef[i], b.model.its[2 + i], 1e-10 * std::fabs(b.model.its[2 + i]));
    }
    EXPECT_NEAR(a.chi2, b.chi2, 1e-8 * b.chi2);
    ASSERT_EQ(a.model.cov.size(), b.model.cov.size());
    for (std::size_t i = 0; i < a.model.cov.size(); ++i)
        EXPECT_NEAR(a.model.cov[i], b.model.cov[i], 1e-6 * std::fabs(b.model.cov[i]) + 1e-30) << i;
    EXPECT_EQ(param_name(a.model, a.model.params[0]), std::string("R_TPW"));
    EXPECT_EQ(param_name(a.model, a.model.params[1]), std::string("a4"));
    EXPECT_EQ(param_name(a.model, a.model.params[4]), std::string("b8"));
}

TEST(Its90ModelFile, VersionTwoRoundTripsAndIsRefusedWhereItIsWrong) {
    const its90_deviation devs[2] = {sets[3], sets[5]};
    model_document doc;
    doc.has_model = true;
    ASSERT_EQ(make_sub_model(r_tpw, devs, 2, doc.model), "");
    doc.model.params = {model_param::r0, sub_param(0, 0), sub_param(1, 3)};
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
    EXPECT_EQ(back.model.t_lo, -189.3442);
    EXPECT_EQ(back.model.t_hi, 961.78);
    EXPECT_EQ(model_to_json(back), text);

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
    two_high["model"].erase("covariance");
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
    dir.write("RESITAB.DAT", file_bytes(std::string(RESITAB_SOURCE_DIR) + "/data/RESITAB.DAT"));
    const its90_deviation devs[2] = {sets[0], sets[5]};
    model_document doc;
    doc.has_model = true;
    ASSERT_EQ(make_sub_model(r_tpw, devs, 2, doc.model), "");
    dir.write("m.json", model_to_json(doc));
    // Against the independent evaluation, R_TPW 25.5 ohm.
    const auto& p1 = points_by_subrange().at(1);
    const auto& p6 = points_by_subrange().at(6);
    for (const auto& [t_c, r] : {p1[1], p1[3], p6[2], p6.back()}) {
        SCOPED_TRACE(t_c);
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
        const double r = std::strtod(row.c_str() + row.find(',') + 1, nullptr);
        EXPECT_NEAR(r, r_tpw * its90_ratio(doc.model.sub, t_c), 1e-12 * r) << row;
        ++n;
    }
    EXPECT_EQ(n, 13);

    // A table file holds functions 4 and 8 only: subranges 1 and 6 are
    // refused with the reason, 4 and 8 are written as the custom table.
    auto tbl = cli_test::run_cli("model m.json OUT.TBL", dir.path);
    EXPECT_EQ(tbl.status, 1);
    EXPECT_NE(tbl.err.find("a table file holds the ITS-90 deviation functions 4 and 8 only"), std::string::npos)
        << tbl.err;
    EXPECT_NE(tbl.err.find("subrange 1 cannot be stored in one"), std::string::npos) << tbl.err;
    const its90_deviation four_eight[2] = {sets[3], sets[7]};
    model_document fe;
    fe.has_model = true;
    ASSERT_EQ(make_sub_model(100.0, four_eight, 2, fe.model), "");
    dir.write("fe.json", model_to_json(fe));
    auto ok = cli_test::run_cli("model fe.json FE.TBL", dir.path);
    EXPECT_EQ(ok.status, 0) << ok.err;
}

TEST(Its90SubrangeFit, TheFitCommandTakesTheSubranges) {
    temp_dir dir(false);
    dir.write("RESITAB.DAT", file_bytes(std::string(RESITAB_SOURCE_DIR) + "/data/RESITAB.DAT"));
    std::ostringstream pts;
    pts.precision(17);
    pts << "t_degC R_ohm\n";
    for (int n : {4, 7})
        for (const auto& [t_c, r] : points_by_subrange().at(n)) pts << t_c << " " << r << "\n";
    dir.write("p.txt", pts.str());
    auto fit = cli_test::run_cli("fit p.txt --kind its90 --low 4 --high 7 --rtpw 25.5 --model m.json", dir.path);
    ASSERT_EQ(fit.status, 0) << fit.err;
    EXPECT_NE(fit.out.find("ITS-90 subrange 4 and 7 fit of p.txt: 9 points, 4 degrees of freedom"), std::string::npos)
        << fit.out;
    EXPECT_NE(fit.out.find("  a7     = -0.000298 "), std::string::npos) << fit.out;
    EXPECT_NE(fit.out.find("  c7     = 5.06e-06 "), std::string::npos) << fit.out;
    model_document doc;
    ASSERT_EQ(model_from_json(file_bytes(dir.path + "/m.json"), doc), "");
    EXPECT_EQ(doc.model.kind, model_kind::its90_sub);
    EXPECT_EQ(doc.model.sub.dev[1].subrange, 7);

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
