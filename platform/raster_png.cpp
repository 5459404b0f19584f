#include "platform/raster_png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/raster.h"

namespace resitab {

namespace {

struct png_failure {
    std::string* error;
};

void on_png_error(png_structp png, png_const_charp message) {
    auto* f = static_cast<png_failure*>(png_get_error_ptr(png));
    *f->error = message;
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

} // namespace

bool raster_write_png(const std::string& path, std::string& error) {
    // Staged beside path and renamed over it once whole: a failed write
    // leaves an existing picture as it was, and a link at path is
    // replaced, not written through.
    std::string temp;
    FILE* file = stage_file(path, temp);
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    png_failure failure{&error};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        discard_staged(temp);
        error = "out of memory for the PNG writer";
        return false;
    }
    // Two pixels a byte, the left one in the high nibble.  The row exists
    // before the jump point and is not resized after it.
    std::vector<png_byte> row(static_cast<size_t>(raster_width() + 1) / 2);
    // libpng reports errors by a long jump back here; nothing with a
    // destructor lives between this point and the calls that may jump.
    if (setjmp(png_jmpbuf(png))) {
        // libpng says only "Write Error" when the file refused a write.
        const int err = errno;
        if (std::ferror(file) && err != 0) error = std::strerror(err);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        discard_staged(temp);
        error = path + ": " + error;
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(raster_width()), static_cast<png_uint_32>(raster_height()), 4,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (size_t i = 0; i < 16; ++i) {
        palette[i].red = static_cast<png_byte>(pc_palette[i] >> 16);
        palette[i].green = static_cast<png_byte>(pc_palette[i] >> 8);
        palette[i].blue = static_cast<png_byte>(pc_palette[i]);
    }
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    for (int y = 0; y < raster_height(); ++y) {
        for (int x = 0; x < raster_width(); x += 2)
            row[static_cast<size_t>(x / 2)] = static_cast<png_byte>((raster_pixel(x, y) << 4) | raster_pixel(x + 1, y));
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    int err = finish_staged(file, temp); // removes the staged file when it fails
    if (err == 0 && (err = place_staged(temp, path, true)) != 0) discard_staged(temp);
    if (err != 0) {
        error = path + ": " + std::strerror(err);
        return false;
    }
    return true;
}

} // namespace resitab
