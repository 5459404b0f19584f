// Signals while the terminal backend owns the terminal.  Every catchable
// signal whose default action ends the process (the interrupt, quit and
// hang-up keys, the crash signals, timers, CPU limits, the user and
// real-time signals...) first gives the terminal back, removes the staged
// file of a write in progress (platform/files.h), and then ends the
// process as that signal does.  SIGTSTP gives the terminal back and stops;
// the input pump takes it again after the continue.  SIGWINCH and SIGCONT
// only wake the input pump through a self-pipe.  SIGPIPE and SIGXFSZ are
// ignored, so a write to a closed pipe or past the file-size limit fails
// with EPIPE or EFBIG, which the writer reports, instead of ending the
// program without a word.  A signal that was ignored when the terminal was
// taken stays ignored.
#pragma once

#include <string_view>

#include <termios.h>

namespace resitab {

// True for the signals above that end the process and get the restoring
// handler (SIGPIPE and SIGXFSZ are not among them).
bool signal_ends_process(int sig);

// Installs the handlers and opens the wake pipe.  The handlers give the
// terminal back by writing the release bytes to out_fd and setting
// *as_found (when not null) on in_fd.  Call before curses starts, so that it
// installs none of its own.
void signals_install(int in_fd, int out_fd, const termios* as_found);

// Sets the bytes that give the terminal back (attributes, cursor, main
// screen or a clear screen); at most 512 are kept.
void signals_set_release(std::string_view bytes);

// Puts back the actions found by signals_install and closes the wake pipe.
void signals_remove();

// Read end of the wake pipe (non-blocking), -1 when there is none.
int signals_wake_fd();

// What woke the pump since the last call; drains the wake pipe.
struct wake_events {
    bool resized = false;   // SIGWINCH
    bool continued = false; // SIGCONT, or back from a stop
};
wake_events signals_take_events();

// True once after a SIGTSTP gave the terminal back: the caller takes it
// again (terminal modes, alternate screen, a full redraw).
bool signals_take_released();

} // namespace resitab
