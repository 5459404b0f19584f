// The one JSON writer of the program: the tables and the catalogue that the
// subcommands (and the web page's downloads) give to other programs.  It
// writes as it goes, so that a table of millions of rows never stands in
// memory whole: into a string, or through a FILE in blocks.  Numbers are
// number_text's (the shortest text that reads back to the double, or fixed
// decimals), a value that is not finite is null, and strings are UTF-8
// with quotes, backslashes and control characters escaped.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace resitab {

// One JSON string literal with its quotes; text is UTF-8.
std::string json_string(std::string_view text);

class json_writer {
public:
    // Writes through out in blocks (finish() writes the rest); with no
    // stream, text() holds everything written.
    explicit json_writer(std::FILE* out = nullptr) : out_(out) {}

    json_writer& begin_object();
    json_writer& end_object();
    json_writer& begin_array();
    json_writer& end_array();
    // The name of the next member of the object being written.
    json_writer& key(std::string_view name);
    json_writer& string(std::string_view text);
    // decimals < 0: the shortest text that reads back; otherwise fixed.
    json_writer& number(double v, int decimals = -1);
    json_writer& integer(long long v);
    // A value already written as JSON text: a float's own shortest text,
    // an object another writer made.
    json_writer& raw(std::string_view json);
    json_writer& null();
    json_writer& boolean(bool v);
    // A line break before the next value (after its comma) or closing
    // bracket, so that a table reads a row a line.
    json_writer& line_break();

    // Writes what is still buffered and a final newline; false when a write
    // failed (errno then tells why).
    bool finish();
    const std::string& text() const { return buf_; }
    // A write through the stream has failed.
    bool failed() const { return failed_; }

private:
    void before_value();
    void close_line();
    void put(std::string_view s);
    void flush();

    std::FILE* out_;
    std::string buf_;
    std::vector<bool> first_; // one per open object or array: nothing in it yet
    bool after_key_ = false;
    bool break_pending_ = false;
    bool failed_ = false;
    int error_ = 0;
};

} // namespace resitab
