// Start-up: everything from recording the screen state to the command loop.
#pragma once

namespace resitab {

// Runs the program on the current backend.  table_file names a table file to
// load (or is null).  Never returns: it ends by throwing program_ended.
[[noreturn]] void resitab_start(const char* table_file);

} // namespace resitab
