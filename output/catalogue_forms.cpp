/*
 * Writes the catalogue as CSV, JSON or an aligned text table. Each form passes its entries one by
 * one through shown, which trims the code, converts the description to UTF-8 and binds the curve,
 * so the forms agree on what an entry is. CSV and JSON lay out their members directly, while both
 * text forms go through the text_columns table and text_lines. The whole output is built in memory
 * and handed to the stream in one piece by put.
 */
#include "output/catalogue_forms.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "calc/callendar.h"
#include "calc/family.h"
#include "calc/units.h"
#include "output/export.h"
#include "platform/cp437.h"
#include "platform/json_writer.h"
#include "platform/numbers.h"
#include "state/table_rules.h"

namespace resitab {

namespace {

// What a catalogue line shows of its entry.
struct shown_entry {
    table_entry e;           // its values (no description)
    std::string code;        // without blanks around it
    std::string description; // UTF-8
    const char* curve;       // the coefficient set or function pair it binds
    // Empty for other curves; each form then shows blanks or nulls in place of alpha, delta and
    // beta.
    std::optional<callendar_form> callendar; // platinum Callendar-Van Dusen curves only
};

shown_entry shown(const catalogue_entry& c) {
    shown_entry s;
    copy_entry_values(s.e, c);
    s.code = std::string(trim_blanks(std::string_view(s.e.code)));
    s.description = cp437::to_utf8(c.info.c_str());
    const family_row* f = family_by_table_code(s.e.code);
    // A code without a family gets a default curve, whose family is tested below before callendar
    // is read.
    const curve bound =
        f ? bind_curve(*f, static_cast<double>(s.e.tcr), static_cast<double>(s.e.r0)) : curve{};
    // Only the pointer is kept, so the text it points to has to outlive the local bound.
    s.curve = bound.set;
    if (bound.family && bound.family->callendar) s.callendar = callendar_from_abc(bound.coef.data());
    return s;
}

// A TCR of 1e-5 or less is no real coefficient here: it becomes an empty CSV field, a null in JSON
// and "custom" in the text table. The three tests must use the same limit.
std::string tcr_text(const table_entry& e) { return e.tcr > 1e-5f ? float_text(e.tcr) : ""; }

// The limits are stored in degF and converted only for display, so 32 and 212 read "0..100" for
// unit 'C'.
std::string range_text(const table_entry& e, char unit) {
    return std::to_string(tconvert(e.tmin_f, unit)) + ".." + std::to_string(tconvert(e.tmax_f, unit));
}

void put(FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

} // namespace

std::optional<output_problem> write_catalogue_csv(FILE* out, const std::vector<catalogue_entry>& entries) {
    std::string text = "code,element,r0 (ohm),tcr (1/degC),min (degC),max (degC),min (degF),max (degF),"
                       "curve,description,alpha,delta,beta\n";
    for (const catalogue_entry& c : entries) {
        const shown_entry s = shown(c);
        const table_entry& e = s.e;
        // Only the code and the description pass through csv_field; the element and curve names go
        // out as they are and so must not contain a comma or a quote.
        text += csv_field(s.code) + "," + element_of(e) + "," + float_text(e.r0) + "," + tcr_text(e) + "," +
                std::to_string(tconvert(e.tmin_f, 'C')) + "," + std::to_string(tconvert(e.tmax_f, 'C')) + "," +
                std::to_string(e.tmin_f) + "," + std::to_string(e.tmax_f) + "," + s.curve + "," +
                csv_field(s.description);
        const std::optional<callendar_form>& f = s.callendar;
        // Three commas stand for three empty fields, so that a row without Callendar values still
        // has the 13 fields of the heading.
        text += f ? "," + number_text(f->alpha) + "," + number_text(f->delta) + "," + number_text(f->beta) : ",,,";
        text += "\n";
    }
    put(out, text);
    return std::nullopt;
}

std::optional<output_problem> write_catalogue_json(FILE* out, const std::vector<catalogue_entry>& entries) {
    // The catalogue for programs: a key and a display label for each
    // member, then one object a table.
    static const std::pair<const char*, const char*> columns[] = {
        {"code", "code"},
        {"element", "element"},
        {"r0_ohm", "R0 (ohm)"},
        {"tcr_per_degC", "TCR (1/degC)"},
        {"range_degC", "range (degC)"},
        {"range_degF", "range (degF)"},
        {"curve", "curve"},
        {"description", "description"},
        {"alpha_per_degC", "alpha (1/degC)"},
        {"delta", "delta"},
        {"beta", "beta"}};
    json_writer w;
    w.begin_object().key("format").string("resitab-catalogue").key("version").integer(catalogue_json_version);
    w.line_break().key("columns").begin_array();
    for (const auto& [name, label] : columns) w.begin_object().key("key").string(name).key("label").string(label).end_object();
    w.end_array().line_break().key("tables").begin_array();
    for (const catalogue_entry& c : entries) {
        const shown_entry s = shown(c);
        const table_entry& e = s.e;
        w.line_break().begin_object();
        w.key("code").string(s.code).key("element").string(element_of(e));
        // raw inserts the text unquoted, so float_text has to give something that is valid as a
        // JSON number.
        w.key("r0_ohm").raw(float_text(e.r0)).key("tcr_per_degC");
        if (e.tcr > 1e-5f)
            w.raw(float_text(e.tcr));
        else
            w.null();
        w.key("range_degC").begin_array().integer(tconvert(e.tmin_f, 'C')).integer(tconvert(e.tmax_f, 'C')).end_array();
        w.key("range_degF").begin_array().integer(e.tmin_f).integer(e.tmax_f).end_array();
        w.key("curve").string(s.curve).key("description").string(s.description);
        // The three keys are written in either case, so a reader finds the same members in every
        // table object.
        if (const std::optional<callendar_form>& f = s.callendar)
            w.key("alpha_per_degC").number(f->alpha).key("delta").number(f->delta).key("beta").number(f->beta);
        else
            w.key("alpha_per_degC").null().key("delta").null().key("beta").null();
        w.end_object();
    }
    w.line_break().end_array().end_object().finish();
    put(out, w.text());
    return std::nullopt;
}

namespace {

// A column of the text form: its heading, the width it is padded to (the
// last, the description, is not padded), its side, and when it goes from a
// line too wide for a terminal (drop 1 first, then 2, 3; 0 never).
struct text_column {
    const char* heading;
    // Counted in display columns, without the two blanks that follow. 0 marks the unpadded column,
    // at which text_lines ends the line, so it has to come last.
    std::size_t width;
    bool right;
    int drop;
    std::string (*value)(const shown_entry&);
};

// Six significant digits for reading, where CSV and JSON use the number writers instead. The
// buffer starts empty, so a curve without Callendar values gives a blank cell.
std::string delta_text(const shown_entry& s) {
    char buf[32] = "";
    if (s.callendar) std::snprintf(buf, sizeof buf, "%.6g", s.callendar->delta);
    return buf;
}

std::string beta_text(const shown_entry& s) {
    char buf[32] = "";
    if (s.callendar) std::snprintf(buf, sizeof buf, "%.6g", s.callendar->beta);
    return buf;
}

const text_column text_columns[] = {
    {"CODE", 4, false, 0, [](const shown_entry& s) { return s.code; }},
    {"ELEMENT", 11, false, 0, [](const shown_entry& s) { return std::string(element_of(s.e)); }},
    {"R0 (ohm)", 8, true, 0, [](const shown_entry& s) { return float_text(s.e.r0); }},
    {"TCR", 10, false, 0,
     [](const shown_entry& s) { return s.e.tcr > 1e-5f ? float_text(s.e.tcr) : std::string("custom"); }},
    {"RANGE (degC)", 12, false, 0, [](const shown_entry& s) { return range_text(s.e, 'C'); }},
    {"RANGE (degF)", 12, false, 3, [](const shown_entry& s) { return range_text(s.e, 'F'); }},
    {"CURVE", 11, false, 2, [](const shown_entry& s) { return std::string(s.curve); }},
    // Callendar's delta and beta beside the TCR, which is alpha.
    {"DELTA", 8, false, 1, delta_text},
    {"BETA", 8, false, 1, beta_text},
    {"DESCRIPTION", 0, false, 0, [](const shown_entry& s) { return s.description; }},
};

// The display columns of UTF-8 text: one a character.
std::size_t columns_of(std::string_view text) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "é" is two bytes but
    // one column.
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// text cut to width display columns, its last one "…" where it was cut.
std::string cut_to(const std::string& text, std::size_t width) {
    if (columns_of(text) <= width) return text;
    if (width == 0) return "";
    std::size_t kept = 0, at = 0;
    while (at < text.size()) {
        std::size_t next = at + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        // Stops one character short to leave room for the ellipsis: "abcdef" cut to 4 keeps "abc"
        // and ends as "abc…". at always rests on the start of a character, so no multibyte
        // sequence is split.
        if (kept + 1 == width) break;
        ++kept;
        at = next;
    }
    return text.substr(0, at) + "\u2026";
}

// The lines of the text form with the columns shown: every column padded
// and followed by two blanks, but the last.
std::string text_lines(const std::vector<catalogue_entry>& entries, const std::vector<const text_column*>& shown_columns,
                       std::size_t width, bool escaped) {
    // Builds one line from a function that gives the cell of a column; the heading and the entries
    // share it, which keeps them aligned.
    auto line = [&](auto&& cell) {
        std::string l;
        for (const text_column* c : shown_columns) {
            std::string v = cell(*c);
            // Done before padding and cutting, since escaping can lengthen the cell and the widths
            // must count what is displayed.
            if (escaped) v = echoed(v, v.size());
            if (c->width == 0) {
                l += v;
                break;
            }
            // A value wider than its column gets no padding and is not shortened; it pushes the
            // rest of its line to the right. The test also keeps the unsigned subtraction from
            // wrapping.
            const std::string pad(c->width > columns_of(v) ? c->width - columns_of(v) : 0, ' ');
            l += (c->right ? pad + v : v + pad) + "  ";
        }
        // A width of 0 means no limit, as the form for pipes and files asks.
        return (width ? cut_to(l, width) : l) + "\n";
    };
    std::string text = line([](const text_column& c) { return std::string(c.heading); });
    for (const catalogue_entry& e : entries) {
        const shown_entry s = shown(e);
        text += line([&s](const text_column& c) { return c.value(s); });
    }
    return text;
}

} // namespace

std::optional<output_problem> write_catalogue_text(FILE* out, const std::vector<catalogue_entry>& entries) {
    std::vector<const text_column*> all;
    for (const text_column& c : text_columns) all.push_back(&c);
    put(out, text_lines(entries, all, 0, false));
    return std::nullopt;
}

std::optional<output_problem> write_catalogue_text_fitted(FILE* out, const std::vector<catalogue_entry>& entries,
                                                          std::size_t width) {
    // The columns go, by their drop, until the description has a room of
    // 20 columns or nothing more may go.
    std::vector<const text_column*> kept;
    for (const text_column& c : text_columns) kept.push_back(&c);
    // The columns taken before the description, each with its two blanks; the description itself
    // has width 0 and adds nothing. With every column kept this is 102.
    auto fixed = [&kept] {
        std::size_t n = 0;
        for (const text_column* c : kept) n += c->width ? c->width + 2 : 0;
        return n;
    };
    // The sum is taken again before each step, so no more goes than needed. At width 100, 102 + 20
    // is too wide and delta and beta go; 82 + 20 still is and the curve goes; 69 + 20 fits, so the
    // degF range stays. At width 80 that goes too, leaving 55 and 25 columns for the description.
    for (int drop = 1; drop <= 3 && fixed() + 20 > width; ++drop)
        std::erase_if(kept, [drop](const text_column* c) { return c->drop == drop; });
    // On a terminal narrower than the columns that never go, the cut in text_lines still holds
    // each line to the width.
    put(out, text_lines(entries, kept, width, true));
    return std::nullopt;
}

} // namespace resitab
