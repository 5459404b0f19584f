// Output files under hostile conditions, with the built program: a
// file-size limit (SIGXFSZ is ignored, the failed write is reported and its
// temporary file removed), the title picture staged like every other
// output, and signals that end a write in progress, also one to standard
// output through a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"
#include "harness.h"

namespace resitab {
namespace {

namespace fs = std::filesystem;
using cli_test::run_script;
using cli_test::slurp;

class WriteLimits : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("resitab-limits-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(fs::path(RESITAB_SOURCE_DIR) / "data/RESITAB.DAT", dir / "RESITAB.DAT");
        fs::copy_file(fs::path(RESITAB_SOURCE_DIR) / "tests/golden/known_state.tbl", dir / "KNOWN.TBL");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Names in dir other than the files the fixture put there.
    std::vector<std::string> extra_files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            if (n != "RESITAB.DAT" && n != "KNOWN.TBL") names.push_back(n);
        }
        return names;
    }
};

// Each command writes more than the limit allows: it says so (exit 1)
// instead of being killed by SIGXFSZ, and leaves no temporary file.
TEST_F(WriteLimits, AFileSizeLimitIsAReportedWriteError) {
    struct Case {
        const char* what;
        const char* blocks; // ulimit -f, in 1024-byte blocks
        const char* command;
        const char* message;
    } cases[] = {
        {"a large plot", "20", "plot P1 -o big.png --size 3000x3000", "resitab: big.png: cannot write: File too large\n"},
        {"a model file", "0", "model KNOWN.TBL out.json", "resitab: out.json: cannot write: File too large\n"},
        {"the title picture", "1", "--title-png title.png", "resitab: title.png: File too large\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The limit is the program's alone: its messages go through a pipe
        // to a process without one.
        const cli_test::run_result r =
            run_script(std::string("set -o pipefail; (ulimit -f ") + c.blocks + "; exec \"$B\" " + c.command +
                           " </dev/null) 2>&1 >/dev/null | cat >&2",
                       dir.string());
        EXPECT_EQ(r.status, 1) << "not ended by SIGXFSZ (153)";
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(extra_files(), std::vector<std::string>{}) << "no temporary file, no partial output";
    }
}

// --title-png writes a new file renamed over the old one: a failed write
// keeps the old picture whole, and a link there stays a link to the file
// it names, which is replaced.
TEST_F(WriteLimits, TheTitlePictureIsStaged) {
    ASSERT_EQ(run_script("\"$B\" --title-png old.png </dev/null", dir.string()).status, 0);
    const std::string picture = slurp((dir / "old.png").string());
    ASSERT_GT(picture.size(), 1024u);
    std::ofstream(dir / "target.png") << "not a picture";
    fs::create_symlink("target.png", dir / "link.png");

    cli_test::run_result r = run_script("ulimit -f 1; \"$B\" --title-png old.png </dev/null", dir.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(slurp((dir / "old.png").string()), picture) << "the old picture is whole";

    r = run_script("\"$B\" --title-png link.png </dev/null", dir.string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.png")) << "the link stays a link";
    EXPECT_EQ(slurp((dir / "target.png").string()), picture) << "the file it names is replaced";

    // The mode of the file replaced is kept.
    fs::permissions(dir / "old.png", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(run_script("\"$B\" --title-png old.png </dev/null", dir.string()).status, 0);
    EXPECT_EQ(fs::status(dir / "old.png").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    for (const std::string& n : extra_files()) EXPECT_NE(n[0], '.') << n;
}

// A picture for standard output is drawn in a folder of its own in $TMPDIR
// first (a table's formats, its PDF among them, are written to standard
// output as they are made, with no folder): SIGTERM or SIGINT while it is made (strace
// sends it right after the folder is made, or right after the staged file
// in it) ends the program by that signal and leaves nothing in $TMPDIR.
TEST_F(WriteLimits, EndingSignalsLeaveNoTemporaryFolder) {
    if (run_script("strace -V").status != 0) {
        if (std::getenv("RESITAB_SKIP_STRACE")) GTEST_SKIP() << "strace does not run";
        FAIL() << "strace (Debian package strace) must run for this test; RESITAB_SKIP_STRACE=1 skips it";
    }
    const fs::path tmp = dir / "tmp";
    fs::create_directory(tmp);
    for (const char* command : {"plot P1 -o - --format png", "plot P1 -o - --format pdf"})
        for (const char* at : {"mkdir,mkdirat", "fchmod"})
            for (const auto& [sig, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}}) {
                SCOPED_TRACE(std::string(command) + ", " + name + " after " + at);
                const cli_test::run_result r = run_script(
                    "TMPDIR=" + tmp.string() + " ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -o /dev/null -e trace=" +
                        at + " -e inject=" + at + ":signal=" + name + ":when=1 \"$B\" " + command + " </dev/null >out",
                    dir.string());
                EXPECT_EQ(r.status, 128 + sig) << "ended by the signal: " << r.err;
                std::vector<std::string> left;
                for (const auto& e : fs::directory_iterator(tmp)) left.push_back(e.path().filename().string());
                EXPECT_EQ(left, std::vector<std::string>{});
                fs::remove_all(tmp);
                fs::create_directory(tmp);
            }
}

} // namespace
} // namespace resitab
