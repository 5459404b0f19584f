// The title picture on the frame buffer, the drawing operations it rests
// on, the PNG writer, and the text title through the headless backend.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "png_read.h"
#include "platform/raster.h"
#include "platform/raster_png.h"
#include "title/title.h"

using namespace resitab;
using namespace resitab::dialog;

namespace {

int vga() { return 9; }
int cga_card() { return 1; }

// The picture as start-up draws it for a driver, in a frame of its own
// size or of width x height (as for a sixel image of that size).
void draw_title(int (*detect)() = vga, int width = 640, int height = 480) {
    int (*const was)() = title_detect;
    title_detect = detect;
    setup();
    if (width != 640 || height != 480) setup_frame(width, height);
    title_screen();
    title_detect = was;
}

// Frame sizes the title is drawn at: 640x480 (the PNG and the half-block
// picture), and sixel images of 80x24 cells of common and odd sizes.
struct frame_size {
    int width, height;
    int head_size; // of the heading: its share of the height, 6 in 480 lines
};
const frame_size frame_sizes[] = {
    {640, 480, 6}, {480, 312, 4}, {400, 240, 3}, {560, 264, 3}, {640, 360, 5},
    {800, 576, 7}, {1280, 792, 10}, {1920, 1080, 10},
};

int px(double x) { return static_cast<int>(x * xscale); }
int py(double y) { return static_cast<int>(y * yscale); }

struct box {
    int x1, y1, x2, y2; // pixels, the outline's centre line
    bool holds(int x, int y, int margin = 2) const {
        return x >= x1 + margin && x <= x2 - margin && y >= y1 + margin && y <= y2 - margin;
    }
};

// Where the two boxes are, from the layout rules of the title.
box logo_box() {
    const int cx = x_width / 2 - 150, w = vorna_width(100);
    raster_text_style(font_serif, head_size);
    const int h = static_cast<int>(static_cast<double>(raster_text_height("Resitab")) / yscale + 100 + 60);
    return {px(cx - w / 2 - 50), py(0), px(cx + w / 2 + 50), py(h)};
}

box address_box() {
    raster_text_style(font_small, 0);
    const int tw = static_cast<int>(static_cast<double>(raster_text_width(address_lines[2])) / xscale);
    return {px(x_width - tw - 100), py(670), px(x_width - 30), py(960)};
}

} // namespace

TEST(Title, GeometryAndSizes) {
    draw_title();
    EXPECT_EQ(graphcard, 1);
    EXPECT_EQ(max_x, 639);
    EXPECT_EQ(max_y, 479);
    EXPECT_EQ(x_width, 1024);
    EXPECT_FLOAT_EQ(xscale, 639.0f / 1024);
    EXPECT_FLOAT_EQ(yscale, 479.0f / 1024);
    EXPECT_EQ(head_size, 6);
    EXPECT_EQ(text_size, 0);
    // At other sizes the virtual space scales to the frame, the heading
    // keeps its share of the height (up to the largest size, 10) and the
    // small font fills a 25th of the height and an 80th of the width: its
    // capitals (21 font units) are 8/3 of a unit per eighth of that.
    for (const frame_size& f : frame_sizes) {
        SCOPED_TRACE(testing::Message() << f.width << "x" << f.height);
        draw_title(vga, f.width, f.height);
        EXPECT_EQ(raster_width(), f.width);
        EXPECT_EQ(raster_height(), f.height);
        EXPECT_EQ(max_x, f.width - 1);
        EXPECT_EQ(max_y, f.height - 1);
        EXPECT_EQ(x_width, 1024);
        EXPECT_FLOAT_EQ(xscale, static_cast<float>(f.width - 1) / 1024);
        EXPECT_FLOAT_EQ(yscale, static_cast<float>(f.height - 1) / 1024);
        EXPECT_EQ(head_size, f.head_size);
        raster_text_style(font_small, text_size);
        EXPECT_EQ(raster_text_height("T"), std::lround(21.0 * (f.height / 25) / 8 / 3));
    }
}

