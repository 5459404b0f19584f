// The web page's engine: the program's own curve, table, number and CSV/JSON
// code compiled to WebAssembly, behind a few C functions that the page's
// script calls (web/engine.h).  Every number the page shows comes from here.
#include "web/engine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/callendar.h"
#include "calc/curve.h"
#include "calc/family.h"
#include "calc/its90_sub.h"
#include "calc/range_limit.h"
#include "calc/calc.h"
#include "calc/tolerance.h"
#include "calc/units.h"
#include "files/catalogue.h"
#include "files/model_file.h"
#include "files/tblformat.h"
#include "output/calib_columns.h"
#include "output/export.h"
#include "output/page.h"
#include "output/plot.h"
#include "platform/cp437.h"
#include "platform/numbers.h"
#include "state/current.h"
#include "state/record.h"
#include "state/globals.h"
#include "web/catalogue_text.h"

namespace resitab::web {

namespace {

constexpr long long max_rows = 10'000'000;
constexpr double min_increment = 0.001;

// The text the last call returned; the script copies it before the next.
std::string answer;

const char* give(std::string text) {
    answer = std::move(text);
    return answer.c_str();
}

std::string trimmed(const char* s) {
    std::string_view v = s;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return std::string(v);
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string degrees(char unit) { return unit == 'F' ? "degF" : "degC"; }

// CP437 text as UTF-8, line ends kept (to_utf8 draws byte 10 as a glyph).
std::string utf8(std::string_view cp437_text) {
    std::string out;
    for (size_t at = 0; at <= cp437_text.size();) {
        size_t end = cp437_text.find('\n', at);
        if (end == std::string_view::npos) end = cp437_text.size();
        out += cp437::to_utf8(cp437_text.substr(at, end - at));
        if (end < cp437_text.size()) out += '\n';
        at = end + 1;
    }
    return out;
}

// A refusal: the field it belongs to and the command line's message.
struct refusal {
    std::string field, message;
};

std::string refusal_json(const refusal& r) {
    return "{\"ok\":false,\"field\":" + json_string(r.field) + ",\"message\":" + json_string(utf8(r.message)) + "}";
}

// ---- the table of the last accepted settings ------------------------------

bool have_table = false;
settings_text last_settings; // the settings of the table in use
std::string table_name;      // the catalogue code the settings started from
std::string increment_text;  // the increment as typed
double increment = 1.0;
row_span table_rows;

// A model file's text read as the command line reads a model file named as
// CURVE: the table-file record it stands for and its model.
struct model_source {
    bool read = false;
    tbl_record record;
    std::optional<curve_model> model;
};
// The model file opened last, and the model file the subrange form stands
// for (as the form held it last).
model_source opened_file, subrange_form_file;
// The model is the table's curve only where it made the table (the custom
// slot under the model's own family), as on the command line.
std::optional<curve_model> table_model;

// The table's curve: the model's own at full precision when a model file
// made the table, otherwise the current table's binding.
curve table_curve() { return table_model ? model_curve(*table_model) : current_curve(); }

// The first-column bounds from the range and the table's curve.
void bounds() { set_first_column_bounds(curset, table_curve()); }

// Reads a model file's text into source; the reader's message when it
// refuses it.
std::string read_model_source(const std::string& text, model_source& source) {
    source = model_source{};
    tbl_record r;
    if (std::string why = record_from_model_file(text, r, source.model); !why.empty()) {
        source.model.reset();
        return why;
    }
    source.record = r;
    source.read = true;
    return "";
}

// A model file's record made the current table, as the command line takes
// a model file named as CURVE; the message (for field) when it is refused.
std::optional<refusal> take_model_file(const model_source& source, const std::string& field) {
    tbl_record r = source.record;
    const tbl_bytes image = encode_tbl(r);
    const std::string bytes(image.begin(), image.end());
    if (const std::string why = decode_tbl(bytes, r); !why.empty()) return refusal{field, trimmed(why.c_str())};
    const int16_t n = record_table(r);
    if (n < 0) return refusal{field, std::string("names the table ") + r.code + ", which is not in the catalogue"};
    if (n == cust)
        if (const std::string why = check_custom_slot(r); !why.empty()) return refusal{field, trimmed(why.c_str())};
    take_record(r, n);
    if (source.model && model_is_table_curve(*source.model, n == cust, table_type)) table_model = source.model;
    bounds();
    return std::nullopt;
}

// The field of the subrange form that a model-file message names: R_TPW,
// one coefficient ("sub-low-0".., "sub-high-0"..), or the choice of
// subranges.
std::string subrange_form_field(const subrange_form& form, const std::string& why) {
    if (why.starts_with("model.R_TPW_ohm") || why.starts_with("R_TPW ")) return "sub-rtpw";
    const std::pair<int, const char*> chosen[] = {{form.low, "sub-low-"}, {form.high, "sub-high-"}};
    // "model.subranges[K].coefficients.NAME ...": the K-th subrange written.
    const std::string list = "model.subranges[";
    std::string name;
    int written = -1;
    if (why.starts_with(list) && why.size() > list.size() + 1) {
        written = why[list.size()] - '0';
        const std::string coefficients = "].coefficients.";
        if (why.compare(list.size() + 1, coefficients.size(), coefficients) == 0) {
            const size_t at = list.size() + 1 + coefficients.size();
            name = why.substr(at, why.find(' ', at) - at);
        }
    } else if (const size_t eq = why.find(" = "); eq != std::string::npos && why.find(' ') == eq) {
        name = why.substr(0, eq); // "b1 = 2 is outside -1..1 ..."
    }
    int k = 0;
    for (const auto& [n, prefix] : chosen) {
        const its90_subrange_def* def = its90_subrange(n);
        if (!def) continue;
        if (written < 0 || written == k)
            for (int i = 0; i < def->n_coef; ++i)
                if (name == def->names[i]) return prefix + std::to_string(i);
        ++k;
    }
    return "subranges";
}

// The current table from the settings, in the command line's order and with
// its messages; nothing when accepted.
std::optional<refusal> apply(const settings_text& s) {
    have_table = false;
    table_model.reset();
    curset = table_settings{};
    if (s.form == "model") {
        if (!opened_file.read) return refusal{"model-file", "no model file opened"};
        if (const std::optional<refusal> r = take_model_file(opened_file, "model-file")) return r;
    } else if (s.form == "sub") {
        if (!subrange_form_file.read) return refusal{"subranges", "no subranges given"};
        if (const std::optional<refusal> r = take_model_file(subrange_form_file, "subranges")) return r;
    } else {
        const int16_t n = resitab::find_code(s.code);
        if (n < 0) return refusal{"code", s.code + ": no such table in the catalogue (resitab list shows them) and no such table file"};
        make_current(n);
    }
    table_name = trimmed(current_entry().code);
    const std::string& name = table_name;

    const std::string form = s.form;
    if (form == "cvd" || form == "adb") {
        const char* option = form == "cvd" ? "--cvd" : "--adb";
        double v[3];
        for (size_t i = 0; i < 3; ++i) {
            const std::optional<double> x = read_decimal(s.coef[i]);
            if (!x) return refusal{"coef" + std::to_string(i), std::string(option) + ": '" + echoed(s.coef[i]) + "' is not a number"};
            v[i] = *x;
        }
        if (form == "adb") abc_from_callendar({v[0], v[1], v[2]}, v);
        if (!cvd_coeff_in_range(v[0], v[1], v[2]))
            return refusal{"coef", name + ": Callendar-Van Dusen coefficients out of range: A must lie in "
                                          "3.8E-3..4.9E-3, B in -1E-6..-1E-7, C in -1E-11..0.1"};
        accept_cvd(v[0], v[1], v[2]);
    } else if (form == "its") {
        double v[4];
        for (size_t i = 0; i < 4; ++i) {
            const std::optional<double> x = read_decimal(s.coef[i]);
            if (!x) return refusal{"coef" + std::to_string(i), "--its: '" + echoed(s.coef[i]) + "' is not a number"};
            v[i] = *x;
        }
        if (!its_coeff_in_range(v[0], v[1], v[2], v[3]))
            return refusal{"coef", name + ": ITS-90 coefficients out of range: each must lie in -1..1"};
        accept_its(v[0], v[1], v[2], v[3]);
    }
    if (!s.r0.empty()) {
        const std::optional<double> r0 = read_decimal(s.r0);
        if (!r0) return refusal{"r0", "--r0: '" + echoed(s.r0) + "' is not a number"};
        if (!r0_acceptable(*r0)) return refusal{"r0", name + ": R0 " + echoed(s.r0) + " ohm is outside 0.99..6000 ohm"};
        accept_r0(*r0);
    }
    bounds();

    curset.unit = s.unit == "F" ? 'F' : 'C';
    curset.type = s.orientation == "r-t" ? 1 : 0;
    bounds();
    if (!s.from.empty() || !s.to.empty()) {
        const char unit = curset.unit;
        long from = unit == 'F' ? curset.low_f : tconvert(curset.low_f, unit);
        long to = unit == 'F' ? curset.high_f : tconvert(curset.high_f, unit);
        if (!s.from.empty()) {
            const std::optional<long long> v = read_whole(s.from);
            if (!v) return refusal{"from", "--from: '" + echoed(s.from) + "' is not a whole number"};
            from = static_cast<long>(*v);
        }
        if (!s.to.empty()) {
            const std::optional<long long> v = read_whole(s.to);
            if (!v) return refusal{"to", "--to: '" + echoed(s.to) + "' is not a whole number"};
            to = static_cast<long>(*v);
        }
        const std::string why = range_refusal(name, from, to, unit, current_entry(), curset.low_f, curset.high_f);
        if (!why.empty())
            return refusal{why.find("greater") != std::string::npos || why.find("top of") != std::string::npos ? "to" : "from", why};
        bounds();
    }

    increment_text = s.increment.empty() ? float_text(curset.incr) : s.increment;
    const std::optional<double> incr = read_decimal(increment_text);
    if (!incr) return refusal{"increment", "--increment: '" + echoed(increment_text) + "' is not a number"};
    if (!(*incr >= min_increment)) return refusal{"increment", "--increment " + echoed(increment_text) + " is below 0.001"};
    if (!std::isfinite(to_float_field(*incr)))
        return refusal{"increment", "--increment " + echoed(increment_text) + " is too large"};
    increment = *incr;
    curset.incr = to_float_field(*incr);
    table_rows = rows_between(curset.min, curset.max, increment, increment_text);
    if (table_rows.count > max_rows)
        return refusal{"increment", name + ": " + std::to_string(table_rows.count) +
                                        " rows are more than a table may have (10000000); use a larger "
                                        "increment or a smaller range"};
    have_table = true;
    last_settings = s;
    return std::nullopt;
}

calib_table current_calib_table() { return {table_curve(), curset, trimmed(current_entry().code)}; }

// A value with its unit as convert reads one: 'C', 'F' or 'R' (ohm).
struct typed_value {
    double value;
    char unit;
    std::string number; // the number as typed, without its unit
};

std::optional<typed_value> read_value(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    static const std::pair<const char*, char> suffixes[] = {
        {"ohms", 'R'}, {"ohm", 'R'}, {"\u2126", 'R'}, {"\u03A9", 'R'}, {"degc", 'C'},
        {"degf", 'F'}, {"\u00B0c", 'C'}, {"\u00B0C", 'C'}, {"\u00B0F", 'F'}, {"\u00B0f", 'F'},
        {"c", 'C'},    {"f", 'F'}};
    char unit = 0;
    for (const auto& [suffix, u] : suffixes) {
        const std::string_view sfx = suffix;
        if (text.size() > sfx.size() && upper(std::string(text.substr(text.size() - sfx.size()))) == upper(std::string(sfx))) {
            text.remove_suffix(sfx.size());
            while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
            unit = u;
            break;
        }
    }
    if (!unit) return std::nullopt;
    const std::optional<double> v = read_decimal(text);
    if (!v) return std::nullopt;
    return typed_value{*v, unit, std::string(text)};
}

// The lines of one conversion, as convert writes them; the message when
// it refuses.
std::string convert_lines(const std::string& text, char out_unit, bool unit_given, const std::string& class_list, bool film,
                          const std::string& u_text, const std::string& k_text, std::vector<std::string>& lines) {
    const table_entry& e = current_entry();
    const std::string name = trimmed(e.code);
    const std::optional<typed_value> v = read_value(text);
    if (!v) {
        if (read_decimal(text)) return name + ": " + echoed(text) + ": no unit (write 100C, 212F or 138.5ohm, or give --in)";
        return name + ": '" + echoed(text) + "' is not a value (write 100C, 212F or 138.5ohm)";
    }
    // The calibration options in the command line's terms.
    calib_options calib;
    for (size_t at = 0; at < class_list.size();) {
        size_t comma = class_list.find(',', at);
        if (comma == std::string::npos) comma = class_list.size();
        if (comma > at) calib.tolerance.push_back(class_list.substr(at, comma - at));
        at = comma + 1;
    }
    calib.film = film;
    const bool from_resistance = v->unit == 'R';
    (from_resistance ? calib.u_r : calib.u_t) = u_text;
    calib.coverage = k_text;
    const curve c = table_curve();
    // A model file's curve is tested against its own range in double (its
    // ends are the ends); a table's against its whole degrees.
    auto limits = [&](char unit) {
        if (table_model) {
            const double lo = table_model->t_lo, hi = table_model->t_hi;
            return unit == 'F' ? std::pair<double, double>(c_to_f(lo), c_to_f(hi)) : std::pair<double, double>(lo, hi);
        }
        return std::pair<double, double>(tconvert(e.tmin_f, unit), tconvert(e.tmax_f, unit));
    };
    auto shown = [](double x) { return number_text(x, -1); };
    double temp_c = 0;
    char band_unit = 'C';
    if (from_resistance) {
        double temp = c.temperature(v->value);
        if (out_unit == 'F') temp = c_to_f(temp);
        const auto [low, high] = limits(out_unit);
        auto r_at = [&](double limit) { return c.resistance(out_unit == 'F' ? f_to_c(limit) : limit); };
        const std::optional<double> within = answer_within_range(
            temp, low, high, out_unit == 'F' ? 0.0018 : 0.001, v->number, r_at(low), r_at(high));
        if (!within)
            return name + ": " + shown(v->value) + " ohm gives no temperature within " + shown(low) + ".." +
                   shown(high) + " " + degrees(out_unit);
        temp = *within;
        temp_c = out_unit == 'F' ? f_to_c(temp) : temp;
        band_unit = out_unit;
        lines.push_back(number_text(temp + 0.0, -1) + " " + degrees(out_unit));
    } else {
        const auto [low, high] = limits(v->unit);
        if (!(v->value >= low && v->value <= high))
            return name + ": " + shown(v->value) + " " + degrees(v->unit) + " is outside " + shown(low) + ".." +
                   shown(high) + " " + degrees(v->unit);
        temp_c = v->unit == 'F' ? f_to_c(v->value) : v->value;
        const double r = c.resistance(temp_c);
        if (!(r >= 0.0) || !std::isfinite(r))
            return name + ": " + shown(v->value) + " " + degrees(v->unit) + " gives no resistance";
        // The band in the unit asked for, else in the value's own.
        band_unit = unit_given ? out_unit : v->unit == 'F' ? 'F' : 'C';
        lines.push_back(number_text(r, -1) + " ohm");
    }
    std::string why;
    const std::vector<std::string> more =
        calib_convert_lines(calib, current_calib_table(), from_resistance, temp_c, band_unit, table_model ? &*table_model : nullptr, why);
    if (!why.empty()) return why;
    lines.insert(lines.end(), more.begin(), more.end());
    return "";
}

// Bytes written to a memory stream by one of the writers.
template <typename Write>
std::string captured(Write write) {
    char* data = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&data, &size);
    if (!out) return {};
    const bool ok = write(out);
    std::fclose(out);
    std::string bytes = ok ? std::string(data, size) : std::string();
    std::free(data);
    return bytes;
}

} // namespace

} // namespace resitab::web

