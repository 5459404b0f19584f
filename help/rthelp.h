// The help viewer: a topic list beside a page of help, stepped through with
// the selection bar, Return, PageUp and PageDown.  The topic shown last is
// kept for the whole run.
#pragma once

#include <cstdint>

namespace resitab {

// Topic of the page shown last, 0..12; the next Help command opens on it.
extern int16_t help_topic;

// Runs the viewer until Esc, then closes its two windows.  The command
// loop's Help command.
void rthelp();

} // namespace resitab
