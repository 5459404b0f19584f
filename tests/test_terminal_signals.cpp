// Every signal that ends the program gives the terminal back first: the
// program runs on a pseudo-terminal in a child process, the test sends it
// the signal, and then reads what the terminal was left with.
#include "test_terminal_pty.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/terminal/terminal.h"
#include "platform/video.h"

using namespace resitab;

namespace {

// The program in a child: started on the slave with default signal actions
// (as a program started from a shell has them), waiting for keys.  Returns
// the child's pid once its first screen is on the master.
pid_t start_child(const pty_pair& pty, std::string& out) {
    pid_t pid = fork();
    if (pid == 0) {
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        video.fill(cell{});
        con_reset();
        const char* text = "waiting for a signal";
        for (int i = 0; text[i]; ++i) video_at(20 + i, 10) = {static_cast<uint8_t>(text[i]), 0x1E};
        try {
            terminal_start(pty.slave, pty.slave);
            for (;;) current_backend->next_key();
        } catch (...) {
        }
        _exit(99);
    }
    if (pid > 0 && !pty.read_until(out, "waiting for a signal")) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

struct signal_case {
    int sig;
    std::string name;
};

std::vector<signal_case> terminating_signals() {
    std::vector<signal_case> v;
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
                    SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS})
        v.push_back({sig, sigabbrev_np(sig)});
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) v.push_back({sig, "RTMIN+" + std::to_string(sig - SIGRTMIN)});
    return v;
}

TEST(TerminalSignals, EverySignalThatEndsTheProgramRestoresTheTerminalFirst) {
    scoped_env term("TERM", "xterm-256color");
    for (const auto& c : terminating_signals()) {
        SCOPED_TRACE("SIG" + c.name);
        pty_pair pty;
        ASSERT_TRUE(pty.ok());
        const std::string before = pty.stty();
        std::string out;
        pid_t pid = start_child(pty, out);
        ASSERT_GT(pid, 0) << "the program did not start: " << ::testing::PrintToString(out);
        ASSERT_NE(pty.stty(), before) << "the program changes the modes while it runs";
        ASSERT_EQ(kill(pid, c.sig), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig)
            << "ended by the signal itself, status " << status;
        out += pty.drain(20);
        size_t entered = out.rfind(enter_alternate);
        ASSERT_NE(entered, std::string::npos);
        EXPECT_NE(out.find(leave_alternate, entered), std::string::npos)
            << "the alternate screen is left: " << ::testing::PrintToString(out.substr(entered));
        EXPECT_EQ(pty.stty(), before) << "the terminal modes are as they were found";
    }
}

// A print to disk in progress when SIGTERM, SIGINT or SIGHUP ends the
// program: the terminal is given back and the staged file goes too, so no
// ".NAME.RTD.XXXXXX" is left beside the target.
TEST(TerminalSignals, EndingSignalsRemoveTheStagedFileOfAWrite) {
    scoped_env term("TERM", "xterm-256color");
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(sig));
        temp_dir dir(false);
        const std::string target = dir.path + "/TABLE.RTD";
        pty_pair pty;
        ASSERT_TRUE(pty.ok());
        std::string out;
        pid_t pid = fork();
        if (pid == 0) {
            for (int s = 1; s < NSIG; ++s)
                if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
            output_file file;
            if (!file.open(target).empty()) _exit(98);
            for (int i = 0; i < 1000; ++i) std::fputs("    100.00    138.51    138.89    139.27\n", file.stream());
            std::fflush(file.stream());
            video.fill(cell{});
            con_reset();
            const char* text = "writing the table";
            for (int i = 0; text[i]; ++i) video_at(20 + i, 10) = {static_cast<uint8_t>(text[i]), 0x1E};
            try {
                terminal_start(pty.slave, pty.slave);
                for (;;) current_backend->next_key();
            } catch (...) {
            }
            _exit(99);
        }
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(pty.read_until(out, "writing the table")) << ::testing::PrintToString(out);
        std::size_t staged = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path)) ++staged;
        EXPECT_EQ(staged, 1u) << "the staged file exists while the write runs";
        ASSERT_EQ(kill(pid, sig), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) left.push_back(e.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{}) << "no temporary file and no partial table";
    }
}

// Writing to a closed pipe or past the file-size limit must fail with an
// error instead; a signal ignored at the start stays ignored.
TEST(TerminalSignals, PipeAndFileSizeSignalsAndIgnoredOnesDoNotEndTheProgram) {
    scoped_env term("TERM", "xterm-256color");
    for (int sig : {SIGPIPE, SIGXFSZ, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(sig));
        pty_pair pty;
        ASSERT_TRUE(pty.ok());
        // SIGHUP ignored as under nohup: the child inherits the action.
        struct sigaction ign{}, was{};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        if (sig == SIGHUP) sigaction(SIGHUP, &ign, &was);
        std::string out;
        pid_t pid = fork();
        if (pid == 0) {
            if (sig != SIGHUP) signal(sig, SIG_DFL);
            video.fill(cell{});
            con_reset();
            video_at(0, 0) = {'R', 0x07};
            try {
                terminal_start(pty.slave, pty.slave);
                current_backend->present();
                for (;;) current_backend->next_key();
            } catch (...) {
            }
            _exit(99);
        }
        if (sig == SIGHUP) sigaction(SIGHUP, &was, nullptr);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(pty.read_until(out, enter_alternate));
        pty.drain(50);
        ASSERT_EQ(kill(pid, sig), 0);
        pty.drain(100);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "still running";
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

} // namespace
