// The table of functions the picture module (resitab-sixel.so, the one
// user of libsixel and libpng) exports, in plain C terms: images come as
// colour numbers with their palette, bytes go out through the caller's
// function, and the module keeps nothing between calls.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

#define RESITAB_PICTURE_ENTRY "resitab_picture_module"
inline constexpr uint32_t resitab_picture_version = 1;

// Takes size bytes of output; returns 0, or an errno value when they could
// not be written.
using resitab_picture_write = int (*)(void* closure, const unsigned char* data, std::size_t size);

struct resitab_picture_api {
    uint32_t version;
    // A sixel image of width x height from one colour number a pixel (row by
    // row) and colours RGB triples, from its DCS introducer to its string
    // terminator.  1 when encoded, 0 when the encoder failed.
    int (*sixel)(const unsigned char* pixels, int width, int height, const unsigned char* palette, int colours,
                 resitab_picture_write write, void* closure);
    // An indexed 4-bit PNG of width x height: rows of (width + 1) / 2 bytes,
    // the left pixel of a byte in its high nibble; 16 RGB triples.  1 when
    // written; 0 with why (libpng's reason, or "write error" when write
    // refused bytes).
    int (*png)(const unsigned char* rows, int width, int height, const unsigned char* palette,
               resitab_picture_write write, void* closure, char* why, std::size_t why_size);
};

// The module's one export: its table for version, or null.
const resitab_picture_api* resitab_picture_module(uint32_t version);

} // extern "C"
