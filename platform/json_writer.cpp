/*
 * Builds JSON text piece by piece in one buffer. Value methods and key() go through
 * before_value(), which decides on comma, line break and indent from first_, a stack with one flag
 * per open container. key() sets after_key_, so the value that follows goes straight after the
 * colon. With a stream, put() passes the buffer on once it reaches block_size, and the first
 * failed write is remembered until finish() reports it. An end call reads the top of first_, so it
 * needs a container still open.
 */
#include "platform/json_writer.h"

#include <cerrno>
#include <cmath>

#include "platform/numbers.h"

namespace resitab {

namespace {
constexpr std::size_t block_size = 1 << 16;
}

std::string json_string(std::string_view text, bool short_escapes) {
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the < 0x20
        // test below.
        const auto u = static_cast<unsigned char>(c);
        const char* short_form = !short_escapes ? nullptr
                                 : c == '\n'    ? "\\n"
                                 : c == '\t'    ? "\\t"
                                 : c == '\b'    ? "\\b"
                                 : c == '\f'    ? "\\f"
                                 : c == '\r'    ? "\\r"
                                                : nullptr;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (short_form) {
            out += short_form;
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
    // After a failure the buffer is still emptied below, so a long document does not pile up in
    // memory.
    if (!failed_) {
        // Cleared so that an older errno is not taken for the cause; EIO stands in when fwrite
        // sets none.
        errno = 0;
        if (std::fwrite(buf_.data(), 1, buf_.size(), out_) != buf_.size()) {
            failed_ = true;
            error_ = errno ? errno : EIO;
        }
    }
    buf_.clear();
}

void json_writer::before_value() {
    // key() has already placed the comma and indent for this member.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) put(",");
        first_.back() = false;
        new_line();
    }
    // Comes after the comma, so a pending break gives "1,\n2".
    close_line();
}

// In the pretty layout: a line break and the indent of the current level.
void json_writer::new_line() {
    if (layout_.indent < 0) return;
    put("\n");
    // The stack's depth is the level: two open containers at indent 2 give 4 spaces.
    put(std::string(static_cast<std::size_t>(layout_.indent) * first_.size(), ' '));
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
    const bool empty = first_.back();
    // Popped before new_line(), so the bracket lines up with the parent's level; an empty object
    // stays "{}".
    first_.pop_back();
    if (!empty) new_line();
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
    const bool empty = first_.back();
    first_.pop_back();
    if (!empty) new_line();
    close_line();
    put("]");
    return *this;
}

json_writer& json_writer::key(std::string_view name) {
    before_value();
    put(json_string(name, layout_.short_escapes));
    put(layout_.indent < 0 ? ":" : ": ");
    after_key_ = true;
    return *this;
}

json_writer& json_writer::string(std::string_view text) {
    before_value();
    put(json_string(text, layout_.short_escapes));
    return *this;
}

json_writer& json_writer::number(double v, int decimals) {
    // Must precede before_value(), which null() calls itself; running it twice would add a stray
    // comma.
    if (!std::isfinite(v)) return null();
    before_value();
    char text[number_text_size];
    const std::size_t n = decimals < 0 && layout_.double_point ? double_text(v, text)
                                                                : resitab::number_text(v, decimals, text);
    put(std::string_view(text, n));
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
    if (layout_.indent < 0) break_pending_ = true;
    return *this;
}

json_writer& json_writer::carry_on(std::size_t levels, bool innermost_empty) {
    // False means a value is already there. Levels 2 with innermost_empty gives {false, true}: the
    // next value gets no comma, but one following the inner container's end does.
    first_.assign(levels, false);
    if (levels > 0) first_.back() = innermost_empty;
    return *this;
}

bool json_writer::finish(bool final_newline) {
    close_line();
    if (final_newline) put("\n");
    flush();
    // Calls made since the failed write may have changed errno, so the saved cause is put back.
    if (failed_) errno = error_;
    return !failed_;
}

} // namespace resitab
