// Pseudo-terminals for the terminal backend's tests: a master the test reads
// the program's output from and types into, a slave the program runs on,
// and the terminal settings as stty reports them.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Reads from fd until out contains want (returns true) or timeout_ms pass
// without it; everything read is appended to out.
inline bool read_until(int fd, std::string& out, std::string_view want, int timeout_ms = 15000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    size_t from = out.size();
    while (out.find(want, from > want.size() ? from - want.size() : 0) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        out.append(buf, static_cast<size_t>(n));
    }
    return true;
}

struct pty_pair {
    int master = -1, slave = -1;
    std::string slave_name;

    explicit pty_pair(int cols = 80, int rows = 25) {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave_name = ptsname(master);
        // Not our controlling terminal: nothing typed on it signals the tests.
        slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        resize(cols, rows);
    }
    ~pty_pair() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    pty_pair(const pty_pair&) = delete;
    pty_pair& operator=(const pty_pair&) = delete;

    bool ok() const { return master >= 0 && slave >= 0; }

    // Sets the window size; the kernel signals only the slave's foreground
    // process group, which an in-process test does not have.
    void resize(int cols, int rows) const {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        ioctl(master, TIOCSWINSZ, &ws);
    }

    // Types bytes as a user (or a paste) would.
    void type(std::string_view bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    // Reads what the program sent until it contains want (returns true) or
    // timeout_ms pass without it; everything read is appended to out.
    bool read_until(std::string& out, std::string_view want, int timeout_ms = 15000) const;

    // Reads whatever arrives until nothing has come for quiet_ms.
    std::string drain(int quiet_ms = 100) const {
        std::string out;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, quiet_ms) <= 0) return out;
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return out;
            out.append(buf, static_cast<size_t>(n));
        }
    }

    // The slave's settings as `stty -g` gives them.
    std::string stty() const {
        std::string out;
        if (FILE* p = popen(("stty -g -F " + slave_name).c_str(), "r")) {
            char buf[512];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            pclose(p);
        }
        return out;
    }

    tcflag_t input_flags() const {
        termios t{};
        tcgetattr(slave, &t);
        return t.c_iflag;
    }
};

// Number of times needle occurs in hay.
inline size_t count_of(std::string_view hay, std::string_view needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + needle.size())) ++n;
    return n;
}

// xterm's alternate screen, as terminfo's smcup and rmcup for
// xterm-256color begin.
inline constexpr std::string_view enter_alternate = "\x1b[?1049h";
inline constexpr std::string_view leave_alternate = "\x1b[?1049l";

inline bool pty_pair::read_until(std::string& out, std::string_view want, int timeout_ms) const {
    return ::read_until(master, out, want, timeout_ms);
}