// The 640x480 picture (what --title-png writes) pixel for pixel, by a
// 64-bit FNV-1a hash of its colour numbers row by row, taken from the
// PNG of an earlier build.  A change of the picture must be meant: look at
// the new PNG, then put its hash here.
TEST(Title, PictureAt640x480IsKept) {
    draw_title();
    ASSERT_EQ(raster_frame().size(), 640u * 480u);
    uint64_t hash = 0xcbf29ce484222325;
    for (uint8_t p : raster_frame()) hash = (hash ^ p) * 0x100000001b3;
    EXPECT_EQ(hash, 0xffb642c1b7c0f31aull);
}

TEST(Title, RaysReachTheRightEdgeAtTheirHeights) {
    draw_title();
    for (int y = 0; y <= 800; y += 100) {
        SCOPED_TRACE(y);
        const int end = py(y);
        EXPECT_EQ(raster_pixel(639, end), Yellow);
        EXPECT_EQ(raster_pixel(639, end + 1), Yellow);
        // Its shadow ten pixels lower, black, with no ray between.
        EXPECT_EQ(raster_pixel(639, end + 10), Black);
        if (y > 0) {
            EXPECT_EQ(raster_pixel(639, end - 1), Yellow);
        }
        // Half-way along, on the straight line from the lower left corner,
        // unless the address box (with its outline and shadow) covers it.
        const int mid_y = (max_y - 10 + end) / 2;
        if (!address_box().holds(320, mid_y, -12)) {
            EXPECT_TRUE(raster_pixel(319, mid_y) == Yellow || raster_pixel(320, mid_y) == Yellow);
        }
    }
    // All of them start at the lower left corner.
    EXPECT_EQ(raster_pixel(0, max_y - 10), Yellow);
    EXPECT_EQ(raster_pixel(0, max_y), Black);
    // Between two rays at the right edge there is no yellow.
    EXPECT_NE(raster_pixel(639, py(50)), Yellow);
}

TEST(Title, BoxesAreRedWithBlackShadows) {
    draw_title();
    for (const box& b : {logo_box(), address_box()}) {
        SCOPED_TRACE(testing::Message() << b.x1 << "," << b.y1 << " " << b.x2 << "," << b.y2);
        for (int x = b.x1; x <= b.x2; ++x) {
            EXPECT_EQ(raster_pixel(x, b.y1), Red) << x;
            EXPECT_EQ(raster_pixel(x, b.y2), Red) << x;
            EXPECT_EQ(raster_pixel(x, b.y2 + 1), Red) << x; // three pixels wide
        }
        for (int y = b.y1; y <= b.y2; ++y) {
            EXPECT_EQ(raster_pixel(b.x1, y), Red) << y;
            EXPECT_EQ(raster_pixel(b.x2, y), Red) << y;
        }
        // The shadow: ten pixels to the right and below, black.
        for (int x = b.x1 + 10; x <= b.x2 + 10; ++x)
            for (int y = b.y2 + 2; y <= b.y2 + 10; ++y) ASSERT_EQ(raster_pixel(x, y), Black) << x << "," << y;
        for (int y = b.y1 + 10; y <= b.y2 + 10; ++y)
            for (int x = b.x2 + 2; x <= b.x2 + 10; ++x) ASSERT_EQ(raster_pixel(x, y), Black) << x << "," << y;
    }
}

