// ESC abort of printer output.  While a printout runs, a small window says
// "Press ESC to stop printing." and the keyboard is polled between output
// steps (before every cell and line, and while a write waits on a stalled
// device): every key is consumed, and ESC marks the printout as escaped so
// that the printer output stops before any further table text.
#pragma once

#include <cstdint>

namespace resitab {

// 0 while a printout runs normally; 1 once ESC was read.
extern int16_t escaped;

// Opens the ESC window (columns 25..55, rows 13..15).
void start_escape();

// Closes the ESC window, the top window.
void end_escape();

// Reads every waiting key without waiting; returns true when ESC was among
// them or was read before in this printout (escaped is then 1).
bool escape_pressed();

} // namespace resitab
