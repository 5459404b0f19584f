// Reads a PNG file back as 8-bit RGB for the tests (libpng's simple API).
#pragma once

#include <png.h>

#include <string>
#include <vector>

namespace resitab {

// False when the file is missing or not a PNG.  rgb holds width * height
// pixels of three bytes, row by row.
inline bool read_png_rgb(const std::string& path, int& width, int& height, std::vector<png_byte>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

} // namespace resitab
