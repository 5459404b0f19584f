#include "platform/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace resitab {

const std::array<uint32_t, 16> pc_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

struct raster_state {
    int width = raster_default_width, height = raster_default_height;
    // One colour number 0..15 per pixel, row by row.
    std::vector<uint8_t> pixels = std::vector<uint8_t>(static_cast<size_t>(raster_default_width * raster_default_height));
    uint8_t colour = 15;
    int line_width = 1;
    uint8_t fill_colour = 15;
    std::array<uint8_t, 8> pattern{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    raster_font font = font_small;
    int size = 1;
    int mx = 1, dx = 1, my = 1, dy = 1;
    raster_hjust hjust = hjust_left;
    raster_vjust vjust = vjust_top;
    raster_point arc_start{0, 0}, arc_end{0, 0};
    long dropped = 0;
    int drop_x1 = 0, drop_y1 = 0, drop_x2 = 0, drop_y2 = 0;
    std::vector<raster_text_entry> texts;
};

raster_state st;

uint8_t colour_number(int c) { return static_cast<uint8_t>(c & 15); }

bool inside(int x, int y) { return x >= 0 && y >= 0 && x < st.width && y < st.height; }

size_t offset(int x, int y) { return static_cast<size_t>(y) * static_cast<size_t>(st.width) + static_cast<size_t>(x); }

void drop(int x, int y) {
    if (st.dropped++ == 0) {
        st.drop_x1 = st.drop_x2 = x;
        st.drop_y1 = st.drop_y2 = y;
    }
    st.drop_x1 = std::min(st.drop_x1, x), st.drop_x2 = std::max(st.drop_x2, x);
    st.drop_y1 = std::min(st.drop_y1, y), st.drop_y2 = std::max(st.drop_y2, y);
}

void put(int x, int y, uint8_t c) {
    if (!inside(x, y)) {
        drop(x, y);
        return;
    }
    st.pixels[offset(x, y)] = c;
}

// The fill's colour at a pixel: the pattern is laid on the frame from its
// top-left corner, so neighbouring bars join seamlessly.
uint8_t fill_at(int x, int y) {
    const uint8_t row = st.pattern[static_cast<size_t>(y & 7)];
    return (row & (0x80 >> (x & 7))) ? st.fill_colour : 0;
}

void fill(int x, int y) {
    if (!inside(x, y)) {
        drop(x, y);
        return;
    }
    st.pixels[offset(x, y)] = fill_at(x, y);
}

// Calls at(x, y) for each pixel of a line one pixel wide, end points
// included.
template <class F> void line_pixels(int x1, int y1, int x2, int y2, F at) {
    const int ddx = std::abs(x2 - x1), ddy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = ddx + ddy;
    for (;;) {
        at(x1, y1);
        if (x1 == x2 && y1 == y2) return;
        const int e2 = 2 * err;
        if (e2 >= ddy) {
            err += ddy;
            x1 += sx;
        }
        if (e2 <= ddx) {
            err += ddx;
            y1 += sy;
        }
    }
}

void thin_line(int x1, int y1, int x2, int y2, uint8_t c) {
    line_pixels(x1, y1, x2, y2, [c](int x, int y) { put(x, y, c); });
}

void styled_line(int x1, int y1, int x2, int y2) {
    thin_line(x1, y1, x2, y2, st.colour);
    if (st.line_width != 3) return;
    // A thick line is three thin ones side by side, offset across the
    // line's main direction.
    if (std::abs(x2 - x1) >= std::abs(y2 - y1)) {
        thin_line(x1, y1 - 1, x2, y2 - 1, st.colour);
        thin_line(x1, y1 + 1, x2, y2 + 1, st.colour);
    } else {
        thin_line(x1 - 1, y1, x2 - 1, y2, st.colour);
        thin_line(x1 + 1, y1, x2 + 1, y2, st.colour);
    }
}

const stroke_font& font_of(raster_font f) { return f == font_serif ? hershey_serif : hershey_sans; }

// Pixels per font unit across and down.
void text_scale(double& sx, double& sy) {
    if (st.size == 0) {
        // A little wider than the numbered sizes: at a text cell's user
        // scale a character is about as wide as the cell.
        sx = static_cast<double>(st.mx) / st.dx * 0.4;
        sy = static_cast<double>(st.my) / st.dy / 3.0;
    } else {
        sx = sy = st.size / 3.0;
    }
}

int round_px(double v) { return static_cast<int>(std::lround(v)); }

// A text's strokes as pixels, its pen starting at x 0 and its baseline at
// y 0.  Halves round up, so that the pixels moved by whole pixels are those
// of the text drawn there.  Where a glyph would touch the one before it (a pixel of each side
// by side or corner to corner, as small sizes round them), it and the rest
// of the text move right a pixel at a time until a clear pixel lies between
// them, so that neighbouring glyphs never merge into one shape.  advance:
// from left to where a next glyph would start, moves included.
struct laid_out_text {
    std::vector<raster_point> pixels;
    int advance = 0;
};

bool touching(const std::vector<raster_point>& a, const std::vector<raster_point>& b, int shift) {
    for (const raster_point& p : a)
        for (const raster_point& q : b)
            if (std::abs(p.x + shift - q.x) <= 1 && std::abs(p.y - q.y) <= 1) return true;
    return false;
}

int round_up_half(double v) { return static_cast<int>(std::floor(v + 0.5)); }

laid_out_text lay_out(const std::string& s) {
    double sx = 0, sy = 0;
    text_scale(sx, sy);
    const stroke_font& f = font_of(st.font);
    laid_out_text out;
    std::vector<raster_point> glyph, previous;
    double pen = 0;
    int units = 0, moved = 0;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        const stroke_glyph& g = glyph_of(f, c);
        const int8_t* p = f.points + 2 * static_cast<size_t>(g.first);
        glyph.clear();
        bool down = false;
        int lx = 0, ly = 0;
        for (int i = 0; i < g.count; ++i, p += 2) {
            if (p[0] == -128) {
                down = false;
                continue;
            }
            const int px = round_up_half(pen + (p[0] - g.left) * sx) + moved;
            const int py = round_up_half((p[1] - f.baseline) * sy);
            if (down) line_pixels(lx, ly, px, py, [&](int x, int y) { glyph.push_back({x, y}); });
            lx = px, ly = py, down = true;
        }
        if (!glyph.empty()) {
            int shift = 0;
            while (touching(glyph, previous, shift)) ++shift;
            for (raster_point& q : glyph) q.x += shift;
            moved += shift;
            out.pixels.insert(out.pixels.end(), glyph.begin(), glyph.end());
            previous.swap(glyph);
        }
        pen += (g.right - g.left) * sx;
        units += g.right - g.left;
    }
    out.advance = round_px(units * sx) + moved;
    return out;
}

} // namespace

