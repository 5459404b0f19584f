// The fit and model subcommands run in-process: points files in, table
// files and model files out, refusals with their exit status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "calc/calc.h"
#include "calc/model.h"
#include "files/model_file.h"
#include "files/tblformat.h"
#include "harness.h"
#include "cli/calib_commands.h"
#include "app/resitab.h"
#include "tbl_records.h"

namespace resitab {
namespace {

namespace fs = std::filesystem;

// Holds what one captured call left behind: the value f returned, taken as the exit status, and
// the complete text it sent to each stream.
struct captured {
    int status;
    std::string out, err;
};

// Runs f with standard output and error going to files, and returns both.
template <typename F>
captured capture(F f) {
    // Text still waiting in the stdio buffers belongs to the test runner. Unless it is flushed
    // before the switch, it would come out later and count as f's output.
    std::fflush(stdout);
    std::fflush(stderr);
    // Temporary files take output of any length, whereas a pipe that nobody reads until f returns
    // could fill up and block it.
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    // The copies keep the real streams reachable while 1 and 2 point elsewhere. Switching
    // descriptors rather than FILE objects also catches output that doesn't pass through stdio.
    const int saved_out = dup(1), saved_err = dup(2);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    captured c{};
    c.status = f();
    // This flush must come before the descriptors are restored, or the tail of f's output would go
    // to the real streams and be absent from the result.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    // Descriptors 1 and 2 are restored by now, so the copies can go. The fuzz test captures up to
    // 400 times in one process, and copies left open would add up.
    close(saved_out);
    close(saved_err);
    auto slurp = [](FILE* file) {
        std::string s;
        // The duplicated descriptor shares its file position with this FILE, so after f's writes
        // it stands at the end. Without the rewind nothing would be read.
        std::rewind(file);
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) s.append(buf, n);
        // Closing a file made by tmpfile also deletes it, so each one may be read only once.
        std::fclose(file);
        return s;
    };
    c.out = slurp(out);
    c.err = slurp(err);
    return c;
}

std::string slurp(const fs::path& p) { return file_bytes(p.string()); }

// A table record whose current table is a custom Callendar-Van Dusen slot.
tbl_record custom_cvd_record(float r0, int16_t tmin_f, int16_t tmax_f, double a, double b, double c) {
    tbl_record r;
    r.table_type = family_custom_cvd;
    // The code goes into both the slot and the record, which makes the custom slot the current
    // table. A test that wants the slot unused changes the record's code and type and leaves the
    // slot's code alone.
    std::strcpy(r.slot.code, "PX");
    std::strcpy(r.code, "PX");
    r.slot.r0 = r0;
    // The limits are whole degrees Fahrenheit: -328 stands for -200 degC and 1562 for 850 degC.
    r.slot.tmin_f = tmin_f;
    r.slot.tmax_f = tmax_f;
    r.custompt[0] = a;
    r.custompt[1] = b;
    r.custompt[2] = c;
    return r;
}

// Gives each test an empty directory and fresh program state. The process id keeps test programs
// running side by side apart; tests within one process share the name, so they rely on TearDown
// removing the directory.
class FitCommand : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        reset_program_state();
        dir = fs::temp_directory_path() / ("resitab-fit-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        reset_program_state();
    }
    // Binary mode keeps table bytes, zeros and a byte order mark exactly as given. The stream is a
    // temporary that closes at the end of its statement, so the file is complete before its path
    // is returned.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
};

std::string cvd_points_text(const double* abc, double r0, const std::vector<double>& temps) {
    std::ostringstream s;
    // Seventeen significant digits bring a double back unchanged, so the text adds no rounding
    // error to the computed resistances.
    s.precision(17);
    s << "# exact points\nt_degC, R_ohm\n";
    for (double t : temps) s << t << ", " << pt_resistance(t, 0, abc, r0) << "\n";
    return s.str();
}

