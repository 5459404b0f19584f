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
#include <tuple>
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
#include "output/catalogue_forms.h"
#include "output/document.h"
#include "output/export.h"
#include "output/formats.h"
#include "output/page.h"
#include "output/plot.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/json_writer.h"
#include "platform/narrow.h"
#include "platform/numbers.h"
#include "platform/textstream.h"
#include "values/convert.h"
#include "values/firmware_request.h"
#include "values/plot_data.h"
#include "values/plot_text.h"
#include "values/refusal.h"
#include "values/sources.h"
#include "values/work_table.h"
#include "web/settings.h"

namespace resitab::web {

namespace {

// The text the last call returned; the script copies it before the next.
std::string answer;

// The pointer is into answer's own buffer, so the next call to give invalidates it. A C caller
// cannot own a std::string, which is why the text has to live here past the return.
const char* give(std::string text) {
    answer = std::move(text);
    return answer.c_str();
}

std::string trimmed(std::string_view s) { return std::string(trim_blanks(s)); }

// CP437 text as UTF-8, line ends kept.
std::string utf8(std::string_view cp437_text) { return cp437::text_to_utf8(cp437_text); }

// A refusal: the field it belongs to, the command line's message, and,
// for a setting of the table, what was refused as a value, which the page
// words in its own terms.
struct refusal {
    std::string field, message;
    std::optional<setting_refusal> what = std::nullopt;

    refusal(std::string f, std::string m, std::optional<setting_refusal> w = std::nullopt)
        : field(std::move(f)), message(std::move(m)), what(std::move(w)) {}
};

refusal refused_setting(std::string field, const setting_refusal& r) {
    return refusal{std::move(field), command_line_words(r), r};
}

// A setting's refusal as the page reads it: {"setting", "kind", and what
// of "typed", "table", "low", "high", "value", "index", "count", "unit",
// "from", "to" it has}.
void write_setting_refusal(json_writer& w, const setting_refusal& r) {
    static constexpr const char* kinds[] = {"not_a_number", "not_whole",   "below",   "too_large",
                                            "too_many_rows", "outside",    "reversed", "too_low",
                                            "too_high",     "not_a_value", "no_unit", "no_answer",
                                            "not_combined"};
    static_assert(std::size(kinds) == static_cast<std::size_t>(refusal_kind::not_combined) + 1);
    w.begin_object().key("setting").string(r.setting).key("kind").string(kinds[static_cast<int>(r.kind)]);
    if (!r.typed.empty()) w.key("typed").string(utf8(r.typed));
    if (!r.table.empty()) w.key("table").string(utf8(r.table));
    if (std::isfinite(r.low)) w.key("low").number(r.low);
    if (std::isfinite(r.high)) w.key("high").number(r.high);
    if (std::isfinite(r.value)) w.key("value").number(r.value);
    if (r.index >= 0) w.key("index").integer(r.index);
    if (r.kind == refusal_kind::too_many_rows) w.key("count").integer(r.count);
    w.key("unit").string(std::string(1, r.unit));
    if (r.limits_unit) w.key("limits_unit").string(std::string(1, r.limits_unit));
    if (r.setting == "range" || r.kind == refusal_kind::not_combined) w.key("from").integer(r.from).key("to").integer(r.to);
    w.end_object();
}

// An answer object: {"ok":true, ...} with what add writes after "ok".
template <typename Add>
const char* answer_object(Add add) {
    json_writer w;
    w.begin_object().key("ok").boolean(true);
    add(w);
    w.end_object();
    return give(w.text());
}

// {"ok":false, "field", "message"}; a refusal that names no field has none.
const char* refused(const refusal& r) {
    json_writer w;
    w.begin_object().key("ok").boolean(false);
    if (!r.field.empty()) w.key("field").string(r.field);
    w.key("message").string(utf8(r.message));
    if (r.what) write_setting_refusal(w.key("refusal"), *r.what);
    w.end_object();
    return give(w.text());
}

// ---- the table of the last accepted settings ------------------------------

// The catalogue carried in the page, read once by rt_start.
work_catalogue catalogue;

// The tables a model file's text made: the file opened last, and the model
// file the subrange form stands for (as the form held it last).
std::optional<work_table> opened_file, subrange_form_file;

// The page's table pages: the screen's, four columns of two 10-row blocks.
constexpr int16_t page_width = 80, page_blocks_shown = 2;

// The table of the last accepted settings, as the command line makes the
// table of the same options; and the stages on the way there, which the
// converter and the plot work on while a later field is refused: the curve
// (its coefficients and R0, the unit and orientation), which a conversion
// needs, and the curve over its range, which a plot needs.
std::optional<work_table> table, curve_stage, range_stage;
// These two belong to table and are set together with it in apply. A refusal resets only table, so
// test table before reading either of them.
row_span table_rows;
double increment = 1.0;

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
    // A coefficient that is no number: its field, as its option names it.
    auto no_number = [&](const char* setting, size_t i) {
        setting_refusal r = refusal_of(setting, refusal_kind::not_a_number, s.coef[i]);
        r.index = static_cast<int>(i);
        return refused_setting("coef" + std::to_string(i), r);
    };
    if (form == "cvd" || form == "adb") {
        const char* setting = form == "cvd" ? "cvd" : "adb";
        double v[3];
        for (size_t i = 0; i < 3; ++i) {
            const std::optional<double> x = read_decimal(s.coef[i]);
            if (!x) return no_number(setting, i);
            v[i] = *x;
        }
        if (form == "adb") abc_from_callendar({v[0], v[1], v[2]}, v);
        if (const std::optional<setting_refusal> r = take_checked_cvd(t, v[0], v[1], v[2]))
            return refused_setting("coef", *r);
    } else if (form == "its") {
        double v[4];
        for (size_t i = 0; i < 4; ++i) {
            const std::optional<double> x = read_decimal(s.coef[i]);
            if (!x) return no_number("its", i);
            v[i] = *x;
        }
        if (const std::optional<setting_refusal> r = take_checked_its(t, v[0], v[1], v[2], v[3]))
            return refused_setting("coef", *r);
    }
    if (!s.r0.empty()) {
        const std::optional<double> r0 = read_decimal(s.r0);
        if (!r0)
            return refused_setting("r0", refusal_of("r0", refusal_kind::not_a_number, s.r0));
        if (const std::optional<setting_refusal> r = take_checked_r0(t, *r0, s.r0)) return refused_setting("r0", *r);
    }
    set_bounds(t);

