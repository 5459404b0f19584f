// The ncursesw terminal backend: shows the video grid on a terminal, reads
// its keys, follows its size and gives it back as it was found on every way
// out, signals and stops included.  It runs on the file descriptors it is
// started on (standard input and output for the program, a pseudo-terminal
// in the tests); nothing in it touches any other.
#pragma once

#include <string>

namespace resitab {

// False, with a one-line reason, when the program cannot run full-screen
// on in_fd/out_fd: either is not a terminal, TERM is unset or "dumb", or
// terminfo does not know the terminal or it cannot move its cursor.
bool terminal_usable(std::string& why, int in_fd, int out_fd);
bool terminal_usable(std::string& why); // on standard input and output

// Takes over the terminal (keys from in_fd, screen on out_fd: cbreak, no
// echo, no flow control, the alternate screen where there is one) and makes
// the terminal backend current.  Precondition: terminal_usable() said true
// for the same descriptors.  The backend's shutdown gives the terminal back
// and makes the null backend current again.
void terminal_start(int in_fd, int out_fd);
void terminal_start(); // on standard input and output

} // namespace resitab