int raster_width() { return st.width; }
int raster_height() { return st.height; }
int raster_max_x() { return st.width - 1; }
int raster_max_y() { return st.height - 1; }
void raster_aspect(int& xasp, int& yasp) { xasp = yasp = 10000; }

void raster_reset(int width, int height) {
    std::vector<uint8_t> pixels = std::move(st.pixels);
    st = raster_state{};
    st.width = std::clamp(width, 1, raster_largest);
    st.height = std::clamp(height, 1, raster_largest);
    pixels.assign(static_cast<size_t>(st.width) * static_cast<size_t>(st.height), 0);
    st.pixels = std::move(pixels);
}

void raster_clear() { std::fill(st.pixels.begin(), st.pixels.end(), uint8_t{0}); }

const std::vector<uint8_t>& raster_frame() { return st.pixels; }

uint8_t raster_pixel(int x, int y) { return inside(x, y) ? st.pixels[offset(x, y)] : 0; }

long raster_dropped() { return st.dropped; }

void raster_dropped_bounds(int& x1, int& y1, int& x2, int& y2) {
    if (st.dropped == 0) return;
    x1 = st.drop_x1, y1 = st.drop_y1, x2 = st.drop_x2, y2 = st.drop_y2;
}

void raster_colour(int c) { st.colour = colour_number(c); }

void raster_line_width(int w) { st.line_width = w == 3 ? 3 : 1; }

void raster_fill_solid(int colour) { raster_fill_pattern({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, colour); }

void raster_fill_empty() { raster_fill_pattern({}, 0); }

void raster_fill_pattern(const std::array<uint8_t, 8>& rows, int colour) {
    st.pattern = rows;
    st.fill_colour = colour_number(colour);
}

void raster_line(int x1, int y1, int x2, int y2) { styled_line(x1, y1, x2, y2); }

void raster_rectangle(int x1, int y1, int x2, int y2) {
    styled_line(x1, y1, x2, y1);
    styled_line(x2, y1, x2, y2);
    styled_line(x2, y2, x1, y2);
    styled_line(x1, y2, x1, y1);
}

void raster_bar(int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) fill(x, y);
}

void raster_drawpoly(const std::vector<raster_point>& points) {
    for (size_t i = 1; i < points.size(); ++i)
        styled_line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
}

