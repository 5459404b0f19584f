// How the terminal backend shows attributes and characters it cannot draw,
// and which cells it sends again.
#include <gtest/gtest.h>

#include <vector>

#include "platform/terminal/terminal_draw.h"
#include "platform/video.h"

using namespace resitab;

namespace {

// curses colour numbers
constexpr int black = 0, red = 1, green = 2, yellow = 3, blue = 4, cyan = 6, white = 7, bright = 8;

TEST(TerminalStyle, AttributesToColoursOrMonochrome) {
    struct style_case {
        uint8_t attr;
        int colours;
        cell_style want;
    };
    const style_case cases[] = {
        // PC blue (1) and red (4) trade places in ANSI numbering.
        {0x71, 16, {blue, white, false, false, false}},
        {0x74, 16, {red, white, false, false, false}},
        {0x47, 16, {white, red, false, false, false}},
        {0x06, 16, {yellow, black, false, false, false}},
        {0x31, 16, {blue, cyan, false, false, false}},
        // Bright foregrounds: colours 8-15 with 16 colours, bold with 8.
        {0x1C, 16, {red + bright, blue, false, false, false}},
        {0x3B, 16, {cyan + bright, cyan, false, false, false}},
        {0x1C, 8, {red, blue, true, false, false}},
        {0x2A, 8, {green, green, true, false, false}},
        {0x8E, 16, {yellow + bright, black, false, false, true}},
        // Without colours: light grey background is reverse, bright is bold,
        // so the selection bar stands out from window text and from its letters.
        {0x78, 0, {-1, -1, true, true, false}},
        {0x70, 0, {-1, -1, false, true, false}},
        {0x02, 0, {-1, -1, false, false, false}},
        {0x0A, 0, {-1, -1, true, false, false}},
        {0x12, 0, {-1, -1, false, false, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(style_for_attr(c.attr, c.colours), c.want) << std::hex << "attr 0x" << int(c.attr) << " colours "
                                                              << std::dec << c.colours;
}

TEST(TerminalStyle, AsciiStandIns) {
    struct glyph_case {
        uint8_t ch;
        char want;
    };
    const glyph_case cases[] = {
        {0xDA, '+'}, {0xBB, '+'}, {0xC5, '+'}, {0xC4, '-'}, {0xCD, '-'}, {0xB3, '|'}, {0xBA, '|'},
        {0xF8, 'o'}, {0xEA, 'O'}, {0x10, '>'}, {0x11, '<'}, {0x1E, '^'}, {0x1F, 'v'},
        {0xDB, '#'}, {0xB1, '#'}, {0xF1, '+'}, {0xE6, 'u'}, {0x82, 'e'}, {0x9A, 'U'},
        {0x00, ' '}, {0xFF, ' '}, {'A', 'A'}, {'~', '~'}, {0x7F, '^'},
    };
    for (const auto& c : cases) EXPECT_EQ(ascii_stand_in(c.ch), c.want) << std::hex << "char 0x" << int(c.ch);
}

TEST(TerminalStyle, LineDrawingOnlyWhereTheTerminalHasIt) {
    const char* vt100 = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    const char* lines_only = "jjkkllmmqqxx"; // corners and lines, no tees or crossing
    EXPECT_EQ(acs_key_for(0xC4, vt100), 'q');
    EXPECT_EQ(acs_key_for(0xCD, vt100), 'q'); // double lines as single ones
    EXPECT_EQ(acs_key_for(0xC9, lines_only), 'l');
    EXPECT_EQ(acs_key_for(0xC5, lines_only), 0);
    EXPECT_EQ(acs_key_for(0xC4, nullptr), 0);
    EXPECT_EQ(acs_key_for('A', vt100), 0);
    // The second byte of each pair is what the terminal sends, not a key.
    EXPECT_EQ(acs_key_for(0xC4, "xq"), 0);
}

// A grid with text written at (x, y) over blanks.
screen_grid grid_with(std::initializer_list<std::tuple<int, int, const char*, uint8_t>> texts) {
    screen_grid g;
    g.fill(cell{});
    for (const auto& [x, y, text, attr] : texts)
        for (int i = 0; text[i]; ++i)
            g[static_cast<size_t>(y * screen_cols + x + i)] = {static_cast<uint8_t>(text[i]), attr};
    return g;
}

TEST(TerminalDiff, SendsOnlyTheChangedRuns) {
    struct diff_case {
        const char* name;
        screen_grid before, after;
        std::vector<cell_run> want;
    };
    const screen_grid blank = grid_with({});
    const screen_grid hello = grid_with({{10, 3, "Hello", 0x07}});
    const diff_case cases[] = {
        {"nothing changed", hello, hello, {}},
        {"new text", blank, hello, {{3, 10, 5}}},
        {"one character inside a word", hello, grid_with({{10, 3, "Hallo", 0x07}}), {{3, 11, 1}}},
        {"attribute only", hello, grid_with({{10, 3, "Hello", 0x70}}), {{3, 10, 5}}},
        {"two runs on a row, a gap kept between them", hello, grid_with({{10, 3, "JellY", 0x07}}),
         {{3, 10, 1}, {3, 14, 1}}},
        {"first and last cell of the screen", blank,
         grid_with({{0, 0, "A", 0x07}, {79, 24, "Z", 0x07}}), {{0, 0, 1}, {24, 79, 1}}},
        {"a run stops at the row's end", blank, grid_with({{78, 5, "abcd", 0x07}}), {{5, 78, 2}, {6, 0, 2}}},
        {"text taken away", hello, blank, {{3, 10, 5}}},
    };
    for (const auto& c : cases) EXPECT_EQ(changed_cells(&c.before, c.after), c.want) << c.name;
}

TEST(TerminalDiff, EveryRowWholeWhenNothingIsKnownShown) {
    auto runs = changed_cells(nullptr, grid_with({{10, 3, "Hello", 0x07}}));
    ASSERT_EQ(runs.size(), size_t(screen_rows));
    for (int y = 0; y < screen_rows; ++y) EXPECT_EQ(runs[size_t(y)], (cell_run{y, 0, screen_cols}));
}

} // namespace
