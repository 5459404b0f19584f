// Table selection: the scrolling catalogue window, the one-line catalogue
// row and the description on the status line.
#pragma once

#include <cstdint>
#include <string>

namespace resitab {

// The Select command (also run once at start-up when no table file was
// loaded).  Makes the chosen table current; a table with another code than
// last_code brings its full range, family and equation with it.
void select_table();

// Catalogue row of entry n: code, element, R0 and TCR; 45 characters for a
// standard entry, more when the code marks a custom table.
std::string table_row(int16_t n);

// Writes the catalogue row of entry n at the cursor in the current text
// attribute.  Returns 0 (every row can be chosen).
int16_t show_table(int16_t n);

// Shows the description of entry n on the status line (row 24).
void table_info(int16_t n);

// Rewrites the status line: clears it, writes label (marked up) from column
// 1 and the catalogue row of entry n from column 13 in MAIN.  Leaves the text
// attribute at MAIN.
void show_status_row(const char* label, int16_t n);

// The status line with "R/T Table:" and the row of the current table.
void show_current_table();

} // namespace resitab
