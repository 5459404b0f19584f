/*
 * Stands in for a display and a keyboard with a backend table whose functions work on variables
 * kept here: a queue of key codes, two counters and the picture settings. headless_start resets
 * that state and makes the table current, so script keys and choose picture settings after it. The
 * screen is read straight from the video grid, so it can be checked without a present.
 */
#include "platform/headless.h"

#include <deque>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/video.h"

namespace resitab {

namespace {
std::deque<int16_t> script;
int presents = 0;

void present() { ++presents; }

int16_t next_key() {
    if (script.empty()) throw keys_exhausted{};
    int16_t k = script.front();
    script.pop_front();
    return k;
}

bool key_ready() { return !script.empty(); }

void wait_key() {
    // Takes nothing from the script: the code stays at the front for next_key.
    if (script.empty()) throw keys_exhausted{};
}

void shutdown() {}

picture_kind picture = picture_kind::none;
int sixels = 0;
int sixel_width = 640, sixel_height = 480;

picture_kind picture_support() { return picture; }
void sixel_frame_size(int& width, int& height) {
    width = sixel_width;
    height = sixel_height;
}
void show_sixel() { ++sixels; }
void leave_picture() {}

backend headless_backend{present,         next_key,         key_ready,  wait_key,      shutdown, true,
                         picture_support, sixel_frame_size, show_sixel, leave_picture, false};

} // namespace

void headless_start(bool colour) {
    script.clear();
    presents = 0;
    picture = picture_kind::none;
    sixels = 0;
    sixel_width = 640, sixel_height = 480;
    // headless_title sets this to true, so it has to be called after headless_start.
    headless_backend.title_default = false;
    headless_backend.colour = colour;
    current_backend = &headless_backend;
    video.fill(cell{});
    con_reset();
    // Otherwise half of an extended key left from an earlier run would be read before the new
    // script.
    keyboard_reset();
}

void headless_keys(std::initializer_list<int16_t> codes) { script.insert(script.end(), codes); }
void headless_keys(const std::vector<int16_t>& codes) { script.insert(script.end(), codes.begin(), codes.end()); }

void headless_type(std::string_view text) {
    // Where char is signed, byte 0xE1 would become code 0xFFE1 without the cast; with it the code
    // is 0x00E1.
    for (char c : text) script.push_back(as_key(static_cast<unsigned char>(c)));
}

size_t headless_keys_left() { return script.size(); }

std::string headless_row_bytes(int row) {
    std::string s;
    for (int x = 0; x < screen_cols; ++x) s += static_cast<char>(video_at(x, row - 1).ch);
    return s;
}

std::string headless_row(int row) {
    return cp437::to_utf8(headless_row_bytes(row));
}

std::string headless_screen() {
    std::string s;
    for (int r = 1; r <= screen_rows; ++r) {
        if (r > 1) s += '\n';
        s += headless_row(r);
    }
    return s;
}

uint8_t headless_attr(int col, int row) { return video_at(col - 1, row - 1).attr; }
int headless_presents() { return presents; }

void headless_title(picture_kind kind) {
    picture = kind;
    headless_backend.title_default = true;
}

void headless_sixel_size(int width, int height) {
    sixel_width = width;
    sixel_height = height;
}

int headless_sixels() { return sixels; }

} // namespace resitab
