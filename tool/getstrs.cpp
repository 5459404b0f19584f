/*
 * Edits text fields drawn straight into the screen cells. Both single-field editors work on a
 * private copy cut to the field's length and write it back to the caller only when a key other
 * than ESC ends the edit, so cancelling needs no undo. getstrs draws all its fields first, then
 * runs getstring on one at a time and uses the returned key to choose the next field or to leave.
 */
#include "tool/getstrs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "platform/narrow.h"
#include "tool/box.h"
#include "tool/color.h"
#include "tool/putxy.h"

namespace resitab {

namespace {

bool printable(int c) { return c >= 0x20 && c <= 0x7E; }

// Writes text from (col, row) in the current text attribute.  Cells past
// column 80 are dropped, so a field at the screen's edge never wraps or
// scrolls the screen.
void put_cells(const char* text, int col, int row) {
    if (row < 1 || row > screen_rows) return;
    const auto attr = static_cast<uint8_t>(con_attr());
    // Text before column 1 is skipped, not shifted: from column 0 the second character lands in
    // column 1.
    for (int x = col; *text && x <= screen_cols; ++x, ++text)
        if (x >= 1) video_at(x - 1, row - 1) = cell{static_cast<uint8_t>(*text), attr};
}

void put_spaces(int n, int col, int row) {
    char blanks[max_field + 2];
    n = std::clamp(n, 0, max_field + 1);
    std::memset(blanks, ' ', static_cast<size_t>(n));
    blanks[n] = '\0';
    put_cells(blanks, col, row);
}

// Cursor at a screen position, whatever the current text window.
void cursor_to(int col, int row) {
    text_info info;
    con_gettextinfo(&info);
    // con_gotoxy counts from the window's corner, so the origin is taken off: with winleft 11,
    // screen column 15 becomes 5.
    con_gotoxy(col - info.winleft + 1, row - info.wintop + 1);
}

// The private copy of a field's text.
struct field_text {
    char s[max_field + 1];
    int len;

