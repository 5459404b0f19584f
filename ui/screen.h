// The screen table view: the column headings on row 2 and a page of 80
// values in 4 columns of two 10-row blocks on rows 3..23.
#pragma once

#include <cstdint>

namespace resitab {

// Draws the page of the current table.  layout 0 lays it out from first,
// layout 1 so that it ends at last; on return last holds the page's last
// value and, after a backward page, first its first.  Called by the command
// loop with page_first, page_last and direction.
void print_screen(float& first, float& last, int16_t layout);

} // namespace resitab
