// Screen services shared by every dialog: the message line (row 25), the
// status line (row 24) with the catalogue row of a table, the error pop-up,
// and the one exit.  The fatal "message, key, exit" path is platform/fatal.h,
// included here for convenience.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/fatal.h"

namespace resitab {

extern text_info initial_info; // screen state found at start-up
extern const char main_hint[]; // the command loop's message-line hint

// Writes a hint on the message line (row 25, at most 50 characters; braces
// highlight letters).
void putmsg(const char* text);

// Catalogue row of entry n: code, element, R0 and TCR; 45 characters for a
// standard entry, more when the code marks a custom table.  An index outside
// the list shows the empty entry after the catalogue.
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

// Shows message (at most 75 characters; a longer one shows nothing) in the
// error window, as it stands (no markup), until Return is pressed.  Leaves the first code of the last
// key read in key.
void error_msg(const char* message);

// Clears the screen in the attribute found at start-up, restores the
// terminal and ends the program with exit code 0.
[[noreturn]] void quit();

} // namespace resitab
