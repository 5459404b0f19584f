// Marked-up text writer: text between "{" and "}" takes the highlight
// partner of each cell's attribute; the braces are not shown.
#pragma once

#include <cstdint>

namespace resitab {

// Highlight partner of a plain attribute, tested in the order MAIN, BOX,
// BOXREV, MESSAGE, NORMAL; any other attribute is its own partner.
int16_t highlight_of(int16_t attr);

// Writes text at column x, row y (1-based), keeping the cells' attributes
// except under highlight.  Runs on into the next row after column 80; cells
// past the end of the screen are dropped.  No line-end handling.
void putxy(const char* text, int x, int y);

} // namespace resitab
