// The one fatal path: a message on a cleared screen, a key, then the end of
// the program.  It lives in the platform layer because the lowest users (the
// window toolkit's allocator) need it too; it uses nothing but the console,
// the keyboard and the backend.
#pragma once

namespace resitab {

// Clears the whole screen in the attribute found at start-up, writes message
// on the top row, waits until a key is waiting (the key stays unread), then
// restores the terminal, writes message again there so that it stays
// readable, and ends the program through program_exit.
[[noreturn]] void fatal(const char* message);

} // namespace resitab
