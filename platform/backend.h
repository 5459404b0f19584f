// The screen-and-keyboard backend the program runs on: the ncursesw
// terminal, the headless one used by the tests, or, before either starts
// and after the terminal is given back, the null backend.  Exactly one is
// current.
#pragma once

#include <cstdint>

#include "platform/picture.h"

namespace resitab {

struct backend {
    void (*present)();     // show the video grid and the cursor as they are now
    int16_t (*next_key)(); // wait for and return one key code (extended: scan * 256)
    bool (*key_ready)();   // a key is waiting; never blocks
    void (*wait_key)();    // wait until a key is waiting, without reading it
    void (*shutdown)();    // give the terminal back as it was found; idempotent
    bool colour;           // the display shows colours

    // The title picture.  picture_support asks the display what it can
    // show, waiting about 100 ms at most for an answer; sixel_frame_size
    // gives the size in pixels a sixel image is shown at (the frame is drawn
    // at that size); show_sixel draws the frame buffer over the screen as a
    // sixel image; leave_picture makes the next present draw every cell
    // again.  title_default: start-up shows the title unless the command
    // line says not to.
    picture_kind (*picture_support)();
    void (*sixel_frame_size)(int& width, int& height);
    void (*show_sixel)();
    void (*leave_picture)();
    bool title_default;
};

// Draws nothing and has no keys: waiting for or reading a key throws
// no_backend, so code that reads keys with no terminal or script behind it
// ends at once instead of waiting for a key that never comes.
extern const backend null_backend;

// Thrown by the null backend's key reads: a fault of the program, reported
// as an internal error.
struct no_backend {};

// The current backend; never null.  Starts as the null backend.
extern const backend* current_backend;

// Thrown by program_exit to leave the program from any depth; main() (or a
// test) catches it.  Unwinding runs every destructor on the way out.
struct program_ended {
    int code;
};

// Restores the terminal and ends the program with code.  A message set with
// set_exit_message is written to standard error after the terminal is back,
// so that it stays readable in the shell.
[[noreturn]] void program_exit(int code);
void set_exit_message(const char* text);

} // namespace resitab
