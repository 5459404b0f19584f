/*
 * Decides how the title's frame can be shown and converts it from the raster's palette pixels.
 * Terminal replies are gathered in display_caps by note_reply, and choose_picture and sixel_size
 * read them from there. half_block_picture then writes the frame into the video cells, while
 * sixel_picture resamples it and hands it to the picture module for encoding. Both read the raster
 * as it stands, so the frame must be drawn first.
 */
#include "platform/picture.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/picture_client.h"
#include "platform/raster.h"
#include "platform/video.h"

namespace resitab {

// Each kind of reply sets its own fields and leaves the others, so the replies may come in any
// order.
void note_reply(display_caps& caps, const key_decoder::reply& r) {
    switch (r.kind) {
    case key_decoder::reply::none: break;
    case key_decoder::reply::device_attributes:
        caps.answered = true;
        caps.sixel = r.sixel;
        break;
    case key_decoder::reply::window_pixels:
        caps.window_w = r.width;
        caps.window_h = r.height;
        break;
    case key_decoder::reply::cell_pixels:
        caps.cell_w = r.width;
        caps.cell_h = r.height;
        break;
    }
}

picture_kind choose_picture(const display_caps& caps, bool unicode, bool colour) {
    if (!colour) return picture_kind::none;
    if (caps.sixel) return picture_kind::sixel;
    return unicode ? picture_kind::half_blocks : picture_kind::none;
}

void sixel_size(const display_caps& caps, int cols, int rows, int& width, int& height) {
    constexpr int biggest = raster_largest; // a reply claiming more is not believed
    width = raster_default_width;
    height = raster_default_height;
    int cw = caps.cell_w, ch = caps.cell_h;
    // Without a usable cell size it is worked out from the text area: 1000x600 pixels over 100
    // columns and 30 rows gives 10x20.
    if ((cw <= 0 || ch <= 0) && caps.window_w > 0 && caps.window_h > 0 && cols > 0 && rows > 0) {
        cw = caps.window_w / cols;
        ch = caps.window_h / rows;
    }
    // The defaults set above stand when this returns. With 80x25 cells of 10x20 the image becomes
    // 800x480, the 25th row being left out of the height.
    if (cw <= 0 || ch <= 0 || cw * screen_cols > biggest || ch * screen_rows > biggest) return;
    width = cw * screen_cols;
    height = ch * (screen_rows - 1);
}

namespace {

// The colour a half cell shows: the one covering most of its pixels, where
// black and the greys count a third, so that thin coloured lines over a
// grey or black ground stay visible.
uint8_t block_colour(int x0, int y0, int x1, int y1) {
    // Pixel values index this array directly, so they must stay below 16.
    std::array<int, 16> count{};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) ++count[raster_pixel(x, y)];
    int best = 0, best_score = -1;
    for (int c = 0; c < 16; ++c) {
        // In a block of 72 pixels, 19 coloured ones score 57 and beat 53 black ones. On a tie the
        // lower colour number stays, because the comparison is strict.
        const int score = count[static_cast<size_t>(c)] * (c == 0 || c == 7 || c == 8 ? 1 : 3);
        if (score > best_score) best = c, best_score = score;
    }
    return static_cast<uint8_t>(best);
}

constexpr uint8_t upper_half = 0xDF, lower_half = 0xDC, full_block = 0xDB;

cell half_block_cell(uint8_t top, uint8_t bottom) {
    // The foreground takes the low four bits and the background the next three, so a bright
    // background loses its brightness: 10 becomes 2.
    auto attr = [](int fg, int bg) { return static_cast<uint8_t>((bg & 7) << 4 | (fg & 15)); };
    // Two equal dark halves become a blank on that background; equal bright ones need a full
    // block, since only the foreground can hold them.
    if (top == bottom) return top < 8 ? cell{' ', attr(7, top)} : cell{full_block, attr(top, 0)};
    // Only the foreground can be bright: the bright half goes in front.
    if (bottom >= 8 && top < 8) return cell{lower_half, attr(bottom, top)};
    return cell{upper_half, attr(top, bottom)};
}

} // namespace

void half_block_picture() {
    constexpr int halves = screen_rows * 2;
    const int fw = raster_width(), fh = raster_height();
    for (int row = 0; row < screen_rows; ++row)
        for (int col = 0; col < screen_cols; ++col) {
            // Multiplying before dividing makes neighbouring blocks share their edges, so no pixel
            // is skipped or counted twice. With a frame 480 high and 50 halves, the first cell's
            // edges are 0, 9 and 19.
            const int x0 = col * fw / screen_cols, x1 = (col + 1) * fw / screen_cols;
            const int t0 = 2 * row * fh / halves, t1 = (2 * row + 1) * fh / halves;
            const int b1 = (2 * row + 2) * fh / halves;
            video_at(col, row) = half_block_cell(block_colour(x0, t0, x1, t1), block_colour(x0, t1, x1, b1));
        }
    // The texts as characters, centred where the strokes were, on the
    // background the cells have there.
    for (const raster_text_entry& t : raster_texts()) {
        const int len = static_cast<int>(t.text.size());
        const int row = std::clamp((t.y1 + t.y2) / 2 * screen_rows / fh, 0, screen_rows - 1);
        const int centre = (t.x1 + t.x2) / 2 * screen_cols / fw;
        // A text of 5 centred on column 40 starts at 38. One too far left is moved to column 0,
        // and the loop cuts what passes the right edge.
        const int first = std::max(0, centre - len / 2);
        for (int i = 0; i < len && first + i < screen_cols; ++i) {
            cell& c = video_at(first + i, row);
            c.ch = static_cast<uint8_t>(t.text[static_cast<size_t>(i)]);
            // The background bits come from the cell written above, so the texts must follow the
            // blocks.
            c.attr = static_cast<uint8_t>((c.attr & 0x70) | (t.colour & 15));
        }
    }
}

namespace {
// Called with successive pieces of the output, so it appends; 0 tells the writer that the piece
// was taken.
int append_output(void* closure, const unsigned char* data, std::size_t size) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), size);
    return 0;
}
} // namespace

// Samples the frame at the requested size: from a frame 640 wide to an image of 320, column 5
// reads pixel 10. The result holds one palette index per byte, row after row without padding.
std::string sixel_picture(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    std::string why;
    const resitab_picture_api* module = picture_module(why);
    if (!module) return {};
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                raster_pixel(x * raster_width() / width, y * raster_height() / height);
    unsigned char palette[16 * 3];
    palette_rgb(palette);
    std::string out;
    // Pieces already appended are dropped when encoding fails, so a caller gets a whole image or
    // an empty string.
    return module->sixel(pixels.data(), width, height, palette, 16, append_output, &out) ? out : std::string{};
}

// The load result is remembered by load_module's map when the client goes through it, and the
// failure message is dropped here.
bool sixel_available() {
    std::string why;
    return picture_module(why) != nullptr;
}

} // namespace resitab