using namespace resitab;
using namespace resitab::web;

extern "C" {

const char* rt_start() {
    std::vector<catalogue_entry> entries;
    const std::string error = parse_catalogue(std::string(catalogue_text), entries);
    if (!error.empty()) return give("{\"ok\":false,\"message\":" + json_string(error) + "}");
    install_catalogue(entries);
    std::string out = "{\"ok\":true,\"tables\":[";
    for (int16_t i = 0; i < ntables; ++i) {
        const table_entry& e = table_list[static_cast<size_t>(i)];
        out += i ? ",\n" : "\n";
        out += "{\"code\":" + json_string(trimmed(e.code)) + ",\"description\":" +
               json_string(e.info ? utf8(e.info) : "") + ",\"r0\":" + float_text(e.r0) + ",\"tcr\":" +
               float_text(e.tcr) + ",\"range_c\":[" + std::to_string(tconvert(e.tmin_f, 'C')) + "," +
               std::to_string(tconvert(e.tmax_f, 'C')) + "],\"range_f\":[" + std::to_string(e.tmin_f) + "," +
               std::to_string(e.tmax_f) + "],\"family\":" + std::to_string(family_of_code(e.code)) + "}";
    }
    out += "],\"subranges\":[";
    for (int n = 1; const its90_subrange_def* def = its90_subrange(n); ++n) {
        out += n > 1 ? ",\n" : "\n";
        out += "{\"number\":" + std::to_string(n) + ",\"low\":" + number_text(def->t_lo) + ",\"high\":" +
               number_text(def->t_hi) + ",\"names\":[";
        for (int i = 0; i < def->n_coef; ++i) out += (i ? "," : "") + json_string(def->names[i]);
        out += "]}";
    }
    return give(out + "]}");
}

const char* rt_model(const char* name, const char* text) {
    have_table = false;
    const std::string label = name;
    if (const std::string why = read_model_source(text, opened_file); !why.empty())
        return give(refusal_json({"model-file", label + ": " + why}));
    const tbl_record& r = opened_file.record;
    return give("{\"ok\":true,\"unit\":\"" + std::string(1, r.curset.unit == 'F' ? 'F' : 'C') +
                "\",\"orientation\":\"" + (r.curset.type == 1 ? "r-t" : "t-r") + "\",\"increment\":" +
                json_string(float_text(r.curset.incr)) + "}");
}

const char* rt_subranges(const char* r_tpw, int low, int high, const char* low_coef, const char* high_coef) {
    have_table = false;
    auto lines = [](std::string_view text) {
        std::vector<std::string> out;
        for (size_t at = 0; at <= text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string_view::npos) end = text.size();
            out.emplace_back(text.substr(at, end - at));
            at = end + 1;
        }
        return out;
    };
    const subrange_form form{trimmed(r_tpw), low, high, lines(low_coef), lines(high_coef)};
    if (const std::string why = read_model_source(model_text_of_form(form), subrange_form_file); !why.empty())
        return give(refusal_json({subrange_form_field(form, why), why}));
    return give("{\"ok\":true}");
}

