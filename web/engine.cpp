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
#include "platform/files.h"
#include "platform/narrow.h"
#include "platform/numbers.h"
#include "values/convert.h"
#include "values/plot_text.h"
#include "values/work_table.h"
#include "web/catalogue_text.h"

namespace resitab::web {

namespace {

// The text the last call returned; the script copies it before the next.
std::string answer;

const char* give(std::string text) {
    answer = std::move(text);
    return answer.c_str();
}

std::string trimmed(std::string_view s) { return std::string(trim_blanks(s)); }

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

// The catalogue carried in the page, read once by rt_start.
work_catalogue catalogue;

// The tables a model file's text made: the file opened last, and the model
// file the subrange form stands for (as the form held it last).
std::optional<work_table> opened_file, subrange_form_file;

// The table of the last accepted settings, as the command line makes the
// table of the same options.
std::optional<work_table> table;
row_span table_rows;
double increment = 1.0;

// The field of a range refusal: the top end when the message is about it.
std::string range_field(const std::string& why) {
    return why.find("greater") != std::string::npos || why.find("top of") != std::string::npos ? "to" : "from";
}

// The table of the settings, in the command line's order and with its
// messages; the refusal otherwise.
std::optional<refusal> make_table(const settings_text& s, work_table& out, row_span& rows, double& incr) {
    work_table t;
    if (s.form == "model") {
        if (!opened_file) return refusal{"model-file", "no model file opened"};
        t = *opened_file;
    } else if (s.form == "sub") {
        if (!subrange_form_file) return refusal{"subranges", "no subranges given"};
        t = *subrange_form_file;
    } else {
        const int n = catalogue.find(s.code);
        if (n < 0) return refusal{"code", no_such_table(s.code)};
        t = table_of_entry(catalogue, static_cast<std::size_t>(n));
    }

    const std::string& form = s.form;
    if (form == "cvd" || form == "adb") {
        const char* option = form == "cvd" ? "--cvd" : "--adb";
        double v[3];
        for (size_t i = 0; i < 3; ++i) {
            const std::optional<double> x = read_decimal(s.coef[i]);
            if (!x) return refusal{"coef" + std::to_string(i), not_a_number(option, s.coef[i])};
            v[i] = *x;
        }
        if (form == "adb") abc_from_callendar({v[0], v[1], v[2]}, v);
        if (const std::string why = take_checked_cvd(t, v[0], v[1], v[2]); !why.empty()) return refusal{"coef", why};
    } else if (form == "its") {
        double v[4];
        for (size_t i = 0; i < 4; ++i) {
            const std::optional<double> x = read_decimal(s.coef[i]);
            if (!x) return refusal{"coef" + std::to_string(i), not_a_number("--its", s.coef[i])};
            v[i] = *x;
        }
        if (const std::string why = take_checked_its(t, v[0], v[1], v[2], v[3]); !why.empty()) return refusal{"coef", why};
    }
    if (!s.r0.empty()) {
        const std::optional<double> r0 = read_decimal(s.r0);
        if (!r0) return refusal{"r0", not_a_number("--r0", s.r0)};
        if (const std::string why = take_checked_r0(t, *r0, s.r0); !why.empty()) return refusal{"r0", why};
    }
    set_bounds(t);

    take_unit(t, s.unit == "F" ? 'F' : 'C');
    take_orientation(t, s.orientation == "r-t" ? 1 : 0);
    if (!s.from.empty() || !s.to.empty()) {
        std::optional<long> from, to;
        if (!s.from.empty()) {
            const std::optional<long long> v = read_whole(s.from);
            if (!v) return refusal{"from", not_a_whole_number("--from", s.from)};
            from = static_cast<long>(*v);
        }
        if (!s.to.empty()) {
            const std::optional<long long> v = read_whole(s.to);
            if (!v) return refusal{"to", not_a_whole_number("--to", s.to)};
            to = static_cast<long>(*v);
        }
        if (const std::string why = take_range(t, from, to); !why.empty()) return refusal{range_field(why), why};
    }
    if (const std::string why = take_increment(t, s.increment, rows, incr); !why.empty())
        return refusal{"increment", why};
    out = t;
    return std::nullopt;
}

// Makes the table of the settings the page's; after a refusal there is none.
std::optional<refusal> apply(const settings_text& s) {
    table.reset();
    work_table t;
    row_span rows;
    double incr = 1;
    if (std::optional<refusal> r = make_table(s, t, rows, incr)) return r;
    table = t;
    table_rows = rows;
    increment = incr;
    return std::nullopt;
}

// Reads a model file's text as the command line reads a model file named
// as CURVE: the table it makes in out, or the reader's message.
std::string read_model_text(const std::string& text, std::optional<work_table>& out) {
    out.reset();
    work_table t;
    if (std::string why = table_of_file(catalogue, text, t); !why.empty()) return why;
    out = t;
    return "";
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
    catalogue = work_catalogue{};
    const std::string error = parse_catalogue(std::string(catalogue_text), catalogue.entries);
    if (!error.empty()) return give("{\"ok\":false,\"message\":" + json_string(error) + "}");
    std::string out = "{\"ok\":true,\"tables\":[";
    for (std::size_t i = 0; i < catalogue.entries.size(); ++i) {
        const catalogue_entry& e = catalogue.entries[i];
        out += i ? ",\n" : "\n";
        out += "{\"code\":" + json_string(trimmed(e.code)) + ",\"description\":" + json_string(utf8(e.info)) +
               ",\"r0\":" + float_text(e.r0) + ",\"tcr\":" + float_text(e.tcr) + ",\"range_c\":[" +
               std::to_string(tconvert(e.tmin_f, 'C')) + "," + std::to_string(tconvert(e.tmax_f, 'C')) +
               "],\"range_f\":[" + std::to_string(e.tmin_f) + "," + std::to_string(e.tmax_f) +
               "],\"family\":" + std::to_string(table_of_entry(catalogue, i).family) + "}";
    }
    out += "],\"subranges\":[";
    for (int n = 1; const its90_subrange_def* def = its90_subrange(n); ++n) {
        out += n > 1 ? ",\n" : "\n";
        out += "{\"number\":" + std::to_string(n) + ",\"low\":" + number_text(def->t_lo) + ",\"high\":" +
               number_text(def->t_hi) + ",\"names\":[";
        for (int i = 0; i < def->n_coef; ++i) out += (i ? "," : "") + json_string(def->names[i]);
        out += "]}";
    }
    // The limit of every file a user names, which the page holds a chosen
    // file to before reading it, with the command line's message.
    out += "],\"file_limit\":{\"bytes\":" + std::to_string(user_file_limit) +
           ",\"message\":" + json_string(user_file_too_long) + "}";
    return give(out + "}");
}

const char* rt_model(const char* name, const char* text) {
    table.reset();
    const std::string label = name;
    if (const std::string why = read_model_text(text, opened_file); !why.empty())
        return give(refusal_json({"model-file", label + ": " + why}));
    const table_settings& s = opened_file->settings;
    return give("{\"ok\":true,\"unit\":\"" + std::string(1, s.unit == 'F' ? 'F' : 'C') + "\",\"orientation\":\"" +
                (s.type == 1 ? "r-t" : "t-r") + "\",\"increment\":" + json_string(float_text(s.incr)) + "}");
}

const char* rt_subranges(const char* r_tpw, int low, int high, const char* low_coef, const char* high_coef) {
    table.reset();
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
    if (const std::string why = read_model_text(model_text_of_form(form), subrange_form_file); !why.empty())
        return give(refusal_json({subrange_form_field(form, why), why}));
    return give("{\"ok\":true}");
}

const char* rt_apply(const char* code, const char* form, const char* c1, const char* c2, const char* c3,
                     const char* c4, const char* r0, const char* unit, const char* orientation, const char* from,
                     const char* to, const char* incr) {
    settings_text s{code, form, {c1, c2, c3, c4}, r0, unit, orientation, from, to, incr};
    if (const std::optional<refusal> r = apply(s)) return give(refusal_json(*r));
    const table_settings& set = table->settings;
    const bool tolerance = tolerance_unavailable(table->calib()).empty();
    return give("{\"ok\":true,\"code\":" + json_string(table->code()) + ",\"rows\":" +
                std::to_string(table_rows.count) + ",\"min\":" + std::to_string(set.min) + ",\"max\":" +
                std::to_string(set.max) + ",\"from\":" + std::to_string(tconvert(set.low_f, set.unit)) +
                ",\"to\":" + std::to_string(tconvert(set.high_f, set.unit)) + ",\"r0\":" + float_text(table->entry.r0) +
                ",\"increment\":" + number_text(set.incr) + ",\"heading\":" + json_string(utf8(header_string(set))) +
                ",\"tolerance\":" + (tolerance ? "true" : "false") + "}");
}

const char* rt_page(double first, double last, int layout) {
    if (!table) return give("");
    table_settings set = table->settings;
    // A value the script cannot give is the table's start.
    if (!std::isfinite(first)) first = set.min;
    if (!std::isfinite(last)) last = first;
    float page_first = to_float_field(first), page_last = to_float_field(last);
    std::string body = captured([&](FILE* out) {
        print_page(out, set, table->table_curve(), page_first, page_last, static_cast<int16_t>(layout), 80, 2);
        return true;
    });
    // The page's limits as the screen's paging tests them.
    const bool earlier = page_first > set.min + 0.0001, later = page_last < set.max - 0.0001;
    std::string out = "{\"first\":" + number_text(page_first) + ",\"last\":" + number_text(page_last) +
                      ",\"previous\":" + (earlier ? number_text(page_first - set.incr) : "null") +
                      ",\"next\":" + (later ? number_text(page_last + set.incr) : "null") +
                      ",\"start\":" + std::to_string(set.min) + ",\"text\":" + json_string(utf8(body)) + "}";
    return give(out);
}

const char* rt_table(const char* format, int decimals) {
    if (!table) return give("");
    const curve c = table->table_curve();
    if (std::string_view(format) == "csv")
        return give(captured([&](FILE* out) { return write_csv(out, table_rows, table->settings, c, decimals); }));
    const std::string meta = table_json_meta(table->entry, table->settings, c, table->exact_r0(), table_rows, increment);
    return give(captured([&](FILE* out) { return write_json(out, meta, table_rows, table->settings, c, decimals); }));
}

const char* rt_convert(const char* value, const char* out_unit, const char* classes, int film, const char* u,
                       const char* k) {
    if (!table) return give("{\"ok\":false,\"message\":\"no table\"}");
    // The calibration options in the command line's terms.
    calib_options calib;
    const std::string class_list = classes;
    for (size_t at = 0; at < class_list.size();) {
        size_t comma = class_list.find(',', at);
        if (comma == std::string::npos) comma = class_list.size();
        if (comma > at) calib.tolerance.push_back(class_list.substr(at, comma - at));
        at = comma + 1;
    }
    calib.film = film != 0;
    const std::string text = value;
    const std::optional<typed_value> typed = read_value(text, 0);
    (typed && typed->unit == 'R' ? calib.u_r : calib.u_t) = u;
    calib.coverage = k;
    auto refused = [](const std::string& why) { return give("{\"ok\":false,\"message\":" + json_string(utf8(why)) + "}"); };
    if (const std::string why = check_convert_options(calib, table->calib()); !why.empty()) return refused(why);
    // No unit asked for: the table's.
    const std::string_view asked = out_unit;
    const char unit = asked.empty() ? (table->settings.unit == 'F' ? 'F' : 'C') : asked == "F" ? 'F' : 'C';
    const convert_run run{*table, table->code(), table->table_curve(), table->calib(), calib, 0, unit, !asked.empty(), -1};
    const conversion result = convert_one(run, text);
    if (result.status) return refused(result.why);
    return give("{\"ok\":true,\"text\":" + json_string(utf8(result.text)) + "}");
}

const char* rt_plot(const char* reference, const char* tolerance_class, int film, int points) {
    if (!table) return give("{\"ok\":false,\"message\":\"no table\"}");
    auto refused = [](const std::string& why) { return give("{\"ok\":false,\"message\":" + json_string(utf8(why)) + "}"); };
    const std::string ref = trimmed(reference);
    const std::string cls_name = trimmed(tolerance_class);
    const table_settings& set = table->settings;
    const char unit = set.unit == 'F' ? 'F' : 'C';
    const std::string code = table->code();
    const double low_c = f_to_c(set.low_f), high_c = f_to_c(set.high_f);
    const int n = points < 2 ? 2 : points;
    auto axis = [&](double t_c) { return unit == 'F' ? c_to_f(t_c) : t_c; };
    auto list = [](const std::vector<double>& v) {
        std::string s = "[";
        for (size_t i = 0; i < v.size(); ++i)
            s += (i ? "," : "") + (std::isfinite(v[i]) ? number_text(v[i]) : std::string("null"));
        return s + "]";
    };
    std::vector<double> x, y;
    std::vector<double> t_c(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) t_c[static_cast<size_t>(i)] = low_c + (high_c - low_c) * i / (n - 1);
    std::string series_label = code, ref_code;
    const curve c = table->table_curve();
    std::vector<extra_column> dev;
    if (!ref.empty()) {
        calib_table deviation_on = table->calib();
        deviation_on.settings.type = 0;
        curve other;
        std::string why = catalogue_curve(catalogue, ref, other, ref_code);
        if (why.empty()) why = add_deviation_column(ref_code, other, deviation_on, dev);
        if (!why.empty()) return refused(why);
        series_label = code + " minus " + ref_code;
    }
    const plot_text words = curve_plot_text(ref_code, false, unit);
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
        return refused(plot_no_value(code, ref_code));
    std::string out = "{\"ok\":true,\"title\":" + json_string(utf8(words.title)) + ",\"x_label\":" +
                      json_string(utf8(words.x_label)) + ",\"y_label\":" + json_string(utf8(words.y_label)) +
                      ",\"series\":[{\"label\":" +
                      json_string(series_label) + ",\"x\":" + list(x) + ",\"y\":" + list(y) + "}],\"bands\":[";
    if (!cls_name.empty() && !ref.empty()) {
        tol_class cls;
        if (const std::string why = tolerance_class_of(cls_name, cls); !why.empty()) return refused(why);
        const element_build build = film ? element_build::film : element_build::wire_wound;
        // The band belongs to the nominal curve the deviation is taken from.
        const int found = catalogue.find(ref);
        const work_table nominal = table_of_entry(catalogue, static_cast<std::size_t>(found));
        std::vector<extra_column> tol;
        if (const std::string why = add_tolerance_columns(cls, build, nominal.calib(), tol); !why.empty())
            return refused(why);
        const curve nominal_curve = nominal.table_curve();
        std::vector<double> lo, hi;
        for (double temp : t_c) {
            const double r = nominal_curve.resistance(temp);
            const std::optional<double> b = tol[1].value(row_point{temp, r});
            lo.push_back(b ? -*b * 1000 : NAN);
            hi.push_back(b ? *b * 1000 : NAN);
        }
        out += "{\"label\":" + json_string(utf8(tolerance_band_label(cls, build))) + ",\"x\":" + list(x) + ",\"lo\":" + list(lo) + ",\"hi\":" + list(hi) + "}";
    }
    return give(out + "]}");
}

} // extern "C"
