// The command line's Unix conventions, on the built program: "-" for
// standard input and output, binary formats refused on a terminal (a real
// pseudo-terminal, through script(1)), a mistyped subcommand, --version and
// --help of every subcommand, and table files named in another case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "harness.h"
#include "output/formats.h"

namespace resitab {
namespace {

using cli_test::run_cli;
using cli_test::run_script;
using cli_test::shell_quote;
using cli_test::slurp;

const char* const subcommands[] = {"list", "table", "convert", "fit", "model", "plot", "firmware"};

// A folder of the test's own (a unique name: test runs of several build
// trees may share one machine), not entered.
struct scratch : temp_dir {
    scratch() : temp_dir(false) {}
};

std::string fixture(const std::string& name) { return slurp(std::string(RESITAB_SOURCE_DIR) + "/tests/" + name); }

// The command run on a pseudo-terminal as its standard output (script
// from util-linux); its status and what the terminal showed.
cli_test::run_result on_terminal(const std::string& command, const std::string& dir) {
    const auto probe = run_script("command -v script");
    EXPECT_EQ(probe.status, 0) << "script(1) from util-linux is needed to give the program a terminal";
    return run_script("SHELL=/bin/sh script -qec " + shell_quote(command) + " /dev/null", dir);
}

TEST(CliConventions, VersionAndHelpOfEverySubcommand) {
    const auto main_version = run_cli("--version");
    ASSERT_EQ(main_version.status, 0);
    ASSERT_EQ(main_version.out.rfind("resitab ", 0), 0u) << main_version.out;
    for (const char* sub : subcommands) {
        SCOPED_TRACE(sub);
        const auto v = run_cli(std::string(sub) + " --version");
        EXPECT_EQ(v.status, 0) << v.err;
        EXPECT_EQ(v.out, main_version.out);
        EXPECT_EQ(v.err, "");
        // Every value is named for what it is; TEXT only where it is a text.
        const auto h = run_cli(std::string(sub) + " --help");
        EXPECT_EQ(h.status, 0);
        for (const char* generic : {" TEXT", " INT", " FLOAT", " UINT"}) {
            std::size_t at = 0;
            while ((at = h.out.find(generic, at)) != std::string::npos) {
                const std::size_t line = h.out.rfind('\n', at) + 1;
                const std::string text = h.out.substr(line, h.out.find('\n', at) - line);
                EXPECT_EQ(text.find("--title TEXT"), text.find_first_not_of(' ')) << text;
                ++at;
            }
        }
    }
    const auto table_help = run_cli("table --help").out;
    for (const char* named : {"CURVE", "--r0 OHM", "--tolerance CLASS", "--deviation-from CODE", "--from N",
                              "--increment NUMBER", "-o,--output FILE"})
        EXPECT_NE(table_help.find(named), std::string::npos) << named;
}

TEST(CliConventions, MistypedSubcommandIsRefusedBeforeTheScreen) {
    scratch dir;
    const auto r = run_cli("lsit", dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "resitab: lsit: no such subcommand or file (did you mean list?)\n");
    // A file of that name (in any case) is a table file for the screen,
    // which then needs a terminal; so is a name with an extension.
    dir.write("LSIT", "");
    for (const char* name : {"lsit", "other.tbl"}) {
        const auto s = run_cli(name, dir.path);
        EXPECT_EQ(s.status, 2) << name;
        EXPECT_EQ(s.err, "resitab: standard input is not a terminal\n") << name;
    }
}

TEST(CliConventions, TableFileNamedInAnotherCase) {
    scratch dir;
    dir.write("KNOWN.TBL", fixture("golden/known_state.tbl"));
    const auto exact = run_cli("table KNOWN.TBL --format csv", dir.path);
    ASSERT_EQ(exact.status, 0) << exact.err;
    for (const char* name : {"known.tbl", "Known.Tbl", "./known.TBL"}) {
        const auto r = run_cli(std::string("table ") + name + " --format csv", dir.path);
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, exact.out) << name;
    }
    const auto model = run_cli("model known.tbl -", dir.path);
    EXPECT_EQ(model.status, 0) << model.err;
    // A name that matches no file in any case is still refused.
    const auto none = run_cli("table knwon.tbl", dir.path);
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("knwon.tbl: cannot open"), std::string::npos) << none.err;
}

