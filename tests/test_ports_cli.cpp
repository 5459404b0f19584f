// The ports settings file and --port as the program meets them at
// start-up: what cannot be read stops it at once with status 2 naming the
// file (before the terminal is looked at), a FIFO never hangs it and a link
// to /dev/zero never grows it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "cli_run.h"
#include "harness.h"

using namespace resitab;
using cli_test::run_script;
using cli_test::shell_quote;

namespace {

// Runs the program (no title, no terminal) with its settings under dir, for
// at most 10 s (then killed: status 137) and, outside the sanitizer build
// (whose shadow memory needs far more address space), 256 MB of memory.
cli_test::run_result start_with_settings(const std::string& dir, const std::string& args = "") {
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit;
#else
    const std::string limit = "ulimit -v 262144; ";
#endif
    return run_script("export XDG_CONFIG_HOME=" + shell_quote(dir) + "; " + limit +
                      "exec timeout -s KILL 10 \"$B\" --no-title " + args + " </dev/null");
}

} // namespace

TEST(PortSettingsStart, AFileThatCannotBeReadStopsTheProgramNamingIt) {
    temp_dir dir(false);
    const std::string file = dir.path + "/resitab/ports";
    ASSERT_EQ(mkdir((dir.path + "/resitab").c_str(), 0700), 0);
    struct {
        const char* what;
        void (*make)(const std::string& file);
        const char* says;
    } cases[] = {
        {"a FIFO", [](const std::string& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
         ": cannot be read (not a regular file)"},
        {"a link to /dev/zero", [](const std::string& f) { ASSERT_EQ(symlink("/dev/zero", f.c_str()), 0); },
         ": cannot be read (not a regular file)"},
        {"a directory", [](const std::string& f) { ASSERT_EQ(mkdir(f.c_str(), 0700), 0); },
         ": cannot be read (Is a directory)"},
        {"a damaged line", [](const std::string& f) { std::ofstream(f) << "\xEF\xBB\xBFLPT1=lp0\n"; },
         " line 1: a device must be an absolute path such as /dev/lp0 (or use file:, queue:, raw:)"},
    };
    for (const auto& c : cases) {
        std::remove(file.c_str());
        rmdir(file.c_str());
        c.make(file);
        const auto r = start_with_settings(dir.path);
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
        EXPECT_EQ(r.err, "resitab: " + file + c.says + "\n") << c.what;
    }
    // A readable file (with a byte order mark) lets start-up go on to the
    // terminal check.
    rmdir(file.c_str());
    std::ofstream(file) << "\xEF\xBB\xBF# bench\nLPT1=queue:bench\n";
    const auto r = start_with_settings(dir.path);
    EXPECT_EQ(r.err, "resitab: standard input is not a terminal\n");
}

TEST(PortSettingsStart, AnOverlongLineSpeedIsRefusedAsAnUnknownSpeed) {
    temp_dir dir(false);
    for (const char* speed : {"99999999999999999999", "4000001"}) {
        const auto r = start_with_settings(dir.path, std::string("--port LPT1=/dev/ttyS0,") + speed + ",8N1");
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(std::string("unknown line speed '") + speed + "'"), std::string::npos) << r.err;
    }
}