const char* rt_apply(const char* code, const char* form, const char* c1, const char* c2, const char* c3,
                     const char* c4, const char* r0, const char* unit, const char* orientation, const char* from,
                     const char* to, const char* incr) {
    settings_text s{code, form, {c1, c2, c3, c4}, r0, unit, orientation, from, to, incr};
    if (const std::optional<refusal> r = apply(s)) return give(refusal_json(*r));
    const table_entry& e = current_entry();
    const bool tolerance = tolerance_unavailable(current_calib_table()).empty();
    return give("{\"ok\":true,\"code\":" + json_string(trimmed(e.code)) + ",\"rows\":" +
                std::to_string(table_rows.count) + ",\"min\":" + std::to_string(curset.min) + ",\"max\":" +
                std::to_string(curset.max) + ",\"from\":" + std::to_string(tconvert(curset.low_f, curset.unit)) +
                ",\"to\":" + std::to_string(tconvert(curset.high_f, curset.unit)) + ",\"r0\":" + float_text(e.r0) +
                ",\"increment\":" + number_text(curset.incr) + ",\"heading\":" + json_string(utf8(header_string(curset))) +
                ",\"tolerance\":" + (tolerance ? "true" : "false") + "}");
}

const char* rt_page(double first, double last, int layout) {
    if (!have_table) return give("");
    bounds();
    // A value the script cannot give is the table's start.
    if (!std::isfinite(first)) first = curset.min;
    if (!std::isfinite(last)) last = first;
    float page_first = to_float_field(first), page_last = to_float_field(last);
    std::string body = captured([&](FILE* out) {
        print_page(out, curset, table_curve(), page_first, page_last, static_cast<int16_t>(layout), 80, 2);
        return true;
    });
    // The page's limits as the screen's paging tests them.
    const bool earlier = page_first > curset.min + 0.0001, later = page_last < curset.max - 0.0001;
    std::string out = "{\"first\":" + number_text(page_first) + ",\"last\":" + number_text(page_last) +
                      ",\"previous\":" + (earlier ? number_text(page_first - curset.incr) : "null") +
                      ",\"next\":" + (later ? number_text(page_last + curset.incr) : "null") +
                      ",\"start\":" + std::to_string(curset.min) + ",\"text\":" + json_string(utf8(body)) + "}";
    return give(out);
}

