// Text console services on the video grid: a current text window, a cursor,
// a text attribute, and writers that advance the cursor, wrap at the window's
// right edge and scroll inside the window.  Coordinates are 1-based; the
// cursor position is relative to the current window.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/video.h"

namespace resitab {

struct text_info {
    int winleft, wintop, winright, winbottom; // current window, screen coordinates
    int attribute;                            // current text attribute
    int normattr;                             // attribute at start-up
    int currmode;                             // 3 = 80x25 colour text, 7 = monochrome
    int screenheight, screenwidth;
    int curx, cury;                           // cursor, relative to the window
};

void con_reset();                         // full-screen window, attr 0x07, cursor 1,1
void con_window(int x1, int y1, int x2, int y2);
void con_textattr(int attr);
int con_attr();
void con_clrscr();                        // clears the window in the text attribute
void con_gotoxy(int x, int y);            // relative to the window; ignored outside it
int con_wherex();
int con_wherey();
void con_putch(int c);                    // '\n' starts the next line, '\r' goes to column 1
void con_puts(const char* s);
void con_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void con_gettextinfo(text_info* info);

// Screen rectangles, screen coordinates, inclusive.  buf holds
// (x2-x1+1)*(y2-y1+1) cells row by row.
void con_gettext(int x1, int y1, int x2, int y2, cell* buf);
void con_puttext(int x1, int y1, int x2, int y2, const cell* buf);
void con_movetext(int x1, int y1, int x2, int y2, int destx, int desty);

// The console as a text stream: bytes written to it go to con_putch at the
// cursor, as con_puts would write them (NUL bytes are dropped).  Unbuffered,
// so that text written through it and direct cell writes land in the order
// they were made.  Opened once and never closed.
FILE* console_stream();

// Absolute cursor position on the screen (1-based), for the backends.
int con_screen_cursor_x();
int con_screen_cursor_y();

} // namespace resitab