namespace {

// The logo's letters and the texts of the frame drawn last lie inside
// their boxes, each line where the layout puts it.
void logo_and_texts_inside_their_boxes() {
    const box logo = logo_box(), address = address_box();
    int logo_pixels = 0, address_white = 0;
    for (int y = 0; y <= max_y; ++y)
        for (int x = 0; x <= max_x; ++x) {
            const uint8_t c = raster_pixel(x, y);
            if (c == Cyan) {
                ASSERT_TRUE(logo.holds(x, y)) << x << "," << y;
                ++logo_pixels;
            }
            if (c == White) {
                ASSERT_TRUE(logo.holds(x, y) || address.holds(x, y)) << x << "," << y;
                address_white += address.holds(x, y);
            }
        }
    EXPECT_GT(logo_pixels, 1000);
    EXPECT_GT(address_white, 100);
    // Each of the five letters drew inside its own stretch of the word.
    int x = x_width / 2 - 150 - vorna_width(100) / 2;
    for (auto* letter : vorna_letters) {
        const int w = letter(-1, -1, 100, 0);
        int cyan = 0;
        for (int vx = px(x); vx < px(x + w); ++vx)
            for (int vy = py(20); vy <= py(120); ++vy) cyan += raster_pixel(vx, vy) == Cyan;
        EXPECT_GT(cyan, 100) << "letter at " << x;
        x += static_cast<int>(w + 0.2 * 100);
    }
    // The texts: the name in the logo box, the six lines in the address box,
    // centred on it, with their bottoms on their lines.
    const std::vector<raster_text_entry>& texts = raster_texts();
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[0].text, "Resitab");
    EXPECT_TRUE(logo.holds(texts[0].x1, texts[0].y1) && logo.holds(texts[0].x2, texts[0].y2));
    const int bottoms[] = {715, 760, 805, 850, 895, 940};
    for (size_t i = 1; i < 7; ++i) {
        SCOPED_TRACE(texts[i].text);
        EXPECT_EQ(texts[i].text, address_lines[i - 1]);
        EXPECT_TRUE(address.holds(texts[i].x1, texts[i].y1) && address.holds(texts[i].x2, texts[i].y2));
        EXPECT_EQ(texts[i].y2, py(bottoms[i - 1]));
        EXPECT_LE(std::abs((texts[i].x1 + texts[i].x2) / 2 - (address.x1 + address.x2) / 2), 1);
    }
    EXPECT_EQ(texts[6].text, "Press a key . . .");
}

} // namespace

TEST(Title, LogoAndTextsStayInsideTheirBoxes) {
    for (const frame_size& f : frame_sizes) {
        SCOPED_TRACE(testing::Message() << f.width << "x" << f.height);
        draw_title(vga, f.width, f.height);
        logo_and_texts_inside_their_boxes();
    }
}

TEST(Title, NothingIsDrawnOutsideTheScreen) {
    for (const frame_size& f : frame_sizes) {
        SCOPED_TRACE(testing::Message() << f.width << "x" << f.height);
        draw_title(vga, f.width, f.height);
        // Only the outer pixel of a 3-pixel line on an edge (the logo box's
        // top, the top ray, the lowest shadow) may fall off the frame.
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        raster_dropped_bounds(x1, y1, x2, y2);
        EXPECT_GE(x1, -1);
        EXPECT_GE(y1, -1);
        EXPECT_LE(x2, raster_width());
        EXPECT_LE(y2, raster_height());
    }
}

// At every size the address lines are drawn in the frame itself, stroke by
// stroke, and nothing is drawn over them: inside the address box the white
// of the title is exactly that of the six lines drawn by themselves at
// their places in an empty frame of the same size.
TEST(Title, AddressLinesAreDrawnAtTheFrameSize) {
    for (const frame_size& f : frame_sizes) {
        SCOPED_TRACE(testing::Message() << f.width << "x" << f.height);
        draw_title(vga, f.width, f.height);
        const box a = address_box();
        const std::vector<raster_text_entry> texts = raster_texts();
        ASSERT_EQ(texts.size(), 7u);
        std::vector<bool> title_white;
        for (int y = a.y1 + 2; y <= a.y2 - 2; ++y)
            for (int x = a.x1 + 2; x <= a.x2 - 2; ++x) title_white.push_back(raster_pixel(x, y) == White);
        // The same lines on their own, left-justified at the boxes logged.
        const int mx = f.width / 80, my = f.height / 25;
        raster_reset(f.width, f.height);
        raster_text_style(font_small, 0);
        raster_user_scale(mx, 8, my, 8);
        raster_justify(hjust_left, vjust_bottom);
        raster_colour(White);
        for (size_t i = 1; i < texts.size(); ++i) raster_text(texts[i].x1, texts[i].y2, texts[i].text);
        std::vector<bool> alone;
        int ink = 0;
        for (int y = a.y1 + 2; y <= a.y2 - 2; ++y)
            for (int x = a.x1 + 2; x <= a.x2 - 2; ++x) {
                alone.push_back(raster_pixel(x, y) == White);
                ink += alone.back();
            }
        EXPECT_EQ(title_white, alone);
        EXPECT_GT(ink, 500) << ink;
    }
}

