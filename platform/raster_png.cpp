#include "platform/raster_png.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/picture_client.h"
#include "platform/raster.h"

namespace resitab {

namespace {

struct png_file {
    FILE* f;
    int err; // first write error
};

int write_png_bytes(void* closure, const unsigned char* data, std::size_t size) {
    auto* out = static_cast<png_file*>(closure);
    if (!out->err && std::fwrite(data, 1, size, out->f) != size) out->err = errno ? errno : EIO;
    return out->err;
}

} // namespace

bool raster_write_png(const std::string& path, std::string& error) {
    const resitab_picture_api* module = picture_module(error);
    if (!module) {
        error = path + ": " + error;
        return false;
    }
    // Two pixels a byte, the left one in the high nibble.
    const std::size_t stride = static_cast<std::size_t>(raster_width() + 1) / 2;
    std::vector<unsigned char> rows(stride * static_cast<std::size_t>(raster_height()));
    for (int y = 0; y < raster_height(); ++y)
        for (int x = 0; x < raster_width(); x += 2)
            rows[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 2)] =
                static_cast<unsigned char>((raster_pixel(x, y) << 4) | raster_pixel(x + 1, y));
    unsigned char palette[16 * 3];
    palette_rgb(palette);

    // By the output-target rule: staged beside the file path names and
    // renamed over it once whole, so a failed write leaves an existing
    // picture as it was; a device or a FIFO is written in place.
    output_file file;
    if (const std::string why = file.open(path); !why.empty()) {
        error = path + ": " + why;
        return false;
    }
    png_file out{file.stream(), 0};
    char why[256] = "";
    if (!module->png(rows.data(), raster_width(), raster_height(), palette, write_png_bytes, &out, why, sizeof why)) {
        error = path + ": " + (out.err ? std::strerror(out.err) : why);
        return false;
    }
    if (const int err = file.commit()) {
        error = path + ": " + std::strerror(err);
        return false;
    }
    return true;
}

} // namespace resitab