void raster_fillpoly(const std::vector<raster_point>& points) {
    if (points.size() < 3) return;
    int top = points[0].y, bottom = points[0].y;
    for (const raster_point& p : points) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    std::vector<double> cuts;
    for (int y = top; y <= bottom; ++y) {
        // Crossings with the row's centre line; an edge counts from its upper
        // end inclusive to its lower end exclusive, so vertices count once.
        const double yc = y + 0.5;
        cuts.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            const raster_point a = points[i], b = points[(i + 1) % points.size()];
            if ((a.y <= yc) == (b.y <= yc)) continue;
            cuts.push_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(cuts.begin(), cuts.end());
        for (size_t i = 0; i + 1 < cuts.size(); i += 2)
            for (int x = static_cast<int>(std::ceil(cuts[i] - 0.5)); x <= static_cast<int>(std::floor(cuts[i + 1] - 0.5)); ++x)
                fill(x, y);
    }
    std::vector<raster_point> closed = points;
    closed.push_back(points[0]);
    raster_drawpoly(closed);
}

void raster_arc(int x, int y, int start_deg, int end_deg, int xr, int yr) {
    while (end_deg < start_deg) end_deg += 360;
    auto at = [&](double deg) {
        const double a = deg * std::numbers::pi / 180.0;
        return raster_point{round_px(x + xr * std::cos(a)), round_px(y - yr * std::sin(a))};
    };
    // Steps short enough that the segments follow the curve closely.
    const int steps = std::max(4, (end_deg - start_deg) * std::max(1, std::max(xr, yr)) / 20);
    raster_point last = at(start_deg);
    st.arc_start = last;
    for (int i = 1; i <= steps; ++i) {
        const raster_point p = at(start_deg + (end_deg - start_deg) * static_cast<double>(i) / steps);
        thin_line(last.x, last.y, p.x, p.y, st.colour);
        last = p;
    }
    st.arc_end = last;
}

void raster_arc_ends(raster_point& start, raster_point& end) {
    start = st.arc_start;
    end = st.arc_end;
}

void raster_flood_fill(int x, int y, int border) {
    const uint8_t edge = colour_number(border);
    if (!inside(x, y) || st.pixels[offset(x, y)] == edge) return;
    // Visited marks keep a fill whose pattern writes the border colour, or
    // leaves pixels as they were, from running forever.
    std::vector<bool> seen(st.pixels.size(), false);
    std::vector<raster_point> todo{{x, y}};
    seen[offset(x, y)] = true;
    while (!todo.empty()) {
        const raster_point p = todo.back();
        todo.pop_back();
        st.pixels[offset(p.x, p.y)] = fill_at(p.x, p.y);
        const raster_point next[] = {{p.x + 1, p.y}, {p.x - 1, p.y}, {p.x, p.y + 1}, {p.x, p.y - 1}};
        for (const raster_point& n : next) {
            if (!inside(n.x, n.y)) continue;
            const size_t o = offset(n.x, n.y);
            if (seen[o] || st.pixels[o] == edge) continue;
            seen[o] = true;
            todo.push_back(n);
        }
    }
}

void raster_text_style(raster_font f, int size) {
    st.font = f;
    st.size = std::clamp(size, 0, 10);
}

void raster_user_scale(int mx, int dx, int my, int dy) {
    // A zero divisor would scale to infinity; it counts as 1.
    st.mx = mx, st.dx = dx > 0 ? dx : 1, st.my = my, st.dy = dy > 0 ? dy : 1;
}

void raster_justify(raster_hjust h, raster_vjust v) {
    st.hjust = h;
    st.vjust = v;
}

int raster_text_width(const std::string& s) { return lay_out(s).advance; }

int raster_text_height(const std::string&) {
    double sx = 0, sy = 0;
    text_scale(sx, sy);
    const stroke_font& f = font_of(st.font);
    return round_px((f.baseline - f.cap_top) * sy);
}

void raster_text(int x, int y, const std::string& s) {
    const int width = raster_text_width(s), height = raster_text_height(s);
    int left = x;
    if (st.hjust == hjust_centre) left = x - width / 2;
    if (st.hjust == hjust_right) left = x - width;
    int base = y;
    if (st.vjust == vjust_top) base = y + height;
    if (st.vjust == vjust_centre) base = y + height / 2;
    for (const raster_point& p : lay_out(s).pixels) put(left + p.x, base + p.y, st.colour);
    st.texts.push_back({s, left, base - height, left + width - 1, base, st.colour});
}

const std::vector<raster_text_entry>& raster_texts() { return st.texts; }

} // namespace resitab