TEST(Title, LetterThatDoesNotFitIsMeasuredNotDrawn) {
    draw_title();
    tcolor = Cyan;
    raster_colour(Cyan);
    auto blank = [] {
        for (uint8_t c : raster_frame())
            if (c != 0) return false;
        return true;
    };
    struct {
        int16_t x, y, size;
    } misfits[] = {{-1, 20, 100}, {20, -1, 100}, {20, 20, -5}, {1000, 20, 100}, {20, 950, 100}};
    for (size_t i = 0; i < 5; ++i) {
        for (const auto& m : misfits) {
            raster_clear();
            const int16_t w = vorna_letters[i](m.x, m.y, m.size, 1);
            EXPECT_EQ(w, vorna_letters[i](-1, -1, m.size, 0)) << i;
            EXPECT_TRUE(blank()) << "letter " << i << " at " << m.x << "," << m.y;
        }
        // Just fitting: drawn.
        raster_clear();
        const int16_t w = vorna_letters[i](-1, -1, 100, 0);
        vorna_letters[i](static_cast<int16_t>(x_width - w), 923, 100, 1);
        EXPECT_FALSE(blank()) << i;
    }
    // The word's width counts every letter and the four gaps.
    int sum = 0;
    for (auto* letter : vorna_letters) sum += letter(-1, -1, 100, 0);
    EXPECT_EQ(vorna_width(100), sum + 80);
    // A word running off the right edge: the first letters keep their
    // places, the ones that do not fit are skipped.
    raster_clear();
    const int16_t start = static_cast<int16_t>(x_width - 300);
    draw_vorna(start, 20, 100, 1);
    int rightmost = -1;
    for (int y = 0; y <= max_y; ++y)
        for (int x = 0; x <= max_x; ++x)
            if (raster_pixel(x, y) == Cyan) rightmost = std::max(rightmost, x);
    const int v = vorna_letters[0](-1, -1, 100, 0), o = vorna_letters[1](-1, -1, 100, 0);
    const int after_o = start + v + 20 + o; // right end of the O
    EXPECT_LE(rightmost, px(x_width));
    EXPECT_GE(rightmost, px(after_o) - 2);
    EXPECT_EQ(raster_pixel(px(start + 10), py(25)), Cyan); // the V's left arm
}

TEST(Title, ColourMappingsByAdapter) {
    struct {
        int driver;
        int white, red, cyan, yellow, gray, black;
    } cases[] = {
        {1, 1, 1, 1, 1, 0, 0},     // CGA, two colours
        {7, 15, 4, 9, 14, 1, 0},   // Hercules
        {9, 15, 4, 9, 14, 7, 0},   // VGA
        {3, 15, 4, 9, 14, 7, 0},   // EGA and the others
    };
    for (const auto& c : cases) {
        set_title_colours(c.driver);
        EXPECT_EQ((std::vector<int>{White, Red, Cyan, Yellow, Gray, Black}),
                  (std::vector<int>{c.white, c.red, c.cyan, c.yellow, c.gray, c.black}))
            << c.driver;
    }
    // On CGA everything is drawn in colour 1 and the tile is invisible.
    draw_title(cga_card);
    for (uint8_t p : raster_frame()) ASSERT_LE(p, 1);
    EXPECT_EQ(raster_pixel(px(150), py(500)), 0);
    EXPECT_EQ(raster_pixel(639, py(300)), 1);
    set_title_colours(9);
}