const char* rt_table(const char* format, int decimals) {
    if (!have_table) return give("");
    if (std::string_view(format) == "csv")
        return give(captured([&](FILE* out) {
            return write_csv(out, table_rows, curset, table_curve(), decimals);
        }));
    const table_entry& e = current_entry();
    const curve c = table_curve();
    const std::string meta = table_json_meta(e, curset, c, table_model.has_value(), table_rows, increment);
    return give(captured([&](FILE* out) {
        return write_json(out, meta, table_rows, curset, c, decimals);
    }));
}

const char* rt_convert(const char* value, const char* out_unit, const char* classes, int film, const char* u,
                       const char* k) {
    if (!have_table) return give("{\"ok\":false,\"message\":\"no table\"}");
    std::vector<std::string> lines;
    // No unit asked for: the table's.
    const std::string_view asked = out_unit;
    const char unit = asked.empty() ? (curset.unit == 'F' ? 'F' : 'C') : asked == "F" ? 'F' : 'C';
    const std::string why = convert_lines(value, unit, !asked.empty(), classes, film != 0, u, k, lines);
    if (!why.empty()) return give("{\"ok\":false,\"message\":" + json_string(utf8(why)) + "}");
    std::string out = "{\"ok\":true,\"lines\":[";
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "," : "") + json_string(utf8(lines[i]));
    return give(out + "]}");
}

