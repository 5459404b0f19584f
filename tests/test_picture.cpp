// Showing the title: the terminal's replies in the key decoder, the choice
// of picture, the sixel size and image, the half-block picture, and
// start-up with the title through the headless backend.
#include <gtest/gtest.h>
#include <sixel.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "platform/picture.h"
#include "platform/raster.h"
#include "app/resitab.h"
#include "title/title.h"

using namespace resitab;
using namespace resitab::dialog;

namespace {

struct decoded {
    std::vector<int16_t> keys;
    std::vector<key_decoder::reply> replies;
};

decoded decode(const std::string& bytes) {
    key_decoder d;
    decoded out;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (int16_t k = d.feed(b)) out.keys.push_back(k);
        key_decoder::reply r = d.take_reply();
        if (r.kind != key_decoder::reply::none) out.replies.push_back(r);
    }
    if (int16_t k = d.flush_timeout()) out.keys.push_back(k);
    return out;
}

int vga() { return raster_driver; }

void draw_frame() {
    int (*const was)() = title_detect;
    title_detect = vga;
    setup();
    title_screen();
    title_detect = was;
}

} // namespace

TEST(Picture, TerminalRepliesAreTakenAndNeverKeys) {
    using R = key_decoder::reply;
    struct {
        const char* bytes;
        std::vector<int16_t> keys;
        R::kind_t kind; // of the one reply, none for none
        bool sixel;
        int h, w;
    } cases[] = {
        // xterm as a VT340, tmux, a terminal with more than four attributes
        {"\x1b[?63;1;2;3;4;6;8;9;15;16;22;28c", {}, R::device_attributes, true, 0, 0},
        {"\x1b[?1;2c", {}, R::device_attributes, false, 0, 0},
        {"\x1b[?62;1;6;9;15;22;29;44c", {}, R::device_attributes, false, 0, 0},
        {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28;4c", {}, R::device_attributes, true, 0, 0},
        {"\x1b[?62;14;24c", {}, R::device_attributes, false, 0, 0}, // 14 and 24 are not 4
        {"\x1b[4;330;484t", {}, R::window_pixels, false, 330, 484},
        {"\x1b[6;13;6t", {}, R::cell_pixels, false, 13, 6},
        // Keys around a reply, and a reply arriving in the middle of typing.
        {"a\x1b[?1;2cb", {'a', 'b'}, R::device_attributes, false, 0, 0},
        {"1\x1b[4;480;640t2\x1b[A", {'1', '2', K_UP}, R::window_pixels, false, 480, 640},
        // Not replies: other window reports and a key with 't'.
        {"\x1b[8;25;80t", {}, R::none, false, 0, 0},
        {"\x1b[4;480t", {}, R::none, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        const decoded d = decode(c.bytes);
        EXPECT_EQ(d.keys, c.keys);
        if (c.kind == R::none) {
            EXPECT_TRUE(d.replies.empty());
            continue;
        }
        ASSERT_EQ(d.replies.size(), 1u);
        EXPECT_EQ(d.replies[0].kind, c.kind);
        EXPECT_EQ(d.replies[0].sixel, c.sixel);
        EXPECT_EQ(d.replies[0].height, c.h);
        EXPECT_EQ(d.replies[0].width, c.w);
    }
    // Replies fill in what the terminal can do, in any order.
    display_caps caps;
    for (const auto& r : decode("\x1b[6;16;8t\x1b[4;400;640t\x1b[?63;4c").replies) note_reply(caps, r);
    EXPECT_TRUE(caps.answered);
    EXPECT_TRUE(caps.sixel);
    EXPECT_EQ(caps.cell_w, 8);
    EXPECT_EQ(caps.cell_h, 16);
    EXPECT_EQ(caps.window_w, 640);
    EXPECT_EQ(caps.window_h, 400);
}

TEST(Picture, ChoiceAndSixelSize) {
    display_caps sixel_term;
    sixel_term.answered = sixel_term.sixel = true;
    display_caps plain;
    plain.answered = true;
    struct {
        display_caps caps;
        bool unicode, colour;
        picture_kind want;
    } cases[] = {
        {sixel_term, true, true, picture_kind::sixel},
        {sixel_term, false, true, picture_kind::sixel}, // sixel needs no UTF-8
        {sixel_term, true, false, picture_kind::none},  // no colours or NO_COLOR
        {plain, true, true, picture_kind::half_blocks},
        {plain, false, true, picture_kind::none},
        {display_caps{}, true, true, picture_kind::half_blocks}, // no answer in time
        {plain, true, false, picture_kind::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_picture(c.caps, c.unicode, c.colour), c.want) << c.unicode << c.colour;

    struct {
        int cell_w, cell_h, window_w, window_h, cols, rows;
        int w, h;
    } sizes[] = {
        {6, 13, 0, 0, 80, 25, 480, 312},       // from the cell size; 24 rows high
        {0, 0, 484, 330, 80, 25, 480, 312},    // from the text area
        {0, 0, 968, 660, 160, 50, 480, 312},   // a larger window: the 80x25 corner
        {0, 0, 0, 0, 80, 25, 640, 480},        // nothing known
        {0, 0, 484, 330, 0, 0, 640, 480},
        {100000, 13, 0, 0, 80, 25, 640, 480},  // not believed
    };
    for (const auto& s : sizes) {
        display_caps caps;
        caps.cell_w = s.cell_w, caps.cell_h = s.cell_h, caps.window_w = s.window_w, caps.window_h = s.window_h;
        int w = 0, h = 0;
        sixel_size(caps, s.cols, s.rows, w, h);
        EXPECT_EQ(w, s.w) << s.cell_w << " " << s.window_w;
        EXPECT_EQ(h, s.h) << s.cell_w << " " << s.window_w;
    }
}

TEST(Picture, SixelImageDecodesToTheScaledFrame) {
    struct {
        int frame_w, frame_h; // the frame drawn
        int w, h;             // the image asked for
    } cases[] = {
        {640, 480, 640, 480}, // drawn at the image's size: pixel for pixel
        {480, 312, 480, 312},
        {640, 480, 484, 312}, // a frame of another size is scaled
        {480, 312, 960, 624},
    };
    for (const auto& [fw, fh, w, h] : cases) {
        SCOPED_TRACE(testing::Message() << fw << "x" << fh << " as " << w << "x" << h);
        draw_frame();
        if (fw != 640 || fh != 480) setup_frame(fw, fh);
        title_screen();
        std::string image = sixel_picture(w, h);
        ASSERT_GT(image.size(), 100u);
        EXPECT_EQ(image.substr(0, 2), "\x1bP");
        EXPECT_EQ(image.substr(image.size() - 2), "\x1b\\");
        unsigned char* pixels = nullptr;
        unsigned char* palette = nullptr;
        int dw = 0, dh = 0, ncolors = 0;
        ASSERT_TRUE(SIXEL_SUCCEEDED(sixel_decode_raw(reinterpret_cast<unsigned char*>(image.data()),
                                                     static_cast<int>(image.size()), &pixels, &dw, &dh, &palette,
                                                     &ncolors, nullptr)));
        EXPECT_EQ(dw, w);
        EXPECT_EQ(dh, h);
        int wrong = 0;
        for (int y = 0; y < h && y < dh; ++y)
            for (int x = 0; x < w && x < dw; ++x) {
                const size_t i = pixels[static_cast<size_t>(y) * static_cast<size_t>(dw) + static_cast<size_t>(x)];
                const uint32_t rgb = uint32_t(palette[3 * i]) << 16 | uint32_t(palette[3 * i + 1]) << 8 | palette[3 * i + 2];
                // Sixel colours are in percent: allow the rounding.
                const uint32_t want = pc_palette[raster_pixel(x * fw / w, y * fh / h)];
                for (int shift : {16, 8, 0})
                    if (std::abs(int((rgb >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 3) {
                        ++wrong;
                        break;
                    }
            }
        EXPECT_EQ(wrong, 0);
        std::free(pixels);
        std::free(palette);
    }
    EXPECT_EQ(sixel_picture(0, 10), "");
}

TEST(Picture, HalfBlocksShowTheBoxesRaysAndTexts) {
    start();
    draw_frame();
    half_block_picture();
    // Every text is on the screen as characters, on its box's row.
    const std::string screen = headless_screen();
    for (const char* text : address_lines) EXPECT_NE(screen.find(text), std::string::npos) << text;
    EXPECT_NE(screen.find("Resitab"), std::string::npos);
    // The address texts lie inside the red outline of their box: on their
    // rows, left and right of the text, a red cell comes before the frame's
    // edge.
    for (int row = 1; row <= 25; ++row) {
        const std::string bytes = headless_row_bytes(row);
        const size_t at = bytes.find(address_lines[0]);
        if (at == std::string::npos) continue;
        bool red_left = false, red_right = false;
        auto red = [&](int col) {
            const uint8_t a = headless_attr(col, row);
            const uint8_t ch = static_cast<uint8_t>(bytes[static_cast<size_t>(col - 1)]);
            return (a >> 4) == 4 || ((a & 15) == 4 && ch != ' ');
        };
        for (int col = 1; col <= static_cast<int>(at); ++col) red_left |= red(col);
        for (int col = static_cast<int>(at + std::strlen(address_lines[0])) + 1; col <= 80; ++col) red_right |= red(col);
        EXPECT_TRUE(red_left && red_right) << row;
    }
    // Bright colours are in front: no cell has a bright background bit, and
    // the rays (yellow, 14) end in the last column.
    int yellow_right = 0;
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(headless_attr(80, row) & 0x80, 0);
        yellow_right += (headless_attr(80, row) & 15) == 14;
    }
    EXPECT_GE(yellow_right, 5);
    // The logo: light blue half blocks in the upper rows.
    int logo = 0;
    for (int row = 1; row <= 4; ++row)
        for (int col = 1; col <= 50; ++col) logo += (headless_attr(col, row) & 15) == 9;
    EXPECT_GT(logo, 40);
}

TEST(Picture, StartUpShowsTheTitleUntilAKeyThenGoesOn) {
    temp_dir dir;
    dir.write("RESITAB.DAT", catalogue);
    // The screen a start without the title reaches after Esc.
    fresh_program();
    headless_keys({K_ESC});
    ASSERT_EQ(run_until_end([] { resitab_start(nullptr); }), ended::out_of_keys);
    const std::string without = headless_screen();

    struct {
        picture_kind kind;
        const char* shows; // while the title waits
    } cases[] = {{picture_kind::half_blocks, "Press a key . . ."}, {picture_kind::none, "Resitab"},
                 {picture_kind::sixel, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        fresh_program();
        headless_title(c.kind);
        ASSERT_EQ(run_until_end([] { resitab_start(nullptr); }), ended::out_of_keys);
        EXPECT_NE(headless_screen().find(c.shows), std::string::npos);
        EXPECT_EQ(headless_sixels(), c.kind == picture_kind::sixel ? 1 : 0);
        // The key that ends the title is dropped; the next one is the
        // program's first, and the screen is the same as without the title.
        fresh_program();
        headless_title(c.kind);
        headless_keys({'k', K_ESC});
        ASSERT_EQ(run_until_end([] { resitab_start(nullptr); }), ended::out_of_keys);
        EXPECT_EQ(headless_screen(), without);
    }
    // A sixel picture is drawn at the size the terminal shows it at; the
    // half-block picture at 640x480 whatever that size.
    struct {
        picture_kind kind;
        int shown_w, shown_h; // the sixel size the terminal gives
        int w, h;             // the frame drawn
    } sizes[] = {
        {picture_kind::sixel, 480, 312, 480, 312},
        {picture_kind::sixel, 800, 576, 800, 576},
        {picture_kind::half_blocks, 480, 312, 640, 480},
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " " << c.shown_w << "x" << c.shown_h);
        fresh_program();
        headless_title(c.kind);
        headless_sixel_size(c.shown_w, c.shown_h);
        ASSERT_EQ(run_until_end([] { resitab_start(nullptr); }), ended::out_of_keys);
        EXPECT_EQ(raster_width(), c.w);
        EXPECT_EQ(raster_height(), c.h);
        // The first address line's baseline, 715 of 1024 down.
        ASSERT_EQ(raster_texts().size(), 7u);
        EXPECT_EQ(raster_texts()[1].y2, 715 * (c.h - 1) / 1024);
    }
    // Asked not to, start-up shows no title even where it would.
    fresh_program();
    headless_title(picture_kind::half_blocks);
    headless_keys({K_ESC});
    ASSERT_EQ(run_until_end([] { resitab_start(nullptr, false); }), ended::out_of_keys);
    EXPECT_EQ(headless_screen(), without);
}