// Residuals that round to zero show no sign: exact points leave residuals
// of a few 1e-13 ohm, of either sign, and the report reads 0.0000 for them,
// never -0.0000; the correlation matrix the same.
TEST_F(FitCommand, TheReportShowsNoNegativeZero) {
    points_file pts;
    const double temps[] = {-190, -120, -60, -20, 0, 30, 100, 250, 400, 600, 800};
    int line = 2;
    // The factor moves each point off the curve by a trace that follows the sign of t: up by 8e-13
    // of the value at 800 degC, down by 1.9e-13 at -190, and not at all at 0.
    for (double t : temps) pts.points.push_back({t, pt_resistance(t, 0, tcr385, 100) * (1 + 1e-15 * t), 0, 0, line++});
    const fit_report rep = fit_cvd(pts);
    ASSERT_EQ(rep.error, "");
    bool negative = false;
    // Four decimals round anything smaller than 5e-5 to zero, so a residual between -5e-5 and 0 is
    // one that plain formatting would print as -0.0000.
    for (const auto& f : rep.residuals) negative = negative || (f.mohm < 0 && f.mohm > -5e-5);
    // Without such a residual the search for -0.0000 below would pass without having tested
    // anything.
    ASSERT_TRUE(negative) << "no residual of the kind this test needs";
    const std::string text = fit_report_text(rep, "exact.txt");
    EXPECT_EQ(text.find("-0.0000"), std::string::npos) << text;
    EXPECT_NE(text.find(" 0.0000 "), std::string::npos) << text;
}

// Follows one fit through its three results: the printed report, the table file and the model
// file. The points lie on a known curve, so each result can be checked against the coefficients
// that made them.
TEST_F(FitCommand, CvdFitWritesATableFileTheReaderTakes) {
    const double abc[3] = {3.9083e-3, -5.775e-7, -4.183e-12};
    fit_command o;
    // Eight points less the four unknowns R0, A, B and C leave four degrees of freedom.
    // Temperatures below 0 degC are needed because C has no effect above it.
    o.points = write("run.csv", cvd_points_text(abc, 100.0, {-200, -100, -50, 0, 100, 200, 400, 600}));
    o.tbl = (dir / "FIT.TBL").string();
    o.model = (dir / "fit.json").string();
    const captured c = capture([&] { return run_fit(o); });
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.err, "");
    EXPECT_NE(c.out.find("Callendar-Van Dusen fit of " + o.points + ": 8 points, 4 degrees of freedom"),
              std::string::npos)
        << c.out;
    EXPECT_NE(c.out.find("A      = 0.0039083"), std::string::npos) << c.out;
    // Alpha is A + 100 B: 3.9083e-3 - 5.775e-5 = 3.85055e-3.
    EXPECT_NE(c.out.find("alpha  = 0.00385055"), std::string::npos) << c.out;
    // The IEC 60751:2008 set's Callendar form: delta = 1e4 * 5.775e-7 /
    // 0.00385055, beta = 1e8 * 4.183e-12 / 0.00385055, to ten digits.
    EXPECT_NE(c.out.find("delta  = 1.499785745\n"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("beta   = 0.1086338315\n"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("Residuals (measured minus fitted)"), std::string::npos);

    tbl_record r;
    ASSERT_EQ(decode_tbl(slurp(dir / "FIT.TBL"), r), "");
    EXPECT_STREQ(r.code, "PX");
    EXPECT_EQ(r.table_type, family_custom_cvd);
    EXPECT_EQ(r.slot.r0, 100.0f);
    // The table's range follows the points, converted to Fahrenheit: -200 degC gives -328 and 600
    // degC gives 1112.
    EXPECT_EQ(r.curset.low_f, -328);
    EXPECT_EQ(r.curset.high_f, 1112);
    // The tolerance is relative because the coefficients run from about 4e-3 down to 4e-12; an
    // absolute one loose enough for A would accept any small value for C.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.custompt[k], abc[k], std::fabs(abc[k]) * 1e-9);

    model_document doc;
    ASSERT_EQ(model_from_json(slurp(dir / "fit.json"), doc), "");
    EXPECT_TRUE(doc.has_model && doc.has_source && doc.has_settings);
    EXPECT_EQ(doc.source.points_file, o.points);
    EXPECT_EQ(doc.source.residuals.size(), 8u);
    EXPECT_EQ(doc.model.params.size(), 4u);
}

TEST_F(FitCommand, Its90FitTakesRtpwFromAModelFile) {
    // Points without one at 0.01 degC: R_TPW comes from --from.
    curve_model m;
    m.kind = model_kind::its90;
    m.r0 = 99.9968;
    m.its = {-1.951465e-2, -1.742478e-4, -1.949075e-2, -2.148739e-4};
    std::ostringstream pts;
    pts.precision(17);
    // Two points on each side of the triple point of water, computed from the model itself, match
    // its four coefficients. Nothing is left over, and the fit has to return the coefficients it
    // started from.
    for (double t : {-189.3442, -38.8344, 231.928, 419.527}) pts << t << " " << model_resistance(m, t) << "\n";
    model_document from;
    from.has_model = true;
    from.model = m;
    from.model.t_lo = -189.3442;
    from.model.t_hi = 419.527;
    fit_command o;
    o.kind = "its90";
    o.points = write("sprt.txt", pts.str());
    o.from = write("sprt.json", model_to_json(from));
    o.tbl = (dir / "SPRT.TBL").string();
    o.unit = "F";
    const captured c = capture([&] { return run_fit(o); });
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_NE(c.out.find("no degrees of freedom left"), std::string::npos) << c.out;
    tbl_record r;
    ASSERT_EQ(decode_tbl(slurp(dir / "SPRT.TBL"), r), "");
    EXPECT_STREQ(r.code, "PIX");
    EXPECT_EQ(r.curset.unit, 'F');
    // The limits stay inside the fitted range: -189.3442 degC is -308.82 degF and becomes -308,
    // not the nearer -309, while 419.527 degC is 787.15 degF and becomes 787.
    EXPECT_EQ(r.slot.tmin_f, -308);
    EXPECT_EQ(r.slot.tmax_f, 787);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(r.customits[k], m.its[k], std::fabs(m.its[k]) * 1e-9);

    // Without --from there is no R_TPW.
    o.from.clear();
    // Only the model file has been taken away since the successful run, so the refusal can have no
    // other cause.
    const captured none = capture([&] { return run_fit(o); });
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("need R at the triple point of water"), std::string::npos) << none.err;
}

