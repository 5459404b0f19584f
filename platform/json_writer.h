// The one JSON writer of the program: the tables and the catalogue that the
// subcommands (and the web page's downloads) give to other programs, and the
// model files.  It writes as it goes, so that a table of millions of rows
// never stands in memory whole: into a string, or through a FILE in blocks.
// Numbers are number_text's (the shortest text that reads back to the
// double, or fixed decimals) or, in the pretty layout, double_text's; a
// value that is not finite is null, and strings are UTF-8 with quotes,
// backslashes and control characters escaped.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace resitab {

// How the text is laid out.  The compact form (the tables, the catalogue,
// the web page's answers) puts no blanks between values; the pretty form
// (model files) puts every value on a line of its own, indented by indent
// spaces a level, with ": " after a key, writes doubles with a point or an
// exponent ("-196.0", "1e-07": double_text) and the short escapes "\n",
// "\t", "\b", "\f" and "\r" in strings.
struct json_layout {
    int indent = -1;            // < 0: compact
    bool double_point = false;  // doubles as double_text writes them
    bool short_escapes = false;
};
constexpr json_layout compact_json{};
constexpr json_layout pretty_json{2, true, true};

// One JSON string literal with its quotes; text is UTF-8.  Control
// characters are \u00XX, or with short_escapes the five that have a short
// form are written in it.
std::string json_string(std::string_view text, bool short_escapes = false);

class json_writer {
public:
    // Writes through out in blocks (finish() writes the rest); with no
    // stream, text() holds everything written.
    explicit json_writer(std::FILE* out = nullptr, json_layout layout = compact_json)
        : out_(out), layout_(layout) {}
    explicit json_writer(json_layout layout) : out_(nullptr), layout_(layout) {}

    json_writer& begin_object();
    json_writer& end_object();
    json_writer& begin_array();
    json_writer& end_array();
    // The name of the next member of the object being written.
    json_writer& key(std::string_view name);
    json_writer& string(std::string_view text);
    // decimals < 0: the shortest text that reads back (in the layout's
    // style); otherwise fixed.
    json_writer& number(double v, int decimals = -1);
    json_writer& integer(long long v);
    // A value already written as JSON text: a float's own shortest text,
    // an object another writer made.
    json_writer& raw(std::string_view json);
    json_writer& null();
    json_writer& boolean(bool v);
    // A line break before the next value (after its comma) or closing
    // bracket, so that a table reads a row a line (the pretty layout has
    // its own line breaks).
    json_writer& line_break();

    // Carries on a document another writer began, as one part of a long
    // one (a table written a block of rows at a time): inside levels open
    // containers, each already holding a value but the innermost, which
    // holds one unless innermost_empty.
    json_writer& carry_on(std::size_t levels, bool innermost_empty);

    // Writes what is still buffered and a final newline (none when a part
    // follows: final_newline false); false when a write failed (errno then
    // tells why).
    bool finish(bool final_newline = true);
    const std::string& text() const { return buf_; }
    // A write through the stream has failed.
    bool failed() const { return failed_; }

private:
    void before_value();
    void close_line();
    void new_line();
    void put(std::string_view s);
    void flush();

    std::FILE* out_;
    json_layout layout_;
    std::string buf_;
    std::vector<bool> first_; // one per open object or array: nothing in it yet
    bool after_key_ = false;
    bool break_pending_ = false;
    bool failed_ = false;
    int error_ = 0;
};

} // namespace resitab
