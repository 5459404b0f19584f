/*
 * Keeps a stack of text windows drawn directly into the video cells. openwindow() saves the cells
 * it will cover and draws the frame, putwindow() writes into the top window, and closewindow()
 * puts the saved cells back. A saved image may contain parts of the windows beneath, so windows
 * close in reverse order of opening. Window coordinates count from 1, while putattr(), scrputbox()
 * and video_at() count from 0.
 */
#include "tool/box.h"

#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/keyboard.h"
#include "platform/narrow.h"
#include "tool/color.h"

namespace resitab {

// Entries below nwind are open and own their image; windlist[nwind - 1] is the top window.
window windlist[max_windows];
int16_t nwind = 0;

// The six tables share one style index, 0 to 3, which scrputbox() uses unchecked.
const uint8_t ulcc[4] = {0xDA, 0xC9, 0xD5, 0xD6};
const uint8_t urcc[4] = {0xBF, 0xBB, 0xB8, 0xB7};
const uint8_t llcc[4] = {0xC0, 0xC8, 0xD4, 0xD3};
const uint8_t lrcc[4] = {0xD9, 0xBC, 0xBE, 0xBD};
const uint8_t hlc[4] = {0xC4, 0xCD, 0xCD, 0xC4};
const uint8_t vlc[4] = {0xB3, 0xBA, 0xB3, 0xBA};

void* malloc1(size_t size) {
    if (void* p = std::malloc(size)) return p;
    // Callers do not test for null, so fatal() must not return.
    fatal("Insufficient memory.  Press a key to exit.");
}

static void put_plain(const char* s, int x, int y, int attr) {
    for (; *s && x <= screen_cols; ++s, ++x)
        video_at(x - 1, y - 1) = cell{static_cast<uint8_t>(*s), static_cast<uint8_t>(attr)};
}

void openwindow(int x1, int y1, int x2, int y2, const char* title, const char* subtitle) {
    // A refused window saves and draws nothing and leaves nwind alone, so a following putwindow()
    // goes to the window beneath, if there is one.
    if (nwind >= max_windows) return;
    if (y1 < 1 || y2 > screen_rows || x1 < 1 || x2 > screen_cols) return;
    int xlen = x2 - x1 + 1, ylen = y2 - y1 + 1;
    if (xlen < 2 || ylen < 2) return;

    window& w = windlist[nwind];
    w.image = static_cast<cell*>(malloc1(sizeof(cell) * static_cast<size_t>(xlen * ylen)));
    w.x1 = to_int16(x1), w.x2 = to_int16(x2);
    w.y1 = to_int16(y1), w.y2 = to_int16(y2);
    // The save must precede all drawing below. Columns 4 to 77 and rows 9 to 16 take 74 x 8 = 592
    // cells.
    con_gettext(x1, y1, x2, y2, w.image);
    ++nwind;

    putattr(BOX, x1 - 1, y1 - 1, x2 - 1, y2 - 1);
    scrputbox(y1 - 1, x1 - 1, y2 - 1, x2 - 1, 0);
    int tlen = static_cast<int>(std::strlen(title));
    int slen = static_cast<int>(std::strlen(subtitle));
    // A title that is too long is left out, not cut. With 7 characters in a window 74 wide from
    // column 4, it starts at 4 + 33 = 37.
    if (tlen < xlen - 1) put_plain(title, x1 + (xlen - tlen) / 2, y1, BOXHI);
    if (slen <= xlen - 1) put_plain(subtitle, x1 + (xlen - slen) / 2, y2, BOXHI);
    for (int y = y1 + 1; y < y2; ++y)
        for (int x = x1 + 1; x < x2; ++x) video_at(x - 1, y - 1) = cell{' ', static_cast<uint8_t>(BOX)};
    con_window(1, 1, screen_cols, screen_rows);
}

void closewindow() {
    if (nwind == 0) return;
    window& w = windlist[--nwind];
    con_puttext(w.x1, w.y1, w.x2, w.y2, w.image);
    std::free(w.image);
    w.image = nullptr;
}

void close_all_windows() {
    while (nwind > 0) closewindow();
}

void putattr(int attr, int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            if (x < 0 || y < 0 || x >= screen_cols || y >= screen_rows) continue;
            cell& c = video_at(x, y);
            // Switching between BOX and BOXREV keeps highlighted cells highlighted: BOXHI becomes
            // BOXREVHI and later BOXHI again.
            if (attr == BOXREV)
                c.attr = static_cast<uint8_t>(c.attr == BOXHI ? BOXREVHI : BOXREV);
            else if (attr == BOX)
                c.attr = static_cast<uint8_t>(c.attr == BOXREVHI ? BOXHI : BOX);
            else
                c.attr = static_cast<uint8_t>(attr);
        }
}

void scrputbox(int ulr, int ulc, int lrr, int lrc, int style) {
    auto put = [](int x, int y, uint8_t ch) {
        // Only the character changes; the cell keeps the colour that putattr() gave it.
        if (x >= 0 && y >= 0 && x < screen_cols && y < screen_rows) video_at(x, y).ch = ch;
    };
    put(ulc, ulr, ulcc[style]);
    for (int x = ulc + 1; x < lrc; ++x) put(x, ulr, hlc[style]);
    put(lrc, ulr, urcc[style]);
    for (int y = ulr + 1; y < lrr; ++y) {
        put(ulc, y, vlc[style]);
        put(lrc, y, vlc[style]);
    }
    put(ulc, lrr, llcc[style]);
    for (int x = ulc + 1; x < lrc; ++x) put(x, lrr, hlc[style]);
    put(lrc, lrr, lrcc[style]);
}

namespace {
struct window_writer {
    int left, x, y;
    int attr;
    bool plain = false; // no markup at all: every character is shown

    void write(const char* s, bool inserted, const char* const*& arg, const char* const* end) {
        for (; *s; ++s) {
            char c = *s;
            if (c == '@' && !inserted && !plain) {
                // The argument is written by recursion with inserted set, so an '@' inside it is
                // shown as it is, while braces still switch the colour. arg is a reference, so
                // each '@' takes the next argument; once they run out, it shows nothing.
                if (arg != end) write(*arg++, true, arg, end);
            } else if (c == '{' && !plain) {
                attr = BOXHI;
            } else if (c == '}' && !plain) {
                attr = BOX;
            } else if (c == '\n') {
                x = left;
                ++y;
            } else {
                // Text is not clipped to the window: a long line runs over the frame, and past the
                // last column it continues on the next screen row.
                int offset = (y - 1) * screen_cols + (x - 1);
                if (video_offset_ok(offset))
                    video_cell(offset) = cell{static_cast<uint8_t>(c), static_cast<uint8_t>(attr)};
                ++x;
            }
        }
    }
};
} // namespace

namespace {
void write_window(const char* text, bool plain, std::initializer_list<const char*> args) {
    if (nwind == 0) return;
    const window& w = windlist[nwind - 1];
    window_writer out{w.x1 + 1, w.x1 + 1, w.y1 + 1, BOX, plain};
    const char* const* arg = args.begin();
    out.write(text, false, arg, args.end());
    // The cursor goes on the cell after the last one written.
    int offset = (out.y - 1) * screen_cols + (out.x - 1);
    if (video_offset_ok(offset)) con_gotoxy(offset % screen_cols + 1, offset / screen_cols + 1);
}
} // namespace

void putwindow(const char* text, std::initializer_list<const char*> args) { write_window(text, false, args); }

void putwindow_plain(const char* text) { write_window(text, true, {}); }

} // namespace resitab
