// The selection menu: fixed menus with a separator, scrolling lists, hot
// keys, ESC and the geometry it refuses, driven through the headless backend.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "tool/box.h"
#include "tool/color.h"
#include "tool/select.h"

using namespace resitab;

namespace {

// --- The fixed 8-line menu (the print menu's shape) -------------------------

const int16_t print_keys[] = {'s', 'p', 'd', 1, 'u', 'i', 'r', 't', K_ESC, 0};

int16_t separator_at_3(int16_t n) { return n == 3 ? 1 : 0; }

// Opens the menu window, runs select over it with the keys and returns the
// result; the window stays open for inspection.
int16_t run_fixed(int16_t start, std::initializer_list<int16_t> keys, const int16_t* choice = print_keys) {
    fresh_program();
    openwindow(16, 2, 46, 11, " Print Table ", "");
    putwindow("{S}creen\n{P}rinter\n{D}isk\n------\n{U}nits\nIncrement\n{R}ange\n{T}ype");
    headless_keys(keys);
    int16_t result = -2;
    EXPECT_EQ(run_until_end([&] { result = select(17, 3, start, 8, 8, 28, separator_at_3, choice, nullptr); }),
              ended::returned);
    EXPECT_EQ(headless_keys_left(), 0u);
    return result;
}

// --- The scrolling list of 50 items, 15 at a time ---------------------------

std::vector<int16_t> shown;  // items drawn through show, in order
std::vector<int16_t> extras; // items extra was called with

int16_t show_item(int16_t n) {
    shown.push_back(n);
    con_printf("Item %02d             ", n); // the whole bar width, as list lines must
    return 0;
}
void note_extra(int16_t n) { extras.push_back(n); }

constexpr int16_t list_x = 5, list_y = 5, list_lines = 15, list_len = 20;

void open_list() {
    fresh_program();
    shown.clear();
    extras.clear();
    openwindow(4, 4, 26, 20, "", "");
}

// Runs select over the open list; returns the result.
int16_t run_list(int16_t start, const std::vector<int16_t>& keys, int16_t top = 50,
                 int16_t (*show)(int16_t) = show_item) {
    headless_keys(keys);
    int16_t result = -2;
    EXPECT_EQ(run_until_end([&] {
                  result = select(list_x, list_y, start, top, list_lines, list_len, show, nullptr, note_extra);
              }),
              ended::returned);
    return result;
}

// Items shown on the list's rows, read back from the screen ("" for a row
// that does not hold an item).
std::vector<int> visible_items() {
    std::vector<int> items;
    for (int r = 0; r < list_lines; ++r) {
        std::string row = headless_row_bytes(list_y + r).substr(list_x - 1, 7);
        int n = -1;
        if (std::sscanf(row.c_str(), "Item %d", &n) != 1) n = -1;
        items.push_back(n);
    }
    return items;
}

// n presses of one key.
std::vector<int16_t> times(int n, int16_t key) { return std::vector<int16_t>(static_cast<size_t>(n), key); }
std::vector<int16_t> operator+(std::vector<int16_t> a, const std::vector<int16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<int> range(int from, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(from + i);
    return v;
}

} // namespace

TEST(SelectFixedMenu, BarSkipsTheSeparator) {
    struct {
        const char* what;
        int16_t start;
        std::initializer_list<int16_t> keys;
        int16_t want;
    } cases[] = {
        {"Down from the third line lands on the fifth", 2, {K_DOWN, K_RETURN}, 4},
        {"Up from the fifth line lands on the third", 4, {K_UP, K_RETURN}, 2},
        {"Home", 5, {K_HOME, K_RETURN}, 0},
        {"End", 1, {K_END, K_RETURN}, 7},
        {"PageUp", 5, {K_PGUP, K_RETURN}, 0},
        {"PageDown", 1, {K_PGDN, K_RETURN}, 7},
        {"Up on the first line", 0, {K_UP, K_RETURN}, 0},
        {"Down on the last line", 7, {K_DOWN, K_RETURN}, 7},
        {"a start on the separator moves down", 3, {K_RETURN}, 4},
        {"keys outside the table do nothing", 1, {K_LEFT, K_F1, 'z', K_RETURN}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_fixed(c.start, c.keys), c.want);
    }
}

TEST(SelectFixedMenu, HotKeysAndEsc) {
    EXPECT_EQ(run_fixed(0, {'u'}), 4);
    EXPECT_EQ(run_fixed(0, {'R'}), 6); // upper case matches the lower-case list
    EXPECT_EQ(run_fixed(0, {K_ESC}), 8); // ESC listed: its own position
    // The filler value 1 is no hot key: Ctrl+A selects nothing.
    EXPECT_EQ(run_fixed(0, {K_CTRL_A, K_RETURN}), 0);
    // ESC not listed: the start item, wherever the bar went.
    const int16_t no_esc[] = {'s', 'p', 'd', 1, 'u', 'i', 'r', 't', 0};
    EXPECT_EQ(run_fixed(1, {K_DOWN, K_DOWN, K_DOWN, K_ESC}, no_esc), 1);
    EXPECT_EQ(run_fixed(2, {K_END, K_ESC}, nullptr), 2);
}

TEST(SelectFixedMenu, BarPaintsReverseAndIsRemovedOnReturn) {
    fresh_program();
    openwindow(16, 2, 46, 11, " Print Table ", "");
    putwindow("{S}creen\n{P}rinter\n{D}isk\n------\n{U}nits\nIncrement\n{R}ange\n{T}ype");
    headless_keys({K_DOWN});
    EXPECT_EQ(run_until_end([] { select(17, 3, 0, 8, 8, 28, separator_at_3, print_keys, nullptr); }),
              ended::out_of_keys);
    // Waiting for the second key: the bar is on "Printer", row 4, 28 cells.
    EXPECT_EQ(headless_attr(17, 4), BOXREVHI); // the hot letter P
    EXPECT_EQ(headless_attr(18, 4), BOXREV);
    EXPECT_EQ(headless_attr(44, 4), BOXREV);
    EXPECT_EQ(headless_attr(45, 4), BOX); // the frame, past the bar
    EXPECT_EQ(headless_attr(17, 3), BOXHI);
    EXPECT_EQ(headless_attr(18, 3), BOX);

    EXPECT_EQ(run_fixed(0, {K_DOWN, K_RETURN}), 1);
    EXPECT_EQ(headless_attr(17, 4), BOXHI);
    EXPECT_EQ(headless_attr(18, 4), BOX);
}

TEST(SelectGeometry, RefusedAtOnceWithoutDrawing) {
    struct {
        const char* what;
        int16_t x1, y1, top, nlines, len;
    } cases[] = {
        {"one line", 5, 5, 5, 1, 10},
        {"bar past column 80", 71, 5, 5, 5, 11},
        {"list past row 25", 5, 22, 5, 5, 10},
        {"fewer items than lines", 5, 5, 4, 5, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open_list();
        screen_grid before = video;
        headless_keys({K_RETURN});
        EXPECT_EQ(select(c.x1, c.y1, 0, c.top, c.nlines, c.len, show_item, nullptr, note_extra), -1);
        EXPECT_EQ(video, before);
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(headless_keys_left(), 1u);
    }
    // The edges themselves are accepted: bar to column 80, list to row 25,
    // two items in two lines.
    open_list();
    headless_keys({K_DOWN, K_RETURN});
    EXPECT_EQ(select(71, 24, 0, 2, 2, 10, show_item, nullptr, nullptr), 1);
}

TEST(SelectScrollingList, PageDownEndHome) {
    open_list();
    EXPECT_EQ(run_list(0, {K_PGDN, K_RETURN}), 14); // bar stays on the top row
    EXPECT_EQ(visible_items(), range(14, 15));

    open_list();
    EXPECT_EQ(run_list(3, {K_PGDN, K_PGDN, K_RETURN}), 31);
    EXPECT_EQ(visible_items(), range(31, 15));

    // From 35..49 on screen PageDown puts the bar on the last row.
    open_list();
    EXPECT_EQ(run_list(40, {K_PGDN, K_RETURN}), 49);
    EXPECT_EQ(visible_items(), range(35, 15));

    open_list();
    EXPECT_EQ(run_list(2, {K_END, K_RETURN}), 49);
    EXPECT_EQ(visible_items(), range(35, 15));

    open_list();
    EXPECT_EQ(run_list(30, {K_HOME, K_RETURN}), 0);
    EXPECT_EQ(visible_items(), range(0, 15));

    // PageUp: one line of overlap, and the bar to the top when the first
    // page is reached.
    open_list();
    EXPECT_EQ(run_list(40, {K_PGUP, K_RETURN}), 26); // 35..49 -> 21..35, row 5
    EXPECT_EQ(visible_items(), range(21, 15));
    open_list();
    EXPECT_EQ(run_list(10, {K_DOWN, K_DOWN, K_DOWN, K_PGUP, K_RETURN}), 0); // 10..24 -> 0..14, row 0
    EXPECT_EQ(visible_items(), range(0, 15));
    open_list();
    EXPECT_EQ(run_list(15, {K_DOWN, K_PGUP, K_RETURN}), 2); // top item 15: the bar keeps row 1
    EXPECT_EQ(visible_items(), range(1, 15));

    // PageDown that would pass the end stops at the last 15 items with the
    // bar on its row, as long as the last item was not yet in view.
    open_list();
    EXPECT_EQ(run_list(30, {K_DOWN, K_PGDN, K_RETURN}), 36);
    EXPECT_EQ(visible_items(), range(35, 15));
}

TEST(SelectScrollingList, ScrollingRedrawsOnlyTheNewLine) {
    // At the bottom edge: Down on the last row moves the list up one line.
    open_list();
    EXPECT_EQ(run_list(0, times(16, K_DOWN) + std::vector<int16_t>{K_RETURN}), 16);
    std::vector<int16_t> want_shown;
    for (int16_t i = 0; i <= 16; ++i) want_shown.push_back(i);
    EXPECT_EQ(shown, want_shown); // 0..14 at the start, then 15 and 16 alone
    EXPECT_EQ(extras, want_shown); // every position of the bar, once
    EXPECT_EQ(visible_items(), range(2, 15));

    // At the top edge: Up on the first row moves the list down one line.
    open_list();
    EXPECT_EQ(run_list(20, {K_UP, K_RETURN}), 19);
    ASSERT_EQ(shown.size(), 16u); // 20..34 at the start, then 19 alone
    EXPECT_EQ(shown.front(), 20);
    EXPECT_EQ(shown.back(), 19);
    EXPECT_EQ(visible_items(), range(19, 15));

    // The list's ends: nothing moves and nothing is drawn.
    open_list();
    EXPECT_EQ(run_list(0, {K_UP, K_RETURN}), 0);
    EXPECT_EQ(shown.size(), 15u);
    open_list();
    EXPECT_EQ(run_list(49, {K_DOWN, K_RETURN}), 49);
    EXPECT_EQ(shown.size(), 15u);
}

TEST(SelectScrollingList, EscAfterMovingReturnsTheStart) {
    open_list();
    EXPECT_EQ(run_list(7, {K_DOWN, K_PGDN, K_END, K_UP, K_ESC}), 7);
}

TEST(SelectScrollingList, ScrolledRowsKeepTheirCellsAndTheBar) {
    open_list();
    run_list(0, times(15, K_DOWN) + std::vector<int16_t>{K_RETURN});
    // The moved rows carry their text; the bar is gone after Return.
    EXPECT_EQ(headless_row_bytes(list_y).substr(list_x - 1, 7), "Item 01");
    EXPECT_EQ(headless_row_bytes(list_y + 14).substr(list_x - 1, 7), "Item 15");
    for (int r = 0; r < list_lines; ++r) EXPECT_EQ(headless_attr(list_x, list_y + r), BOX) << r;
}

namespace {
// 20 items, 15 visible: separators at 4 and 5 (side by side), 15 and 19 (the
// list's last item).
std::string visible_text(int n) {
    char buf[16];
    bool sep = n == 4 || n == 5 || n == 15 || n == 19;
    std::snprintf(buf, sizeof buf, sep ? "------ %02d" : "Item %02d  ", n); // 9 characters
    return buf;
}
int16_t show_with_separators(int16_t n) {
    shown.push_back(n);
    bool sep = n == 4 || n == 5 || n == 15 || n == 19;
    con_printf(sep ? "------ %02d           " : "Item %02d             ", n);
    return sep ? 1 : 0;
}
} // namespace

TEST(SelectScrollingList, UnselectableLinesInAScrollingList) {
    const std::vector<int16_t> ret{K_RETURN};
    struct {
        const char* what;
        int16_t start;
        std::vector<int16_t> keys;
        int16_t want;
        int first_visible;
    } cases[] = {
        {"Down skips two separators in a row", 3, {K_DOWN, K_RETURN}, 6, 3},
        {"Up skips them the other way", 0, times(4, K_DOWN) + std::vector<int16_t>{K_UP, K_RETURN}, 3, 0},
        {"Down over separators below the bottom row scrolls past them", 0, times(13, K_DOWN) + ret, 16, 2},
        {"Up over separators above the top row scrolls past them", 6, {K_UP, K_RETURN}, 3, 3},
        {"a start on a separator goes on down", 4, {K_RETURN}, 6, 4},
        {"End on the last item, a separator, goes up", 0, {K_END, K_RETURN}, 18, 5},
        {"Down stops on the last selectable item", 17, {K_DOWN, K_DOWN, K_DOWN, K_RETURN}, 18, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open_list();
        EXPECT_EQ(run_list(c.start, c.keys, 20, show_with_separators), c.want);
        EXPECT_EQ(headless_row_bytes(list_y).substr(list_x - 1, 9), visible_text(c.first_visible));
    }
    // extra only ever hears of lines the bar can rest on.
    for (int16_t e : extras) EXPECT_TRUE(e != 4 && e != 5 && e != 15 && e != 19) << e;
}