TEST(Title, TextTitleThroughTheHeadlessBackend) {
    start(); // the headless display shows no pictures unless told to
    ASSERT_EQ(run(title), ended::out_of_keys);
    EXPECT_EQ(graphcard, 0);
    EXPECT_EQ(cells(4, 9, 1) + cells(77, 9, 1) + cells(4, 16, 1) + cells(77, 16, 1), "┌┐└┘");
    EXPECT_NE(cells(4, 9, 74).find(" Vorna "), std::string::npos);
    EXPECT_NE(cells(4, 16, 74).find(" Press a key "), std::string::npos);
    EXPECT_EQ(cells(5, 10, 38), std::string(31, ' ') + "Resitab");
    EXPECT_EQ(cells(5, 11, 72), std::string(72, ' '));
    EXPECT_EQ(cells(5, 12, 18), "Vorna Sensor Works");
    EXPECT_EQ(cells(5, 14, 18), "Tel (555) 010-4270");
    // Everything else of the screen is cleared.
    EXPECT_EQ(cells(1, 1, 80), std::string(80, ' '));
    // The key ends it and is left for start-up to read.
    start();
    headless_keys({'k'});
    ASSERT_EQ(run(title), ended::returned);
    EXPECT_EQ(headless_keys_left(), 1u);
    EXPECT_EQ(nwind, 0);
}

