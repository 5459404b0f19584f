// The real ncurses backend, in-process, on a pseudo-terminal: what it sends,
// the keys it reads, how it follows the window size, and the terminal as
// it leaves it.
#include "test_terminal_pty.h"

#include <sys/resource.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <string>

#include "harness.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_input.h"
#include "platform/video.h"

using namespace resitab;

namespace {

void put_text(int x, int y, const char* text, uint8_t attr = 0x1E) {
    for (int i = 0; text[i]; ++i) video_at(x + i, y) = {static_cast<uint8_t>(text[i]), attr};
}

struct TerminalOnPty : ::testing::Test {
    pty_pair pty;
    scoped_env term{"TERM", "xterm-256color"};
    scoped_env locale{"LC_ALL", "C.UTF-8"};
    scoped_env colour{"NO_COLOR", nullptr};
    std::string old_ctype = std::setlocale(LC_CTYPE, nullptr);
    std::string out; // everything the program sent so far

    void SetUp() override {
        ASSERT_TRUE(pty.ok()) << "no pseudo-terminal: " << std::strerror(errno);
        video.fill(cell{});
        con_reset();
        keyboard_reset();
    }
    void TearDown() override {
        current_backend->shutdown();
        std::setlocale(LC_CTYPE, old_ctype.c_str());
    }

    void start() {
        std::string why;
        ASSERT_TRUE(terminal_usable(why, pty.slave, pty.slave)) << why;
        terminal_start(pty.slave, pty.slave);
        ASSERT_NE(current_backend, &null_backend);
    }

