/*
 * Turns a drawing callback into bytes on a stream or in a file. write_canvas opens a canvas,
 * passes it to draw and closes it; the bytes arrive through stage_write, which keeps the first
 * write failure in the stage both functions share. write_canvas_file opens the target, has
 * write_canvas fill its stream, and commits only when no reason for failure came back.
 */
#include "output/canvas_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/module.h"

namespace resitab {

namespace {

struct stage {
    FILE* f;
    int err; // first write error
};

int stage_write(void* closure, const unsigned char* data, unsigned int length) {
    auto* s = static_cast<stage*>(closure);
    // Once a write has failed nothing more is written, so err keeps the first cause; a short write
    // that leaves errno at 0 counts as EIO.
    if (s->err) return s->err;
    if (std::fwrite(data, 1, length, s->f) != length) s->err = errno ? errno : EIO;
    return s->err;
}

std::string cannot_write(const std::string& path, const std::string& why) {
    return path + ": cannot write: " + why;
}

} // namespace

const resitab_canvas_api* canvas_module(std::string& why) {
    return static_cast<const resitab_canvas_api*>(
        load_module("resitab-cairo.so", RESITAB_CANVAS_ENTRY, resitab_canvas_version, why));
}

std::string write_canvas(FILE* out, int kind, double width, double height,
                         const std::function<void(const resitab_canvas_api* cv, resitab_canvas* cr)>& draw) {
    std::string missing;
    const resitab_canvas_api* cv = canvas_module(missing);
    if (!cv) return missing;
    stage s{out, 0};
    resitab_canvas* cr = cv->open(kind, width, height, stage_write, &s);
    // This text stands when open gives null, because close, which receives the buffer for its
    // reason, is then not called.
    char why[256] = "out of memory";
    const bool drawn = cr && (draw(cv, cr), cv->close(cr, why, sizeof why) != 0);
    // Tested before drawn, so a failed write is reported by its own error text.
    if (s.err) return std::strerror(s.err);
    return drawn ? "" : why;
}

std::string write_canvas_file(const std::string& path, int kind, double width, double height,
                              const std::function<void(const resitab_canvas_api* cv, resitab_canvas* cr)>& draw) {
    // The module is looked for before the target is touched.
    std::string missing;
    if (!canvas_module(missing)) return cannot_write(path, missing);
    output_file out;
    if (const std::string why = out.open(path); !why.empty()) return cannot_write(path, why);
    if (const std::string why = write_canvas(out.stream(), kind, width, height, draw); !why.empty())
        return cannot_write(path, why); // out discards it
    if (const int err = out.commit()) return cannot_write(path, std::strerror(err));
    return "";
}

} // namespace resitab
