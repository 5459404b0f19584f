/*
 * Emulates a text-mode console on the video grid: a window, a colour attribute and a cursor kept
 * in shared static state that the output calls read and update. Characters from con_puts,
 * con_printf and the stdio stream all pass through con_putch, which stores cells, wraps and
 * scrolls. Nothing here presents the grid on the display. Block copies take screen coordinates and
 * ignore the window and cursor.
 */
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace resitab {

namespace {
// Window edges are 1-based screen positions, both ends included, while video_at counts from 0.
int win_l = 1, win_t = 1, win_r = screen_cols, win_b = screen_rows;
int text_attr = 0x07;
int cur_x = 1, cur_y = 1; // relative to the window

void scroll_window_up() {
    for (int y = win_t; y < win_b; ++y)
        for (int x = win_l; x <= win_r; ++x) video_at(x - 1, y - 1) = video_at(x - 1, y);
    for (int x = win_l; x <= win_r; ++x)
        video_at(x - 1, win_b - 1) = cell{' ', static_cast<uint8_t>(text_attr)};
}

void new_line() {
    cur_x = 1;
    // win_b - win_t + 1 is the window's height; on its last row the cursor stays and the text
    // moves up instead.
    if (cur_y < win_b - win_t + 1)
        ++cur_y;
    else
        scroll_window_up();
}
} // namespace

void con_reset() {
    win_l = 1, win_t = 1, win_r = screen_cols, win_b = screen_rows;
    text_attr = 0x07;
    cur_x = cur_y = 1;
}

void con_window(int x1, int y1, int x2, int y2) {
    // A bad rectangle leaves the old window and cursor in force, so the edges stay on the screen
    // and in order.
    if (x1 < 1 || y1 < 1 || x2 > screen_cols || y2 > screen_rows || x1 > x2 || y1 > y2) return;
    win_l = x1, win_t = y1, win_r = x2, win_b = y2;
    cur_x = cur_y = 1;
}

void con_textattr(int attr) { text_attr = attr & 0xFF; }
int con_attr() { return text_attr; }

void con_clrscr() {
    for (int y = win_t; y <= win_b; ++y)
        for (int x = win_l; x <= win_r; ++x)
            video_at(x - 1, y - 1) = cell{' ', static_cast<uint8_t>(text_attr)};
    cur_x = cur_y = 1;
}

void con_gotoxy(int x, int y) {
    if (x < 1 || y < 1 || x > win_r - win_l + 1 || y > win_b - win_t + 1) return;
    cur_x = x, cur_y = y;
}

int con_wherex() { return cur_x; }
int con_wherey() { return cur_y; }
int con_screen_cursor_x() { return win_l + cur_x - 1; }
int con_screen_cursor_y() { return win_t + cur_y - 1; }

void con_putch(int c) {
    c &= 0xFF;
    if (c == '\n') {
        new_line();
        return;
    }
    if (c == '\r') {
        cur_x = 1;
        return;
    }
    // Two 1-based positions are added, hence the -2: window column 10 with cursor column 1 is grid
    // column 9.
    video_at(win_l + cur_x - 2, win_t + cur_y - 2) =
        cell{static_cast<uint8_t>(c), static_cast<uint8_t>(text_attr)};
    // The wrap happens at once, so filling the window's bottom right cell scrolls it straight
    // away.
    if (++cur_x > win_r - win_l + 1) new_line();
}

void con_puts(const char* s) {
    while (*s) con_putch(static_cast<unsigned char>(*s++));
}

void con_printf(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    // Output longer than 511 characters is cut to fit buf.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    con_puts(buf);
}

FILE* console_stream() {
    // A plain stream needs none of the text streams' conversions, so it is
    // made here with no state of its own to allocate (and none to leak: it
    // lives as long as the program).
    static FILE* const stream = [] {
        cookie_io_functions_t io{};
        io.write = [](void*, const char* data, size_t size) -> ssize_t {
            // Zero bytes are dropped, yet the full size is returned so that stdio does not take it
            // for a short write.
            for (size_t i = 0; i < size; ++i)
                if (data[i]) con_putch(static_cast<unsigned char>(data[i]));
            return static_cast<ssize_t>(size);
        };
        FILE* f = fopencookie(nullptr, "w", io);
        // Without buffering, stream output reaches the grid in order with direct con_putch calls.
        if (f) std::setvbuf(f, nullptr, _IONBF, 0);
        return f;
    }();
    return stream;
}

void con_gettextinfo(text_info* info) {
    info->winleft = win_l, info->wintop = win_t, info->winright = win_r, info->winbottom = win_b;
    info->attribute = text_attr;
    info->normattr = 0x07;
    info->currmode = 3;
    info->screenheight = screen_rows, info->screenwidth = screen_cols;
    info->curx = cur_x, info->cury = cur_y;
}

static bool rect_ok(int x1, int y1, int x2, int y2) {
    return x1 >= 1 && y1 >= 1 && x2 <= screen_cols && y2 <= screen_rows && x1 <= x2 && y1 <= y2;
}

void con_gettext(int x1, int y1, int x2, int y2, cell* buf) {
    if (!rect_ok(x1, y1, x2, y2)) return;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) *buf++ = video_at(x - 1, y - 1);
}

void con_puttext(int x1, int y1, int x2, int y2, const cell* buf) {
    if (!rect_ok(x1, y1, x2, y2)) return;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) video_at(x - 1, y - 1) = *buf++;
}

void con_movetext(int x1, int y1, int x2, int y2, int destx, int desty) {
    // w and h are one less than the numbers of columns and rows, so they add directly to the
    // inclusive far corner.
    int w = x2 - x1, h = y2 - y1;
    if (!rect_ok(x1, y1, x2, y2) || !rect_ok(destx, desty, destx + w, desty + h)) return;
    // Going through a copy keeps the cells right when source and destination overlap.
    std::vector<cell> tmp(static_cast<size_t>((w + 1) * (h + 1)));
    con_gettext(x1, y1, x2, y2, tmp.data());
    con_puttext(destx, desty, destx + w, desty + h, tmp.data());
}

} // namespace resitab
