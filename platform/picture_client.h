// The picture module (resitab-sixel.so: sixel images and PNG files of the
// title's frame), loaded on first use.
#pragma once

#include <string>

#include "platform/picture/picture_api.h"

namespace resitab {

// The module's table, or null with why naming the module.
const resitab_picture_api* picture_module(std::string& why);

// The 16-colour palette as RGB triples, as the module takes it.
void palette_rgb(unsigned char (&rgb)[16 * 3]);

} // namespace resitab