    field_text(const char* from, int maxlen) {
        len = static_cast<int>(std::min(std::strlen(from), static_cast<size_t>(maxlen)));
        std::memcpy(s, from, static_cast<size_t>(len));
        s[len] = '\0';
    }
    // Does no range check: callers test len against maxlen first, as they test for an empty text
    // before drop_last.
    void append(char c) {
        s[len++] = c;
        s[len] = '\0';
    }
    void drop_last() { s[--len] = '\0'; }
};

} // namespace

int16_t getstring(int16_t col, int16_t row, int16_t maxlen_arg, char* s) {
    const int maxlen = std::clamp<int>(maxlen_arg, 0, max_field);
    field_text text(s, maxlen);
    bool edited = false;

    con_textattr(BOXREV);
    if (text.len > 0) {
        // At the limit, 79 characters, the trailing blank for the cursor and the terminator fill
        // these 81 bytes exactly.
        char shown[max_field + 2];
        std::snprintf(shown, sizeof shown, "%-*.*s ", maxlen, maxlen, text.s);
        put_cells(shown, col, row);
    }
    for (;;) {
        cursor_to(col + text.len, row);
        const int16_t code = read_key_code();
        const int c = code & 0xFF;
        if (c == K_BACKSPACE) {
            if (text.len > 0) {
                edited = true;
                text.drop_last();
                put_cells(" ", col + text.len, row);
            }
        } else if (printable(c)) {
            // Backspace sets edited too, so after it typing appends: "abc" becomes "abx", while
            // typing x at once leaves "x".
            if (!edited) {
                edited = true;
                text.len = 0;
                text.s[0] = '\0';
                put_spaces(maxlen, col, row);
            }
            if (text.len < maxlen) {
                const char one[2] = {static_cast<char>(c), '\0'};
                put_cells(one, col + text.len, row);
                text.append(static_cast<char>(c));
            }
        } else {
            if (code != K_ESC) std::memcpy(s, text.s, static_cast<size_t>(text.len) + 1);
            return code;
        }
    }
}

int16_t getlongstring(int16_t col, int16_t row, int16_t showlen, int16_t maxlen_arg, char* s) {
    const int maxlen = std::clamp<int>(maxlen_arg, 0, max_field);
    field_text text(s, maxlen);
    bool edited = false;
    con_textattr(BOXREV);

    for (;;) {
        // Two cells are kept for the mark and the cursor. With showlen 20, 30 characters give left
        // 12, so the last 18 are shown; 18 characters give 0 and nothing is hidden. The second
        // bound keeps left inside the text when showlen is below 2.
        int left = std::min(text.len - showlen + 2, text.len);
        if (left > 0) {
            put_cells("\x11", col, row);
        } else {
            put_cells(" ", col, row);
            left = 0;
        }
        // Repaint the text cells plain first, so that a highlight left by
        // braces in an earlier pass does not stay on other characters.
        if (row >= 1 && row <= screen_rows && showlen > 1)
            putattr(BOXREV, col, row - 1, std::min(col + showlen - 2, screen_cols - 1), row - 1);
        putxy(text.s + left, col + 1, row);
        // The cell after the visible text: braces take no cell.
        int shown = 0;
        for (const char* p = text.s + left; *p; ++p)
            if (*p != '{' && *p != '}') ++shown;
        // Wipes the character a Backspace has just removed, since putxy draws only what is left.
        put_cells(" ", col + 1 + shown, row);
        cursor_to(col + 1 + shown, row);

        const int16_t code = read_key_code();
        if (code == K_BACKSPACE) {
            if (text.len > 0) {
                edited = true;
                text.drop_last();
            }
        } else if (code == K_RETURN || code == K_UP || code == K_DOWN) {
            std::memcpy(s, text.s, static_cast<size_t>(text.len) + 1);
            return code;
        } else if (code == K_ESC) {
            return code;
        } else if (printable(code)) {
            if (!edited) {
                text.len = 0;
                text.s[0] = '\0';
                // Later passes write only the new text and one blank, so the rest of the old text
                // must be cleared here.
                put_spaces(showlen, col, row);
            }
            if (text.len < maxlen) text.append(static_cast<char>(code));
            edited = true;
        }
    }
}

int16_t getstrs(int16_t x1, int16_t y1, int16_t numstrs, char* a[], int16_t maxlen[]) {
    if (x1 < 1 || x1 > screen_cols || y1 < 1 || y1 > screen_rows || numstrs < 1) return K_RETURN;

    con_textattr(BOX);
    for (int i = 0; i < numstrs; ++i) {
        // Leaves one cell after the text for the cursor: x1 70 with a length of 20 is cut to 10,
        // filling columns 70 to 79.
        if (x1 + maxlen[i] > screen_cols) maxlen[i] = to_int16(screen_cols - x1);
        char shown[max_field + 2];
        const int w = std::clamp<int>(maxlen[i], 0, max_field);
        std::snprintf(shown, sizeof shown, "%-*.*s", w, w, a[i]);
        put_cells(shown, x1, y1 + i);
    }

    int i = 0;
    for (;;) {
        const int row0 = y1 + i - 1; // 0-based row for the painter
        putattr(BOXREV, x1 - 1, row0, x1 - 1 + maxlen[i], row0);
        const int16_t code = getstring(x1, to_int16(y1 + i), maxlen[i], a[i]);
        putattr(BOX, x1 - 1, row0, x1 - 1 + maxlen[i], row0);

        switch (code) {
        case K_ESC:
        case K_F10:
        case K_LEFT:
        case K_RIGHT:
            return code;
        case K_UP:
            if (i == 0) return code;
            --i;
            continue;
        case K_DOWN:
            if (i == numstrs - 1) return code;
            ++i;
            continue;
        default:
            break;
        }
        // Return is tested by its low byte. Any other key leaves i alone, and getstring reopens
        // the field on its stored text as unedited, so the next character typed replaces it.
        if ((code & 0xFF) == K_RETURN) {
            if (i == numstrs - 1) return code;
            ++i;
        }
    }
}

} // namespace resitab
