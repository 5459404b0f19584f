#include "platform/terminal/terminal_draw.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/console.h"
#include "platform/cp437.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h> // last: it defines a macro for every terminfo capability name

namespace resitab {

namespace {

// CP437 characters the terminal's line-drawing set can show, with the key
// of each in terminfo's acsc string.  Double lines become single ones.
struct acs_entry {
    uint8_t ch;
    char key;
};
constexpr acs_entry acs_table[] = {
    {0xB3, 'x'}, {0xBA, 'x'}, {0xC4, 'q'}, {0xCD, 'q'},
    {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'},
    {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'},
    {0xC0, 'm'}, {0xC8, 'm'}, {0xD4, 'm'}, {0xD3, 'm'},
    {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'},
    {0xC3, 't'}, {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'},
    {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},
    {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'},
    {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'},
    {0xC5, 'n'}, {0xCE, 'n'}, {0xD7, 'n'}, {0xD8, 'n'},
    {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'},
    {0xDB, '0'}, {0xDC, '0'}, {0xDD, '0'}, {0xDE, '0'}, {0xDF, '0'},
    {0xF8, 'f'}, {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'},
    {0x07, '~'}, {0xF9, '~'}, {0xFA, '~'}, {0x04, '`'},
    {0x10, '+'}, {0x1A, '+'}, {0x11, ','}, {0x1B, ','},
    {0x18, '-'}, {0x1E, '-'}, {0x19, '.'}, {0x1F, '.'},
};

bool unicode = false;    // the locale's character set is UTF-8
int colour_count = 0;    // 0 (no colours), 8 or 16

screen_grid shown;        // the grid as last drawn
bool shown_valid = false; // false: draw every cell again
int shown_cx = -1, shown_cy = -1;

short pair_of[16][8];     // colour pair of (fg, bg), 0 when not allocated yet
short next_pair = 1;

wchar_t wide_glyph[256];  // in a UTF-8 locale
chtype narrow_glyph[256]; // otherwise: line-drawing set or ASCII

void build_glyphs() {
    const char* acsc = tigetstr("acsc");
    if (acsc == reinterpret_cast<const char*>(-1)) acsc = nullptr;
    for (int b = 0; b < 256; ++b) {
        auto ch = static_cast<uint8_t>(b);
        auto u = static_cast<wchar_t>(cp437::to_unicode[ch]);
        auto stand_in = static_cast<unsigned char>(ascii_stand_in(ch));
        wide_glyph[b] = wcwidth(u) == 1 ? u : static_cast<wchar_t>(stand_in);
        char key = acs_key_for(ch, acsc);
        narrow_glyph[b] = key ? NCURSES_ACS(key) : chtype{stand_in};
    }
}

// The colour pair for curses colours fg on bg, allocated on first use;
// 0 when the terminal has no pair left.
short colour_pair(int fg, int bg) {
    short& p = pair_of[fg][bg];
    if (p == 0 && next_pair < COLOR_PAIRS && next_pair < SHRT_MAX) {
        if (init_pair(next_pair, static_cast<short>(fg), static_cast<short>(bg)) == OK) p = next_pair++;
    }
    return p;
}

void draw_cell(int x, int y, const cell& c) {
    cell_style s = style_for_attr(c.attr, colour_count);
    short pair = 0;
    if (colour_count) {
        pair = colour_pair(s.fg, s.bg);
        if (pair == 0) s = style_for_attr(c.attr, 0); // out of pairs: shown as without colours
    }
    attr_t a = A_NORMAL;
    if (s.bold) a |= A_BOLD;
    if (s.reverse) a |= A_REVERSE;
    if (s.blink) a |= A_BLINK;
    if (unicode) {
        wchar_t wc[2] = {wide_glyph[c.ch], L'\0'};
        cchar_t cc;
        setcchar(&cc, wc, a, pair, nullptr);
        mvadd_wch(y, x, &cc); // ERR in the bottom-right corner, but the cell is written
    } else {
        mvaddch(y, x, narrow_glyph[c.ch] | a | static_cast<chtype>(COLOR_PAIR(pair)));
    }
}

void put_centred(int row, const char* text) {
    int len = static_cast<int>(std::strlen(text));
    int n = std::min(len, COLS);
    mvaddnstr(row, std::max(0, (COLS - n) / 2), text, n);
}

} // namespace

cell_style style_for_attr(uint8_t attr, int colours) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    bool blink = (attr & 0x80) != 0, bright = (fg & 0x08) != 0;
    if (colours == 0) return {-1, -1, bright, bg == 7, blink};
    // PC colour numbers have blue in bit 0 and red in bit 2; ANSI the reverse.
    auto ansi = [](int c) { return ((c & 1) << 2) | (c & 2) | ((c >> 2) & 1); };
    if (colours >= 16) return {ansi(fg & 7) + (bright ? 8 : 0), ansi(bg), false, false, blink};
    return {ansi(fg & 7), ansi(bg), bright, false, blink};
}

char ascii_stand_in(uint8_t ch) {
    // 0x00-0x1F, then 0x7F-0xFF.
    static constexpr char low[] = " oo****o#o#mfdd*><|!PS_|^v><L-^v";
    static constexpr char high[] = "^"
                                   "CueaaaaceeeiiiAA"
                                   "EaAooouuyOUcLYPf"
                                   "aiounNao?--%%!<>"
                                   "###|++++++|+++++"
                                   "++++-++++++++-++"
                                   "+++++++++++#####"
                                   "aBGpSsutFTOd8fen"
                                   "=+><()/~o..vn2# ";
    static_assert(sizeof low == 33 && sizeof high == 130);
    if (ch < 0x20) return low[ch];
    if (ch < 0x7F) return static_cast<char>(ch);
    return high[ch - 0x7F];
}

char acs_key_for(uint8_t ch, const char* acsc) {
    if (!acsc) return 0;
    for (const auto& e : acs_table) {
        if (e.ch != ch) continue;
        // acsc is pairs of (key, what the terminal sends for it).
        for (size_t i = 0; acsc[i] && acsc[i + 1]; i += 2)
            if (acsc[i] == e.key) return e.key;
        return 0;
    }
    return 0;
}

std::vector<cell_run> changed_cells(const screen_grid* before, const screen_grid& after) {
    std::vector<cell_run> runs;
    for (int y = 0; y < screen_rows; ++y) {
        if (!before) {
            runs.push_back({y, 0, screen_cols});
            continue;
        }
        int x = 0;
        while (x < screen_cols) {
            auto i = static_cast<size_t>(y * screen_cols + x);
            if ((*before)[i] == after[i]) {
                ++x;
                continue;
            }
            int start = x;
            while (x < screen_cols && (*before)[i] != after[i]) {
                ++x;
                ++i;
            }
            runs.push_back({y, start, x - start});
        }
    }
    return runs;
}

void draw_begin(bool utf8, int colours) {
    unicode = utf8;
    colour_count = colours;
    for (auto& row : pair_of)
        for (short& p : row) p = 0;
    next_pair = 1;
    build_glyphs();
    draw_invalidate();
}

void draw_invalidate() {
    shown_valid = false;
    shown_cx = shown_cy = -1;
}

void draw_frame() {
    if (!shown_valid) erase(); // cells beyond 80x25 stay blank
    auto runs = changed_cells(shown_valid ? &shown : nullptr, video);
    for (const cell_run& r : runs)
        for (int x = r.col; x < r.col + r.len; ++x) draw_cell(x, r.row, video_at(x, r.row));
    shown = video;
    shown_valid = true;
    int cx = std::clamp(con_screen_cursor_x() - 1, 0, screen_cols - 1);
    int cy = std::clamp(con_screen_cursor_y() - 1, 0, screen_rows - 1);
    if (!runs.empty() || cx != shown_cx || cy != shown_cy) {
        move(cy, cx);
        refresh();
        shown_cx = cx;
        shown_cy = cy;
    }
}

void draw_size_message() {
    erase();
    char now[64];
    std::snprintf(now, sizeof now, "(now %dx%d). Enlarge the window.", COLS, LINES);
    int top = std::max(0, (LINES - 3) / 2);
    put_centred(top, "Resitab needs a terminal of at least 80x25");
    if (top + 1 < LINES) put_centred(top + 1, now);
    // Keys are not read meanwhile: the one way out is the signal.
    if (top + 2 < LINES) put_centred(top + 2, "Ctrl+C quits.");
    curs_set(0);
    clearok(curscr, TRUE);
    refresh();
    draw_invalidate();
}

} // namespace resitab