const char* rt_plot(const char* reference, const char* tolerance_class, int film, int points) {
    if (!have_table) return give("{\"ok\":false,\"message\":\"no table\"}");
    const std::string ref = trimmed(reference);
    const std::string cls_name = trimmed(tolerance_class);
    const char unit = curset.unit == 'F' ? 'F' : 'C';
    const table_entry& e = current_entry();
    const std::string code = trimmed(e.code);
    const double low_c = f_to_c(curset.low_f), high_c = f_to_c(curset.high_f);
    const int n = points < 2 ? 2 : points;
    auto axis = [&](double t_c) { return unit == 'F' ? c_to_f(t_c) : t_c; };
    auto list = [](const std::vector<double>& v) {
        std::string s = "[";
        for (size_t i = 0; i < v.size(); ++i)
            s += (i ? "," : "") + (std::isfinite(v[i]) ? number_text(v[i]) : std::string("null"));
        return s + "]";
    };
    const std::string t_label = unit == 'F' ? "Temperature (\u00B0F)" : "Temperature (\u00B0C)";
    std::vector<double> x, y;
    std::vector<double> t_c(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) t_c[static_cast<size_t>(i)] = low_c + (high_c - low_c) * i / (n - 1);
    std::string title, y_label, series_label = code;
    const curve c = table_curve();
    std::vector<extra_column> dev;
    if (!ref.empty()) {
        calib_table table = current_calib_table();
        table.settings.type = 0;
        const int16_t found = resitab::find_code(ref);
        std::string why;
        if (found < 0) {
            why = ref + ": no such table in the catalogue (resitab list shows them)";
        } else {
            const table_entry& other = table_list[static_cast<size_t>(found)];
            why = add_deviation_column(trimmed(other.code), entry_curve(other, family_of_code(other.code)), table, dev);
        }
        if (!why.empty()) return give("{\"ok\":false,\"message\":" + json_string(utf8(why)) + "}");
        title = "Deviation from " + upper(ref) + " at the same temperature";
        y_label = "Deviation from " + upper(ref) + " (m\u2126)";
        series_label = code + " minus " + upper(ref);
    } else {
        title = "Resistance over temperature";
        y_label = "Resistance (\u2126)";
    }
    for (double temp : t_c) {
        const double r = c.resistance(temp);
        const bool ok = r >= 0.0 && std::isfinite(r);
        x.push_back(axis(temp));
        if (dev.empty()) {
            y.push_back(ok ? r : NAN);
        } else {
            const std::optional<double> d = dev[0].value(row_point{temp, ok ? r : NAN});
            y.push_back(d ? *d : NAN);
        }
    }
    if (std::none_of(y.begin(), y.end(), [](double v) { return std::isfinite(v); }))
        return give("{\"ok\":false,\"message\":" + json_string(utf8(plot_no_value(code, ref.empty() ? "" : upper(ref)))) + "}");
    std::string out = "{\"ok\":true,\"title\":" + json_string(title) + ",\"x_label\":" + json_string(t_label) +
                      ",\"y_label\":" + json_string(y_label) + ",\"series\":[{\"label\":" +
                      json_string(series_label) + ",\"x\":" + list(x) + ",\"y\":" + list(y) + "}],\"bands\":[";
    if (!cls_name.empty() && !ref.empty()) {
        const std::optional<tol_class> cls = tol_class_from_name(cls_name);
        if (!cls) return give("{\"ok\":false,\"message\":" + json_string("--tolerance " + cls_name + ": no such class (AA, A, B, C, ASTM-A, ASTM-B)") + "}");
        const element_build build = film ? element_build::film : element_build::wire_wound;
        // The band belongs to the nominal curve the deviation is taken from:
        // that curve is made current for it, and the table's settings are
        // applied again afterwards.
        const settings_text table = last_settings;
        settings_text nominal;
        nominal.code = ref;
        nominal.unit = "C";
        nominal.orientation = "t-r";
        std::string why;
        std::vector<extra_column> tol;
        if (const std::optional<refusal> r = apply(nominal)) why = r->message;
        else why = add_tolerance_columns(*cls, build, current_calib_table(), tol);
        const curve nominal_curve = table_curve();
        std::vector<double> lo, hi;
        if (why.empty())
            for (double temp : t_c) {
                const double r = nominal_curve.resistance(temp);
                const std::optional<double> b = tol[1].value(row_point{temp, r});
                lo.push_back(b ? -*b * 1000 : NAN);
                hi.push_back(b ? *b * 1000 : NAN);
            }
        apply(table);
        if (!why.empty()) return give("{\"ok\":false,\"message\":" + json_string(utf8(why)) + "}");
        const bool astm = *cls == tol_class::astm_a || *cls == tol_class::astm_b;
        const std::string label = std::string("Tolerance ") + (astm ? "grade " : "class ") + tol_class_name(*cls) +
                                  (astm ? "" : film ? " (film)" : " (wire-wound)");
        out += "{\"label\":" + json_string(label) + ",\"x\":" + list(x) + ",\"lo\":" + list(lo) + ",\"hi\":" + list(hi) + "}";
    }
    return give(out + "]}");
}

} // extern "C"
