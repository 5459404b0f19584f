// The screen program starts without any module: up to its menu bar on a
// pseudo-terminal the dynamic loader opens none of them and none of cairo,
// libcups, libsixel or libpng.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness.h"
#include "test_terminal_pty.h"

using namespace resitab;

TEST(ModulesOnScreen, TheFirstScreenLoadsNone) {
    pty_pair pty;
    ASSERT_TRUE(pty.ok());
    temp_dir trace(false);
    const std::string log = trace.path + "/ld";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setsid();
        for (int fd = 0; fd < 3; ++fd) dup2(pty.slave, fd);
        if (chdir(RESITAB_BUILD_DIR) != 0) _exit(127);
        setenv("TERM", "xterm-256color", 1);
        setenv("LD_DEBUG", "files", 1);
        setenv("LD_DEBUG_OUTPUT", log.c_str(), 1);
        execl(RESITAB_BINARY, RESITAB_BINARY, "--no-title", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string out;
    const bool shown = pty.read_until(out, "ustom table");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(shown) << out;
    std::string files;
    for (const auto& e : std::filesystem::directory_iterator(trace.path)) files += file_bytes(e.path().string());
    ASSERT_NE(files.find("libncursesw"), std::string::npos) << "no loader trace:\n" << files;
    for (const char* name : {"resitab-cairo", "resitab-cups", "resitab-sixel", "libcairo", "libcups", "libsixel",
                             "libpng"})
        EXPECT_EQ(files.find(name), std::string::npos) << name << " loaded:\n" << files;
}