    take_unit(t, s.unit == "F" ? 'F' : 'C');
    take_orientation(t, s.orientation == "r-t" ? 1 : 0);
    curve_stage = t;
    if (!s.from.empty() || !s.to.empty()) {
        std::optional<long> ends[2];
        const std::string* typed[2] = {&s.from, &s.to};
        for (int i = 0; i < 2; ++i) {
            if (typed[i]->empty()) continue;
            const std::optional<long long> v = read_whole(*typed[i]);
            const char* setting = i == 0 ? "from" : "to";
            if (!v) {
                setting_refusal r = refusal_of(setting, refusal_kind::not_whole, *typed[i]);
                r.unit = t.settings.unit;
                return refused_setting(setting, r);
            }
            ends[i] = static_cast<long>(*v);
        }
        // The bottom's refusal by the bottom, the others by the top.
        if (const std::optional<setting_refusal> r = take_range(t, ends[0], ends[1]))
            return refused_setting(r->kind == refusal_kind::too_low ? "from" : "to", *r);
    }
    range_stage = t;
    if (const std::optional<setting_refusal> r = take_increment(t, s.increment, rows, incr))
        return refused_setting("increment", *r);
    out = t;
    return std::nullopt;
}

void forget_tables() {
    table.reset();
    curve_stage.reset();
    range_stage.reset();
}

// Makes the table of the settings the page's; after a refusal there is none
// (but the stages before the refused field stay).
std::optional<refusal> apply(const settings_text& s) {
    forget_tables();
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
    // A failed read also drops the file read before it; applying the form that uses it is then
    // refused until a read succeeds.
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
    // The low subrange comes first because the loop below counts positions in this order to match
    // the K of a message.
    const std::pair<int, const char*> chosen[] = {{form.low, "sub-low-"}, {form.high, "sub-high-"}};
    // "model.subranges[K].coefficients.NAME ...": the K-th subrange written.
    const std::string list = "model.subranges[";
    std::string name;
    // Stays -1 when the message gives no subrange number; the coefficient's name is then looked
    // for in both chosen subranges.
    int written = -1;
    if (why.starts_with(list) && why.size() > list.size() + 1) {
        // One character is enough for the index, as the form holds at most two subranges and K is
        // 0 or 1.
        written = why[list.size()] - '0';
        const std::string coefficients = "].coefficients.";
        // For "model.subranges[1].coefficients.a7 ..." the digit is at 16, "].coefficients."
        // starts at 17 and is 15 long, so the name starts at 32 and runs to the next space:
        // written is 1 and name is "a7".
        if (why.compare(list.size() + 1, coefficients.size(), coefficients) == 0) {
            const size_t at = list.size() + 1 + coefficients.size();
            name = why.substr(at, why.find(' ', at) - at);
        }
    } else if (const size_t eq = why.find(" = "); eq != std::string::npos && why.find(' ') == eq) {
        // The test above also wants the first space of the message to be the one before "=", so a
        // sentence that merely contains " = " further on is not taken for a name.
        name = why.substr(0, eq); // "b1 = 2 is outside -1..1 ..."
    }
    // Counts only the subranges really chosen. With low 0 and high 7 the low one is skipped
    // without counting, so K = 0 means the high one.
    int k = 0;
    for (const auto& [n, prefix] : chosen) {
        const its90_subrange_def* def = its90_subrange(n);
        if (!def) continue;
        // A numbered message is compared only with its own subrange. Without a number the low
        // subrange is tried first, and the index of the matching name becomes the end of the
        // field's name, as in "sub-high-0".
        if (written < 0 || written == k)
            for (int i = 0; i < def->n_coef; ++i)
                if (name == def->names[i]) return prefix + std::to_string(i);
        ++k;
    }
    // Reached when the message names no coefficient of a chosen subrange, so it is shown at the
    // choice itself.
    return "subranges";
}

// The first field of the subrange form that holds no number, as a refusal
// of that field (its setting R_TPW or the coefficient's name), which the
// page words; the model file's reader words it by its member instead.
std::optional<refusal> form_not_a_number(const subrange_form& form) {
    auto check = [](const std::string& text, const std::string& setting, std::string field) -> std::optional<refusal> {
        if (read_decimal(text)) return std::nullopt;
        return refused_setting(std::move(field), refusal_of(setting, refusal_kind::not_a_number, text));
    };
    if (std::optional<refusal> r = check(form.r_tpw, "R_TPW", "sub-rtpw")) return r;
    const std::tuple<int, const std::vector<std::string>*, const char*> sides[] = {
        {form.low, &form.low_coef, "sub-low-"}, {form.high, &form.high_coef, "sub-high-"}};
    for (const auto& [n, texts, prefix] : sides) {
        const its90_subrange_def* def = its90_subrange(n);
        if (!def) continue;
        for (std::size_t i = 0; i < static_cast<std::size_t>(def->n_coef); ++i)
            if (std::optional<refusal> r = check(i < texts->size() ? (*texts)[i] : std::string(), def->names[i],
                                                 prefix + std::to_string(i)))
                return r;
    }
    return std::nullopt;
}

// The tolerance classes the page ticked ("A,B"), and film, as the command
// line's calibration options.
calib_options class_options(const std::string& classes, int film) {
    calib_options calib;
    for (size_t at = 0; at < classes.size();) {
        size_t comma = classes.find(',', at);
        if (comma == std::string::npos) comma = classes.size();
        if (comma > at) calib.tolerance.push_back(classes.substr(at, comma - at));
        at = comma + 1;
    }
    calib.film = film != 0;
    return calib;
}

// Bytes written to a memory stream by one of the writers (write gives
// false when it failed).
template <typename Write>
std::string captured(Write write) {
    // open_memstream allocates the buffer and sets data and size, but they are only dependable
    // after a flush or close. Hence the order: write, close, copy, and then free, which is the
    // caller's duty.
    char* data = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&data, &size);
    if (!out) return {};
    const bool ok = write(out);
    std::fclose(out);
    // A writer that reports failure gives an empty string, not the part it had written.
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
    const std::string error = read_bundled_catalogue(catalogue);
    if (!error.empty()) return refused({"", error});
    // The catalogue as `resitab list --format json` gives it.
    const std::string tables = captured([](FILE* out) { return !write_catalogue_json(out, catalogue.entries); });
    return answer_object([&](json_writer& w) {
        w.key("catalogue").raw(tables);
        w.key("subranges").begin_array();
        for (int n = 1; const its90_subrange_def* def = its90_subrange(n); ++n) {
            w.line_break().begin_object().key("number").integer(n).key("low").number(def->t_lo);
            w.key("high").number(def->t_hi).key("names").begin_array();
            for (int i = 0; i < def->n_coef; ++i) w.string(def->names[i]);
            w.end_array().end_object();
        }
        w.end_array();
        // The table formats the page offers, by the registry.
        w.line_break().key("formats").begin_array();
        for (const output_format* f : formats_of("table")) {
            if (!f->in_page) continue;
            w.begin_object().key("name").string(f->name).key("extension").string(f->extension);
            w.key("mime").string(f->mime).end_object();
        }
        w.end_array();
        // The forms of a table for firmware, by the registry.
        w.line_break().key("firmware_forms").begin_array();
        for (const output_format* f : formats_of("firmware")) {
            w.begin_object().key("name").string(f->name).key("noun").string(f->noun);
            w.key("default").boolean(f->is_default).end_object();
        }
        w.end_array();
        w.line_break().key("settings").begin_array();
        for (const settings_member& m : settings_schema) {
            w.begin_object().key("key").string(m.key);
            w.key("kind").string(m.kind == member_kind::text ? "text" : "texts").end_object();
        }
        w.end_array();
        // The limit of every file a user names, which the page holds a
        // chosen file to before reading it, with the command line's message.
        w.line_break().key("file_limit").begin_object().key("bytes").integer(static_cast<long long>(user_file_limit));
        w.key("message").string(user_file_too_long).end_object();
    });
}

