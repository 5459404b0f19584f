// The headless backend: keys come from a script, the screen is read back as
// text and attributes.  Running out of keys throws keys_exhausted, so a test
// that waits for a key it never gets fails at once instead of hanging.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/picture.h"

namespace resitab {

struct keys_exhausted {};

// Makes the headless backend current with an empty script and a cleared
// grid, console and keyboard.  colour selects what colour() will detect.
void headless_start(bool colour = true);

// Appends key codes to the script.
void headless_keys(std::initializer_list<int16_t> codes);
void headless_keys(const std::vector<int16_t>& codes);
// Appends each character of text as one key ('\r' is Return, '\x1b' Esc).
void headless_type(std::string_view text);
size_t headless_keys_left();

// Row (1-based) as UTF-8 text, 80 characters, CP437 mapped to Unicode.
std::string headless_row(int row);
// The whole screen, 25 rows joined by '\n', as UTF-8.
std::string headless_screen();
// Characters of row as raw CP437 bytes.
std::string headless_row_bytes(int row);
uint8_t headless_attr(int col, int row); // 1-based
// Number of times the backend was asked to present the grid.
int headless_presents();

// Start-up shows the title (it does not unless a test asks), with the
// display claiming to show pictures of kind.
void headless_title(picture_kind kind);
// The size in pixels a sixel picture is shown at (640x480 after start).
void headless_sixel_size(int width, int height);
// Number of times a sixel picture was shown.
int headless_sixels();

} // namespace resitab
