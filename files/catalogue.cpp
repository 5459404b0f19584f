#include "files/catalogue.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/narrow.h"

namespace resitab {

namespace {

// Longest line kept; an entry line is far shorter (a description of 79
// characters is at most 316 bytes of UTF-8), so a longer one is damaged and
// its rest need not be held.
constexpr size_t max_line = 1024;

std::string damaged(long line, const std::string& what) {
    return "RESITAB.DAT line " + std::to_string(line) + ": " + what + ".";
}

// Reads one line of the catalogue.  LF, CR LF and CR alone all end a line.
// False at the end of the file with nothing read.
bool next_line(std::FILE* in, std::string& line, bool& overlong) {
    line.clear();
    overlong = false;
    int c = std::getc(in);
    if (c == EOF) return false;
    for (; c != EOF; c = std::getc(in)) {
        if (c == '\n') break;
        if (c == '\r') {
            c = std::getc(in);
            if (c != '\n' && c != EOF) std::ungetc(c, in);
            break;
        }
        if (line.size() < max_line) line += static_cast<char>(c);
        else overlong = true;
    }
    return true;
}

constexpr const char blanks[] = " \t\v\f";

std::string_view trimmed(std::string_view field) {
    const size_t first = field.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return field.substr(first, field.find_last_not_of(blanks) - first + 1);
}

// A decimal floating-point number filling the whole field (blanks around it
// aside) that is finite as a 32-bit float.
bool finite_field(std::string_view field, float& value) {
    const std::string text(trimmed(field));
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    return *end == '\0' && std::isfinite(value);
}

enum class whole { ok, not_whole, too_big };

// A whole number filling the whole field: decimal, hexadecimal after "0x",
// octal after a leading zero, optionally signed; it must fit 16 bits.
whole whole_field(std::string_view field, int16_t& value) {
    const std::string text(trimmed(field));
    if (text.empty()) return whole::not_whole;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0') return whole::not_whole;
    if (errno == ERANGE || v < INT16_MIN || v > INT16_MAX) return whole::too_big;
    value = to_int16(v);
    return whole::ok;
}

// Checks one entry line (already in CP437, its indentation handled) and
// fills e; "" when it is sound, otherwise what is wrong with it.
std::string parse_entry(const std::string& line, bool overlong, catalogue_entry& e, std::string& info,
                        const std::vector<catalogue_entry>& before, const long* entry_lines) {
    // Up to five commas split the line; the description is the rest of the
    // line after the fifth, commas included.
    std::string_view rest = line;
    std::string_view field[5];
    int fields = 0;
    bool have_info = false;
    while (fields < 5) {
        const size_t comma = rest.find(',');
        if (comma == std::string_view::npos) {
            field[fields++] = rest;
            rest = {};
            break;
        }
        field[fields++] = rest.substr(0, comma);
        rest.remove_prefix(comma + 1);
        if (fields == 5) have_info = true;
    }
    if (fields == 1) return "no comma after the code";
    if (field[0].size() > 3) return "code over 3 characters";
    // Compared as the stored NUL-terminated codes will be.
    const std::string code(field[0]);
    for (size_t i = 0; i < before.size(); ++i)
        if (std::strcmp(code.c_str(), before[i].code) == 0)
            return "code " + std::string(code.c_str()) + " already on line " +
                   std::to_string(entry_lines[i]);
    if (!finite_field(field[1], e.r0)) return "R0 not a finite number";
    if (!(e.r0 > 0)) return "R0 not above 0";
    if (fields < 3 || !finite_field(field[2], e.tcr)) return "TCR not a finite number";
    for (int i = 3; i < 5; ++i) {
        int16_t& limit = i == 3 ? e.tmin_f : e.tmax_f;
        switch (fields <= i ? whole::not_whole : whole_field(field[i], limit)) {
        case whole::ok: break;
        case whole::not_whole: return "temperature not a whole number";
        case whole::too_big: return "temperature out of range";
        }
    }
    if (!(e.tmin_f < e.tmax_f)) return "lowest not below highest";
    info = have_info ? std::string(rest) : std::string();
    if (overlong || info.size() > 79) return "description over 79 characters";
    std::memcpy(e.code, field[0].data(), field[0].size());
    e.code[field[0].size()] = '\0';
    return "";
}

} // namespace

std::string parse_catalogue(std::FILE* in, std::vector<catalogue_entry>& entries) {
    entries.clear();

    // The line each entry came from, for naming a repeated code.
    long entry_lines[catalogue_capacity] = {};
    std::string error, line;
    long line_no = 0;
    bool overlong = false, utf8_file = false, seen_text = false;
    // Reading stops once the catalogue is full: later lines are never read.
    while (entries.size() < catalogue_capacity && next_line(in, line, overlong)) {
        ++line_no;
        if (line_no == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3); // a byte-order mark: the file is UTF-8
            utf8_file = true;
        }
        // A catalogue saved as UTF-8 is shown in CP437 like one saved so.
        // Without a byte-order mark a line is taken as UTF-8 when it is well
        // formed as such; CP437 text beyond ASCII practically never is.
        std::string converted;
        if (std::any_of(line.begin(), line.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            if (cp437::utf8_to_cp437(line, converted)) line = std::move(converted);
            else if (utf8_file) {
                for (char& c : line)
                    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
            }
        }
        // Blank lines are skipped, and so is the indentation of every line
        // after the first that holds text; blanks in front of the first
        // code stay part of it.
        const size_t text_at = line.find_first_not_of(blanks);
        if (text_at == std::string::npos) continue;
        if (seen_text) line.erase(0, text_at);
        seen_text = true;
        // A line that starts with a comma ends the catalogue.
        if (line[0] == ',') break;

        catalogue_entry e{};
        std::string info;
        std::string what = parse_entry(line, overlong, e, info, entries, entry_lines);
        if (!what.empty()) {
            error = damaged(line_no, what);
            break;
        }
        e.info = std::move(info);
        entry_lines[entries.size()] = line_no;
        entries.push_back(std::move(e));
    }
    if (error.empty() && entries.empty()) error = "RESITAB.DAT holds no tables.";
    return error;
}

std::string parse_catalogue(const std::string& text, std::vector<catalogue_entry>& entries) {
    std::string buffer = text; // fmemopen needs a writable, stable buffer
    if (buffer.empty()) buffer = " "; // fmemopen refuses a size of 0
    FILE* in = fmemopen(buffer.data(), buffer.size(), "r");
    if (!in) return "RESITAB.DAT cannot be read.";
    std::string error = parse_catalogue(in, entries);
    std::fclose(in);
    return error;
}

} // namespace resitab
