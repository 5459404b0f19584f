// Writes the title's frame buffer as a PNG file (libpng): an indexed image
// of the frame's size with the 16-colour palette.
#pragma once

#include <string>

namespace resitab {

// Writes the frame to path, replacing the file.  False, with a one-line
// reason in error, when the file cannot be created or written.
bool raster_write_png(const std::string& path, std::string& error);

} // namespace resitab
