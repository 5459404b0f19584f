/*
 * Draws the start-up title picture into the raster frame, or shows a framed text window when
 * detection finds no picture support. title() runs setup(), which calls title_detect and sets
 * graphcard, the colours and the geometry; title_screen() draws by those globals, and title()
 * hands the finished frame to the backend. Drawing works in virtual units converted by px() and
 * py(), so setup_frame() has to run before drawing and again when the frame size changes. tcolor
 * is shared state too: the rays and the logo letters read it, so it is set before each.
 */
#include "title/title.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/maker.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/raster.h"
#include "platform/raster_png.h"
#include "state/globals.h"
#include "tool/box.h"

namespace resitab {

int16_t graphcard = 0;
int16_t graphdriver = -1, graphmode = 0;
int16_t max_x = 0, max_y = 0;
double ar = 1.0;
float xscale = 1.0f, yscale = 1.0f;
int16_t x_width = 1024;
int16_t head_size = 4, text_size = 0;
int16_t tcolor = 15;
int16_t White = 15, Black = 0, Red = 4, Cyan = 9, Yellow = 14, Gray = 7;

picture_kind title_picture = picture_kind::none;

namespace {
// Gives -1 when there is no backend or it has no picture_support; title_picture is overwritten
// either way, and title() later chooses from it how to show the frame.
int backend_detect() {
    title_picture = current_backend && current_backend->picture_support ? current_backend->picture_support()
                                                                         : picture_kind::none;
    return title_picture == picture_kind::none ? -1 : raster_driver;
}
} // namespace

int (*title_detect)() = backend_detect;

const char* const address_lines[6] = {
    VORNA_NAME, VORNA_STREET ", " VORNA_CITY, VORNA_PHONE "   " VORNA_FAX,
    VORNA_PRODUCTS_1, VORNA_PRODUCTS_2, "Press a key . . .",
};

namespace {

constexpr int16_t cga = 1, hercules = 7;

// Virtual point to pixel, cutting off the fraction.
int px(double x) { return static_cast<int>(x * xscale); }
int py(double y) { return static_cast<int>(y * yscale); }

// True when a letter of this width may be drawn at (x, y).
bool letter_fits(int16_t x, int16_t y, int16_t size, int width) {
    // The sign tests double as the measuring switch: vorna_width() passes -1 for x and y, so a
    // letter returns its width before drawing anything.
    return x >= 0 && y >= 0 && size >= 0 && x + width <= x_width && y + size <= 1023;
}

int16_t width_of(int16_t size, double factor) { return to_int16_field(size * factor); }

// A curved stroke: outer and inner elliptical arcs around the same centre
// (virtual units), joined at their ends by straight lines; the band
// between them is flood-filled from its middle when fill is 1.
void curved_band(double cx, double cy, double rxo, double ryo, double rxi, double ryi, int start, int end,
                 int16_t fill) {
    raster_colour(tcolor);
    const int x = px(cx), y = py(cy);
    raster_arc(x, y, start, end, px(rxo), py(ryo));
    raster_point o1{}, o2{};
    // The ends are read right after each arc, before the next one replaces them. The two joining
    // lines close the band; through an opening the flood fill would run out over the picture.
    raster_arc_ends(o1, o2);
    raster_arc(x, y, start, end, px(rxi), py(ryi));
    raster_point i1{}, i2{};
    raster_arc_ends(i1, i2);
    raster_line(o1.x, o1.y, i1.x, i1.y);
    raster_line(o2.x, o2.y, i2.x, i2.y);
    if (fill != 1) return;
    // The seed: half-way through the band at the arc's middle angle.
    const double mid = (start + end) / 2.0 * 3.14159265358979323846 / 180.0;
    const double rx = (rxo + rxi) / 2.0, ry = (ryo + ryi) / 2.0;
    raster_fill_solid(tcolor);
    // Angles run counter-clockwise while y grows downwards, hence the minus. For letter_o, 0 to
    // 360 has its middle at 180, so the seed lies in the left side of the ring; for letter_r, 270
    // to 450 gives 360, the right side of the bowl.
    raster_flood_fill(px(cx + rx * std::cos(mid)), py(cy - ry * std::sin(mid)), tcolor);
}

// The letters.  Points are x, y pairs in the 1024x1024 letter box.
int16_t letter_v(int16_t x, int16_t y, int16_t size, int16_t fill) {
    // The factor belongs to the point table: 0.9 of 1024 is about 921, the largest x in it. Change
    // both together, or the spacing no longer fits the shape.
    const int16_t w = width_of(size, 0.9);
    if (!letter_fits(x, y, size, w)) return w;
    static const int16_t pts[] = {0, 0, 230, 0, 461, 740, 691, 0, 921, 0, 580, 1024, 342, 1024};
    draw_letter(x, y, size, 7, pts, fill);
    return w;
}

int16_t letter_o(int16_t x, int16_t y, int16_t size, int16_t fill) {
    const int16_t w = width_of(size, 0.9);
    if (!letter_fits(x, y, size, w)) return w;
    const double s = size, rxo = w / 2.0, ryo = s / 2.0;
    curved_band(x + rxo, y + ryo, rxo, ryo, rxo - 0.22 * s, ryo - 0.2 * s, 0, 360, fill);
    return w;
}

int16_t letter_r(int16_t x, int16_t y, int16_t size, int16_t fill) {
    const int16_t w = width_of(size, 0.8);
    if (!letter_fits(x, y, size, w)) return w;
    // Stem with the bowl's two bars, then the leg, then the bowl's curve.
    static const int16_t stem[] = {0, 0, 400, 0, 400, 180, 220, 180, 220, 380,
                                   400, 380, 400, 560, 220, 560, 220, 1024, 0, 1024};
    static const int16_t leg[] = {300, 560, 530, 560, 819, 1024, 580, 1024};
    draw_letter(x, y, size, 10, stem, fill);
    draw_letter(x, y, size, 4, leg, fill);
    const double u = size / 1024.0;
    // In letter-box units the outer arc spans y 0 to 560 and the inner one 180 to 380, the same
    // edges as the stem's two bars, which end at x 400 where the arcs begin.
    curved_band(x + 400 * u, y + 280 * u, 380 * u, 280 * u, 180 * u, 100 * u, 270, 450, fill);
    return w;
}

int16_t letter_n(int16_t x, int16_t y, int16_t size, int16_t fill) {
    const int16_t w = width_of(size, 0.8);
    if (!letter_fits(x, y, size, w)) return w;
    static const int16_t pts[] = {0, 0, 200, 0, 619, 700, 619, 0, 819, 0, 819, 1024, 619, 1024, 200, 324, 200, 1024, 0, 1024};
    draw_letter(x, y, size, 10, pts, fill);
    return w;
}

int16_t letter_a(int16_t x, int16_t y, int16_t size, int16_t fill) {
    const int16_t w = width_of(size, 0.9);
    if (!letter_fits(x, y, size, w)) return w;
    // The outline, and the counter reached by a slit that the even-odd
    // fill cancels out.
    static const int16_t pts[] = {0, 1024, 340, 0, 581, 0, 921, 1024, 700, 1024, 625, 780, 460, 780,
                                  460, 580, 551, 580, 460, 300, 370, 580, 460, 580, 460, 780, 296, 780,
                                  221, 1024};
    draw_letter(x, y, size, 15, pts, fill);
    return w;
}

} // namespace

int16_t (*const vorna_letters[5])(int16_t, int16_t, int16_t, int16_t) = {letter_v, letter_o, letter_r, letter_n,
                                                                        letter_a};

void set_title_colours(int driver) {
    if (driver == cga) {
        White = Red = Cyan = Yellow = 1;
        Gray = Black = 0;
    } else if (driver == hercules) {
        White = 15, Red = 4, Cyan = 9, Yellow = 14, Gray = 1, Black = 0;
    } else {
        White = 15, Red = 4, Cyan = 9, Yellow = 14, Gray = 7, Black = 0;
    }
}

void setup() {
    // The fonts are tables in the program and the one driver is the frame
    // buffer, so there is nothing to register that could fail.
    graphdriver = to_int16(title_detect());
    graphmode = 0;
    if (graphdriver < 0) {
        // Colours, scales and frame stay as they were; title_screen() tests graphcard first and
        // then needs none of them.
        graphcard = 0;
        return;
    }
    set_title_colours(graphdriver);
    graphcard = 1;
    setup_frame(raster_default_width, raster_default_height);
}

void setup_frame(int width, int height) {
    // The reset comes first because the limits and the aspect ratio below are read back from the
    // new frame.
    raster_reset(width, height);
    max_x = to_int16(raster_max_x());
    max_y = to_int16(raster_max_y());
    int xasp = 1, yasp = 1;
    raster_aspect(xasp, yasp);
    ar = static_cast<double>(xasp) / yasp;
    // xscale grows with ar as x_width shrinks, so px(x_width) stays close to max_x. With max_x 639
    // and ar 1, xscale is about 0.624 and x_width is 1024.
    xscale = to_float_field(max_x * ar / 1024);
    yscale = to_float_field(max_y / 1024.0);
    x_width = to_int16_field(1024 / ar);
    // The small font fills its share of an 80x25 text cell; the heading
    // keeps its share of the height, size 6 in 480 lines.
    text_size = 0;
    // These are whole-number divisions: a 640x480 frame gives 8 over 8 across and 19 over 8 down.
    raster_user_scale((max_x + 1) / 80, 8, (max_y + 1) / 25, 8);
    head_size = to_int16(std::clamp(std::lround((max_y + 1) / 80.0), 1L, 10L));
}

void background() {
    raster_fill_pattern({0x00, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x00}, Gray);
    raster_bar(px(100), py(100), px(x_width - 100), max_y);
}

void graphline(int16_t y) {
    raster_line_width(3);
    raster_colour(tcolor);
    // Each ray starts at the same point near the lower left corner; only its height at the right
    // edge depends on y. The offsets of 10 are pixels and do not scale with the frame.
    raster_line(0, max_y - 10, max_x, py(y));
    raster_colour(Black);
    raster_line(0, max_y, max_x, py(y) + 10);
}

void shadowbox(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const int X1 = px(x1), Y1 = py(y1), X2 = px(x2), Y2 = py(y2);
    raster_fill_empty();
    raster_bar(X1, Y1, X2, Y2);
    raster_line_width(3);
    raster_colour(Red);
    raster_rectangle(X1, Y1, X2, Y2);
    raster_fill_solid(Black);
    // The shadow bars start 2 pixels outside the rectangle so that they do not paint over its
    // 3-pixel line.
    raster_bar(X1 + 10, Y2 + 2, X2 + 10, Y2 + 10);
    raster_bar(X2 + 2, Y1 + 10, X2 + 10, Y2 + 10);
}

void draw_letter(int16_t x, int16_t y, int16_t size, int16_t n, const int16_t* points, int16_t fill) {
    // This also guarantees that poly.front() below has an element to return.
    if (n < 2) return;
    auto* list = static_cast<raster_point*>(std::malloc(sizeof(raster_point) * static_cast<size_t>(n)));
    if (!list) return; // this letter only is left out
    for (int i = 0; i < n; ++i) {
        // The fraction is kept until px() and py() cut it. At x 0, size 100 and xscale 0.624, box
        // x 461 becomes 45.02 virtual units and then pixel 28.
        const double vx = x + points[2 * i] * static_cast<double>(size) / 1024;
        const double vy = y + points[2 * i + 1] * static_cast<double>(size) / 1024;
        list[i] = {px(vx), py(vy)};
    }
    const std::vector<raster_point> poly(list, list + n);
    std::free(list);
    raster_colour(tcolor);
    if (fill == 1) {
        raster_fill_solid(tcolor);
        raster_fillpoly(poly);
    } else {
        std::vector<raster_point> closed = poly;
        closed.push_back(poly.front());
        raster_drawpoly(closed);
    }
}

void draw_vorna(int16_t x, int16_t y, int16_t size, int16_t fill) {
    // graphline() and shadowbox() leave the line width at 3, which would thicken the letter
    // outlines.
    raster_line_width(1);
    for (auto* letter : vorna_letters) {
        // A skipped letter still returns its width, so the later ones keep their places. At size
        // 100 the first step is 90 + 20 = 110.
        const int16_t width = letter(x, y, size, fill);
        x = to_int16(x + static_cast<int>(width + 0.2 * size));
    }
}

int16_t vorna_width(int16_t size) {
    int sum = 0;
    for (auto* letter : vorna_letters) sum += letter(-1, -1, size, 0);
    // The 0.8 stands for four gaps of 0.2 between five letters. At size 100 the widths add up to
    // 430 and the result is 510.
    return to_int16(sum + static_cast<int>(0.8 * size));
}

void text_title() {
    con_clrscr();
    openwindow(4, 9, 77, 16, " Vorna ", " Press a key ");
    // The six lines fill rows 10 to 15; one more would overwrite the bottom border.
    putwindow("                               Resitab\n\n" VORNA_NAME "\n" VORNA_STREET ", " VORNA_CITY "\n" VORNA_PHONE
              "   " VORNA_FAX "\n" VORNA_PRODUCTS_1 " " VORNA_PRODUCTS_2);
    wait_key_available();
    closewindow();
}

void title_screen() {
    if (graphcard == 0) {
        text_title();
        return;
    }
    raster_clear();
    background();
    tcolor = Yellow;
    for (int16_t y = 0; y <= 800; y = to_int16(y + 100)) graphline(y);

    const int16_t size = 100;
    raster_justify(hjust_centre, vjust_top);
    raster_text_style(font_serif, head_size);
    const int16_t cx = to_int16(x_width / 2 - 150);
    const int16_t w = vorna_width(size);
    // The text height depends on the style set above and comes in pixels, so it is divided back
    // into virtual units. The logo takes y 20 to 120 and the heading starts at 140, which leaves
    // 20 below it.
    const int16_t h = to_int16_field(static_cast<double>(raster_text_height("Resitab")) / yscale + size + 60);
    shadowbox(to_int16(cx - w / 2 - 50), 0, to_int16(cx + w / 2 + 50), h);
    tcolor = Cyan;
    raster_colour(Cyan);
    draw_vorna(to_int16(cx - w / 2), 20, size, 1);
    raster_colour(White);
    raster_text(px(cx), py(size + 40), "Resitab");

    raster_text_style(font_small, text_size);
    raster_justify(hjust_centre, vjust_bottom);
    const int16_t tw = to_int16_field(static_cast<double>(raster_text_width(address_lines[2])) / xscale);
    // The box is tw + 70 wide, so the centred telephone line has 35 virtual units free on either
    // side.
    const int16_t bx1 = to_int16(x_width - tw - 100), bx2 = to_int16(x_width - 30);
    shadowbox(bx1, 670, bx2, 960);
    raster_colour(White);
    const int x = static_cast<int>(xscale * (bx1 + bx2) / 2.0);
    const int16_t bottoms[6] = {715, 760, 805, 850, 895, 940};
    for (int i = 0; i < 6; ++i) raster_text(x, py(bottoms[i]), address_lines[i]);
}

bool title_png(const std::string& path, std::string& error) {
    int (*const detect)() = title_detect;
    // With this detector setup() takes the picture path whatever the backend can show. The
    // previous detector returns before drawing starts, but graphcard and the geometry keep their
    // new values.
    title_detect = [] { return raster_driver; };
    setup();
    title_detect = detect;
    title_screen();
    return raster_write_png(path, error);
}

void title() {
    // A detector set from elsewhere need not write title_picture, so an earlier value must not
    // linger.
    title_picture = picture_kind::none;
    setup();
    if (graphcard != 0 && title_picture == picture_kind::sixel) {
        int width = raster_default_width, height = raster_default_height;
        current_backend->sixel_frame_size(width, height);
        setup_frame(width, height);
    }
    title_screen();
    // text_title() has already waited for the key and closed its window, so there is no frame to
    // show.
    if (graphcard == 0) return;
    if (title_picture == picture_kind::sixel) {
        current_backend->show_sixel();
    } else if (title_picture == picture_kind::half_blocks) {
        half_block_picture();
        current_backend->present();
    }
}

void leave_title() {
    // backend_detect() succeeds only with a current_backend, so graphcard is tested before the
    // pointer is used; leave_picture itself may be absent.
    if (graphcard != 0 && current_backend->leave_picture) current_backend->leave_picture();
}

} // namespace resitab