TEST(Raster, Primitives) {
    raster_reset();
    // A 3-pixel line is three thin ones across its main direction.
    raster_colour(4);
    raster_line_width(3);
    raster_line(10, 10, 50, 10);
    for (int y : {9, 10, 11}) EXPECT_EQ(raster_pixel(30, y), 4);
    EXPECT_EQ(raster_pixel(30, 12), 0);
    raster_line(100, 10, 100, 50);
    for (int x : {99, 100, 101}) EXPECT_EQ(raster_pixel(x, 30), 4);
    raster_line_width(1);
    raster_line(10, 100, 50, 100);
    EXPECT_EQ(raster_pixel(30, 99), 0);
    // Pattern fill is laid from the frame's corner; zero bits take colour 0.
    raster_reset();
    raster_fill_pattern({0x80, 0, 0, 0, 0, 0, 0, 0}, 7);
    raster_bar(20, 20, 3, 3); // corners in any order
    EXPECT_EQ(raster_pixel(8, 8), 7);
    EXPECT_EQ(raster_pixel(16, 16), 7);
    EXPECT_EQ(raster_pixel(9, 8), 0);
    EXPECT_EQ(raster_pixel(8, 9), 0);
    EXPECT_EQ(raster_pixel(24, 8), 0); // outside the bar
    // Filled polygon, even-odd: a square with a square hole reached by a slit.
    raster_reset();
    raster_colour(2);
    raster_fill_solid(2);
    raster_fillpoly({{100, 100}, {200, 100}, {200, 200}, {150, 200}, {150, 170}, {170, 170},
                     {170, 130}, {130, 130}, {130, 170}, {150, 170}, {150, 200}, {100, 200}});
    EXPECT_EQ(raster_pixel(110, 150), 2);
    EXPECT_EQ(raster_pixel(150, 150), 0); // the hole
    EXPECT_EQ(raster_pixel(190, 110), 2);
    EXPECT_EQ(raster_pixel(99, 150), 0);
    // Arcs go counter-clockwise from 0 degrees on the right, y up.
    raster_reset();
    raster_arc(300, 300, 0, 90, 50, 30);
    raster_point a{}, b{};
    raster_arc_ends(a, b);
    EXPECT_EQ(a.x, 350);
    EXPECT_EQ(a.y, 300);
    EXPECT_EQ(b.x, 300);
    EXPECT_EQ(b.y, 270);
    EXPECT_EQ(raster_pixel(300 + 35, 300 - 21), 15); // on the curve near 45 degrees
    // Flood fill stops at the border colour and only there.
    raster_reset();
    raster_colour(5);
    raster_line(0, 240, 639, 240); // another colour does not stop it
    raster_colour(4);
    raster_arc(320, 240, 0, 360, 60, 40);
    raster_fill_solid(9);
    raster_flood_fill(320, 230, 4);
    EXPECT_EQ(raster_pixel(320, 220), 9);
    EXPECT_EQ(raster_pixel(320, 240), 9);
    EXPECT_EQ(raster_pixel(320, 260), 9);
    EXPECT_EQ(raster_pixel(320, 190), 0); // outside the ellipse
    EXPECT_EQ(raster_pixel(10, 240), 5);
    raster_flood_fill(320, 200, 4); // on the border: nothing
    EXPECT_EQ(raster_pixel(320, 200), 4);
    // A flood whose pattern writes the border colour still ends.
    raster_fill_pattern({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, 4);
    raster_flood_fill(5, 5, 4);
    EXPECT_EQ(raster_dropped(), 0);
}

TEST(Raster, FrameSizes) {
    struct {
        int width, height; // asked for
        int w, h;          // the frame's
    } cases[] = {
        {640, 480, 640, 480}, {480, 312, 480, 312}, {1, 1, 1, 1},       {0, 1, 1, 1},
        {-5, 0, 1, 1},        {4096, 4096, 4096, 4096}, {4097, 9999, 4096, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        raster_reset(c.width, c.height);
        EXPECT_EQ(raster_width(), c.w);
        EXPECT_EQ(raster_height(), c.h);
        EXPECT_EQ(raster_max_x(), c.w - 1);
        EXPECT_EQ(raster_max_y(), c.h - 1);
        EXPECT_EQ(raster_frame().size(), static_cast<size_t>(c.w) * static_cast<size_t>(c.h));
        // The last pixel takes ink, the next one each way is dropped.
        raster_colour(14);
        raster_line(c.w - 1, c.h - 1, c.w - 1, c.h - 1);
        raster_line(c.w, 0, c.w, 0);
        raster_line(0, c.h, 0, c.h);
        EXPECT_EQ(raster_pixel(c.w - 1, c.h - 1), 14);
        EXPECT_EQ(raster_pixel(c.w, 0), 0);
        EXPECT_EQ(raster_dropped(), 2);
    }
    // Without a size: the standard 640x480, cleared.
    raster_reset();
    EXPECT_EQ(raster_width(), 640);
    EXPECT_EQ(raster_height(), 480);
    for (uint8_t p : raster_frame()) ASSERT_EQ(p, 0);
}

TEST(Raster, TextJustificationAndScale) {
    raster_reset();
    raster_text_style(font_small, 3);
    const int w3 = raster_text_width("Resitab"), h3 = raster_text_height("Resitab");
    raster_text_style(font_small, 6);
    EXPECT_NEAR(raster_text_width("Resitab"), 2 * w3, 1);
    EXPECT_NEAR(raster_text_height("x"), 2 * h3, 1);
    // The user scale stretches each way on its own.
    raster_text_style(font_small, 0);
    raster_user_scale(5, 2, 6, 1); // the same as size 3 across, size 6 down
    EXPECT_NEAR(raster_text_width("Resitab"), w3, 1);
    EXPECT_NEAR(raster_text_height("Resitab"), 2 * h3, 1);
    struct {
        raster_hjust h;
        raster_vjust v;
        int x1, y2; // where the text's box lands for a draw at (320, 240)
    } cases[] = {
        {hjust_left, vjust_bottom, 320, 240},
        {hjust_centre, vjust_bottom, 320 - w3 / 2, 240},
        {hjust_right, vjust_bottom, 320 - w3, 240},
        {hjust_left, vjust_top, 320, 240 + h3},
    };
    for (const auto& c : cases) {
        raster_reset();
        raster_text_style(font_small, 3);
        raster_justify(c.h, c.v);
        raster_text(320, 240, "Resitab");
        ASSERT_EQ(raster_texts().size(), 1u);
        const raster_text_entry& e = raster_texts()[0];
        EXPECT_EQ(e.x1, c.x1);
        EXPECT_EQ(e.y2, c.y2);
        EXPECT_EQ(e.y2 - e.y1, h3);
        // Strokes lie inside the box (capitals and lower case without
        // descenders), with a pixel of rounding.
        for (int y = 0; y <= 479; ++y)
            for (int x = 0; x <= 639; ++x)
                if (raster_pixel(x, y) != 0) {
                    ASSERT_GE(x, e.x1 - 1);
                    ASSERT_LE(x, e.x2 + 1);
                    ASSERT_GE(y, e.y1 - 1);
                    ASSERT_LE(y, e.y2 + 1);
                }
    }
    // The serif font has its own shapes.
    raster_text_style(font_serif, 3);
    EXPECT_NE(raster_text_width("Resitab"), w3);
}

// Neighbouring glyphs of a text never touch, whatever the scale: where the
// rounding of a small size would join them (diagonals included), the
// later one moves right by as few pixels as keep a clear one between.  A
// text whose glyphs do not touch keeps the advance of its font units.
TEST(Raster, NeighbouringGlyphsNeverTouch) {
    std::vector<std::string> texts(std::begin(address_lines), std::end(address_lines));
    texts.insert(texts.end(), {"rn", "00000", "Lantern", "Quay", "transmitters", "RTD's", "AV", "/\\", "ij", "Tel"});
    struct pixel {
        int x, y;
    };
    // The ink of each glyph: what drawing one glyph more adds.
    auto glyph_ink = [](const std::string& t) {
        std::vector<std::vector<pixel>> glyphs;
        std::vector<uint8_t> before(raster_frame().size(), 0);
        const int right = std::min(raster_width(), 20 + raster_text_width(t) + 4);
        for (size_t k = 1; k <= t.size(); ++k) {
            raster_clear();
            raster_text(20, 120, t.substr(0, k));
            std::vector<pixel> ink;
            for (int y = 0; y < raster_height(); ++y)
                for (int x = 0; x < right; ++x) {
                    const size_t o = static_cast<size_t>(y * raster_width() + x);
                    if (raster_frame()[o] != 0 && !before[o]) ink.push_back({x, y});
                }
            before = raster_frame();
            glyphs.push_back(ink);
        }
        return glyphs;
    };
    auto touch = [](const std::vector<pixel>& a, const std::vector<pixel>& b, int shift) {
        for (const pixel& p : a)
            for (const pixel& q : b)
                if (std::abs(p.x - q.x - shift) <= 1 && std::abs(p.y - q.y) <= 1) return true;
        return false;
    };
    // The small font at the cell scale of frames from 320x192 to 1920x1080.
    int moved_texts = 0;
    for (const auto& [w, h] : {std::pair{320, 192}, std::pair{400, 240}, std::pair{480, 312}, std::pair{640, 480},
                               std::pair{800, 576}, std::pair{1920, 1080}}) {
        raster_reset(1200, 180); // room for the longest line at the largest scale
        raster_text_style(font_small, 0);
        raster_user_scale(w / 80, 8, h / 25, 8);
        raster_justify(hjust_left, vjust_bottom);
        const double sx = (w / 80) / 8.0 * 0.4;
        for (const std::string& t : texts) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " \"" << t << "\"");
            const auto glyphs = glyph_ink(t);
            int close = 0; // glyphs one clear pixel from the one before
            const std::vector<pixel>* previous = nullptr;
            for (size_t k = 0; k < glyphs.size(); ++k) {
                if (glyphs[k].empty()) continue;
                if (previous) {
                    EXPECT_FALSE(touch(glyphs[k], *previous, 0)) << "glyph " << k;
                    close += touch(glyphs[k], *previous, 1);
                }
                previous = &glyphs[k];
            }
            int units = 0;
            for (char c : t) {
                const stroke_glyph& g = glyph_of(hershey_sans, static_cast<unsigned char>(c));
                units += g.right - g.left;
            }
            const int plain = static_cast<int>(std::lround(units * sx));
            if (w == 640) {
                EXPECT_EQ(raster_text_width(t), plain); // nothing touches at 640x480
            }
            // A move goes no further than needed: a glyph that moved ends up
            // one clear pixel from the one before, and no glyph moves by
            // more than two.
            const int moved = raster_text_width(t) - plain;
            EXPECT_GE(moved, 0);
            EXPECT_LE(moved, 2 * static_cast<int>(t.size()));
            if (moved > 0) {
                EXPECT_GT(close, 0);
            }
            moved_texts += moved > 0;
        }
    }
    EXPECT_GT(moved_texts, 10); // the small frames do move glyphs
}