const char* rt_model(const char* name, const char* text) {
    forget_tables();
    const std::string label = name;
    if (const std::string why = read_model_text(text, opened_file); !why.empty())
        return refused({"model-file", label + ": " + why});
    const table_settings& s = opened_file->settings;
    return answer_object([&](json_writer& w) {
        w.key("unit").string(s.unit == 'F' ? "F" : "C").key("orientation").string(s.type == 1 ? "r-t" : "t-r");
        w.key("increment").string(float_text(s.incr));
    });
}

const char* rt_subranges(const char* r_tpw, int low, int high, const char* low_coef, const char* high_coef) {
    forget_tables();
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
    if (const std::optional<refusal> r = form_not_a_number(form)) return refused(*r);
    if (const std::string why = read_model_text(model_text_of_form(form), subrange_form_file); !why.empty())
        return refused({subrange_form_field(form, why), why, subrange_form_refusal(form)});
    return answer_object([](json_writer&) {});
}

const char* rt_apply(const char* settings_json) {
    settings_text s;
    if (const std::string why = read_settings(settings_json, s); !why.empty()) {
        forget_tables();
        return refused({"settings", "settings: " + why});
    }
    if (const std::optional<refusal> r = apply(s)) {
        // What still works: a curve to convert with, a range to plot.
        json_writer w;
        w.begin_object().key("ok").boolean(false).key("field").string(r->field);
        w.key("message").string(utf8(r->message));
        if (r->what) write_setting_refusal(w.key("refusal"), *r->what);
        w.key("curve").boolean(curve_stage.has_value()).key("range").boolean(range_stage.has_value()).end_object();
        return give(w.text());
    }
    const table_settings& set = table->settings;
    const bool tolerance = tolerance_unavailable(table->calib()).empty();
    return answer_object([&](json_writer& w) {
        w.key("code").string(table->code()).key("rows").integer(table_rows.count);
        w.key("min").integer(set.min).key("max").integer(set.max);
        w.key("from").integer(tconvert(set.low_f, set.unit)).key("to").integer(tconvert(set.high_f, set.unit));
        w.key("r0").raw(float_text(table->entry.r0)).key("increment").number(set.incr);
        w.key("heading").string(utf8(header_string(set))).key("tolerance").boolean(tolerance);
    });
}

