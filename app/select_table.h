// Table selection: the scrolling catalogue window.  Its rows and the status
// line are written by ui/messages.
#pragma once

#include <cstdint>
#include <string>

namespace resitab {

// The Select command (also run once at start-up when no table file was
// loaded).  Makes the chosen table current; a table with another code than
// last_code brings its full range, family and equation with it.
void select_table();

} // namespace resitab
