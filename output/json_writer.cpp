/*
 * Writes JSON piece by piece, putting in commas and line breaks itself. Each value or key passes
 * through before_value, which consults the stack of open brackets in first_, and the text ends in
 * buf_, which is flushed to the stream in blocks if there is one. Callers must pair begin and end
 * calls and give each object member a key; the nesting is not checked.
 */
#include "output/json_writer.h"

#include <cerrno>
#include <cmath>

#include "output/export.h"

namespace resitab {

namespace {
constexpr std::size_t block_size = 1 << 16;
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + '"';
}

void json_writer::put(std::string_view s) {
    buf_.append(s);
    if (out_ && buf_.size() >= block_size) flush();
}

void json_writer::flush() {
    if (!out_ || buf_.empty()) return;
    if (!failed_) {
        errno = 0;
        if (std::fwrite(buf_.data(), 1, buf_.size(), out_) != buf_.size()) {
            failed_ = true;
            // EIO stands in when the failed write left errno at 0, so that finish() has a reason
            // to give.
            error_ = errno ? errno : EIO;
        }
    }
    // Cleared after a failure too, so the buffer does not keep growing.
    buf_.clear();
}

// A value right after its key needs no comma. Otherwise one is written unless the open bracket is
// still empty: for {"a":1,"b":2} the comma comes from key("b"), and 2 follows its colon directly.
void json_writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) put(",");
        first_.back() = false;
    }
    close_line();
}

void json_writer::close_line() {
    if (break_pending_) put("\n");
    break_pending_ = false;
}

json_writer& json_writer::begin_object() {
    before_value();
    put("{");
    first_.push_back(true);
    return *this;
}

json_writer& json_writer::end_object() {
    // Closing skips before_value, which would put a comma before the bracket. The parent was
    // already marked as not empty when this object was opened.
    first_.pop_back();
    close_line();
    put("}");
    return *this;
}

json_writer& json_writer::begin_array() {
    before_value();
    put("[");
    first_.push_back(true);
    return *this;
}

json_writer& json_writer::end_array() {
    first_.pop_back();
    close_line();
    put("]");
    return *this;
}

json_writer& json_writer::key(std::string_view name) {
    before_value();
    put(json_string(name));
    put(":");
    after_key_ = true;
    return *this;
}

json_writer& json_writer::string(std::string_view text) {
    before_value();
    put(json_string(text));
    return *this;
}

json_writer& json_writer::number(double v, int decimals) {
    // Must come before before_value, because null() calls that itself and a second call would add
    // a stray comma.
    if (!std::isfinite(v)) return null();
    before_value();
    char text[number_text_size];
    put(std::string_view(text, resitab::number_text(v, decimals, text)));
    return *this;
}

json_writer& json_writer::integer(long long v) {
    before_value();
    put(std::to_string(v));
    return *this;
}

json_writer& json_writer::raw(std::string_view json) {
    before_value();
    put(json);
    return *this;
}

json_writer& json_writer::null() {
    before_value();
    put("null");
    return *this;
}

json_writer& json_writer::boolean(bool v) {
    before_value();
    put(v ? "true" : "false");
    return *this;
}

json_writer& json_writer::line_break() {
    // Only noted here; the newline is written by close_line, after any comma is out.
    break_pending_ = true;
    return *this;
}

bool json_writer::finish() {
    close_line();
    put("\n");
    flush();
    // Restored last, since the calls above may have changed errno after the failure.
    if (failed_) errno = error_;
    return !failed_;
}

} // namespace resitab