const char* rt_page(double first, double last, int layout) {
    if (!table) return give("");
    table_settings set = table->settings;
    // A value the script cannot give is the table's start.
    if (!std::isfinite(first)) first = set.min;
    if (!std::isfinite(last)) last = first;
    if (layout == 2) {
        first = last = last_page_first(set, page_width, page_blocks_shown);
        layout = 0;
    }
    float page_first = to_float_field(first), page_last = to_float_field(last);
    const std::string body = captured([&](FILE* out) {
        print_page(out, set, table->table_curve(), page_first, page_last, static_cast<int16_t>(layout), page_width,
                   page_blocks_shown);
        return true;
    });
    // The page's limits as the screen's paging tests them.
    const bool earlier = page_first > set.min + 0.0001, later = page_last < set.max - 0.0001;
    json_writer w;
    w.begin_object().key("first").number(page_first).key("last").number(page_last).key("previous");
    if (earlier)
        w.number(page_first - set.incr);
    else
        w.null();
    w.key("next");
    if (later)
        w.number(page_last + set.incr);
    else
        w.null();
    w.key("start").integer(set.min).key("text").string(utf8(body)).end_object();
    return give(w.text());
}

const char* rt_table(const char* format, int decimals, double from, double to) {
    const output_format* f = find_format("table", format);
    if (!table || !f || !f->in_page) return give("");
    table_output t = table->output(table_rows, increment);
    t.decimals = decimals;
    t.part = {static_cast<long long>(from), static_cast<long long>(to)};
    const table_writer write = std::get<table_writer>(f->writer);
    return give(captured([&](FILE* out) { return !write(out, t); }));
}

