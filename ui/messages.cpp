/*
 * Draws the shared text of the bottom screen lines and the error window. Catalogue rows are built
 * as strings by table_row, so that the status line and other callers show the same text, and
 * show_table writes one at the cursor, which the caller must have placed first.
 */
#include "ui/messages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calc/calc.h"
#include "calc/family.h"
#include "state/current.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "state/globals.h"
#include "tool/box.h"
#include "tool/color.h"
#include "tool/putxy.h"

namespace resitab {

text_info initial_info{1, 1, screen_cols, screen_rows, 0x07, 0x07, 3, screen_rows, screen_cols, 1, 1};
const char main_hint[] = "Press the highlighted letter or PageUp/PageDown.";

void putmsg(const char* text) {
    char cut[51];
    // strncpy adds no terminator when text has 50 characters or more, hence the explicit one
    // below. Braces count towards the 50, as the cut comes before the markup is read.
    std::strncpy(cut, text, 50);
    cut[50] = '\0';
    putxy(blank_line_50, 1, 25);
    putxy(cut, 1, 25);
}

namespace {

// Five decimals, as catalogue TCRs are usually given; for a platinum
// curve whose five decimals would select another coefficient set, up to
// eight (without trailing zeros), so that 0.00385055 (IEC 60751:2008) is not
// shown as 0.00385.
std::string tcr_digits(const table_entry& e) {
    char text[32];
    std::snprintf(text, sizeof text, "%1.5f", static_cast<double>(e.tcr));
    // The rounded text is read back as a number, so the test compares what a reader would see with
    // what is stored.
    const double shown = std::strtod(text, nullptr);
    if (family_of_code(e.code) != family_pt_cvd || pt_cvd_set(shown) == pt_cvd_set(static_cast<double>(e.tcr)))
        return text;
    std::snprintf(text, sizeof text, "%1.8f", static_cast<double>(e.tcr));
    // Eight decimals make ten characters; zeros are dropped until seven are left, so "0.00391600"
    // becomes "0.003916" and five decimals always remain.
    std::string s = text;
    while (s.size() > 7 && s.back() == '0') s.pop_back();
    return s;
}

} // namespace

std::string table_row(int16_t n) {
    const table_entry& e = entry_or_empty(n);
    char buf[96];
    // code[0] is tested first, so an empty code is never looked at beyond its terminator.
    int len = std::snprintf(buf, sizeof buf, "%-3s   %s%s", e.code, e.code[0] && e.code[1] == 'X' ? "Custom " : "",
                            element_name(e.code[0]).c_str());
    std::string row(buf, static_cast<size_t>(len));
    if (e.tcr > 1e-5)
        std::snprintf(buf, sizeof buf, "%7g Ω at 0°C   %s"_cp437, static_cast<double>(e.r0),
                      tcr_digits(e).c_str());
    else
        std::snprintf(buf, sizeof buf, "%7g Ω at 0°C  Custom TCR"_cp437, static_cast<double>(e.r0));
    return row + buf;
}

int16_t show_table(int16_t n) {
    con_puts(table_row(n).c_str());
    return 0;
}

void table_info(int16_t n) {
    // putattr counts rows from 0 and putxy from 1: 23 and 24 are the same line.
    putattr(MAIN, 0, 23, screen_cols - 1, 23);
    putxy(blank_line, 1, 24);
    const char* info = entry_or_empty(n).info;
    if (info) putxy(info, 1, 24);
}

void show_status_row(const char* label, int16_t n) {
    putxy(blank_line, 1, 24);
    putxy(label, 1, 24);
    con_gotoxy(13, 24);
    con_textattr(MAIN);
    show_table(n);
}

// The label fills columns 1 to 12, ten visible characters and two blanks, right up to the row at
// column 13.
void show_current_table() { show_status_row("{R/T Table:}  ", t); }

void error_msg(const char* message) {
    const int len = static_cast<int>(std::strlen(message));
    if (len > 75) return;
    // Centres the window: 75 characters give x1 = 2 and a right edge of 79, the last column
    // counted from 0.
    const int x1 = (80 - len) / 2;
    openwindow(x1, 15, x1 + len + 2, 17, " Error ", " Press Return ");
    // As it stands: a message may carry a file name, whose "@", "{" and "}"
    // are shown, not taken as markup.
    putwindow_plain(message);
    for (;;) {
        const int16_t code = read_key_code();
        key = (code & 0xFF) != 0 ? code : 0; // an extended key's first code is 0
        if (code == K_RETURN) break;
    }
    closewindow();
}

void quit() {
    // The window is set to the whole screen first, so that clearing is not confined to a smaller
    // one.
    con_window(1, 1, screen_cols, screen_rows);
    con_textattr(initial_info.attribute);
    con_clrscr();
    program_exit(0);
}

} // namespace resitab
