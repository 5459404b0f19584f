// The private cupsd of the spooler tests (tests/cups/cupsd-fixture), run as
// ctest runs it, from a CTestTestfile of the test's own: the scheduler's
// folder in /tmp has a name nobody can know before (a build tree below a
// private directory gets one), and SIGTERM to the test run, which skips
// the fixture's stop, still stops the scheduler and removes that folder.
// Needs root, as the fixture does, unless RESITAB_SKIP_CUPS=1.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "cli_run.h"
#include "harness.h"

namespace resitab {
namespace {

namespace fs = std::filesystem;
using cli_test::run_script;
using cli_test::slurp;

std::string first_line(const std::string& path) {
    std::string line;
    std::ifstream in(path);
    std::getline(in, line);
    return line;
}

// A process that runs: one that ended but was not reaped yet (a zombie,
// whose parent here is whatever adopted it) counts as ended.
bool alive(pid_t pid) {
    if (pid <= 0) return false;
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// Waits up to limit for done(); its last answer.
template <typename F>
bool within(std::chrono::seconds limit, F done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

TEST(CupsFixture, ASchedulerOutlivesNoTestRunAndHasAFolderOfItsOwn) {
    if (const char* skip = std::getenv("RESITAB_SKIP_CUPS"); skip && std::string(skip) == "1")
        GTEST_SKIP() << "RESITAB_SKIP_CUPS=1: the fixture is not tested";
    if (geteuid() != 0) FAIL() << "the cupsd fixture needs root (or set RESITAB_SKIP_CUPS=1)";
    temp_dir work(false); // mktemp -d: 0700, which user lp cannot enter
    const std::string fixture = std::string(RESITAB_SOURCE_DIR) + "/tests/cups/cupsd-fixture";
    const std::string cups = work.path + "/cupsd";
    work.write("CTestTestfile.cmake",
               "add_test(cupsd_start " + fixture + " start " + cups + ")\n"
               "set_tests_properties(cupsd_start PROPERTIES FIXTURES_SETUP cupsd)\n"
               "add_test(hold /bin/sh -c \"echo \\$\\$ >" + work.path + "/held.part; mv " + work.path +
               "/held.part " + work.path + "/held; exec sleep 300\")\n"
               "set_tests_properties(hold PROPERTIES FIXTURES_REQUIRED cupsd)\n"
               "add_test(cupsd_stop " + fixture + " stop " + cups + ")\n"
               "set_tests_properties(cupsd_stop PROPERTIES FIXTURES_CLEANUP cupsd)\n");
    const cli_test::run_result started =
        run_script("ctest >ctest.log 2>&1 </dev/null & echo $!", work.path);
    const pid_t ctest = static_cast<pid_t>(std::atol(started.out.c_str()));
    ASSERT_GT(ctest, 0) << started.err;
    const bool held = within(std::chrono::seconds(60), [&] { return fs::exists(work.path + "/held"); });
    const pid_t hold = static_cast<pid_t>(std::atol(first_line(work.path + "/held").c_str()));
    const pid_t cupsd = static_cast<pid_t>(std::atol(first_line(cups + "/cupsd.pid").c_str()));
    // The scheduler's folder, as DIR/log links into it.
    std::error_code ec;
    const std::string srv = fs::read_symlink(cups + "/log", ec).parent_path().string();
    const std::string sock = first_line(cups + "/socket");
    // Whatever happens below, nothing of this test outlives it.
    struct cleanup {
        pid_t ctest, hold, cupsd;
        std::string srv;
        ~cleanup() {
            for (pid_t p : {ctest, hold, cupsd})
                if (alive(p)) kill(p, SIGKILL);
            std::error_code ignored;
            if (srv.rfind("/tmp/resitab-cupsd", 0) == 0) fs::remove_all(srv, ignored);
        }
    } guard{ctest, hold, cupsd, srv};
    ASSERT_TRUE(held) << "the run reached the test that needs the scheduler: " << slurp(work.path + "/ctest.log");
    ASSERT_TRUE(alive(cupsd)) << slurp(work.path + "/ctest.log");

    // A folder in /tmp made for this start, with the socket in it: its name
    // is not one that could be known from the build tree's.
    EXPECT_EQ(srv.rfind("/tmp/resitab-cupsd.", 0), 0u) << srv;
    EXPECT_EQ(first_line(cups + "/srv"), srv);
    EXPECT_EQ(sock, srv + "/cups.sock");
    struct stat st{};
    EXPECT_TRUE(lstat(srv.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & 07777) == 0755)
        << std::oct << st.st_mode;

    ASSERT_EQ(kill(ctest, SIGTERM), 0);
    EXPECT_TRUE(within(std::chrono::seconds(30), [&] { return !alive(ctest); })) << "ctest ends on SIGTERM";
    EXPECT_TRUE(within(std::chrono::seconds(30), [&] { return !alive(cupsd); }))
        << "the scheduler " << cupsd << " still runs after its test run ended";
    EXPECT_TRUE(within(std::chrono::seconds(30), [&] { return !fs::exists(srv); })) << srv << " is left";
}

} // namespace
} // namespace resitab
