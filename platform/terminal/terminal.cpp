#include "platform/terminal/terminal.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/backend.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "platform/numbers.h"
#include "platform/picture.h"
#include "platform/terminal/terminal_draw.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/video.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h> // last: it defines a macro for every terminfo capability name

namespace resitab {

namespace {

bool active = false;      // the terminal is ours (between start and shutdown)
int tty_in = -1, tty_out = -1;
SCREEN* curses_screen = nullptr;
FILE* screen_out = nullptr; // curses' streams, on duplicates of tty_out and tty_in
FILE* screen_in = nullptr;
termios tty_running{};    // the modes the program runs in, set again after a stop
bool have_tty_running = false;
bool too_small = false;   // the window is under 80x25: the size message is up
bool alternate = false;   // the terminal has an alternate screen
std::string enter_bytes;  // takes the alternate screen again after a stop
std::string clear_bytes;  // clears the screen at the end where there is no alternate screen

// A terminfo string, or empty when the terminal lacks it.
std::string capability(const char* name) {
    const char* s = tigetstr(name);
    if (!s || s == reinterpret_cast<const char*>(-1)) return {};
    return s;
}

// A capability without its padding ("$<5>"): the signal handlers write the
// bytes themselves, without terminfo's delays.
std::string unpadded(const char* name) {
    std::string s = capability(name), out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            size_t close = s.find('>', i);
            if (close != std::string::npos) {
                i = close;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

void write_all(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(tty_out, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else return;
    }
}

// What gives the terminal back from a signal handler: attributes and
// colours off, the cursor shown, the main screen back (or, without an
// alternate screen, a clear one, as the normal exit leaves it).
std::string release_bytes(bool colours) {
    std::string r = unpadded("sgr0");
    if (colours) r += unpadded("op");
    r += unpadded("cnorm");
    r += alternate ? unpadded("rmcup") : clear_bytes;
    return r;
}

// Follows the terminal's size; redraws everything when redraw is set or
// the size changed.  Under 80x25 the size message replaces the grid and
// keys are dropped.
void check_size(bool redraw) {
    winsize ws{};
    if (ioctl(tty_out, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS)) {
        resizeterm(ws.ws_row, ws.ws_col);
        redraw = true;
    }
    if (LINES < screen_rows || COLS < screen_cols) {
        too_small = true;
        input_clear();
        input_discard(true);
        draw_size_message();
        return;
    }
    if (too_small || redraw) {
        too_small = false;
        input_discard(false);
        curs_set(1);
        draw_invalidate();
        clearok(curscr, TRUE);
        draw_frame();
    }
}

// Back from a stop, whose handler gave the terminal back: the program's
// modes and the alternate screen again, once; the redraw that follows
// clears the screen.  A background job stops here (SIGTTOU) until it is
// brought to the foreground.
void take_back() {
    if (have_tty_running) tcsetattr(tty_in, TCSADRAIN, &tty_running);
    write_all(enter_bytes);
    curs_set(1); // the release showed the cursor; curses must know
}

void on_wake() {
    wake_events e = signals_take_events();
    if (e.continued) {
        if (signals_take_released()) take_back();
        check_size(true);
    } else if (e.resized) {
        check_size(true);
    }
}

// ---------------------------------------------------------------------------
// The backend.

void term_present() {
    if (active && !too_small) draw_frame();
}

int16_t term_next_key() {
    while (input_count() == 0) input_pump(-1);
    return input_pop();
}

bool term_key_ready() {
    if (input_count() == 0) input_pump(0);
    return input_count() > 0;
}

void term_wait_key() {
    while (input_count() == 0) input_pump(-1);
}

void term_shutdown() {
    if (!active) return;
    active = false;
    // No signal may release the terminal a second time while curses gives
    // it back; those that come meanwhile act, as before, once it is back.
    sigset_t all, was;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &was);
    curs_set(1);
    endwin();
    if (!alternate) write_all(clear_bytes);
    signals_remove();
    delscreen(curses_screen);
    curses_screen = nullptr;
    std::fclose(screen_out);
    std::fclose(screen_in);
    screen_out = screen_in = nullptr;
    current_backend = &null_backend;
    sigprocmask(SIG_SETMASK, &was, nullptr);
}

// ---------------------------------------------------------------------------
// The title picture.

bool unicode_text = false; // the locale's character set is UTF-8
bool colour_text = false;  // the terminal shows colours (and NO_COLOR is not set)
int cursor_before_picture = ERR;

int64_t now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Asks for the cell and text-area sizes in pixels and then the device
// attributes, which every terminal answers, last: once they are in, so is
// any size answer.  Keys typed meanwhile are queued as usual; answers that
// come after the wait are still taken by the input.
picture_kind term_picture_support() {
    if (!active || !colour_text) return picture_kind::none;
    winsize ws{};
    if (ioctl(tty_out, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel > 0 && ws.ws_ypixel > 0)
        input_set_window_pixels(ws.ws_xpixel, ws.ws_ypixel);
    refresh();
    write_all("\x1b[16t\x1b[14t\x1b[c");
    const int64_t until = now_ms() + 100;
    while (!input_caps().answered && active) {
        const int64_t left = until - now_ms();
        if (left <= 0) break;
        input_pump(static_cast<int>(left));
    }
    const picture_kind kind = choose_picture(input_caps(), unicode_text, true);
    // Without the picture module a sixel terminal gets the text title.
    if (kind == picture_kind::sixel && !sixel_available()) return picture_kind::none;
    return kind;
}

void term_sixel_frame_size(int& width, int& height) { sixel_size(input_caps(), COLS, LINES, width, height); }

void term_show_sixel() {
    if (!active || too_small) return;
    int w = 0, h = 0;
    sixel_size(input_caps(), COLS, LINES, w, h);
    const std::string image = sixel_picture(w, h);
    if (image.empty()) return;
    erase();
    cursor_before_picture = curs_set(0); // no cursor blinking under the picture
    refresh();
    write_all("\x1b[H" + image);
}

void term_leave_picture() {
    if (!active) return;
    if (cursor_before_picture != ERR) curs_set(cursor_before_picture);
    cursor_before_picture = ERR;
    draw_invalidate();
    clearok(curscr, TRUE); // a sixel image is not in curses' picture of the screen
}

backend terminal_backend{term_present,         term_next_key,         term_key_ready,  term_wait_key,      term_shutdown, false,
                         term_picture_support, term_sixel_frame_size, term_show_sixel, term_leave_picture, true};

// curses' streams on duplicates, so that closing them leaves the caller's
// descriptors open.
FILE* stream_on(int fd, const char* mode) {
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return nullptr;
    FILE* f = fdopen(copy, mode);
    if (!f) close(copy);
    return f;
}

} // namespace

// ---------------------------------------------------------------------------

bool terminal_usable(std::string& why, int in_fd, int out_fd) {
    const char* term = std::getenv("TERM");
    if (!term || !*term) {
        why = "TERM is not set, so the terminal type is unknown";
        return false;
    }
    if (std::strcmp(term, "dumb") == 0) {
        why = "the terminal (TERM=dumb) cannot show a full screen";
        return false;
    }
    if (!isatty(in_fd)) {
        why = "standard input is not a terminal";
        return false;
    }
    if (!isatty(out_fd)) {
        why = "standard output is not a terminal";
        return false;
    }
    int err = 0;
    if (setupterm(term, out_fd, &err) != OK) {
        why = "terminal type '" + echoed(term) + "' is not known to terminfo";
        return false;
    }
    bool addressable = !capability("cup").empty();
    del_curterm(cur_term);
    if (!addressable) {
        why = "the terminal (TERM=" + echoed(term) + ") cannot move its cursor";
        return false;
    }
    return true;
}

bool terminal_usable(std::string& why) { return terminal_usable(why, STDIN_FILENO, STDOUT_FILENO); }

void terminal_start(int in_fd, int out_fd) {
    // Only the character set comes from the environment: numbers must keep
    // their decimal point whatever the user's locale.
    std::setlocale(LC_CTYPE, "");
    bool unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    unicode_text = unicode;

    tty_in = in_fd;
    tty_out = out_fd;
    termios as_found{};
    bool have_as_found = tcgetattr(in_fd, &as_found) == 0;
    // Before curses starts, so that it installs no handlers of its own.
    signals_install(in_fd, out_fd, have_as_found ? &as_found : nullptr);

    screen_out = stream_on(out_fd, "w");
    screen_in = stream_on(in_fd, "r");
    curses_screen = screen_out && screen_in ? newterm(nullptr, screen_out, screen_in) : nullptr;
    if (!curses_screen) {
        signals_remove();
        if (screen_out) std::fclose(screen_out);
        if (screen_in) std::fclose(screen_in);
        screen_out = screen_in = nullptr;
        std::fprintf(stderr, "resitab: cannot start the terminal\n");
        std::exit(2);
    }
    // cbreak, not raw: Ctrl+C and Ctrl+Z keep their usual meaning, and the
    // signal handlers restore the terminal on the way out or the stop.
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE); // keys are read and decoded from the raw bytes
    meta(stdscr, FALSE);   // xterm: Alt sends ESC and the key, not the key with bit 7 set
    scrollok(stdscr, FALSE);
    typeahead(-1);         // keys waiting must not cut a redraw short: the pump reads them

    // No flow control while we run: Ctrl+S would freeze the screen until
    // Ctrl+Q.  curses keeps these modes for its own resumes; the way out
    // puts back the modes as found.
    have_tty_running = tcgetattr(in_fd, &tty_running) == 0;
    if (have_tty_running) {
        tty_running.c_iflag &= ~static_cast<tcflag_t>(IXON);
        tcsetattr(in_fd, TCSANOW, &tty_running);
        def_prog_mode();
    }

    int colours = 0;
    if (!no_color_requested() && has_colors() && start_color() == OK && COLOR_PAIRS > 1)
        colours = COLORS >= 16 ? 16 : 8;
    draw_begin(unicode, colours);

    alternate = !capability("rmcup").empty();
    enter_bytes = unpadded("smcup");
    clear_bytes = unpadded("clear");
    signals_set_release(release_bytes(colours > 0));
    input_begin(in_fd, escape_delay_ms(std::getenv("ESCDELAY")), on_wake);

    too_small = false;
    active = true;
    terminal_backend.colour = colours > 0;
    colour_text = colours > 0;
    current_backend = &terminal_backend;

    static bool at_exit_registered = false;
    if (!at_exit_registered) {
        std::atexit(term_shutdown); // a plain exit() restores the terminal too
        at_exit_registered = true;
    }
    check_size(true);
}

void terminal_start() { terminal_start(STDIN_FILENO, STDOUT_FILENO); }

} // namespace resitab