TEST(CliConventions, DashReadsStandardInput) {
    scratch dir;
    dir.write("points.txt", fixture("fixtures/sensor_cvd.txt"));
    dir.write("known.tbl", fixture("golden/known_state.tbl"));

    // fit -: the same fit as from the file, the report naming standard input.
    const auto from_file = run_cli("fit points.txt", dir.path);
    const auto piped = run_script("\"$B\" fit - < points.txt", dir.path);
    ASSERT_EQ(piped.status, 0) << piped.err;
    std::string want = from_file.out;
    want.replace(want.find("points.txt"), 10, "standard input");
    EXPECT_EQ(piped.out, want);
    const auto empty = run_cli("fit -", dir.path, "");
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.err.rfind("resitab: standard input: ", 0), 0u) << empty.err;

    // model - OUT, both ways, and back to the same table file.
    const auto to_json = run_script("\"$B\" model - k.json < known.tbl && \"$B\" model - - < k.json > k.tbl && "
                                    "cmp k.tbl known.tbl && echo same",
                                    dir.path);
    EXPECT_EQ(to_json.status, 0) << to_json.err;
    EXPECT_EQ(to_json.out, "same\n");

    // convert CURVE - reads values a line, as with no value at all.
    const auto dash = run_cli("convert P1 - --in C", dir.path, "0\n100\n");
    EXPECT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(dash.out, run_cli("convert P1 0C 100C").out);
    const auto mixed = run_cli("convert P1 0C -", dir.path);
    EXPECT_EQ(mixed.status, 2);
}

TEST(CliConventions, DashWritesStandardOutputAndBinaryNeverToATerminal) {
    scratch dir;
    dir.write("points.txt", fixture("fixtures/sensor_cvd.txt"));
    struct out_case {
        std::string args;
        std::string starts; // the bytes a pipe gets first
        bool binary;        // refused on a terminal
    };
    std::vector<out_case> cases = {
        {"table P1 --format pdf -o - --from 0 --to 20", "%PDF-", true},
        {"plot P1 N1 -o -", "\x89PNG\r\n\x1a\n", true},
        {"plot P1 -o - --format pdf", "%PDF-", true},
        {"plot P1 -o - --format svg", "<?xml", false},
        {"fit points.txt --plot -", "\x89PNG\r\n\x1a\n", true},
        {"fit points.txt --tbl -", "", true},
        {"fit points.txt --model -", "{\n  \"format\": \"resitab-model\"", false},
    };
    // Every format of table and plot, as the registry says it may go.
    for (const output_format& f : output_formats()) {
        const std::string sub = f.subcommand;
        if (sub == "table") cases.push_back({"table P1 --from 0 --to 20 -o - --format " + std::string(f.name), "", !f.may_go_to_terminal});
        if (sub == "plot") cases.push_back({"plot P1 -o - --format " + std::string(f.name), "", !f.may_go_to_terminal});
    }
    // The temporary files of the writers that only write files go to
    // TMPDIR, which must be empty after each run, even when the reader
    // stops early.
    const std::string tmp = dir.path + "/tmp";
    std::filesystem::create_directories(tmp);
    const std::string env = "export TMPDIR=" + shell_quote(tmp) + "; ";
    for (const out_case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto piped = run_script(env + "\"$B\" " + std::string(c.args) + " | cat", dir.path);
        EXPECT_TRUE(std::filesystem::is_empty(tmp));
        run_script(env + "\"$B\" " + std::string(c.args) + " | head -c 1 > /dev/null", dir.path);
        EXPECT_TRUE(std::filesystem::is_empty(tmp));
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.out.rfind(c.starts, 0), 0u) << piped.out.substr(0, 40);
        EXPECT_GT(piped.out.size(), 200u);
        const auto tty = on_terminal(std::string(RESITAB_BINARY) + " " + c.args, dir.path);
        if (c.binary) {
            EXPECT_EQ(tty.status, 2) << tty.out;
            EXPECT_NE(tty.out.find("is not written to a terminal"), std::string::npos) << tty.out;
        } else {
            EXPECT_EQ(tty.status, 0) << tty.out;
        }
    }
    // The table file from fit --tbl - is the one fit --tbl FILE writes.
    const auto both = run_script("\"$B\" fit points.txt --tbl f.tbl > /dev/null && \"$B\" fit points.txt --tbl - | "
                                 "cmp - f.tbl && echo same",
                                 dir.path);
    EXPECT_EQ(both.out, "same\n") << both.err;
    // One output at most takes standard output.
    const auto two = run_cli("fit points.txt --tbl - --model -", dir.path);
    EXPECT_EQ(two.status, 2);
    EXPECT_EQ(two.err, "resitab: only one of --tbl, --model and --plot can be - (standard output)\n");
    // --format names the type only for standard output.
    EXPECT_EQ(run_cli("plot P1 -o p.png --format svg", dir.path).status, 2);
}

TEST(CliConventions, PlotToleranceIsRepeatable) {
    scratch dir;
    const auto r = run_script("\"$B\" plot P92 --deviation-from PE1 --tolerance A --tolerance B,C -o t.pdf && "
                              "pdftotext t.pdf - | grep Tolerance",
                              dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Tolerance class A (wire-wound)\nTolerance class B (wire-wound)\nTolerance class C (wire-wound)\n");
    const auto bad = run_cli("plot P92 --deviation-from PE1 --tolerance A --tolerance Q -o t.pdf", dir.path);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "resitab: --tolerance Q: no such class (AA, A, B, C, ASTM-A, ASTM-B)\n");
}

} // namespace
} // namespace resitab
