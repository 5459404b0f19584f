// Window toolkit: windows, frames, the attribute painter, marked-up text and
// the two colour schemes.
#include <gtest/gtest.h>

#include <cstring>

#include "harness.h"
#include "platform/video.h"
#include "tool/box.h"
#include "tool/color.h"
#include "tool/putxy.h"

using namespace resitab;

namespace {

// A screen with some variety in characters and attributes, so that a
// restore that is off by a cell shows.
void fill_pattern() {
    for (int i = 0; i < screen_cols * screen_rows; ++i)
        video_cell(i) = cell{static_cast<uint8_t>('!' + i % 90), static_cast<uint8_t>(i % 251)};
}

// Raw CP437 characters of columns from..to of a row (1-based).
std::string row_text(int row, int from, int to) {
    return headless_row_bytes(row).substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
}

} // namespace

TEST(Windows, StackedWindowsRestoreTheScreenExactly) {
    fresh_program();
    fill_pattern();
    screen_grid before = video;
    openwindow(5, 3, 40, 12, " One ", "");
    openwindow(20, 8, 70, 20, " Two ", " sub ");
    openwindow(1, 1, 80, 25, "", "");
    EXPECT_EQ(nwind, 3);
    EXPECT_NE(video, before);
    closewindow();
    closewindow();
    closewindow();
    EXPECT_EQ(nwind, 0);
    EXPECT_EQ(video, before);
    closewindow(); // nothing open: nothing happens
    EXPECT_EQ(video, before);
}

TEST(Windows, FrameTitleAndInterior) {
    fresh_program();
    openwindow(10, 5, 20, 8, " Ab ", " Cd ");
    // Top edge: corner, title centred at x1 + (xlen - len) / 2 = 10 + 3.
    EXPECT_EQ(row_text(5, 10, 20), "\xDA\xC4\xC4 Ab \xC4\xC4\xC4\xBF");
    EXPECT_EQ(row_text(6, 10, 20), "\xB3         \xB3");
    EXPECT_EQ(row_text(8, 10, 20), "\xC0\xC4\xC4 Cd \xC4\xC4\xC4\xD9");
    EXPECT_EQ(headless_attr(13, 5), BOXHI); // title
    EXPECT_EQ(headless_attr(10, 5), BOX);   // frame
    EXPECT_EQ(headless_attr(15, 6), BOX);   // interior
}

