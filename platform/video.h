// The 80x25 text screen: a grid of cells, each a CP437 character and an
// attribute byte (low nibble foreground, bits 4-6 background, bit 7 blink).
// The window toolkit writes these cells directly; a backend shows them.
#pragma once

#include <array>
#include <cstdint>

namespace resitab {

constexpr int screen_cols = 80;
constexpr int screen_rows = 25;

struct cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    friend bool operator==(const cell&, const cell&) = default;
};

using screen_grid = std::array<cell, screen_cols * screen_rows>;

extern screen_grid video;

// Cell by linear offset from the top-left corner.  Precondition:
// video_offset_ok(offset).
inline cell& video_cell(int offset) { return video[static_cast<std::size_t>(offset)]; }

// Cell at 0-based column x, row y.  Precondition: 0 <= x < 80, 0 <= y < 25.
inline cell& video_at(int x, int y) { return video_cell(y * screen_cols + x); }

// Cell by linear offset from the top-left corner, running on into the next
// row after column 80 as the PC's video memory does; offsets past the last
// cell are dropped by the writers that use it.
inline bool video_offset_ok(int offset) { return offset >= 0 && offset < screen_cols * screen_rows; }

} // namespace resitab