// Status 2 is for a points file whose text can't be read; status 1 is for points that read well
// but give no fit, or a fit the table can't hold.
TEST_F(FitCommand, RefusalsAndTheirStatus) {
    // The fit of these points succeeds, since A = 5.1e-3 is a usable slope. The refusal comes only
    // when the table file is to be written, where A may not exceed 4.9e-3.
    const double steep[3] = {5.1e-3, -5.775e-7, 0};
    struct Case {
        const char* what;
        std::string points;
        std::string extra_kind;
        int status;
        const char* message;
    } cases[] = {
        {"bad line", "0 100\n50 1x9\n", "cvd", 2, "run.csv: line 2: '1x9' is not a number"},
        {"too few", "0 100\n100 138.5\n", "cvd", 1, "run.csv: 3 unknowns (R0, A and B) need at least 3 points; the file gives 2"},
        {"one temperature", "50 119\n50 119.1\n50 118.9\n", "cvd", 1, "run.csv: the points do not determine R0, A and B"},
        {"A outside the dialog's limits", cvd_points_text(steep, 100, {0, 100, 200, 300}), "cvd", 1,
         "FIT.TBL: not written: A = 0.0051 is outside 3.8e-3..4.9e-3 (the custom-table limits)"},
        {"outside function 8", "0.01 100\n450 260\n", "its90", 1,
         "run.csv: line 2: 450 degC is above 419.527 degC, where deviation function 8 ends"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Clears the target so that the check at the end of the loop speaks for this case alone.
        fs::remove(dir / "FIT.TBL");
        fit_command o;
        o.points = write("run.csv", k.points);
        o.kind = k.extra_kind;
        o.tbl = (dir / "FIT.TBL").string();
        const captured c = capture([&] { return run_fit(o); });
        EXPECT_EQ(c.status, k.status);
        EXPECT_NE(c.err.find(k.message), std::string::npos) << c.err;
        EXPECT_FALSE(fs::exists(dir / "FIT.TBL"));
    }
}

// A degenerate fit writes nothing and says why once, with status 1.
TEST_F(FitCommand, DegenerateFitsWriteNothing) {
    struct Case {
        const char* what;
        const char* points;
        const char* message;
    } cases[] = {
        {"three points at one temperature", "-50 80.3\n-50 80.31\n-50 80.29\n",
         "the points do not determine a4 and b4 (they lie at too few different temperatures)"},
        {"a curve with no value at the points", "100 100\n200 500\n300 1\n",
         "line 1: the fitted curve has no finite value there (the points do not determine a usable curve)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fit_command o;
        o.kind = "its90";
        // R_TPW is supplied so that these cases get past the refusal for a missing one and reach
        // the fit itself.
        o.r_tpw = "100";
        o.points = write("run.txt", k.points);
        o.model = (dir / "fit.json").string();
        o.tbl = (dir / "FIT.TBL").string();
        const captured c = capture([&] { return run_fit(o); });
        EXPECT_EQ(c.status, 1);
        // The whole error text is compared, not searched, so a repeated or additional message
        // fails the test.
        EXPECT_EQ(c.err, "resitab: " + o.points + ": " + k.message + "\n");
        EXPECT_EQ(c.out, "");
        EXPECT_FALSE(fs::exists(dir / "fit.json"));
        EXPECT_FALSE(fs::exists(dir / "FIT.TBL"));
    }
}

TEST_F(FitCommand, ModelConvertsTableFilesBothWays) {
    // A table file through JSON and back is the same file.
    tbl_record r = custom_cvd_record(1000.5f, -100, 800, 3.91e-3, -5.8e-7, -4.1e-12);
    r.curset.incr = 0.25f;
    const tbl_bytes bytes = encode_tbl(r);
    const std::string tbl = write("IN.TBL", std::string(bytes.begin(), bytes.end()));
    model_command to_json{tbl, (dir / "in.json").string()};
    captured c = capture([&] { return run_model(to_json); });
    ASSERT_EQ(c.status, 0) << c.err;
    model_document doc;
    ASSERT_EQ(model_from_json(slurp(dir / "in.json"), doc), "");
    EXPECT_TRUE(doc.has_model); // the custom table is the model
    // 1000.5 has an exact binary form, so the float in the record and the double read from JSON
    // can be compared for equality.
    EXPECT_EQ(doc.model.r0, 1000.5);
    model_command back{(dir / "in.json").string(), (dir / "OUT.TBL").string()};
    c = capture([&] { return run_model(back); });
    ASSERT_EQ(c.status, 0) << c.err;
    // All bytes are compared, so the model file must carry the record's settings, such as the 0.25
    // increment, as well as the curve.
    EXPECT_EQ(slurp(dir / "OUT.TBL"), std::string(bytes.begin(), bytes.end()));

    // A damaged model file is refused with the field named.
    std::string text = slurp(dir / "in.json");
    // Only the version digit changes and the rest stays valid, so the refusal must come from the
    // version. If the JSON spelling ever changes, find returns npos and replace throws, so the
    // case can't pass unnoticed.
    text.replace(text.find("\"version\": 1"), 12, "\"version\": 7");
    model_command bad{write("bad.json", text), (dir / "BAD.TBL").string()};
    c = capture([&] { return run_model(bad); });
    EXPECT_EQ(c.status, 2);
    EXPECT_NE(c.err.find("bad.json: version 7 is not supported; this program reads versions 1 and 2"), std::string::npos)
        << c.err;
    EXPECT_FALSE(fs::exists(dir / "BAD.TBL"));
}

// What would not read back is refused with the field named, and nothing
// is written; OUT names the other form and is never IN itself.
TEST_F(FitCommand, ModelRefusesConversionsThatWouldNotReadBack) {
    const tbl_record good = custom_cvd_record(100.0f, -328, 1562, 3.9083e-3, -5.775e-7, -4.183e-12);
    // Each file starts from a fresh copy of the good record and gets at most one defect. The edit
    // is a plain function pointer, so the lambdas passed in can't capture anything.
    auto tbl = [&](const std::string& name, void (*edit)(tbl_record&)) {
        tbl_record r = good;
        if (edit) edit(r);
        const tbl_bytes b = encode_tbl(r);
        return write(name, std::string(b.begin(), b.end()));
    };
    const std::string in = tbl("IN.TBL", nullptr);
    const std::string json = write("in.json", "\xEF\xBB\xBF" + [&] {
        model_document d;
        // Only the settings are present, with no model, so the table files made from this document
        // further down must be rebuilt from the settings alone.
        d.has_settings = true;
        d.settings = good;
        return model_to_json(d);
    }());
    // The link's name ends in .json and so satisfies the rule on extensions; only finding out
    // which file it leads to shows that OUT is IN.
    fs::create_symlink(in, dir / "link.json");
    struct Case {
        const char* what;
        std::string in, out;
        int status;
        std::string message;
    } cases[] = {
        {"custom R0 0", tbl("R0.TBL", [](tbl_record& r) { r.slot.r0 = 0.0f; }), "r0.json", 1,
         "R0.TBL: not converted: Damaged table file: custom table R0 not 0.99 to 6000 ohm"},
        {"range below absolute zero", tbl("COLD.TBL", [](tbl_record& r) { r.slot.tmin_f = -1000; }), "cold.json", 1,
         "COLD.TBL: not converted: model.range lies outside the equation's own range"},
        {"a coefficient not finite", tbl("NAN.TBL", [](tbl_record& r) { r.customits[2] = std::nan(""); }),
         "nan.json", 1, "NAN.TBL: not converted: settings.customits[2] is not a finite number"},
        {"an unused slot's R0 infinite",
         tbl("INF.TBL",
             [](tbl_record& r) {
                 // With another code and type as the current table, the custom slot is unused and
                 // the R0 range refusal of the first case doesn't arise. The infinite value must
                 // still be refused, as JSON has no number for it.
                 std::strcpy(r.code, "P1");
                 r.table_type = 0;
                 r.slot.r0 = HUGE_VALF;
             }),
         "inf.json", 1, "INF.TBL: not converted: settings.custom_slot.r0 is not a finite number"},
        {"same file", in, in, 2, "IN.TBL: a table file converts to a model file: name one ending in .json, or - for"},
        {"a link to IN", in, (dir / "link.json").string(), 2, "link.json: is " + in + " itself"},
        {"table file to .tbl", in, "out.tbl", 2, "out.tbl: a table file converts to a model file"},
        {"table file to no extension", in, "out", 2, "out: a table file converts to a model file"},
        {"model file to .json", json, "back.json", 2, "back.json: a model file converts to a table file: name one ending in .TBL"},
        {"model file to standard output", json, "-", 2, "-: a model file converts to a table file"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The count is taken after the case table has created its input files, so any difference
        // afterwards is the command's doing.
        std::size_t files = 0;
        for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++files;
        const std::string in_bytes = slurp(k.in);
        // A bare name such as r0.json is placed in the test directory; the input's own path, or
        // any name with a slash, is used as it stands.
        model_command m{k.in, k.out == in || k.out.find('/') != std::string::npos ? k.out : (dir / k.out).string()};
        const captured c = capture([&] { return run_model(m); });
        EXPECT_EQ(c.status, k.status);
        EXPECT_NE(c.err.find(k.message), std::string::npos) << c.err;
        EXPECT_EQ(c.out, "");
        std::size_t after = 0;
        for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++after;
        EXPECT_EQ(after, files) << "nothing written";
        // The file count would not show IN being overwritten, which is the danger when OUT is the
        // same file or a link to it.
        EXPECT_EQ(slurp(k.in), in_bytes);
    }

    // The accepted forms: .json in any case and -, .TBL in any case; a model
    // file with a byte order mark reads as one.
    for (const char* out : {"a.JSON", "b.json"}) {
        model_command m{in, (dir / out).string()};
        EXPECT_EQ(capture([&] { return run_model(m); }).status, 0) << out;
    }
    model_command to_stdout{in, "-"};
    const captured c = capture([&] { return run_model(to_stdout); });
    EXPECT_EQ(c.status, 0) << c.err;
    // Standard output must hold the document and nothing else. The comparison needs b.json, which
    // the loop above made from the same input.
    EXPECT_EQ(c.out, slurp(dir / "b.json"));
    for (const char* out : {"A.TBL", "b.tbl"}) {
        model_command m{json, (dir / out).string()};
        EXPECT_EQ(capture([&] { return run_model(m); }).status, 0) << out;
        // Both inputs were made from the same good record, so the table file written from the JSON
        // must equal IN.TBL byte for byte.
        EXPECT_EQ(slurp(dir / out), slurp(in)) << out;
    }
}

// The command itself over fuzzed table files: each one it converts comes
// back from the model file with the same meaningful bytes; each one it
// refuses leaves no file.
TEST_F(FitCommand, ModelRoundTripsFuzzedTableFiles) {
    record_maker maker(42);
    int converted = 0, refused = 0;
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const std::string bytes = maker.next();
        const std::string in = write("IN.TBL", bytes);
        const std::string json = (dir / "out.json").string(), back = (dir / "BACK.TBL").string();
        // Results of the round before must go first: an old out.json would look like a file left
        // by a refusal.
        fs::remove(json);
        fs::remove(back);
        const captured c = capture([&] { return run_model(model_command{in, json}); });
        if (c.status != 0) {
            ++refused;
            // The damage may hit any field, so either kind of refusal is accepted, but no other
            // status.
            EXPECT_TRUE(c.status == 1 || c.status == 2) << c.err;
            EXPECT_FALSE(fs::exists(json));
            continue;
        }
        // Once the first conversion has accepted a file, the way back may not refuse it; a refusal
        // here fails the test instead of being counted.
        const captured d = capture([&] { return run_model(model_command{json, back}); });
        ASSERT_EQ(d.status, 0) << d.err << slurp(json);
        ASSERT_EQ(slurp(back), meaningful_bytes(bytes)) << slurp(json);
        ++converted;
    }
    // These floors keep the test from passing emptily: of the 200 files, enough must take each
    // branch for both promises to be tried.
    EXPECT_GT(converted, 100);
    EXPECT_GT(refused, 20);
}

// An output file is staged under a name of its own making and renamed over
// the old file, whose mode it keeps: nothing planted beside the target (a
// link at a guessable temporary name) is written through.
TEST_F(FitCommand, OutputFilesReplaceTheOldFileWhole) {
    const tbl_record r = custom_cvd_record(100.0f, -328, 1562, 3.9083e-3, -5.775e-7, -4.183e-12);
    const tbl_bytes bytes = encode_tbl(r);
    const std::string in = write("IN.TBL", std::string(bytes.begin(), bytes.end()));
    const std::string out = write("out.json", "old");
    // Read and write for the owner and read for the group differs from the usual mode of a new
    // file, so finding it again afterwards shows that it was carried over.
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string victim = write("victim", "untouched");
    // The command runs in this process, so getpid() gives the same number it would see if it built
    // a temporary name this way. Writing to that name would change the victim file.
    fs::create_symlink(victim, out + ".tmp" + std::to_string(getpid()));

    model_command back{in, out};
    captured c = capture([&] { return run_model(back); });
    ASSERT_EQ(c.status, 0) << c.err;
    model_document doc;
    EXPECT_EQ(model_from_json(slurp(out), doc), "");
    // Renaming the planted link onto the target would leave a link here, even though reading
    // through it might still give a good document.
    EXPECT_FALSE(fs::is_symlink(out));
    EXPECT_EQ(fs::status(out).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(slurp(victim), "untouched");

    // A directory where no file can be made: refused with the reason.
    model_command nowhere{in, "/proc/out.json"};
    // On Linux, /proc accepts no new files even from root, so the refusal doesn't depend on who
    // runs the tests.
    c = capture([&] { return run_model(nowhere); });
    EXPECT_EQ(c.status, 1);
    // Only the fixed part of the message is compared; the reason that follows it is left open.
    EXPECT_NE(c.err.find("/proc/out.json: cannot write: "), std::string::npos) << c.err;
}

} // namespace
} // namespace resitab
