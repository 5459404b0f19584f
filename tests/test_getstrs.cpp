// The field editors driven by key scripts: replacing and editing a value,
// the keys that end or are ignored, ESC, the scrolled long field and the
// form's movement between fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "platform/keys.h"
#include "tool/color.h"
#include "tool/getstrs.h"

using namespace resitab;

using dialog::attrs_are;
using dialog::cells;

namespace {

struct field {
    char s[80];
    explicit field(const char* text) { std::strcpy(s, text); }
};

// Edits f with getstring at column 10, row 5 on the keys; returns the key
// that ended the edit.
int16_t edit(field& f, int16_t maxlen, const std::vector<int16_t>& keys) {
    fresh_program();
    headless_keys(keys);
    int16_t code = -1;
    EXPECT_EQ(run_until_end([&] { code = getstring(10, 5, maxlen, f.s); }), ended::returned);
    EXPECT_EQ(headless_keys_left(), 0u);
    return code;
}

std::vector<int16_t> typed(const char* text, int16_t end = K_RETURN) {
    std::vector<int16_t> keys(text, text + std::strlen(text));
    keys.push_back(end);
    return keys;
}

} // namespace

TEST(GetString, FirstKeyReplacesBackspaceEdits) {
    const struct {
        const char* before;
        std::vector<int16_t> keys;
        const char* after;
    } cases[] = {
        {"80", typed("120"), "120"},
        {"80", {K_BACKSPACE, '5', K_RETURN}, "85"},
        {"80", {K_BACKSPACE, K_BACKSPACE, K_BACKSPACE, K_BACKSPACE, '7', K_RETURN}, "7"},
        {"", {K_BACKSPACE, 'a', K_RETURN}, "a"},
        {"80", typed("12345"), "123"},          // maxlen 3: the rest is dropped
        {"80", {K_RETURN}, "80"},               // accepted unchanged
        {"abcdef", {K_RETURN}, "abc"},          // only maxlen characters are taken
        {"80", {'1', 0x7F}, "1"},               // 0x7F and above end the edit
        {"80", {'2', 0xE1}, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        field f(c.before);
        edit(f, 3, c.keys);
        EXPECT_STREQ(f.s, c.after);
    }
}

TEST(GetString, EveryNonPrintableKeyEndsAndIsReturned) {
    const int16_t ends[] = {K_UP, K_DOWN, K_LEFT, K_RIGHT, K_PGUP, K_HOME, K_TAB, K_F1, K_F10, 0x7F, 1};
    for (int16_t end : ends) {
        SCOPED_TRACE(end);
        field f("80");
        EXPECT_EQ(edit(f, 5, typed("42", end)), end);
        EXPECT_STREQ(f.s, "42");
    }
    field f("80");
    EXPECT_EQ(edit(f, 5, typed("4242", K_ESC)), K_ESC);
    EXPECT_STREQ(f.s, "80"); // ESC leaves the caller's string as it was
}

TEST(GetString, FieldCellsOnTheScreen) {
    field f("8000");
    fresh_program();
    headless_keys({'1'});
    ASSERT_EQ(run_until_end([&] { getstring(10, 5, 6, f.s); }), ended::out_of_keys);
    // The first digit cleared the old value; the field and one cell more are
    // in the bar attribute.
    EXPECT_EQ(cells(10, 5, 8), "1       ");
    EXPECT_TRUE(attrs_are(10, 5, 7, BOXREV));
    EXPECT_EQ(headless_attr(17, 5), 0x07);
    EXPECT_STREQ(f.s, "8000"); // nothing stored while the edit runs

    fresh_program();
    headless_keys({K_BACKSPACE});
    ASSERT_EQ(run_until_end([&] { getstring(10, 5, 6, f.s); }), ended::out_of_keys);
    EXPECT_EQ(cells(10, 5, 7), "800    ");
    EXPECT_EQ(con_screen_cursor_x(), 13);

    // An empty text draws nothing at the start.
    field empty("");
    fresh_program();
    ASSERT_EQ(run_until_end([&] { getstring(10, 5, 6, empty.s); }), ended::out_of_keys);
    EXPECT_EQ(headless_attr(10, 5), 0x07);
}

namespace {

int16_t edit_long(field& f, int16_t showlen, int16_t maxlen, const std::vector<int16_t>& keys,
                  ended want = ended::returned) {
    fresh_program();
    putattr(BOXREV, 4, 7, 4 + showlen - 1, 7);
    headless_keys(keys);
    int16_t code = -1;
    EXPECT_EQ(run_until_end([&] { code = getlongstring(5, 8, showlen, maxlen, f.s); }), want);
    return code;
}

} // namespace

TEST(GetLongString, OnlyReturnUpDownAccept) {
    for (int16_t end : {int16_t{K_RETURN}, int16_t{K_UP}, int16_t{K_DOWN}}) {
        field f("C:\\OLD");
        EXPECT_EQ(edit_long(f, 18, 60, {'x', K_LEFT, K_TAB, K_F1, K_PGUP, K_HOME, 0x7F, 'y', end}), end);
        EXPECT_STREQ(f.s, "xy"); // the ignored keys neither ended nor edited
    }
    field f("C:\\OLD");
    EXPECT_EQ(edit_long(f, 18, 60, {'x', K_ESC}), K_ESC);
    EXPECT_STREQ(f.s, "C:\\OLD");

    field g("C:\\OLD");
    edit_long(g, 18, 60, {K_BACKSPACE, K_BACKSPACE, 'X', K_RETURN});
    EXPECT_STREQ(g.s, "C:\\OX");
    field h("ab");
    edit_long(h, 18, 3, {'1', '2', '3', '4', K_RETURN});
    EXPECT_STREQ(h.s, "123");
}

TEST(GetLongString, LongTextScrollsBehindTheMark) {
    const std::string path = "C:\\SENSORS\\CALIBRATION\\2024\\LINE-7\\RTDSX"; // 40 characters
    ASSERT_EQ(path.size(), 40u);
    field f(path.c_str());
    edit_long(f, 18, 69, {}, ended::out_of_keys);
    EXPECT_EQ(cells(5, 8, 1), "◄");
    EXPECT_EQ(cells(6, 8, 16), path.substr(24));
    EXPECT_EQ(cells(22, 8, 1), " ");
    EXPECT_EQ(con_screen_cursor_x(), 22);

    // A short text: a space in the first cell, the whole text after it.
    field g("C:\\TBL");
    edit_long(g, 18, 69, {}, ended::out_of_keys);
    EXPECT_EQ(cells(5, 8, 8), " C:\\TBL ");

    // Deleting erases the character that was left over.
    field h("C:\\TBL");
    edit_long(h, 18, 69, {K_BACKSPACE, K_BACKSPACE}, ended::out_of_keys);
    EXPECT_EQ(cells(5, 8, 8), " C:\\T   ");
}

TEST(GetLongString, BracesAreStoredButNotShown) {
    field f("");
    edit_long(f, 18, 69, {'a', '{', 'b', '}', 'c'}, ended::out_of_keys);
    EXPECT_EQ(cells(5, 8, 6), " abc  ");
    EXPECT_EQ(headless_attr(7, 8), BOXREVHI); // b is highlighted
    EXPECT_EQ(headless_attr(8, 8), BOXREV);
    field g("");
    edit_long(g, 18, 69, {'a', '{', 'b', '}', 'c', K_RETURN});
    EXPECT_STREQ(g.s, "a{b}c");
}

namespace {

struct form {
    char a[2][13];
    char* fields[2] = {a[0], a[1]};
    int16_t maxlen[2] = {12, 12};
    form(const char* first, const char* second) {
        std::strcpy(a[0], first);
        std::strcpy(a[1], second);
    }
};

int16_t run_form(form& f, const std::vector<int16_t>& keys, int16_t x1 = 34, int16_t y1 = 11) {
    fresh_program();
    headless_keys(keys);
    int16_t code = -1;
    EXPECT_EQ(run_until_end([&] { code = getstrs(x1, y1, 2, f.fields, f.maxlen); }), ended::returned);
    EXPECT_EQ(headless_keys_left(), 0u);
    return code;
}

} // namespace

TEST(GetStrs, MovementBetweenFields) {
    const struct {
        const char* what;
        std::vector<int16_t> keys;
        int16_t result;
        const char* first;
        const char* second;
    } cases[] = {
        {"Up on the first field", {'5', K_UP}, K_UP, "5", "37"},
        {"Return moves on, Return on the last ends", {'1', K_RETURN, '2', K_RETURN}, K_RETURN, "1", "2"},
        {"Down on the last ends", {K_DOWN, '2', K_DOWN}, K_DOWN, "-18", "2"},
        {"Up goes back", {K_RETURN, K_UP, '9', K_RETURN, K_RETURN}, K_RETURN, "9", "37"},
        {"ESC keeps the fields finished before", {'1', K_RETURN, '2', K_ESC}, K_ESC, "1", "37"},
        {"F10 ends", {'1', K_F10}, K_F10, "1", "37"},
        {"Left ends", {K_LEFT}, K_LEFT, "-18", "37"},
        {"Right ends", {'3', K_RIGHT}, K_RIGHT, "3", "37"},
        // Tab stores the field and edits it again, unedited: the next key
        // replaces it once more.
        {"Tab edits the same field again", {'1', K_TAB, '2', K_RETURN, K_RETURN}, K_RETURN, "2", "37"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form f("-18", "37");
        EXPECT_EQ(run_form(f, c.keys), c.result);
        EXPECT_STREQ(f.a[0], c.first);
        EXPECT_STREQ(f.a[1], c.second);
    }
}

TEST(GetStrs, DrawingAndGeometry) {
    form f("-18", "37");
    fresh_program();
    headless_keys({K_RETURN});
    ASSERT_EQ(run_until_end([&] { getstrs(34, 11, 2, f.fields, f.maxlen); }), ended::out_of_keys);
    // The second field is being edited: its 13 cells in the bar attribute,
    // the first back in BOX, both written 12 wide.
    EXPECT_EQ(cells(34, 11, 13), "-18          ");
    EXPECT_TRUE(attrs_are(34, 11, 13, BOX));
    EXPECT_TRUE(attrs_are(34, 12, 13, BOXREV));

    // A form starting at column 0 returns Return and draws nothing.
    form g("-18", "37");
    fresh_program();
    const screen_grid before = video;
    int16_t code = -1;
    ASSERT_EQ(run_until_end([&] { code = getstrs(0, 11, 2, g.fields, g.maxlen); }), ended::returned);
    EXPECT_EQ(code, K_RETURN);
    EXPECT_EQ(video, before);

    // A field reaching past column 80 is shortened in the caller's array.
    form h("1234567890", "x");
    EXPECT_EQ(run_form(h, {K_RETURN, K_RETURN}, 72, 3), K_RETURN);
    EXPECT_EQ(h.maxlen[0], 8);
    EXPECT_STREQ(h.a[0], "12345678");
}
