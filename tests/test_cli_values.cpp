// The subcommands work on values of their own: running one leaves the
// screen's state (current table, settings, custom slot, table list) as it
// was, and each reads the catalogue once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "files/tblformat.h"
#include "harness.h"
#include "cli/cli.h"
#include "state/current.h"
#include "state/record.h"
#include "state/globals.h"
#include "app/resitab.h"
#include "tests/cli_run.h"
#include "tests/dialog_fixture.h"

using namespace resitab;
using namespace resitab::cli_test;

namespace {

// Everything of the screen's state a subcommand could touch, as text.
std::string screen_state() {
    const tbl_bytes image = encode_tbl(state_record());
    std::ostringstream s;
    s << std::string(image.begin(), image.end()) << "|t=" << t << "|type=" << table_type << "|n=" << ntables
      << "|cust=" << cust << "|last=" << last_code;
    for (int i = 0; i <= ntables + 1; ++i) {
        const table_entry& e = table_list[static_cast<std::size_t>(i)];
        s << "|" << e.code << "," << e.r0 << "," << e.tcr << "," << e.tmin_f << "," << e.tmax_f << ","
          << (e.info ? e.info : "-");
    }
    const curve c = current_curve();
    s << "|curve=" << c.set << "," << c.r0 << "," << (c.family ? c.family->code : -1);
    return s.str();
}

// Runs one command line in this process; its exit status.
int run_here(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"resitab"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    command_line cl;
    std::ostringstream out, err;
    const int parsed = parse_command_line(static_cast<int>(argv.size()), argv.data(), cl, out, err);
    if (parsed >= 0) return parsed;
    if (!cl.subcommand) return -1;
    return cl.subcommand();
}

} // namespace

TEST(CliValues, SubcommandsLeaveTheScreensStateAlone) {
    // A screen session in the middle of its work: a custom table current,
    // settings changed, the catalogue of the dialog tests loaded.
    dialog::start(dialog::C1);
    curset.unit = 'F';
    curset.incr = 10.0f;
    printset.chars = 132;
    custompt[0] = 4e-3;
    custompt[1] = -6e-7;
    custompt[2] = 0;
    make_current(cust, family_custom_cvd);
    const std::string before = screen_state();

    temp_dir dir; // the current directory, where the catalogue is found first
    dir.write("RESITAB.DAT", file_bytes(std::string(RESITAB_SOURCE_DIR) + "/data/RESITAB.DAT"));
    dir.write("fit.txt", "t_degC R_ohm\n-100 60.2564\n0 100.0003\n100 138.5058\n200 175.8565\n300 212.0509\n");
    const std::vector<std::vector<std::string>> commands = {
        {"plot", "P1", "P2", "P5", "--deviation-from", "P1", "--tolerance", "B", "-o", "d.svg"},
        {"plot", "PI1", "--r0", "25", "-o", "i.svg"},
        {"table", "P1", "--cvd", "3.9083e-3,-5.775e-7,-4.183e-12", "--r0", "1000", "--format", "pdf", "-o", "t.pdf",
         "--chars", "40", "-u", "F", "--from", "0", "--to", "500"},
        {"table", "N1", "--format", "pdf", "-o", "n.pdf", "--orientation", "r-t"},
        {"fit", "fit.txt", "--model", "m.json", "--tbl", "m.tbl"},
        {"plot", "m.json", "-o", "m.svg"},
        {"table", "m.tbl", "--format", "pdf", "-o", "m.pdf"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        EXPECT_EQ(run_here(args), 0);
        EXPECT_EQ(screen_state(), before);
    }
    reset_program_state();
}

TEST(CliValues, APlotOfManyCurvesReadsTheCatalogueOnce) {
    // strace tells which files the program opens.
    if (std::system("strace -V >/dev/null 2>&1") != 0) {
        if (std::getenv("RESITAB_SKIP_STRACE")) GTEST_SKIP() << "RESITAB_SKIP_STRACE is set";
        FAIL() << "strace (Debian strace) must run for this test; RESITAB_SKIP_STRACE=1 skips it";
    }
    // Some build sandboxes deny ptrace: nothing can be traced there, which
    // the test says instead of failing on strace's own message.
    const run_result probe = run_script("strace -f -qq -e trace=none -o /dev/null true");
    if (probe.status != 0) {
        if (probe.err.find("ptrace") != std::string::npos &&
            (probe.err.find("Operation not permitted") != std::string::npos ||
             probe.err.find("Permission denied") != std::string::npos))
            GTEST_SKIP() << "ptrace is denied here, so strace cannot trace the program: " << probe.err;
        FAIL() << "strace cannot trace a process: " << probe.err;
    }
    temp_dir dir(false);
    const run_result r = run_script(
        // LeakSanitizer cannot run under ptrace; leaks are checked elsewhere.
        "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -e trace=open,openat -o trace.txt \"$B\" plot P1 P2 P5 "
        "--deviation-from P1 --tolerance B "
        "-o d.svg && grep -ci 'resitab\\.dat\"' trace.txt",
        dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
}
