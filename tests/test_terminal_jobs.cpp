// Ctrl+Z and fg under a real job-control shell: the built program runs as a
// job of `bash -m` on a pseudo-terminal (a child of forkpty alone is in an
// orphaned process group, where the kernel discards the stop), and the
// test reads every byte the terminal gets while the job stops and resumes.
#include "test_terminal_pty.h"

#include <pty.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

struct shell_job {
    int master = -1;
    pid_t pid = -1;
    std::string out;

    // bash -m runs script with $0 set to the program.
    explicit shell_job(const char* script) {
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) {
            setenv("TERM", "xterm-256color", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            std::filesystem::path binary = RESITAB_BINARY;
            if (chdir(binary.parent_path().c_str()) != 0) _exit(126);
            execl("/bin/bash", "bash", "--norc", "--noprofile", "-m", "-c", script, binary.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~shell_job() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
    }
    shell_job(const shell_job&) = delete;
    shell_job& operator=(const shell_job&) = delete;

    void type(const char* bytes) const {
        if (write(master, bytes, std::strlen(bytes)) < 0) {
        }
    }
    // Everything that arrives until want; the part after what was read
    // before, want included, goes to *segment.
    bool until(std::string_view want, std::string* segment = nullptr, int timeout_ms = 10000) {
        size_t from = out.size();
        bool ok = read_until(master, out, want, timeout_ms);
        if (segment) *segment = out.substr(from);
        return ok;
    }
    // What arrives until nothing has come for 200 ms.
    std::string settle() {
        std::string segment;
        until("\x01 never sent", &segment, 200);
        return segment;
    }
};

// The end of the status line: the last text of a complete screen.
const std::string status_line = "Resitab RTD tables";

TEST(TerminalJobs, CtrlZAndFgReleaseOnceAndTakeOnce) {
    shell_job job("printf 'modes %s\\n' \"$(stty -g)\"; \"$0\" --no-title; echo STOPPED-MARK; read line; fg; "
                  "echo \"END-MARK $?\"; printf 'modes %s\\n' \"$(stty -g)\"; echo DONE-MARK");
    ASSERT_GT(job.pid, 0) << std::strerror(errno);
    ASSERT_TRUE(job.until(status_line)) << ::testing::PrintToString(job.out);
    ASSERT_NE(job.out.find(enter_alternate), std::string::npos);
    job.settle();

    // Stop: the terminal is released exactly once, and nothing moves the
    // shell's cursor after that.
    std::string stop;
    job.type("\x1a");
    ASSERT_TRUE(job.until("STOPPED-MARK", &stop)) << ::testing::PrintToString(stop);
    EXPECT_EQ(count_of(stop, leave_alternate), 1u) << ::testing::PrintToString(stop);
    EXPECT_EQ(count_of(stop, enter_alternate), 0u) << ::testing::PrintToString(stop);
    // xterm-256color's rmcup: the main screen, then its title restored.
    const std::string rmcup = "\x1b[?1049l\x1b[23;0;0t";
    size_t released = stop.find(rmcup);
    ASSERT_NE(released, std::string::npos) << ::testing::PrintToString(stop);
    std::string after = stop.substr(released + rmcup.size());
    EXPECT_EQ(after.find('\x1b'), std::string::npos) << "nothing after the release: " << ::testing::PrintToString(after);
    EXPECT_NE(after.find("Stopped"), std::string::npos) << ::testing::PrintToString(after);

    // The window grows while the job is stopped.
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 30;
    ioctl(job.master, TIOCSWINSZ, &ws);

    // fg: taken exactly once, and the screen cleared before the table comes
    // back, so no rows of the old picture stay.
    std::string resume;
    job.type("\n");
    ASSERT_TRUE(job.until(status_line, &resume)) << ::testing::PrintToString(resume);
    resume += job.settle();
    EXPECT_EQ(count_of(resume, enter_alternate), 1u) << ::testing::PrintToString(resume);
    EXPECT_EQ(count_of(resume, leave_alternate), 0u) << ::testing::PrintToString(resume);
    size_t taken = resume.find(enter_alternate), cleared = resume.find("\x1b[2J");
    ASSERT_NE(cleared, std::string::npos) << ::testing::PrintToString(resume);
    EXPECT_LT(taken, cleared);
    EXPECT_LT(cleared, resume.find(status_line)) << "cleared before the screen is drawn again";

    // Esc, then x: one release at the end, and the shell's modes as before.
    std::string exit_bytes;
    job.type("\x1b");
    usleep(200 * 1000);
    job.type("x");
    ASSERT_TRUE(job.until("DONE-MARK", &exit_bytes)) << ::testing::PrintToString(exit_bytes);
    EXPECT_NE(exit_bytes.find("END-MARK 0"), std::string::npos) << ::testing::PrintToString(exit_bytes);
    EXPECT_EQ(count_of(exit_bytes, leave_alternate), 1u) << ::testing::PrintToString(exit_bytes);
    size_t first = job.out.find("modes "), second = job.out.rfind("modes ");
    ASSERT_NE(first, second);
    EXPECT_EQ(job.out.substr(first, job.out.find('\r', first) - first),
              job.out.substr(second, job.out.find('\r', second) - second))
        << "the terminal modes are the shell's again";
}

} // namespace
