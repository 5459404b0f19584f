/*
 * Stages a cairo drawing through stdio and turns each failure on the way into one message. The
 * draw callback hands its bytes to stage_write, which keeps the first write error in a stage on
 * write_cairo_file's stack. The file is finished and placed only when both that error and the
 * drawing status are clear.
 */
#include "output/cairo_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace resitab {

namespace {

struct stage {
    FILE* f;
    int err; // first write error
};

cairo_status_t stage_write(void* closure, const unsigned char* data, unsigned int length) {
    auto* s = static_cast<stage*>(closure);
    if (s->err) return CAIRO_STATUS_WRITE_ERROR;
    if (std::fwrite(data, 1, length, s->f) != length) {
        s->err = errno ? errno : EIO;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

std::string cannot_write(const std::string& path, const std::string& why) {
    return path + ": cannot write: " + why;
}

} // namespace

std::string write_cairo_file(const std::string& path,
                             const std::function<cairo_status_t(cairo_write_func_t, void*)>& draw) {
    std::string temp;
    errno = 0;
    FILE* f = stage_file(path, temp);
    if (!f) return cannot_write(path, std::strerror(errno ? errno : EIO));
    stage s{f, 0};
    const cairo_status_t status = draw(stage_write, &s);
    // Both are tested because draw may report success although a write failed; the errno text is
    // preferred, as it says why.
    if (status != CAIRO_STATUS_SUCCESS || s.err) {
        std::fclose(f);
        discard_staged(temp);
        return cannot_write(path, s.err ? std::strerror(s.err) : cairo_status_to_string(status));
    }
    if (const int err = finish_staged(f, temp)) return cannot_write(path, std::strerror(err));
    if (const int err = place_staged(temp, path, true)) {
        discard_staged(temp);
        return cannot_write(path, std::strerror(err));
    }
    return "";
}

} // namespace resitab
