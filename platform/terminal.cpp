#include "platform/terminal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <ctime>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/video.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h> // last: it defines a macro for every terminfo capability name

namespace resitab {

namespace {

// ---------------------------------------------------------------------------
// State.  The signal handlers only read tty_as_found and reset_bytes:
// tty_as_found is set before they are installed, reset_bytes is published
// by its length once it is complete.

bool active = false;      // the terminal is ours (between start and shutdown)
bool unicode = false;     // the locale's character set is UTF-8
int colour_count = 0;     // 0 (no colours), 8 or 16

termios tty_as_found{};   // restored by the signal handlers
bool have_tty_as_found = false;
char reset_bytes[512];    // puts the terminal back: attributes, cursor, main screen
volatile sig_atomic_t reset_len = 0;
int wake_pipe[2] = {-1, -1}; // the signal handlers wake the input loop through it

key_decoder decoder;
int escape_delay = 25;
int64_t last_byte_ms = 0;
constexpr int queue_size = 32; // typed-ahead keys kept; more are dropped
int16_t queue[queue_size];
int queue_head = 0, queue_count = 0;

screen_grid shown;        // the grid as last drawn
bool shown_valid = false; // false: draw every cell again
int shown_cx = -1, shown_cy = -1;
bool too_small = false;   // the window is under 80x25: the size message is up

short pair_of[16][8];     // colour pair of (fg, bg), 0 when not allocated yet
short next_pair = 1;

wchar_t wide_glyph[256];  // in a UTF-8 locale
chtype narrow_glyph[256]; // otherwise: line-drawing set or ASCII

int64_t now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// ---------------------------------------------------------------------------
// Signals.  The handlers only restore the terminal (write and tcsetattr,
// both async-signal-safe), re-raise, or write one byte to the wake pipe.

constexpr int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int wake_signals[] = {SIGWINCH, SIGCONT};

struct sigaction old_action[NSIG];
bool installed[NSIG];

void restore_from_handler() {
    size_t len = static_cast<size_t>(reset_len);
    if (len > 0 && write(STDOUT_FILENO, reset_bytes, len) < 0) {
    }
    if (have_tty_as_found) tcsetattr(STDIN_FILENO, TCSANOW, &tty_as_found);
}

void wake(char why) {
    int saved = errno;
    if (wake_pipe[1] >= 0 && write(wake_pipe[1], &why, 1) < 0) {
    }
    errno = saved;
}

void on_fatal(int sig, siginfo_t* info, void*) {
    restore_from_handler();
    sigaction(sig, &old_action[sig], nullptr);
    // A real fault happens again when the handler returns, now under the
    // previous action; anything else is raised again (delivered on return).
    bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
    if (fault && info && info->si_code > 0) return;
    raise(sig);
}

void on_stop(int) {
    int saved = errno;
    restore_from_handler();
    struct sigaction dfl{}, ours{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &ours);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP); // stops here until continued
    sigaction(SIGTSTP, &ours, nullptr);
    wake('C');
    errno = saved;
}

void on_wake_signal(int sig) { wake(sig == SIGWINCH ? 'W' : 'C'); }

void install(int sig, void (*handler)(int), void (*action)(int, siginfo_t*, void*)) {
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    if (action) {
        sa.sa_sigaction = action;
        sa.sa_flags = SA_SIGINFO;
        sigfillset(&sa.sa_mask); // nothing else runs while the terminal is restored
    } else {
        sa.sa_handler = handler;
        sa.sa_flags = SA_RESTART;
    }
    struct sigaction old{};
    sigaction(sig, nullptr, &old);
    // A signal ignored when we started (nohup, a background job) stays ignored.
    if (old.sa_handler == SIG_IGN && !(old.sa_flags & SA_SIGINFO) && sig != SIGWINCH && sig != SIGCONT) return;
    old_action[sig] = old;
    sigaction(sig, &sa, nullptr);
    installed[sig] = true;
}

// Installed before curses starts, so that it does not install its own.
void install_signal_handlers() {
    for (int sig : fatal_signals) install(sig, nullptr, on_fatal);
    install(SIGTSTP, on_stop, nullptr);
    for (int sig : wake_signals) install(sig, on_wake_signal, nullptr);
}

void remove_signal_handlers() {
    for (int sig = 1; sig < NSIG; ++sig)
        if (installed[sig]) {
            sigaction(sig, &old_action[sig], nullptr);
            installed[sig] = false;
        }
}

// Appends a terminfo string without its padding ("$<5>") to reset_bytes.
void append_capability(const char* name, size_t& len) {
    const char* s = tigetstr(name);
    if (!s || s == reinterpret_cast<const char*>(-1)) return;
    for (; *s; ++s) {
        if (s[0] == '$' && s[1] == '<') {
            if (const char* close = std::strchr(s, '>')) {
                s = close;
                continue;
            }
        }
        if (len < sizeof reset_bytes) reset_bytes[len++] = *s;
    }
}

void build_reset_bytes() {
    reset_len = 0;
    size_t len = 0;
    append_capability("sgr0", len);
    if (colour_count) append_capability("op", len);
    append_capability("cnorm", len);
    const char* rmcup = tigetstr("rmcup");
    if (rmcup && rmcup != reinterpret_cast<const char*>(-1) && *rmcup) {
        append_capability("rmcup", len);
    } else if (len + 2 <= sizeof reset_bytes) {
        // No alternate screen: at least leave the cursor on a fresh line.
        reset_bytes[len++] = '\r';
        reset_bytes[len++] = '\n';
    }
    reset_len = static_cast<sig_atomic_t>(len);
}

// ---------------------------------------------------------------------------
// Characters and attributes.

// CP437 characters the terminal's line-drawing set can show, with the key
// of each in terminfo's acsc string.  Double lines become single ones.
struct acs_entry {
    uint8_t ch;
    char key;
};
constexpr acs_entry acs_table[] = {
    {0xB3, 'x'}, {0xBA, 'x'}, {0xC4, 'q'}, {0xCD, 'q'},
    {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'},
    {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'},
    {0xC0, 'm'}, {0xC8, 'm'}, {0xD4, 'm'}, {0xD3, 'm'},
    {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'},
    {0xC3, 't'}, {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'},
    {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},
    {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'},
    {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'},
    {0xC5, 'n'}, {0xCE, 'n'}, {0xD7, 'n'}, {0xD8, 'n'},
    {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'},
    {0xDB, '0'}, {0xDC, '0'}, {0xDD, '0'}, {0xDE, '0'}, {0xDF, '0'},
    {0xF8, 'f'}, {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'},
    {0x07, '~'}, {0xF9, '~'}, {0xFA, '~'}, {0x04, '`'},
    {0x10, '+'}, {0x1A, '+'}, {0x11, ','}, {0x1B, ','},
    {0x18, '-'}, {0x1E, '-'}, {0x19, '.'}, {0x1F, '.'},
};

void build_glyphs() {
    bool has_acs[128] = {};
    const char* acsc = tigetstr("acsc");
    if (acsc && acsc != reinterpret_cast<const char*>(-1))
        for (size_t i = 0; acsc[i] && acsc[i + 1]; i += 2) has_acs[acsc[i] & 0x7F] = true;
    for (int b = 0; b < 256; ++b) {
        auto u = static_cast<wchar_t>(cp437::to_unicode[b]);
        wide_glyph[b] = wcwidth(u) == 1 ? u : static_cast<wchar_t>(ascii_stand_in(static_cast<uint8_t>(b)));
        narrow_glyph[b] = static_cast<unsigned char>(ascii_stand_in(static_cast<uint8_t>(b)));
    }
    for (const auto& e : acs_table)
        if (has_acs[static_cast<unsigned char>(e.key)]) narrow_glyph[e.ch] = NCURSES_ACS(e.key);
}

// The colour pair for curses colours fg on bg, allocated on first use;
// 0 when the terminal has no pair left.
short colour_pair(int fg, int bg) {
    short& p = pair_of[fg][bg];
    if (p == 0 && next_pair < COLOR_PAIRS && next_pair < SHRT_MAX) {
        if (init_pair(next_pair, static_cast<short>(fg), static_cast<short>(bg)) == OK) p = next_pair++;
    }
    return p;
}

void draw_cell(int x, int y, const cell& c) {
    cell_style s = style_for_attr(c.attr, colour_count);
    short pair = 0;
    if (colour_count) {
        pair = colour_pair(s.fg, s.bg);
        if (pair == 0) s = style_for_attr(c.attr, 0); // out of pairs: shown as without colours
    }
    attr_t a = A_NORMAL;
    if (s.bold) a |= A_BOLD;
    if (s.reverse) a |= A_REVERSE;
    if (s.blink) a |= A_BLINK;
    if (unicode) {
        wchar_t wc[2] = {wide_glyph[c.ch], L'\0'};
        cchar_t cc;
        setcchar(&cc, wc, a, pair, nullptr);
        mvadd_wch(y, x, &cc); // ERR in the bottom-right corner, but the cell is written
    } else {
        mvaddch(y, x, narrow_glyph[c.ch] | a | COLOR_PAIR(pair));
    }
}

// ---------------------------------------------------------------------------
// Drawing.

void present_grid() {
    if (!active || too_small) return;
    bool changed = false;
    if (!shown_valid) erase(); // cells beyond 80x25 stay blank
    for (int y = 0; y < screen_rows; ++y)
        for (int x = 0; x < screen_cols; ++x) {
            int i = y * screen_cols + x;
            if (shown_valid && video[i] == shown[i]) continue;
            draw_cell(x, y, video[i]);
            shown[i] = video[i];
            changed = true;
        }
    shown_valid = true;
    int cx = std::clamp(con_screen_cursor_x() - 1, 0, screen_cols - 1);
    int cy = std::clamp(con_screen_cursor_y() - 1, 0, screen_rows - 1);
    if (changed || cx != shown_cx || cy != shown_cy) {
        move(cy, cx);
        refresh();
        shown_cx = cx;
        shown_cy = cy;
    }
}

void put_centred(int row, const char* text) {
    int len = static_cast<int>(std::strlen(text));
    int n = std::min(len, COLS);
    mvaddnstr(row, std::max(0, (COLS - n) / 2), text, n);
}

void show_size_message() {
    erase();
    char now[64];
    std::snprintf(now, sizeof now, "(now %dx%d). Enlarge the window.", COLS, LINES);
    int top = std::max(0, (LINES - 2) / 2);
    put_centred(top, "Resitab needs a terminal of at least 80x25");
    if (top + 1 < LINES) put_centred(top + 1, now);
    curs_set(0);
    clearok(curscr, TRUE);
    refresh();
}

// Follows the terminal's size; redraws everything when redraw is set or
// the size changed.  Under 80x25 the size message replaces the grid and
// typed-ahead keys are dropped.
void check_size(bool redraw) {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS)) {
        resizeterm(ws.ws_row, ws.ws_col);
        redraw = true;
    }
    if (LINES < screen_rows || COLS < screen_cols) {
        too_small = true;
        shown_valid = false;
        queue_count = 0;
        show_size_message();
        return;
    }
    if (too_small || redraw) {
        too_small = false;
        curs_set(1);
        shown_valid = false;
        clearok(curscr, TRUE);
        present_grid();
    }
}

// Back from a stop: curses takes the terminal again on the next refresh.
void resume() {
    endwin();
    check_size(true);
}

// ---------------------------------------------------------------------------
// Input.

void push_key(int16_t k) {
    if (k == 0 || too_small || queue_count == queue_size) return;
    queue[(queue_head + queue_count) % queue_size] = k;
    ++queue_count;
}

int16_t pop_key() {
    int16_t k = queue[queue_head];
    queue_head = (queue_head + 1) % queue_size;
    --queue_count;
    return k;
}

void flush_if_due() {
    if (decoder.pending() && now_ms() - last_byte_ms >= escape_delay) push_key(decoder.flush_timeout());
}

// The terminal has gone away: end as a hang-up does.
[[noreturn]] void terminal_lost() {
    raise(SIGHUP);
    program_exit(1); // SIGHUP was ignored
}

void read_input() {
    unsigned char buf[256];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) push_key(decoder.feed(buf[i]));
        last_byte_ms = now_ms();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        terminal_lost();
    }
}

void handle_wakeups() {
    char buf[64];
    bool resized = false, continued = false;
    ssize_t n;
    while ((n = read(wake_pipe[0], buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i < n; ++i) (buf[i] == 'W' ? resized : continued) = true;
    if (continued) resume();
    else if (resized) check_size(true);
}

// Waits up to timeout_ms (-1: without limit) for input or a signal and
// handles what came.  While the decoder has something pending the wait ends
// with the escape delay; bytes already waiting are read before the delay is
// judged, so a sequence the program was slow to read stays whole.
void pump(int timeout_ms) {
    if (decoder.pending()) {
        auto left = static_cast<int>(std::max<int64_t>(0, last_byte_ms + escape_delay - now_ms()));
        if (timeout_ms < 0 || left < timeout_ms) timeout_ms = left;
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int n = poll(fds, 2, timeout_ms);
    if (n < 0) return; // EINTR: the wake pipe has the news
    if (fds[1].revents & POLLIN) handle_wakeups();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_input();
    if (fds[0].revents & POLLNVAL) terminal_lost();
    flush_if_due();
}

// ---------------------------------------------------------------------------
// The backend.

void term_present() { present_grid(); }

int16_t term_next_key() {
    if (!active) return K_ESC;
    while (queue_count == 0) pump(-1);
    return pop_key();
}

bool term_key_ready() {
    if (!active) return false;
    if (queue_count == 0) pump(0);
    return queue_count > 0;
}

void term_wait_key() {
    if (!active) return;
    while (queue_count == 0) pump(-1);
}

void term_shutdown() {
    if (!active) return;
    active = false;
    curs_set(1);
    endwin();
    remove_signal_handlers();
    for (int& fd : wake_pipe) {
        close(fd);
        fd = -1;
    }
}

backend terminal_backend{term_present, term_next_key, term_key_ready, term_wait_key, term_shutdown, false};

} // namespace

// ---------------------------------------------------------------------------

cell_style style_for_attr(uint8_t attr, int colours) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    bool blink = (attr & 0x80) != 0, bright = (fg & 0x08) != 0;
    if (colours == 0) return {-1, -1, bright, bg == 7, blink};
    // PC colour numbers have blue in bit 0 and red in bit 2; ANSI the reverse.
    auto ansi = [](int c) { return ((c & 1) << 2) | (c & 2) | ((c >> 2) & 1); };
    if (colours >= 16) return {ansi(fg & 7) + (bright ? 8 : 0), ansi(bg), false, false, blink};
    return {ansi(fg & 7), ansi(bg), bright, false, blink};
}

char ascii_stand_in(uint8_t ch) {
    // 0x00-0x1F, then 0x7F-0xFF.
    static constexpr char low[] = " oo****o#o#mfdd*><|!PS_|^v><L-^v";
    static constexpr char high[] = "^"
                                   "CueaaaaceeeiiiAA"
                                   "EaAooouuyOUcLYPf"
                                   "aiounNao?--%%!<>"
                                   "###|++++++|+++++"
                                   "++++-++++++++-++"
                                   "+++++++++++#####"
                                   "aBGpSsutFTOd8fen"
                                   "=+><()/~o..vn2# ";
    static_assert(sizeof low == 33 && sizeof high == 130);
    if (ch < 0x20) return low[ch];
    if (ch < 0x7F) return static_cast<char>(ch);
    return high[ch - 0x7F];
}

bool terminal_usable(std::string& why) {
    const char* term = std::getenv("TERM");
    if (!term || !*term) {
        why = "TERM is not set, so the terminal type is unknown";
        return false;
    }
    if (std::strcmp(term, "dumb") == 0) {
        why = "the terminal (TERM=dumb) cannot show a full screen";
        return false;
    }
    if (!isatty(STDIN_FILENO)) {
        why = "standard input is not a terminal";
        return false;
    }
    if (!isatty(STDOUT_FILENO)) {
        why = "standard output is not a terminal";
        return false;
    }
    int err = 0;
    if (setupterm(term, STDOUT_FILENO, &err) != OK) {
        why = std::string("terminal type '") + term + "' is not known to terminfo";
        return false;
    }
    const char* cup = tigetstr("cup");
    bool addressable = cup && cup != reinterpret_cast<const char*>(-1);
    del_curterm(cur_term);
    if (!addressable) {
        why = std::string("the terminal (TERM=") + term + ") cannot move its cursor";
        return false;
    }
    return true;
}

void terminal_start() {
    // Only the character set comes from the environment: numbers must keep
    // their decimal point whatever the user's locale.
    std::setlocale(LC_CTYPE, "");
    unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    escape_delay = escape_delay_ms(std::getenv("ESCDELAY"));

    have_tty_as_found = tcgetattr(STDIN_FILENO, &tty_as_found) == 0;
    if (pipe(wake_pipe) == 0)
        for (int fd : wake_pipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    install_signal_handlers();

    if (!newterm(nullptr, stdout, stdin)) {
        remove_signal_handlers();
        std::fprintf(stderr, "resitab: cannot start the terminal\n");
        std::exit(2);
    }
    // cbreak, not raw: Ctrl+C and Ctrl+Z keep their usual meaning, and the
    // signal handlers below restore the terminal on the way out or the stop.
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE); // keys are read and decoded from the raw bytes
    meta(stdscr, FALSE); // xterm: Alt sends ESC and the key, not the key with bit 7 set
    scrollok(stdscr, FALSE);

    const char* no_colour = std::getenv("NO_COLOR");
    colour_count = 0;
    if (!(no_colour && *no_colour) && has_colors() && start_color() == OK && COLOR_PAIRS > 1)
        colour_count = COLORS >= 16 ? 16 : 8;
    for (auto& row : pair_of)
        for (short& p : row) p = 0;
    next_pair = 1;

    build_glyphs();
    build_reset_bytes();

    decoder = key_decoder{};
    queue_count = 0;
    shown_valid = false;
    shown_cx = shown_cy = -1;
    too_small = false;
    active = true;
    terminal_backend.colour = colour_count > 0;
    current_backend = &terminal_backend;

    static bool at_exit_registered = false;
    if (!at_exit_registered) {
        std::atexit(term_shutdown); // a plain exit() restores the terminal too
        at_exit_registered = true;
    }
    check_size(true);
}

} // namespace resitab