TEST(Windows, TitleNeedsOneColumnMoreThanSubtitle) {
    fresh_program();
    // xlen = 6: a title of 5 characters is not shown, a subtitle of 5 is.
    openwindow(1, 1, 6, 4, "ABCDE", "FGHIJ");
    EXPECT_EQ(row_text(1, 1, 6), "\xDA\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(row_text(4, 1, 6), "FGHIJ\xD9"); // from x1 + (6 - 5) / 2, over the corner
    openwindow(1, 5, 6, 8, "ABCD", "");
    EXPECT_EQ(row_text(5, 1, 6), "\xDA" "ABCD\xBF");
}

TEST(Windows, TwoByTwoIsFourCorners) {
    fresh_program();
    openwindow(3, 3, 4, 4, "", "");
    EXPECT_EQ(row_text(3, 3, 4), "\xDA\xBF");
    EXPECT_EQ(row_text(4, 3, 4), "\xC0\xD9");
}

TEST(Windows, RequestsThatCannotBeMetAreIgnored) {
    struct {
        int x1, y1, x2, y2;
    } refused[] = {{0, 1, 10, 5}, {1, 0, 10, 5}, {70, 1, 81, 5}, {1, 20, 10, 26}, {5, 5, 5, 9}, {5, 5, 9, 5}};
    for (auto r : refused) {
        fresh_program();
        screen_grid before = video;
        openwindow(r.x1, r.y1, r.x2, r.y2, "t", "");
        EXPECT_EQ(nwind, 0) << r.x1 << "," << r.y1 << "-" << r.x2 << "," << r.y2;
        EXPECT_EQ(video, before);
    }
}

TEST(Windows, EleventhWindowIsIgnoredAndWritesGoToTheTenth) {
    fresh_program();
    for (int i = 0; i < 10; ++i) openwindow(1 + i, 1 + i, 20 + i, 10 + i, "", "");
    screen_grid ten = video;
    openwindow(50, 15, 70, 20, " Eleven ", "");
    EXPECT_EQ(nwind, 10);
    EXPECT_EQ(video, ten);
    putwindow("Z");
    EXPECT_EQ(video_at(10, 10).ch, 'Z'); // first interior cell of window ten
    close_all_windows();
    EXPECT_EQ(nwind, 0);
}

TEST(Attributes, BarKeepsHighlightedLettersAndPaintsBack) {
    fresh_program();
    openwindow(1, 1, 30, 5, "", "");
    putwindow("{P}rint to {s}creen");
    putattr(BOXREV, 1, 1, 20, 1);
    EXPECT_EQ(headless_attr(2, 2), BOXREVHI); // 'P'
    EXPECT_EQ(headless_attr(3, 2), BOXREV);   // 'r'
    EXPECT_EQ(headless_attr(11, 2), BOXREVHI); // 's'
    putattr(BOX, 1, 1, 20, 1);
    EXPECT_EQ(headless_attr(2, 2), BOXHI);
    EXPECT_EQ(headless_attr(3, 2), BOX);
    EXPECT_EQ(headless_attr(11, 2), BOXHI);
    putattr(0x4E, 1, 1, 3, 1); // any other attribute is written as it is
    EXPECT_EQ(headless_attr(2, 2), 0x4E);
    EXPECT_EQ(headless_attr(3, 2), 0x4E);
}

TEST(Attributes, MonochromeSchemeWhereMainEqualsNothingElse) {
    fresh_program(false);
    EXPECT_EQ(BOXREV, 0x78);
    EXPECT_EQ(BOXREVHI, 0x70);
    EXPECT_EQ(NORMAL, 0x78);
    EXPECT_EQ(NORMALHI, 0x78);
    // NORMAL equals BOXREV here, so a highlight on table-area cells maps
    // through BOXREV first: the order of the tests decides.
    video_at(0, 0).attr = 0x78;
    putxy("{A}", 1, 1);
    EXPECT_EQ(headless_attr(1, 1), BOXREVHI);
}

TEST(Attributes, SchemeByAdapter) {
    struct {
        int driver;
        bool colour;
    } cases[] = {{1, true}, {2, true}, {3, true}, {9, true}, {4, false}, {5, false},
                 {7, false}, {6, false}, {10, false}, {-2, false}, {0, false}};
    for (auto c : cases) {
        set_scheme(c.driver);
        EXPECT_EQ(BOX == 0x71, c.colour) << c.driver;
        EXPECT_EQ(NORMAL == 0x17, c.colour) << c.driver;
    }
}

TEST(Attributes, NoColorSelectsTheMonochromeScheme) {
    fresh_program(true);
    {
        scoped_env env("NO_COLOR", "1");
        color();
        EXPECT_EQ(MAIN, 0x12);
    }
    {
        scoped_env env("NO_COLOR", nullptr);
        color();
        EXPECT_EQ(MAIN, 0x71);
    }
}

TEST(Text, PutxyHighlightsByCellAttributeAndRunsOn) {
    fresh_program();
    video_at(0, 2).attr = static_cast<uint8_t>(MAIN);
    video_at(1, 2).attr = static_cast<uint8_t>(MESSAGE);
    video_at(2, 2).attr = static_cast<uint8_t>(NORMAL);
    video_at(3, 2).attr = 0x5F; // not one of the five: keeps its attribute
    video_at(4, 2).attr = static_cast<uint8_t>(NORMAL);
    putxy("{abcd}e", 1, 3);
    EXPECT_EQ(row_text(3, 1, 5), "abcde");
    EXPECT_EQ(headless_attr(1, 3), MAINHI);
    EXPECT_EQ(headless_attr(2, 3), MESSAGEHI);
    EXPECT_EQ(headless_attr(3, 3), NORMALHI);
    EXPECT_EQ(headless_attr(4, 3), 0x5F);
    EXPECT_EQ(headless_attr(5, 3), NORMAL); // after "}" nothing changes
    putxy("XYZ", 79, 3); // runs on into the next row
    EXPECT_EQ(row_text(3, 79, 80), "XY");
    EXPECT_EQ(row_text(4, 1, 1), "Z");
    putxy("PQR", 79, 25); // past the last cell: dropped, no overrun
    EXPECT_EQ(row_text(25, 79, 80), "PQ");
}

TEST(Text, PutwindowInsertsArguments) {
    struct {
        const char* text;
        std::initializer_list<const char*> args;
        const char* shown;
    } cases[] = {
        {"A@B@C", {"1", "2"}, "A1B2C"},
        {"A@B@C", {"", "2"}, "AB2C"},
        {"A@B", {"x@y"}, "Ax@yB"}, // an "@" typed by the user stays as it is
        {"A@B@C", {"1"}, "A1BC"},  // a missing argument inserts nothing
    };
    for (const auto& c : cases) {
        fresh_program();
        openwindow(1, 1, 30, 4, "", "");
        putwindow(c.text, c.args);
        EXPECT_EQ(row_text(2, 2, 1 + static_cast<int>(std::strlen(c.shown))), c.shown) << c.text;
        EXPECT_EQ(video_at(1 + static_cast<int>(std::strlen(c.shown)), 1).ch, ' ');
    }
}

TEST(Text, PutwindowPlainShowsMarkupCharactersAsTheyAre) {
    fresh_program();
    openwindow(10, 5, 40, 9, "", "");
    putwindow_plain("a{b}@\nc}d");
    EXPECT_EQ(row_text(6, 11, 15), "a{b}@");
    EXPECT_EQ(row_text(7, 11, 13), "c}d");
    for (int x = 11; x <= 15; ++x) EXPECT_EQ(headless_attr(x, 6), BOX) << x;
    EXPECT_EQ(headless_attr(11, 7), BOX);
}

TEST(Text, PutwindowMarkersCarryAcrossInsertionsAndLines) {
    fresh_program();
    openwindow(10, 5, 40, 9, "", "");
    putwindow("a{b@\nc}d", {"X}Y"});
    EXPECT_EQ(row_text(6, 11, 14), "abXY");
    EXPECT_EQ(headless_attr(12, 6), BOXHI); // b
    EXPECT_EQ(headless_attr(13, 6), BOXHI); // X
    EXPECT_EQ(headless_attr(14, 6), BOX);   // Y: "}" inside the argument acted
    EXPECT_EQ(row_text(7, 11, 12), "cd");
    EXPECT_EQ(headless_attr(11, 7), BOX);
}
