// Files drawn by cairo (plots, PDF documents), written whole or not at
// all: the drawing goes to a staged temporary file beside the target
// (platform/files.h), which is renamed into place only when every byte is on
// disk.  A failed drawing or write removes the temporary file and leaves
// any older file of the target's name as it was.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>

namespace resitab {

// Calls draw with a cairo write function and its closure, to be handed to a
// cairo *_for_stream surface (or cairo_surface_write_to_png_stream); draw
// returns the surface's final status.  Returns "" when path holds the new
// file, otherwise "PATH: cannot write: reason".
std::string write_cairo_file(const std::string& path,
                             const std::function<cairo_status_t(cairo_write_func_t, void*)>& draw);

} // namespace resitab
