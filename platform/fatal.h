// The one fatal path: a message on a cleared screen, a key, then the end of
// the program.  It lives in the platform layer because the lowest users (the
// window toolkit's allocator) need it too; it uses nothing but the console,
// the keyboard and the backend.
#pragma once

namespace resitab {

// Clears the whole screen in the attribute found at start-up, writes message
// on the top row (cut to its 80 columns), waits until a key is waiting (the
// key stays unread), then restores the terminal, writes the whole message
// again on standard error so that it stays readable, and ends the program
// through program_exit with exit status 1, so that scripts see the failure.
[[noreturn]] void fatal(const char* message);

// The end of fatal once the message has been seen (a caller that showed it
// in its own window): clears the whole screen in the attribute found at
// start-up, restores the terminal, writes message on standard error and ends
// the program with exit status 1.
[[noreturn]] void fatal_end(const char* message);

} // namespace resitab
