// Files drawn on a canvas of the cairo module (plots, PDF documents),
// written by the output-target rule (platform/files.h: output_file): to a
// regular file whole or not at all, the drawing going to a staged
// temporary file renamed into place only when every byte is on disk (a
// failed drawing or write removes it and leaves any older file of the
// target's name as it was); to a FIFO or a device in place.
// The module (resitab-cairo.so) is loaded on the first drawing.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "output/cairo/canvas_api.h"

namespace resitab {

// The cairo module's table, or null with why naming the module.
const resitab_canvas_api* canvas_module(std::string& why);

// Opens a canvas of kind (resitab_canvas_png, _svg or _pdf) and width x
// height, calls draw on it and writes its bytes to out.  Returns "" when
// every byte went to out, otherwise why not: the module's message when it
// is missing, the write error's text, or the drawing's failure.  out is
// not flushed or closed.
std::string write_canvas(FILE* out, int kind, double width, double height,
                         const std::function<void(const resitab_canvas_api* cv, resitab_canvas* cr)>& draw);

// Opens a canvas of kind (resitab_canvas_png, _svg or _pdf) and width x
// height, calls draw on it and writes it to path.  Returns "" when path
// holds the new file, otherwise "PATH: cannot write: reason" (the reason is
// the module's message when it is missing).
std::string write_canvas_file(const std::string& path, int kind, double width, double height,
                              const std::function<void(const resitab_canvas_api* cv, resitab_canvas* cr)>& draw);

} // namespace resitab
