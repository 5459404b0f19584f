/*
 * Reads the text of a points file into points in degC and ohm, and holds those points in columns
 * that copies of a list share. read_points_file loads the text and passes it to read_points, which
 * goes through it line by line: the comment is cut, split makes the fields, and the column layout,
 * a default or one named by a header, says how each field is converted and checked. The first bad
 * line ends the reading with a result that carries only the error. Changes to a list go through
 * own(), which detaches columns still shared with another list before they are written.
 */
#include "calc/points.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "platform/files.h"
#include "platform/numbers.h"

namespace resitab {

namespace {

enum class column { t, r, u_r, u_t };

// One accepted heading and its conversion. An uncertainty is a difference, so u_t_degF is scaled
// without the offset that t_degF needs: 1.8 degF becomes 1 K.
struct column_name {
    const char* name;
    column what;
    double scale;  // multiplies the value (after any offset for t)
    double offset; // added before scaling: degF and K need one
};

// Known column names; the value in the file converts to degC, ohm or K as
// (value + offset) * scale.
constexpr std::array<column_name, 11> names = {{
    {"t_degC", column::t, 1.0, 0.0},
    {"t_degF", column::t, 5.0 / 9.0, -32.0},
    {"t_K", column::t, 1.0, -273.15},
    {"R_ohm", column::r, 1.0, 0.0},
    {"R_kohm", column::r, 1000.0, 0.0},
    {"u_R_ohm", column::u_r, 1.0, 0.0},
    {"u_R_mohm", column::u_r, 1e-3, 0.0},
    {"u_t_K", column::u_t, 1.0, 0.0},
    {"u_t_mK", column::u_t, 1e-3, 0.0},
    {"u_t_degC", column::u_t, 1.0, 0.0},
    {"u_t_degF", column::u_t, 5.0 / 9.0, 0.0},
}};

// Folds ASCII letters only, so the match doesn't depend on the locale.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The result points into names itself, so two lookups of the same column give equal pointers;
// read_points relies on this to compare a header with the caller's units.
const column_name* find_name(std::string_view field) {
    for (const column_name& n : names)
        if (same_name(field, n.name)) return &n;
    return nullptr;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// Splits a line (comment already removed) into fields.  Blanks, a tab or a
// comma separate them; an empty field between two commas is an error.
bool split(std::string_view line, std::vector<std::string_view>& fields, std::string& why) {
    fields.clear();
    std::size_t i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    if (i < line.size() && line[i] == ',') {
        why = "a comma before the first value";
        return false;
    }
    // Each round starts on a character that is neither blank nor comma, so a field has at least
    // one character and the loop moves on. The fields are views into line and last only as long as
    // its text.
    while (i < line.size()) {
        std::size_t start = i;
        while (i < line.size() && !blank(line[i]) && line[i] != ',') ++i;
        fields.push_back(line.substr(start, i - start));
        while (i < line.size() && blank(line[i])) ++i;
        if (i < line.size() && line[i] == ',') {
            ++i;
            while (i < line.size() && blank(line[i])) ++i;
            // A comma must be followed by a value: "1,,2" and "1,2," are refused, while "1 , 2"
            // gives two fields.
            if (i == line.size() || line[i] == ',') {
                why = "an empty field";
                return false;
            }
        }
    }
    return true;
}

// Tells a line of values from a header by the first character alone, so "nan" counts as a name and
// "-5" as a value.
bool starts_number(std::string_view f) {
    if (f.empty()) return false;
    char c = f[0];
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

std::string quoted(std::string_view f) { return "'" + std::string(f) + "'"; }

points_file fail(int line, const std::string& why) {
    points_file out;
    out.error = "line " + std::to_string(line) + ": " + why;
    return out;
}

} // namespace

point_list::point_list(std::initializer_list<cal_point> points) {
    reserve(points.size());
    for (const cal_point& p : points) push_back(p);
}

// Every write must take its columns from here. A list without columns gets empty ones, and shared
// ones are copied first, so the other lists keep their values.
point_list::columns& point_list::own() {
    if (!c_) c_ = std::make_shared<columns>();
    else if (c_.use_count() > 1) c_ = std::make_shared<columns>(*c_);
    return *c_;
}

// The list must hold point i; nothing is checked here. A missing uncertainty column reads as 0.
cal_point point_list::operator[](std::size_t i) const {
    const columns& c = *c_;
    return {c.t[i], c.r[i], c.u_r.empty() ? 0.0 : c.u_r[i], c.u_t.empty() ? 0.0 : c.u_t[i], c.line[i]};
}

void point_list::push_back(const cal_point& p) {
    columns& c = own();
    // An uncertainty column begins with the first point that has one, as
    // long as the others and with the room they have.
    for (auto [column, u] : {std::pair{&c.u_r, p.u_r}, std::pair{&c.u_t, p.u_t}})
        if (column->empty() && u != 0) {
            column->reserve(c.t.capacity());
            column->resize(c.t.size(), 0.0);
        }
    // Must come after the loop above, which pads a new uncertainty column to the old length of t.
    // If the third point is the first with a u_r, two zeros go in before its value.
    c.t.push_back(p.t_c);
    c.r.push_back(p.r_ohm);
    c.line.push_back(p.line);
    // The second test is for the first point of a list: resizing to 0 leaves the column empty, yet
    // its uncertainty must be stored.
    if (!c.u_r.empty() || p.u_r != 0) c.u_r.push_back(p.u_r);
    if (!c.u_t.empty() || p.u_t != 0) c.u_t.push_back(p.u_t);
}

void point_list::set(std::size_t i, const cal_point& p) {
    columns& c = own();
    for (auto [column, u] : {std::pair{&c.u_r, p.u_r}, std::pair{&c.u_t, p.u_t}})
        if (column->empty() && u != 0) column->resize(c.t.size(), 0.0);
    c.t[i] = p.t_c;
    c.r[i] = p.r_ohm;
    c.line[i] = p.line;
    // With point i present, the resize above left a needed column non-empty, so this one test is
    // enough. Setting the value to 0 keeps the column.
    if (!c.u_r.empty()) c.u_r[i] = p.u_r;
    if (!c.u_t.empty()) c.u_t[i] = p.u_t;
}

// Each point is written back before the next is read, so a change that looks at the list sees the
// earlier points already altered.
void point_list::change_each(const std::function<void(cal_point&)>& change) {
    for (std::size_t i = 0; i < size(); ++i) {
        cal_point p = (*this)[i];
        change(p);
        set(i, p);
    }
}

void point_list::reserve(std::size_t n) {
    columns& c = own();
    c.t.reserve(n);
    c.r.reserve(n);
    c.line.reserve(n);
    if (!c.u_r.empty()) c.u_r.reserve(n);
    if (!c.u_t.empty()) c.u_t.reserve(n);
}

const char* temp_unit_name(temp_unit u) {
    switch (u) {
    case temp_unit::deg_f: return "degF";
    case temp_unit::kelvin: return "K";
    default: return "degC";
    }
}

points_file read_points(std::string_view text, const points_units& units) {
    points_file out;
    // Column layout: without a header, temperature and resistance in the
    // caller's units.
    const column_name* t_default = &names[units.t == temp_unit::deg_f ? 1 : units.t == temp_unit::kelvin ? 2 : 0];
    // These indexes are positions in names, so reordering that table changes the default units.
    const column_name* r_default = &names[units.r == res_unit::kohm ? 4 : 3];
    std::vector<const column_name*> layout = {t_default, r_default};
    bool header_allowed = true;
    std::vector<std::string_view> fields;
    std::string why;

    // Left in place, the mark would begin the first field, and a first line of values would be
    // taken for a header.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3); // UTF-8 mark
    // Room for a point a line, taken at once: grown by doubling, the list of
    // a file of short lines would pass for a while three times its size.
    // An uncertainty column takes the same room when its first value comes.
    out.points.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);

    int line_no = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Tested before the comment is cut: a file with CR alone arrives as one line, and a "#" in
        // it would hide all that follows.
        if (line.find('\r') != std::string_view::npos)
            return fail(line_no, "a carriage return inside the line: the file's lines end in CR alone; save it "
                                 "with LF or CR LF line ends");
        if (std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        if (!split(line, fields, why)) return fail(line_no, why);
        // Skipped lines still count in line_no, and a header may still follow them.
        if (fields.empty()) continue;

        if (header_allowed && !starts_number(fields[0])) {
            header_allowed = false;
            layout.clear();
            bool seen_u_r = false, seen_u_t = false;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const column_name* n = find_name(fields[i]);
                if (!n) return fail(line_no, "unknown column name " + quoted(fields[i]) +
                                                  " (temperature t_degC, t_degF or t_K, then R_ohm or R_kohm)");
                // Uncertainties are told apart by kind, not by name, so u_t_K beside u_t_mK is
                // refused as given twice.
                bool ok = i == 0   ? n->what == column::t
                          : i == 1 ? n->what == column::r
                                   : (n->what == column::u_r && !seen_u_r) || (n->what == column::u_t && !seen_u_t);
                if (!ok)
                    return fail(line_no, "column " + quoted(fields[i]) +
                                             (i < 2 ? " out of place: temperature first, then resistance"
                                                    : " given twice or not an uncertainty"));
                seen_u_r |= n->what == column::u_r;
                seen_u_t |= n->what == column::u_t;
                layout.push_back(n);
            }
            if (layout.size() < 2) return fail(line_no, "the header names no resistance column");
            if (units.explicit_t && layout[0] != t_default)
                return fail(line_no, "the header's " + quoted(layout[0]->name) + " contradicts the temperature unit option");
            if (units.explicit_r && layout[1] != r_default)
                return fail(line_no, "the header's " + quoted(layout[1]->name) + " contradicts the resistance unit option");
            out.has_u_r = seen_u_r;
            out.has_u_t = seen_u_t;
            continue;
        }
        // From the first line of values on, each line is read as values, whatever it starts with.
        header_allowed = false;

        if (fields.size() != layout.size())
            return fail(line_no, std::to_string(layout.size()) + " values expected, " +
                                     std::to_string(fields.size()) + " found");
        cal_point p;
        p.line = line_no;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            std::optional<double> v = read_decimal(fields[i]);
            if (!v) return fail(line_no, quoted(fields[i]) + " " + number_refusal(fields[i]));
            const column_name& c = *layout[i];
            // For example, 212 in t_degF gives (212 - 32) * 5 / 9 = 100 degC, and 0.1 in R_kohm
            // gives 100 ohm.
            double value = (*v + c.offset) * c.scale;
            // A number that reads may still not fit once in the column's unit.
            if (!std::isfinite(value)) return fail(line_no, quoted(fields[i]) + " is too large in " + c.name);
            switch (c.what) {
            case column::t:
                // The limit applies to the converted value, and 0 in t_K lands exactly on it and
                // passes.
                if (value < -273.15) return fail(line_no, "temperature " + quoted(fields[i]) + " is below absolute zero");
                p.t_c = value;
                break;
            case column::r:
                if (!(value > 0)) return fail(line_no, "resistance " + quoted(fields[i]) + " is not above 0");
                p.r_ohm = value;
                break;
            case column::u_r:
            case column::u_t:
                // 0 is accepted and then looks like an uncertainty not given; has_u_r and has_u_t
                // still record that the column was named.
                if (value < 0) return fail(line_no, "uncertainty " + quoted(fields[i]) + " is negative");
                (c.what == column::u_r ? p.u_r : p.u_t) = value;
                break;
            }
        }
        out.points.push_back(p);
    }
    // A header alone also ends here, so its flags are cleared to match the other failures.
    if (out.points.empty()) {
        out.error = "the file holds no points";
        out.has_u_r = out.has_u_t = false;
    }
    return out;
}

// A file that can't be loaded gives its reason without a line number. The result owns its strings
// and values, so it outlives the local text.
points_file read_points_file(const std::string& path, const points_units& units) {
    std::string text;
    const std::string why = read_user_file(path, text);
    if (!why.empty()) {
        points_file out;
        out.error = why;
        return out;
    }
    return read_points(text, units);
}

} // namespace resitab