TEST(Raster, PngHoldsTheFrame) {
    draw_title();
    temp_dir dir;
    std::string error;
    const std::string path = dir.path + "/title.png";
    ASSERT_TRUE(raster_write_png(path, error)) << error;
    // Read it back with libpng and compare every pixel with the frame.
    int width = 0, height = 0;
    std::vector<png_byte> rgb;
    ASSERT_TRUE(read_png_rgb(path, width, height, rgb));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint32_t want = pc_palette[raster_pixel(x, y)];
            const size_t o = 3 * (static_cast<size_t>(y) * 640 + static_cast<size_t>(x));
            const uint32_t got = uint32_t(rgb[o]) << 16 | uint32_t(rgb[o + 1]) << 8 | rgb[o + 2];
            ASSERT_EQ(got, want) << x << "," << y;
        }
    // A frame of another size, with an odd width (the last byte of a row
    // holds one pixel), is written at that size.
    raster_reset(481, 3);
    raster_colour(12);
    raster_line(0, 0, 480, 2);
    const std::string odd = dir.path + "/odd.png";
    ASSERT_TRUE(raster_write_png(odd, error)) << error;
    ASSERT_TRUE(read_png_rgb(odd, width, height, rgb));
    EXPECT_EQ(width, 481);
    EXPECT_EQ(height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 481; ++x) {
            const size_t o = 3 * (static_cast<size_t>(y) * 481 + static_cast<size_t>(x));
            ASSERT_EQ(uint32_t(rgb[o]) << 16 | uint32_t(rgb[o + 1]) << 8 | rgb[o + 2], pc_palette[raster_pixel(x, y)])
                << x << "," << y;
        }
    EXPECT_EQ(raster_pixel(480, 2), 12);
    // A file that cannot be created is reported, not passed over.
    EXPECT_FALSE(raster_write_png(dir.path + "/no/such/dir/title.png", error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(Title, PngOptionOfTheProgram) {
    temp_dir dir;
    const std::string path = dir.path + "/t.png";
    // No terminal needed: standard input and output are not one here.
    const std::string cmd = "'" RESITAB_BINARY "' --title-png '" + path + "' </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    int width = 0, height = 0;
    std::vector<png_byte> rgb;
    ASSERT_TRUE(read_png_rgb(path, width, height, rgb));
    ASSERT_EQ(width * height, 640 * 480);
    // The same picture as drawn here.
    draw_title();
    for (int y = 0; y < 480; y += 3)
        for (int x = 0; x < 640; x += 3) {
            const size_t o = 3 * (static_cast<size_t>(y) * 640 + static_cast<size_t>(x));
            ASSERT_EQ(uint32_t(rgb[o]) << 16 | uint32_t(rgb[o + 1]) << 8 | rgb[o + 2], pc_palette[raster_pixel(x, y)]);
        }
    // A file that cannot be written: a message and a failing exit code.
    const std::string bad = "'" RESITAB_BINARY "' --title-png /no/such/dir/t.png </dev/null >/dev/null 2>&1";
    EXPECT_NE(std::system(bad.c_str()), 0);
}