const char* rt_document(const char* paper_name) {
    if (!table) return refused({"", "no table"});
    const paper_size& paper = std::string_view(paper_name) == "letter" ? paper_letter : paper_a4;
    const table_output t = table->output(table_rows, increment);
    // The printed document's UTF-8 text, as table -f printer and -f pdf
    // make it, a page between form feeds.
    std::string text;
    auto append = [](void* context, const char* data, size_t size) -> ssize_t {
        static_cast<std::string*>(context)->append(data, size);
        return static_cast<ssize_t>(size);
    };
    FILE* doc = open_text_stream(byte_sink{append, nullptr, &text}, text_utf8);
    if (!doc) return refused({"", "the document could not be made"});
    table_settings settings = t.settings;
    const print_end end = print_to_output(doc, nullptr, settings, t.entry, t.table_curve, t.printer);
    if (std::fclose(doc) != 0 || end != print_end::completed) return refused({"", "the document could not be made"});
    // What the document's curve line leaves out: custom coefficients.
    std::string details;
    auto coefficients = [&](std::initializer_list<const char*> names, const double* v) {
        for (const char* name : names) {
            if (!details.empty()) details += ", ";
            details += std::string(name) + " = " + number_text(*v++, -1);
        }
    };
    if (!table->model && table->family == family_custom_cvd) coefficients({"A", "B", "C"}, table->custompt.data());
    if (!table->model && table->family == family_custom_its)
        coefficients({"a4", "b4", "a8", "b8"}, table->customits.data());
    return answer_object([&](json_writer& w) {
        w.key("paper").string(paper.name).key("width").number(paper.width).key("height").number(paper.height);
        w.key("chars").integer(t.printer.chars).key("lines").integer(t.printer.lines);
        w.key("details").string(details).key("pages").begin_array();
        for (size_t at = 0; at < text.size();) {
            size_t ff = text.find('\f', at);
            if (ff == std::string::npos) ff = text.size();
            w.line_break().string(text.substr(at, ff - at));
            at = ff + 1;
        }
        w.end_array();
    });
}

const char* rt_convert(const char* value, const char* out_unit, const char* classes, int film, const char* u,
                       const char* k, int decimals) {
    if (!curve_stage) return refused({"", "no curve"});
    const work_table& on = *curve_stage;
    calib_options calib = class_options(classes, film);
    const std::string text = value;
    const std::optional<typed_value> typed = read_value(text, 0);
    (typed && typed->unit == 'R' ? calib.u_r : calib.u_t) = u;
    calib.coverage = k;
    if (const std::string why = check_convert_options(calib, on.calib()); !why.empty()) return refused({"", why});
    // No unit asked for: the table's.
    const std::string_view asked = out_unit;
    const char unit = asked.empty() ? (on.settings.unit == 'F' ? 'F' : 'C') : asked == "F" ? 'F' : 'C';
    const convert_run run{on, on.code(), on.table_curve(), on.calib(), calib, 0, unit, !asked.empty(),
                          decimals < 0 || decimals > 17 ? -1 : decimals};
    const conversion result = convert_one(run, text);
    if (result.status) return refused({"", result.why, result.what});
    return answer_object([&](json_writer& w) { w.key("text").string(utf8(result.text)); });
}

const char* rt_within(const char* measured, const char* reference, const char* classes, int film) {
    if (!curve_stage) return refused({"", "no curve"});
    const work_table& on = *curve_stage;
    const calib_options calib = class_options(classes, film);
    const convert_run run{on, on.code(), on.table_curve(), on.calib(), calib, 0, 'C', false, -1};
    std::string why;
    double measured_c = 0;
    std::optional<setting_refusal> what;
    const std::vector<class_verdict> verdicts = within_classes(run, measured, reference, measured_c, why, &what);
    if (verdicts.empty()) return refused({"", why, what});
    return answer_object([&](json_writer& w) {
        w.key("measured_degC").number(measured_c).key("verdicts").begin_array();
        for (const class_verdict& v : verdicts) {
            w.begin_object().key("class").string(v.name).key("within").boolean(v.within);
            w.key("off_K").number(v.off_k).key("allowed_K").number(v.allowed_k).end_object();
        }
        w.end_array();
    });
}

