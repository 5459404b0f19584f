// One-line text fields: a field edited in place, a field that scrolls a
// longer text, and a form of fields one below the other.  A field starts
// unedited: the first character typed replaces the whole old value, while
// Backspace keeps it and deletes its last character.  Each editor returns
// the key that ended the edit; ESC leaves the caller's string as it was.
// Parsing and range tests are the callers' work.
#pragma once

#include <cstdint>

namespace resitab {

// Longest text any field holds.
constexpr int16_t max_field = 79;

// Edits s (at most maxlen characters, maxlen <= 79) in a field at column
// col, row row (1-based), shown in BOXREV.  Printable characters and
// Backspace edit; every other key ends the edit and is returned (ESC
// without storing).  Precondition: s holds maxlen + 1 characters.
int16_t getstring(int16_t col, int16_t row, int16_t maxlen, char* s);

// Edits s (at most maxlen characters) in a field of showlen cells at col,
// row, showing the last showlen - 2 characters after a 0x11 mark when the
// start is scrolled out of view.  Return, Up and Down store and return; ESC
// returns 27 without storing; other non-printable keys are ignored.  The
// caller paints the field's cells with BOXREV first.
// Precondition: s holds maxlen + 1 characters.
int16_t getlongstring(int16_t col, int16_t row, int16_t showlen, int16_t maxlen, char* s);

// Edits the numstrs strings a[i] in fields at column x1, rows y1, y1 + 1, ...
// with Up, Down and Return moving between them.  Returns ESC, F10, Left or
// Right at once, Up on the first field, Down or Return on the last.  A field
// that reaches past column 80 is shortened in maxlen.  An x1 outside 1..80
// or y1 outside 1..25 returns 13 without drawing.  Fields finished before an
// ESC keep their new text.
int16_t getstrs(int16_t x1, int16_t y1, int16_t numstrs, char* a[], int16_t maxlen[]);

} // namespace resitab
