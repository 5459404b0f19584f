#include "tool/select.h"

#include <array>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/narrow.h"
#include "tool/box.h"
#include "tool/color.h"

namespace resitab {

// Hot-key lists use this value for positions without a hot key; it never
// matches a key (Ctrl+A has the same code and must not pick a filler line).
constexpr int16_t no_hot_key = 1;

int16_t ret0(int16_t) { return 0; }

int16_t drawscreen(int16_t x1, int16_t y1, int16_t start, int16_t top, int16_t nlines, int16_t* index,
                   int16_t (*show)(int16_t)) {
    if (start > top - nlines) start = to_int16(top - nlines);
    if (start < 0) start = 0;
    for (int16_t i = 0; i < nlines; ++i) {
        con_gotoxy(x1, y1 + i);
        con_textattr(BOX);
        index[i] = show(to_int16(start + i));
    }
    return start;
}

namespace {

// One call's state: the list geometry, the item in the top row, the bar's row
// and the kind of every visible row.
struct menu {
    int16_t x1, y1, top, nlines, len;
    int16_t (*show)(int16_t);
    int16_t line1 = 0;
    int16_t line = 0;
    std::array<int16_t, 25> index{};

    bool selectable() const { return index[static_cast<size_t>(line)] == 0; }

    void redraw(int from) {
        line1 = drawscreen(x1, y1, to_int16(from), top, nlines, index.data(), show);
    }

    // Draws item n in visible row r.
    void draw_row(int16_t r, int16_t n) {
        con_gotoxy(x1, y1 + r);
        con_textattr(BOX);
        index[static_cast<size_t>(r)] = show(n);
    }

    // One step up: the bar moves, or the list scrolls down by one line with
    // only the new top line drawn.  False when already on the first item.
    bool step_up() {
        if (line > 0) {
            --line;
            return true;
        }
        if (line1 == 0) return false;
        con_movetext(x1, y1, x1 + len - 1, y1 + nlines - 2, x1, y1 + 1);
        for (int i = nlines - 1; i > 0; --i) index[static_cast<size_t>(i)] = index[static_cast<size_t>(i - 1)];
        --line1;
        draw_row(0, line1);
        return true;
    }

    // One step down, the mirror of step_up.  False on the last item.
    bool step_down() {
        if (line < nlines - 1) {
            ++line;
            return true;
        }
        if (line1 + nlines >= top) return false;
        con_movetext(x1, y1 + 1, x1 + len - 1, y1 + nlines - 1, x1, y1);
        for (int i = 0; i < nlines - 1; ++i) index[static_cast<size_t>(i)] = index[static_cast<size_t>(i + 1)];
        ++line1;
        draw_row(to_int16(nlines - 1), to_int16(line1 + nlines - 1));
        return true;
    }

    void up() {
        while (step_up() && !selectable()) {}
    }
    void down() {
        while (step_down() && !selectable()) {}
    }

    // Takes the bar off a line that cannot be chosen: on to the next
    // selectable line below (scrolling if needed), or failing that to the
    // nearest one above.  If no line can be chosen at all the bar stays.
    void skip_unselectable() {
        if (selectable()) return;
        const int16_t was = to_int16(line1 + line);
        down();
        if (selectable()) return;
        up();
        if (selectable()) return;
        // Nothing selectable anywhere: put the bar back where it was.
        while (line1 + line > was && step_up()) {}
        while (line1 + line < was && step_down()) {}
    }

    void paint_bar(int attr) const {
        const int y = y1 - 1 + line;
        putattr(attr, x1 - 1, y, x1 - 1 + len - 1, y);
    }
};

int16_t hot_key_position(const int16_t* choice, int16_t code) {
    if (!choice) return -1;
    for (int16_t i = 0; choice[i] != 0; ++i)
        if (choice[i] != no_hot_key && choice[i] == code) return i;
    return -1;
}

} // namespace

int16_t select(int16_t x1, int16_t y1, int16_t start, int16_t top, int16_t nlines, int16_t len,
               int16_t (*show)(int16_t), const int16_t* choice, void (*extra)(int16_t)) {
    if (nlines < 2 || x1 + len > 81 || y1 + nlines > 26 || top < nlines) return -1;
    // Not reachable from the program's menus, but a bar outside the screen
    // or a missing line callback would write where it must not.
    if (x1 < 1 || y1 < 1 || len < 1 || show == nullptr) return -1;

    menu m{x1, y1, top, nlines, len, show};
    // A start outside the list puts the bar on the nearest item; ESC still
    // answers start itself.
    int16_t first = start < 0 ? 0 : start >= top ? to_int16(top - 1) : start;
    m.redraw(first);
    m.line = to_int16(first - m.line1);

    for (;;) {
        // The bar is taken off a separator before extra hears of it, so that
        // extra always describes the line the bar is drawn on.
        m.skip_unselectable();
        if (extra) extra(to_int16(m.line1 + m.line));
        m.paint_bar(BOXREV);
        con_gotoxy(1, 1);
        const int16_t code = read_key_lower();
        m.paint_bar(BOX);

        const int16_t hot = hot_key_position(choice, code);
        if (hot >= 0) return hot;

        switch (code) {
        case K_RETURN:
            return to_int16(m.line1 + m.line);
        case K_ESC:
            return start;
        case K_UP:
            m.up();
            break;
        case K_DOWN:
            m.down();
            break;
        case K_PGUP:
            if (m.line1 < nlines) m.line = 0;
            m.redraw(m.line1 - nlines + 1);
            break;
        case K_PGDN:
            if (m.line1 + nlines >= top) m.line = to_int16(nlines - 1);
            m.redraw(m.line1 + nlines - 1);
            break;
        case K_HOME:
            m.redraw(0);
            m.line = 0;
            break;
        case K_END:
            m.redraw(top - nlines);
            m.line = to_int16(nlines - 1);
            break;
        default:
            break;
        }
    }
}

} // namespace resitab
