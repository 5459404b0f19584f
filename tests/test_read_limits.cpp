// Files a user names, read within one limit (16 MiB) with one message,
// the catalogue included, and inputs of that size read within bounded
// memory: the built program's peak resident set, as /usr/bin/time -v
// reports it, stays at most 64 MiB plus 8 times the input's size for
// inputs built to cost the readers most (deep nesting, long lists of empty
// or tiny values, many keys, a long string, a file of very short lines),
// and for every kind of fit of the points files that cost it most.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/tables.h"
#include "cli_run.h"
#include "harness.h"
#include "platform/files.h"

namespace resitab {
namespace {

namespace fs = std::filesystem;
using cli_test::run_script;
using cli_test::slurp;

constexpr std::size_t limit = user_file_limit;

// A test folder with the shipped catalogue.
struct read_dir {
    temp_dir dir{false};
    read_dir() { dir.write("RESITAB.DAT", slurp(std::string(RESITAB_SOURCE_DIR) + "/data/RESITAB.DAT")); }
    std::string at(const std::string& name) const { return dir.path + "/" + name; }
    // Writes head, then unit repeated, then tail, padded with spaces before
    // tail to exactly size bytes.
    void sized(const std::string& name, const std::string& head, const std::string& unit, const std::string& last,
               const std::string& tail, std::size_t size = limit) const {
        std::string text = head;
        text.reserve(size);
        const std::size_t room = size - head.size() - last.size() - tail.size();
        for (std::size_t n = unit.empty() ? 0 : room / unit.size(); n > 0; --n) text += unit;
        text.append(size - text.size() - last.size() - tail.size(), ' ');
        text += last;
        text += tail;
        std::ofstream(at(name), std::ios::binary) << text;
    }
};

const std::string model_head =
    "{\"format\":\"resitab-model\",\"version\":1,\"model\":{\"kind\":\"callendar-van-dusen\",\"R0_ohm\":100,"
    "\"coefficients\":{\"A\":0.0039083,\"B\":-5.775e-07,\"C\":-4.183e-12},\"range\":{\"low\":-200,\"high\":850,"
    "\"unit\":\"degC\"}},";
const std::string residual = "{\"line\":1,\"t_degC\":0,\"R_ohm\":0,\"residual_mohm\":0,\"residual_mK\":0}";

// Every file the command line reads by name and the catalogue: at the
// limit it is read, one byte more is refused with the one message.
TEST(ReadLimits, EveryNamedFileAndTheCatalogueHaveOneLimitAndOneMessage) {
    read_dir d;
    const std::string tbl = slurp(std::string(RESITAB_SOURCE_DIR) + "/tests/golden/known_state.tbl");
    const std::string catalogue = slurp(d.at("RESITAB.DAT"));
    d.dir.write("small.txt", slurp(std::string(RESITAB_SOURCE_DIR) + "/tests/fixtures/sensor_cvd.txt"));
    for (const std::size_t size : {limit, limit + 1}) {
        SCOPED_TRACE(size);
        const bool past = size > limit;
        d.sized("big.tbl", tbl, "\n", "", "", size);
        d.sized("big.json", model_head + "\"x\":\"", "a", "", "\"}", size);
        d.sized("pts.txt", "0 100\n100 138.5\n200 175.8\n", "\n", "", "", size);
        fs::create_directory(d.at("cat"));
        d.dir.write("cat/RESITAB.DAT", "");
        d.sized("cat/RESITAB.DAT", catalogue, "\n", "", "", size);
        const struct {
            const char* command;
            const char* folder;
            const char* refused;
        } cases[] = {
            {"table big.tbl --from 0 --to 10", "", "resitab: big.tbl: longer than 16 MiB\n"},
            {"convert big.json 100C", "", "resitab: big.json: longer than 16 MiB\n"},
            {"model big.json out.tbl", "", "resitab: big.json: longer than 16 MiB\n"},
            {"fit pts.txt", "", "resitab: pts.txt: longer than 16 MiB\n"},
            {"fit small.txt --from big.tbl", "", "resitab: big.tbl: longer than 16 MiB\n"},
            {"list", "/cat", "resitab: RESITAB.DAT: longer than 16 MiB\n"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.command);
            const cli_test::run_result r =
                run_script(std::string("\"$B\" ") + c.command + " </dev/null", d.dir.path + c.folder);
            if (past) {
                EXPECT_EQ(r.status, 2);
                EXPECT_EQ(r.err, c.refused);
            } else {
                EXPECT_EQ(r.status, 0) << r.err;
            }
        }
        // The screen's catalogue: past the limit the program ends with the
        // message, as for a damaged one.
        fresh_program();
        scoped_env path("PATH", "");
        temp_dir in_cat;
        fs::copy_file(d.at("cat/RESITAB.DAT"), in_cat.path + "/RESITAB.DAT");
        // Without a key the message stays on the screen.
        EXPECT_EQ(run_until_end(get_tables), past ? ended::out_of_keys : ended::returned);
        const std::string message = "RESITAB.DAT: longer than 16 MiB.  Press a key to exit ...";
        EXPECT_EQ(headless_row(1).substr(0, message.size()) == message, past) << headless_row(1);
    }
}

// The bound on the peak resident set of an input of the limit.
constexpr long bound_kb = (64 << 10) + 8 * static_cast<long>(limit >> 10);

// Runs the program with command (its standard output to /dev/null) under
// GNU time, which leaves its report in rss.txt.  (These two go unused
// where AddressSanitizer leaves the measurements out.)
[[maybe_unused]] cli_test::run_result peak_run(const read_dir& d, const char* command) {
    return run_script(std::string("/usr/bin/time -v -o rss.txt \"$B\" ") + command +
                          (std::strchr(command, '<') ? "" : " </dev/null") + " >/dev/null",
                      d.dir.path);
}

// The last run's peak resident set is within the bound.
[[maybe_unused]] void expect_bounded(const read_dir& d, const char* command) {
    const std::string report = slurp(d.at("rss.txt"));
    const std::size_t at = report.find("Maximum resident set size (kbytes): ");
    ASSERT_NE(at, std::string::npos) << report;
    const long kb = std::atol(report.c_str() + at + 36);
    EXPECT_GT(kb, 0);
    EXPECT_LE(kb, bound_kb) << "peak " << kb << " KiB for an input of 16 MiB";
    std::printf("# %s: peak %ld KiB (bound %ld KiB)\n", command, kb, bound_kb);
}

// The peak resident set of the program reading each input: at most
// 64 MiB plus 8 times the input's size, refused or read.
TEST(ReadLimits, InputsOfTheLimitAreReadInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer the resident set is mostly its shadow memory";
#else
    if (run_script("/usr/bin/time -v true").status != 0)
        FAIL() << "/usr/bin/time (Debian package time) must run for this test";
    read_dir d;
    d.sized("deep.json", "", "[", "", "");
    d.sized("flat.json", model_head + "\"x\":[", "0,", "0", "]}");
    {
        // Keys of their own: an ordered object searches its keys one by one.
        std::string keys = model_head + "\"x\":{\"k\":0";
        for (long n = 0; keys.size() < limit - 40; ++n) keys += ",\"k" + std::to_string(n) + "\":0";
        keys += "}}";
        keys.insert(keys.size() - 2, limit - keys.size(), ' ');
        std::ofstream(d.at("keys.json"), std::ios::binary) << keys;
    }
    d.sized("empties.json", model_head + "\"source\":{\"residuals\":[{}", ",{}", "", "]}}");
    d.sized("inner.json", model_head + "\"source\":{\"residuals\":[{\"line\":[0", ",0", "", "]}]}}");
    d.sized("residuals.json", model_head + "\"source\":{\"residuals\":[" + residual, "," + residual, "", "]}}");
    d.sized("string.json", model_head + "\"source\":{\"points_file\":\"", "a", "", "\"}}");
    d.sized("tiny.txt", "", "0 1\n", "x y\n", "");
    const struct {
        const char* command;
        int status;
        const char* err; // the start of the message
    } cases[] = {
        {"convert deep.json 100C", 2, "resitab: deep.json: nests deeper than 64 levels"},
        {"convert flat.json 100C", 2, "resitab: flat.json: holds more than 10000 values"},
        {"convert keys.json 100C", 2, "resitab: keys.json: holds more than 10000 values"},
        {"convert empties.json 100C", 2, "resitab: empties.json: source.residuals[0].line is missing"},
        {"convert inner.json 100C", 2, "resitab: inner.json: source.residuals[0].line must be a whole number"},
        {"convert residuals.json 100C", 0, ""},
        {"model residuals.json out.tbl", 0, ""},
        {"convert string.json 100C", 0, ""},
        {"fit tiny.txt", 2, "resitab: tiny.txt: line 4194304: 'x' is not a number"},
        {"fit - <tiny.txt", 2, "resitab: standard input: line 4194304: 'x' is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const cli_test::run_result r = peak_run(d, c.command);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.substr(0, std::strlen(c.err)), c.err) << r.err;
        expect_bounded(d, c.command);
    }
#endif
}

// Every kind of fit of a points file of the limit, with every output it
// writes, stays within the bound: the file of the most points (a few
// points of a Pt1 curve, then "0 1" lines, 4.2 million points), and one of
// long lines that state both uncertainties (weighted fits).
TEST(ReadLimits, FitsOfTheLimitStayInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer the resident set is mostly its shadow memory";
#else
    if (run_script("/usr/bin/time -v true").status != 0)
        FAIL() << "/usr/bin/time (Debian package time) must run for this test";
    read_dir d;
    // The IEC 60751 curve of R0 r0.
    auto pt = [](double t, double r0) {
        return r0 * (1 + 3.9083e-3 * t - 5.775e-7 * t * t + (t < 0 ? -4.183e-12 * (t - 100) * t * t * t : 0.0));
    };
    std::string head;
    for (const double t : {-150.0, -100.0, -50.0, 0.01, 50.0, 100.0, 150.0, 200.0, 300.0, 400.0}) {
        char line[64];
        std::snprintf(line, sizeof line, "%g %.9f\n", t, pt(t, 1.0));
        head += line;
    }
    d.sized("most.txt", head, "0 1\n", "", "");
    {
        std::string text = "t_degC R_ohm u_R_ohm u_t_K\n0.01 100.0039083 0.0010 0.0005\n";
        text.reserve(limit);
        char line[80];
        for (long i = 0; text.size() < limit - sizeof line; ++i) {
            const double t = -189.0 + std::fmod(static_cast<double>(i) * 0.6180339887, 608.0);
            const double noise = 0.002 * std::sin(static_cast<double>(i) * 1.3);
            std::snprintf(line, sizeof line, "%.6f %.7f 0.0020 0.0015\n", t, pt(t, 100.0) + noise);
            text += line;
        }
        text.append(limit - text.size(), ' ');
        std::ofstream(d.at("long.txt"), std::ios::binary) << text;
    }
    const struct {
        const char* command;
        const char* writes; // the files it makes
    } cases[] = {
        {"fit most.txt --plot m.png --model m.json --tbl m.tbl", "m.png m.json m.tbl"},
        {"fit most.txt --kind its90 --format json --plot m.svg", "m.svg"},
        {"fit most.txt --kind its90 --low 4 --high 8 --plot m.pdf", "m.pdf"},
        {"fit long.txt --plot l.svg --tbl l.tbl", "l.svg l.tbl"},
        {"fit long.txt --kind its90 --model l.json --plot l.png", "l.json l.png"},
        {"fit long.txt --kind its90 --low 4 --high 7 --format json --plot l.pdf", "l.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const cli_test::run_result r = peak_run(d, c.command);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(run_script(std::string("for f in ") + c.writes + "; do test -s $f || exit 1; done", d.dir.path).status, 0)
            << "written: " << c.writes;
        expect_bounded(d, c.command);
    }
#endif
}

} // namespace
} // namespace resitab
