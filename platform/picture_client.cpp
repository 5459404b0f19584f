/*
 * Gets the picture module's function table by library name and version, and unpacks pc_palette
 * into the byte triples it takes.
 */
#include "platform/picture_client.h"

#include "platform/module.h"
#include "platform/raster.h"

namespace resitab {

const resitab_picture_api* picture_module(std::string& why) {
    return static_cast<const resitab_picture_api*>(
        load_module("resitab-sixel.so", RESITAB_PICTURE_ENTRY, resitab_picture_version, why));
}

void palette_rgb(unsigned char (&rgb)[16 * 3]) {
    for (std::size_t i = 0; i < 16; ++i) {
        // Each cast keeps the low eight bits: colour 6, 0xAA5500, becomes AA, 55, 00 at 18 to 20.
        rgb[3 * i] = static_cast<unsigned char>(pc_palette[i] >> 16);
        rgb[3 * i + 1] = static_cast<unsigned char>(pc_palette[i] >> 8);
        rgb[3 * i + 2] = static_cast<unsigned char>(pc_palette[i]);
    }
}

} // namespace resitab