const char* rt_convert_all(const char* value, const char* out_unit, int decimals) {
    const std::string_view asked = out_unit;
    const char unit = asked == "F" ? 'F' : 'C';
    const every_curve every(catalogue, 0, unit, !asked.empty(), decimals < 0 || decimals > 17 ? -1 : decimals);
    std::string why;
    std::optional<setting_refusal> what;
    const std::vector<every_curve::answer> answers = every.convert(value, why, &what);
    if (answers.empty()) return refused({"", why, what});
    return answer_object([&](json_writer& w) {
        w.key("answers").begin_array();
        for (const every_curve::answer& a : answers) {
            const int n = catalogue.find(a.code);
            w.begin_object().key("code").string(a.code).key("text").string(utf8(a.text));
            w.key("description").string(n < 0 ? "" : utf8(trimmed(catalogue.entries[static_cast<std::size_t>(n)].info)));
            w.end_object();
        }
        w.end_array();
    });
}

const char* rt_firmware(const char* circuit, const char* wires, const char* lead, const char* from, const char* to,
                        const char* max_error, const char* unit, const char* format, const char* name,
                        int equal_spacing, const char* source) {
    if (!curve_stage) return refused({"", "no curve"});
    firmware_request q;
    q.source = source;
    q.circuit = circuit;
    q.wires = wires;
    q.lead = lead;
    q.from = from;
    q.to = to;
    q.max_error = max_error;
    q.unit = std::string_view(unit) == "F" ? 'F' : 'C';
    q.format = format;
    q.name = name;
    q.equal_spacing = equal_spacing != 0;
    const output_format* f = find_format("firmware", format);
    if (!f) return refused({"", std::string(format) + ": no such form of firmware table"});
    const firmware_result made = make_firmware_table(*curve_stage, q);
    if (made.status) return refused({"", made.why});
    const firmware_form& form = *std::get<firmware_writer>(f->writer);
    return answer_object([&](json_writer& w) {
        w.key("file").string(std::string(q.name.empty() ? form.default_name : q.name) + f->extension);
        w.key("mime").string(f->mime).key("bytes").string(made.bytes).key("report").begin_array();
        for (const std::string& line : made.report) w.string(line);
        w.end_array();
    });
}

const char* rt_plot(const char* reference, const char* tolerance_class, int film, int points) {
    if (!range_stage) return refused({"", "no range"});
    const work_table& on = *range_stage;
    plot_request q;
    q.unit = on.settings.unit == 'F' ? 'F' : 'C';
    q.by_resistance = on.settings.type == 1;
    q.deviation_from = trimmed(reference);
    q.build = film ? element_build::film : element_build::wire_wound;
    q.samples = points < 2 ? 1 : points - 1;
    // A band is drawn around a deviation, as plot draws it.
    if (const std::string cls_name = trimmed(tolerance_class); !cls_name.empty() && !q.deviation_from.empty()) {
        tol_class cls;
        if (const std::string why = tolerance_class_of(cls_name, cls); !why.empty()) return refused({"", why});
        q.classes.push_back(cls);
    }
    const plot_data d = plot_of(catalogue, {on}, q);
    if (d.status) return refused({"", d.why, d.what});
    // A list of numbers, null where there is none (json_writer writes a
    // value that is not finite as null).
    auto list = [](json_writer& w, const char* key, const std::vector<double>& v) {
        w.key(key).begin_array();
        for (double x : v) w.number(x);
        w.end_array();
    };
    return answer_object([&](json_writer& w) {
        w.key("title").string(utf8(d.fig.title)).key("x_label").string(utf8(d.fig.x_label));
        w.key("y_label").string(utf8(d.fig.y_label)).key("note").string(utf8(d.note));
        w.key("series").begin_array();
        for (const plot_series& s : d.fig.series) {
            w.begin_object().key("label").string(utf8(s.label));
            list(w, "x", s.x);
            list(w, "y", s.y);
            w.end_object();
        }
        w.end_array().key("bands").begin_array();
        for (const plot_band& b : d.fig.bands) {
            w.begin_object().key("label").string(utf8(b.label));
            list(w, "x", b.x);
            list(w, "lo", b.lo);
            list(w, "hi", b.hi);
            w.end_object();
        }
        w.end_array();
    });
}

} // extern "C"
