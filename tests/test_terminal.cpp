// How the terminal backend shows attributes and characters it cannot draw.
#include <gtest/gtest.h>

#include "platform/terminal.h"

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

} // namespace