    // Draws the grid and waits until the terminal has text.
    ::testing::AssertionResult shows(const char* text) {
        current_backend->present();
        if (pty.read_until(out, text)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the terminal never got \"" << text << "\"; it got:\n"
                                             << ::testing::PrintToString(out);
    }

    // Lets the pump handle a signal raised by the test.
    void pump() { current_backend->key_ready(); }
};

TEST_F(TerminalOnPty, StartDrawReadResizeStop) {
    const std::string before = pty.stty();
    ASSERT_FALSE(before.empty());
    put_text(30, 12, "Resitab on a pty");
    start();
    ASSERT_TRUE(shows("Resitab on a pty"));
    EXPECT_EQ(count_of(out, enter_alternate), 1u);
    EXPECT_EQ(pty.input_flags() & IXON, 0u) << "flow control is off while the program runs";

    // Only the changed cells go out.
    out.clear();
    put_text(30, 12, "Resitab on a PTY");
    ASSERT_TRUE(shows("PTY"));
    EXPECT_EQ(out.find("Resitab"), std::string::npos) << ::testing::PrintToString(out);

    pty.type("x\x1b[A\x1bOP\xc2\xb0");
    EXPECT_EQ(current_backend->next_key(), 'x');
    EXPECT_EQ(current_backend->next_key(), K_UP);
    EXPECT_EQ(current_backend->next_key(), K_F1);
    EXPECT_EQ(current_backend->next_key(), 0xF8);

    // Shrunk below 80x25: the size message, and keys typed meanwhile vanish.
    pty.resize(70, 20);
    ASSERT_EQ(raise(SIGWINCH), 0);
    pump();
    ASSERT_TRUE(pty.read_until(out, "Ctrl+C quits.")) << ::testing::PrintToString(out);
    EXPECT_NE(out.find("(now 70x20). Enlarge the window."), std::string::npos);
    EXPECT_NE(out.find("Resitab needs a terminal of at least 80x25"), std::string::npos);
    pty.type("q");
    pty.drain(50);
    EXPECT_FALSE(current_backend->key_ready());

    // Grown again: every cell is drawn again.
    out.clear();
    pty.resize(100, 30);
    ASSERT_EQ(raise(SIGWINCH), 0);
    pump();
    ASSERT_TRUE(pty.read_until(out, "Resitab on a PTY")) << ::testing::PrintToString(out);
    pty.type("y");
    EXPECT_EQ(current_backend->next_key(), 'y');

    out = pty.drain();
    current_backend->shutdown();
    ASSERT_TRUE(pty.read_until(out, leave_alternate)) << ::testing::PrintToString(out);
    EXPECT_EQ(current_backend, &null_backend);
    EXPECT_EQ(pty.stty(), before) << "the terminal modes are as they were found";
}

// Ctrl+S would freeze the output until Ctrl+Q while flow control is on;
// the program turns it off and ignores both keys.
TEST_F(TerminalOnPty, CtrlSAndCtrlQAreIgnored) {
    put_text(0, 0, "first");
    start();
    ASSERT_TRUE(shows("first"));
    pty.type("\x13");
    pty.drain(50);
    put_text(0, 1, "after Ctrl+S");
    EXPECT_TRUE(shows("after Ctrl+S")) << "the output must not stop";
    pty.type("\x11x");
    EXPECT_EQ(current_backend->next_key(), 'x');
    EXPECT_FALSE(current_backend->key_ready());
}

// Keys pasted faster than the program reads them all arrive, in order.
TEST_F(TerminalOnPty, APasteArrivesWhole) {
    start();
    ASSERT_TRUE(shows(""));
    std::string paste;
    for (int i = 0; i < 600; ++i) paste += static_cast<char>('a' + i % 26);
    paste += "\r";
    pty.type(paste);
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < paste.size() && std::chrono::steady_clock::now() < end) {
        if (!current_backend->key_ready()) {
            usleep(1000);
            continue;
        }
        int16_t k = current_backend->next_key();
        got += k == K_RETURN ? '\r' : static_cast<char>(k);
    }
    ASSERT_EQ(got.size(), paste.size()) << "keys lost";
    EXPECT_EQ(got, paste);
}

// A write to a closed pipe or past the file-size limit is an error the
// program can report, not the end of it.
TEST_F(TerminalOnPty, WritesToAClosedPipeOrPastTheSizeLimitFail) {
    struct sigaction pipe_before{}, xfsz_before{};
    sigaction(SIGPIPE, nullptr, &pipe_before);
    sigaction(SIGXFSZ, nullptr, &xfsz_before);
    start();

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    errno = 0;
    EXPECT_EQ(write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(fds[1]);

    temp_dir dir;
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    rlimit small = was;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    FILE* f = std::fopen("big", "wb");
    ASSERT_NE(f, nullptr);
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::string data(64, 'x');
    size_t written = std::fwrite(data.data(), 1, data.size(), f);
    int error = errno;
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    setrlimit(RLIMIT_FSIZE, &was);
    EXPECT_EQ(written, 16u);
    EXPECT_TRUE(failed);
    EXPECT_EQ(error, EFBIG);

    current_backend->shutdown();
    struct sigaction pipe_after{}, xfsz_after{};
    sigaction(SIGPIPE, nullptr, &pipe_after);
    sigaction(SIGXFSZ, nullptr, &xfsz_after);
    EXPECT_EQ(pipe_after.sa_handler, pipe_before.sa_handler) << "put back as found";
    EXPECT_EQ(xfsz_after.sa_handler, xfsz_before.sa_handler);
}

// Without an alternate screen the table would stay on the shell's screen:
// the way out clears it.  With one, the shell's screen comes back as it was.
TEST_F(TerminalOnPty, TheExitClearsTerminalsWithoutAnAlternateScreen) {
    struct exit_case {
        const char* term;
        bool clears; // else it leaves the alternate screen
    };
    const exit_case cases[] = {{"vt100", true}, {"linux", true}, {"ansi", true}, {"xterm-256color", false}};
    const std::string_view clear = "\x1b[H\x1b[J";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        scoped_env t("TERM", c.term);
        video.fill(cell{});
        put_text(0, 24, "bottom row");
        start();
        ASSERT_TRUE(shows("bottom row"));
        current_backend->shutdown();
        std::string tail = pty.drain();
        if (c.clears) {
            ASSERT_GE(tail.size(), clear.size()) << ::testing::PrintToString(tail);
            EXPECT_EQ(tail.substr(tail.size() - clear.size()), clear) << "cleared last: " << ::testing::PrintToString(tail);
        } else {
            size_t left = tail.find(leave_alternate);
            ASSERT_NE(left, std::string::npos) << ::testing::PrintToString(tail);
            EXPECT_EQ(tail.find("\x1b[H", left), std::string::npos) << "no clear on the shell's screen";
        }
        out.clear();
    }
}

// Before a backend starts and after the terminal is given back, nothing
// can wait for a key that never comes.
TEST_F(TerminalOnPty, TheNullBackendEndsAKeyRead) {
    start();
    ASSERT_TRUE(shows(""));
    current_backend->shutdown();
    ASSERT_EQ(current_backend, &null_backend);
    pty.drain(50);
    put_text(0, 0, "not drawn");
    current_backend->present(); // draws nothing
    EXPECT_FALSE(key_waiting());
    EXPECT_THROW(read_key(), no_backend);
    EXPECT_THROW(wait_key_available(), no_backend);
    EXPECT_TRUE(pty.drain(50).empty());
}

} // namespace
