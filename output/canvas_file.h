// Files drawn on a canvas of the cairo module (plots, PDF documents),
// written whole or not at all: the drawing goes to a staged temporary file
// beside the target (platform/files.h), which is renamed into place only
// when every byte is on disk.  A failed drawing or write removes the
// temporary file and leaves any older file of the target's name as it was.
// The module (resitab-cairo.so) is loaded on the first drawing.
#pragma once

#include <functional>
#include <string>

#include "output/cairo/canvas_api.h"

namespace resitab {

// The cairo module's table, or null with why naming the module.
const resitab_canvas_api* canvas_module(std::string& why);

// Opens a canvas of kind (resitab_canvas_png, _svg or _pdf) and width x
// height, calls draw on it and writes it to path.  Returns "" when path
// holds the new file, otherwise "PATH: cannot write: reason" (the reason is
// the module's message when it is missing).
std::string write_canvas_file(const std::string& path, int kind, double width, double height,
                              const std::function<void(const resitab_canvas_api* cv, resitab_canvas* cr)>& draw);

} // namespace resitab
