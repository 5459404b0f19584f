// The picture module: sixel images (libsixel) and PNG files (libpng) of the
// title's frame, built as resitab-sixel.so and loaded when the title is
// shown as sixels or written with --title-png.
#include "platform/picture/picture_api.h"

#include <png.h>
#include <sixel.h>

#include <csetjmp>
#include <cstdio>

namespace {

// Carries the caller's writer and its closure through the single private pointer that libsixel
// passes to its output callback.
struct sixel_sink {
    resitab_picture_write write;
    void* closure;
};

int sixel_out(char* data, int size, void* priv) {
    auto* s = static_cast<sixel_sink*>(priv);
    s->write(s->closure, reinterpret_cast<const unsigned char*>(data), static_cast<std::size_t>(size));
    return size;
}

// Encodes one palette index per byte and returns 1 on success, 0 on failure. The sink lives on
// this stack frame, which is enough because the output object is released before returning.
int sixel(const unsigned char* pixels, int width, int height, const unsigned char* palette, int colours,
          resitab_picture_write write, void* closure) {
    sixel_sink sink{write, closure};
    sixel_output_t* output = nullptr;
    sixel_dither_t* dither = nullptr;
    // The dither is not created if the output object failed; both pointers start null, so the
    // cleanup below releases just what exists.
    bool ok = SIXEL_SUCCEEDED(sixel_output_new(&output, sixel_out, &sink, nullptr)) &&
              SIXEL_SUCCEEDED(sixel_dither_new(&dither, colours, nullptr));
    if (ok) {
        sixel_dither_set_palette(dither, const_cast<unsigned char*>(palette));
        // Tells the encoder that the bytes are indices into the palette set above, not colour
        // values.
        sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
        ok = SIXEL_SUCCEEDED(sixel_encode(const_cast<unsigned char*>(pixels), width, height, 0, dither, output));
    }
    if (dither) sixel_dither_unref(dither);
    if (output) sixel_output_unref(output);
    return ok ? 1 : 0;
}

// Shared by the error and write callbacks; it must outlive the png struct, which keeps pointers to
// it.
struct png_io {
    resitab_picture_write write;
    void* closure;
    char* why;
    std::size_t why_size;
};

// libpng requires that an error handler does not return, so the message is copied out first and
// control then jumps to the setjmp in png().
void on_png_error(png_structp png, png_const_charp message) {
    auto* io = static_cast<png_io*>(png_get_error_ptr(png));
    if (io->why_size) std::snprintf(io->why, io->why_size, "%s", message);
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to standard error.
void on_png_warning(png_structp, png_const_charp) {}

// A nonzero result from the writer becomes a libpng error, so a failed write leaves png() through
// the same jump as other errors.
void on_png_write(png_structp png, png_bytep data, png_size_t size) {
    auto* io = static_cast<png_io*>(png_get_io_ptr(png));
    if (io->write(io->closure, data, size) != 0) png_error(png, "write error");
}

// Given explicitly because libpng's default flush would treat the io pointer as a FILE.
void on_png_flush(png_structp) {}

// Writes a 16-colour palette PNG from rows already packed two pixels to a byte, the left pixel in
// the high four bits. It returns 1, or 0 with the reason in why if that has room.
int png(const unsigned char* rows, int width, int height, const unsigned char* palette,
        resitab_picture_write write, void* closure, char* why, std::size_t why_size) {
    png_io io{write, closure, why, why_size};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        if (why_size) std::snprintf(why, why_size, "out of memory for the PNG writer");
        return 0;
    }
    // libpng reports errors by a long jump back here; nothing with a
    // destructor lives between this point and the calls that may jump.
    if (setjmp(png_jmpbuf(png))) {
        // Neither pointer changes after setjmp, so both still hold their values after the jump.
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &io, on_png_write, on_png_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    for (std::size_t i = 0; i < 16; ++i) {
        colours[i].red = palette[3 * i];
        colours[i].green = palette[3 * i + 1];
        colours[i].blue = palette[3 * i + 2];
    }
    // The palette must be set before png_write_info, which writes it ahead of the image data.
    png_set_PLTE(png, info, colours, 16);
    png_write_info(png, info);
    // Rounds up to whole bytes: 640 pixels take 320 bytes a row, 641 take 321.
    const std::size_t stride = static_cast<std::size_t>(width + 1) / 2;
    for (int y = 0; y < height; ++y)
        png_write_row(png, rows + static_cast<std::size_t>(y) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 1;
}

// Static storage keeps the table valid for as long as the module stays loaded.
constexpr resitab_picture_api table{resitab_picture_version, sixel, png};

} // namespace

// C linkage and default visibility let dlsym find the plain name. The version must match exactly;
// another one gets null, which open_module reports as a module for a different version.
extern "C" __attribute__((visibility("default"))) const resitab_picture_api* resitab_picture_module(uint32_t version) {
    return version == resitab_picture_version ? &table : nullptr;
}
