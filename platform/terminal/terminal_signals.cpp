#include "platform/terminal/terminal_signals.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/files.h"

namespace resitab {

namespace {

// State read by the handlers.  Everything but release_len is set before the
// handlers are installed; release_len publishes release_bytes once they
// are complete.
int tty_in = -1, tty_out = -1;
termios tty_as_found{};
bool have_as_found = false;
char release_bytes[512];
volatile sig_atomic_t release_len = 0;
volatile sig_atomic_t released = 0; // a stop gave the terminal back
int wake_pipe[2] = {-1, -1};

struct sigaction old_action[NSIG];
bool installed[NSIG];

// Only async-signal-safe calls from here to the handlers' end: write,
// tcsetattr, sigaction, sigprocmask, raise, unlink.

void release_terminal() {
    size_t len = static_cast<size_t>(release_len), done = 0;
    while (done < len) {
        ssize_t n = write(tty_out, release_bytes + done, len - done);
        if (n > 0) done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else break; // the terminal is gone: nothing more to put back
    }
    if (have_as_found) tcsetattr(tty_in, TCSANOW, &tty_as_found);
}

void wake(char why) {
    int saved = errno;
    if (wake_pipe[1] >= 0 && write(wake_pipe[1], &why, 1) < 0) {
        // A full pipe already holds a wake-up.
    }
    errno = saved;
}

void on_terminating(int sig, siginfo_t* info, void*) {
    release_terminal();
    remove_staged_files(); // a write in progress leaves no temporary file
    sigaction(sig, &old_action[sig], nullptr);
    // A real fault happens again when the handler returns, now under the
    // previous action; anything else is raised again and delivered, under
    // the previous action, when the handler returns (every signal is
    // blocked until then).
    bool refaults = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
    if (refaults && info && info->si_code > 0) return;
    raise(sig);
}

void on_stop(int) {
    int saved = errno;
    release_terminal();
    released = 1;
    struct sigaction dfl{}, ours{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &ours);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP); // stops here until continued (at once in an orphaned process group)
    sigaction(SIGTSTP, &ours, nullptr);
    wake('C');
    errno = saved;
}

void on_wake_signal(int sig) { wake(sig == SIGWINCH ? 'W' : 'C'); }

// Signals whose default action ends the process, besides the real-time ones.
constexpr int terminating[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,  SIGSYS,
};

enum class how { restore_and_end, stop, wake, ignore };

void install(int sig, how h) {
    struct sigaction old{};
    if (sigaction(sig, nullptr, &old) != 0) return;
    // A signal ignored when we started (nohup, a background job) stays
    // ignored; the wake-ups are ours whatever was set.
    bool was_ignored = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
    if (was_ignored && (h == how::restore_and_end || h == how::stop || h == how::ignore)) return;
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    switch (h) {
    case how::restore_and_end:
        sa.sa_sigaction = on_terminating;
        sa.sa_flags = SA_SIGINFO;
        sigfillset(&sa.sa_mask); // nothing else runs while the terminal is put back
        break;
    case how::stop:
        sa.sa_handler = on_stop;
        sa.sa_flags = SA_RESTART;
        break;
    case how::wake:
        sa.sa_handler = on_wake_signal;
        sa.sa_flags = SA_RESTART;
        break;
    case how::ignore:
        sa.sa_handler = SIG_IGN;
        break;
    }
    old_action[sig] = old;
    if (sigaction(sig, &sa, nullptr) == 0) installed[sig] = true;
}

} // namespace

bool signal_ends_process(int sig) {
    if (sig >= SIGRTMIN && sig <= SIGRTMAX) return true;
    return std::find(std::begin(terminating), std::end(terminating), sig) != std::end(terminating);
}

void signals_install(int in_fd, int out_fd, const termios* as_found) {
    tty_in = in_fd;
    tty_out = out_fd;
    have_as_found = as_found != nullptr;
    if (as_found) tty_as_found = *as_found;
    release_len = 0;
    released = 0;
    if (pipe(wake_pipe) == 0) {
        for (int fd : wake_pipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    } else {
        wake_pipe[0] = wake_pipe[1] = -1;
    }
    for (int sig = 1; sig < NSIG; ++sig)
        if (signal_ends_process(sig)) install(sig, how::restore_and_end);
    install(SIGTSTP, how::stop);
    install(SIGWINCH, how::wake);
    install(SIGCONT, how::wake);
    install(SIGPIPE, how::ignore);
    install(SIGXFSZ, how::ignore);
}

void signals_set_release(std::string_view bytes) {
    release_len = 0;
    size_t n = std::min(bytes.size(), sizeof release_bytes);
    std::memcpy(release_bytes, bytes.data(), n);
    release_len = static_cast<sig_atomic_t>(n);
}

void signals_remove() {
    for (int sig = 1; sig < NSIG; ++sig)
        if (installed[sig]) {
            sigaction(sig, &old_action[sig], nullptr);
            installed[sig] = false;
        }
    release_len = 0;
    for (int& fd : wake_pipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

int signals_wake_fd() { return wake_pipe[0]; }

wake_events signals_take_events() {
    wake_events e;
    if (wake_pipe[0] < 0) return e;
    char buf[64];
    ssize_t n;
    while ((n = read(wake_pipe[0], buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i < n; ++i) (buf[i] == 'W' ? e.resized : e.continued) = true;
    return e;
}

bool signals_take_released() {
    if (!released) return false;
    released = 0;
    return true;
}

} // namespace resitab
