/*
 * Converts between model files in JSON, the fitted curve model and the fixed record of a table
 * file. Writing goes through json_writer; reading parses into a tree under the limits of
 * model_tree, and the read functions then check it field by field. A failed check throws
 * bad_field, which model_from_json turns into the returned message, so callers see "" for success
 * and text otherwise. Residuals take a path of their own: they are collected during the parse and
 * joined to the source afterwards. Records are checked by encoding them to table-file bytes,
 * either against a decoded copy or against the bytes of the original record.
 */
#include "files/model_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <type_traits>
#include <utility>
#include <nlohmann/json.hpp>

#include "calc/family.h"
#include "calc/propagate.h"
#include "calc/units.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/json_writer.h"
#include "platform/numbers.h"
#include "platform/narrow.h"
#include "state/table_types.h"

namespace resitab {

namespace {

using json = nlohmann::ordered_json;

// These names are both written and compared on reading, so changing one makes existing files of
// that kind unreadable.
constexpr const char* kind_cvd = "callendar-van-dusen";
constexpr const char* kind_its = "its90-deviation";
constexpr const char* kind_sub = "its90-subranges";

// ---- Writing -------------------------------------------------------------

std::string utf8(const char* cp437_text) { return cp437::to_utf8(cp437_text); }

// A value as the reader tells it apart: a bool, a whole number or a double.
template <typename T>
void value(json_writer& w, T v) {
    // bool is tested first because it is an integral type too: it would otherwise be written as 0
    // or 1, and read_source refuses a "weighted" that is not true or false.
    if constexpr (std::is_same_v<T, bool>)
        w.boolean(v);
    else if constexpr (std::is_floating_point_v<T>)
        w.number(static_cast<double>(v));
    else
        w.integer(static_cast<long long>(v));
}
void value(json_writer& w, const std::string& v) { w.string(v); }
// String literals reach this overload through member as arrays that decay to a pointer. As a
// non-template it is preferred over the template above, whose cast to long long would not compile
// for a pointer.
void value(json_writer& w, const char* v) { w.string(v); }

template <typename T>
void member(json_writer& w, const char* key, const T& v) {
    w.key(key);
    value(w, v);
}

// N comes from the field's own type, so the list has exactly the length that number_array demands
// when the file is read back.
template <typename T, std::size_t N>
void array_member(json_writer& w, const char* key, const T (&v)[N]) {
    w.key(key).begin_array();
    for (const T& x : v) value(w, x);
    w.end_array();
}

// Writes every member that read_settings requires, under the same names; the two must change
// together. Text is stored as CP437 in the record and leaves as UTF-8. The info pointer of the
// slot is not written, and the reader sets it to null.
void write_settings(json_writer& w, const tbl_record& r) {
    w.begin_object();
    w.key("table").begin_object();
    member(w, "unit", utf8(std::string(1, r.curset.unit).c_str()));
    member(w, "type", r.curset.type);
    member(w, "incr", static_cast<double>(r.curset.incr));
    member(w, "low_f", r.curset.low_f);
    member(w, "high_f", r.curset.high_f);
    member(w, "min", r.curset.min);
    member(w, "max", r.curset.max);
    w.end_object();
    w.key("printer").begin_object();
    member(w, "port", r.printset.port);
    member(w, "chars", r.printset.chars);
    member(w, "lines", r.printset.lines);
    member(w, "paper", r.printset.paper);
    w.end_object();
    w.key("disk").begin_object();
    member(w, "name", utf8(r.diskset.name));
    member(w, "path", utf8(r.diskset.path));
    member(w, "format", r.diskset.format);
    w.end_object();
    w.key("file").begin_object();
    member(w, "name", utf8(r.fileset.name));
    member(w, "path", utf8(r.fileset.path));
    w.end_object();
    member(w, "family", r.table_type);
    w.key("custom_slot").begin_object();
    member(w, "code", utf8(r.slot.code));
    member(w, "r0", static_cast<double>(r.slot.r0));
    member(w, "tcr", static_cast<double>(r.slot.tcr));
    member(w, "tmin_f", r.slot.tmin_f);
    member(w, "tmax_f", r.slot.tmax_f);
    w.end_object();
    array_member(w, "custompt", r.custompt);
    array_member(w, "customits", r.customits);
    member(w, "code", utf8(r.code));
    w.end_object();
}

// A curve_model holds its limits in Celsius whatever the unit of the document; this pair converts
// only at the file's edge. For unit F, 100 degC is written as 212 and read back as 100.
double to_unit(double t_c, char unit) { return unit == 'F' ? c_to_f(t_c) : t_c; }
double from_unit(double t, char unit) { return unit == 'F' ? f_to_c(t) : t; }

// The kind decides the layout: CVD has R0_ohm with A, B and C, the plain ITS-90 kind has R_TPW_ohm
// with four named coefficients, and the subrange kind has a list in which each entry carries its
// own coefficients.
void write_model(json_writer& w, const curve_model& m, char unit) {
    w.begin_object();
    const bool cvd = m.kind == model_kind::cvd;
    member(w, "kind", cvd ? kind_cvd : m.kind == model_kind::its90 ? kind_its : kind_sub);
    member(w, cvd ? "R0_ohm" : "R_TPW_ohm", m.r0);
    if (m.kind == model_kind::its90_sub) {
        w.key("subranges").begin_array();
        for (int k = 0; k < m.sub.count; ++k) {
            const its90_deviation& d = m.sub.dev[static_cast<std::size_t>(k)];
            // The definition gives the names and the number of coefficients. its90_subrange yields
            // null for an unknown number, so the model must hold known subranges only; read_model
            // makes sure of that for a model read from a file.
            const its90_subrange_def& def = *its90_subrange(d.subrange);
            w.begin_object();
            member(w, "subrange", d.subrange);
            w.key("coefficients").begin_object();
            for (int i = 0; i < def.n_coef; ++i) member(w, def.names[i], d.coef[static_cast<std::size_t>(i)]);
            w.end_object().end_object();
        }
        w.end_array();
    } else {
        w.key("coefficients").begin_object();
        if (cvd) {
            member(w, "A", m.cvd[0]);
            member(w, "B", m.cvd[1]);
            member(w, "C", m.cvd[2]);
        } else {
            member(w, "a4", m.its[0]);
            member(w, "b4", m.its[1]);
            member(w, "a8", m.its[2]);
            member(w, "b8", m.its[3]);
        }
        w.end_object();
    }
    w.key("range").begin_object();
    member(w, "low", to_unit(m.t_lo, unit));
    member(w, "high", to_unit(m.t_hi, unit));
    member(w, "unit", unit == 'F' ? "degF" : "degC");
    w.end_object();
    const std::size_t n = m.params.size();
    // The covariance is left out unless it is a full n by n matrix for the n parameters. It is
    // stored row by row: with n = 3, row 1 and column 2 lie at index 1 * 3 + 2 = 5. The names are
    // written in the order of the rows, which gives the matrix its meaning.
    if (n && m.cov.size() == n * n) {
        w.key("covariance").begin_object();
        w.key("parameters").begin_array();
        for (model_param p : m.params) value(w, std::string(param_name(m, p)));
        w.end_array();
        w.key("matrix").begin_array();
        for (std::size_t i = 0; i < n; ++i) {
            w.begin_array();
            for (std::size_t k = 0; k < n; ++k) w.number(m.cov[i * n + k]);
            w.end_array();
        }
        w.end_array().end_object();
    }
    w.end_object();
}

// The fitted resistance r_fit is not written, since read_residual works it out again from R_ohm
// and residual_mohm.
void write_residual(json_writer& w, const fit_residual& r) {
    w.begin_object();
    member(w, "line", r.line);
    member(w, "t_degC", r.t_c);
    member(w, "R_ohm", r.r_ohm);
    member(w, "residual_mohm", r.mohm);
    member(w, "residual_mK", r.mk);
    w.end_object();
}

void write_source(json_writer& w, const model_source& s) {
    w.begin_object();
    member(w, "points_file", s.points_file);
    member(w, "date", s.date);
    member(w, "points", s.points);
    member(w, "dof", s.dof);
    member(w, "weighted", s.weighted);
    if (s.weighted) member(w, "chi2", s.chi2);
    // A summary stands for the list; an empty list is written only where
    // there is no summary, so that a file of either kind reads back to itself.
    const bool listed = s.residuals.size() <= listed_residuals;
    // A short list is written when it has elements or when no summary exists. So three residuals
    // without a summary give a list of three, no residuals with a summary give the summary alone,
    // and neither gives an empty list.
    if (listed && (!s.residuals.empty() || !s.summary)) {
        w.key("residuals").begin_array();
        for (const fit_residual& r : s.residuals) write_residual(w, r);
        w.end_array();
    }
    // A stored summary is preferred. Failing that, a list short enough to have been written above
    // needs none, and only a longer list is summarised here, so its residuals are never lost
    // without a trace.
    if (const std::optional<residual_summary> sum = s.summary ? s.summary : listed ? std::nullopt
                                                                                 : summarise_residuals(s.residuals)) {
        w.key("residuals_summary").begin_object();
        member(w, "count", sum->count);
        member(w, "rms_mK", sum->rms_mk);
        member(w, "rms_mohm", sum->rms_mohm);
        member(w, "largest_mK", sum->largest_mk);
        member(w, "largest_mohm", sum->largest_mohm);
        w.key("worst");
        write_residual(w, sum->worst);
        w.end_object();
    }
    w.end_object();
}

// ---- Reading -------------------------------------------------------------

// Every reader check throws this with the message naming the field.
struct bad_field {
    // The complete message, field path included. take_residual catches it for a single residual;
    // elsewhere it travels up to model_from_json, also out of the parser's callback.
    std::string why;
};

[[noreturn]] void fail(const std::string& path, const std::string& what) { throw bad_field{path + " " + what}; }

// Returns a reference into obj, so it is good only as long as the tree is. At the top level path
// is empty and the message names the bare key; below it the names join, as in "model.kind". The
// arguments tell this function from the writing member above.
const json& member(const json& obj, const std::string& path, const char* key) {
    if (!obj.is_object()) fail(path, "must be an object");
    auto it = obj.find(key);
    if (it == obj.end()) fail(path.empty() ? key : path + "." + key, "is missing");
    return *it;
}

std::string sub(const std::string& path, const char* key) { return path.empty() ? key : path + "." + key; }

// A number that is not finite is written as null.
[[noreturn]] void not_a_number(const std::string& path, const json& v) {
    fail(path, v.is_null() ? "is not a finite number" : "must be a number");
}

// Both the type and finiteness are checked here, so the model's equations and comparisons never
// meet a NaN or an infinity from a file.
double number(const json& obj, const std::string& path, const char* key) {
    const json& v = member(obj, path, key);
    if (!v.is_number()) not_a_number(sub(path, key), v);
    const double d = v.get<double>();
    if (!std::isfinite(d)) fail(sub(path, key), "is not a finite number");
    return d;
}

float float_number(const json& obj, const std::string& path, const char* key) {
    const double d = number(obj, path, key);
    // Compared as a double before narrowing: 1e39 is a valid double but lies above the largest
    // float, about 3.4e38, and is refused instead of being converted.
    if (std::fabs(d) > std::numeric_limits<float>::max()) fail(sub(path, key), "is too large for a table file");
    return to_float_field(d);
}

int16_t whole16(const json& obj, const std::string& path, const char* key) {
    const json& v = member(obj, path, key);
    // A value that is no number becomes 0.5, which is not whole and would be refused anyway.
    // Working in double lets 40000 or 1e300 be compared with the limits before any narrowing, and
    // it accepts 5.0 as 5.
    const double d = v.is_number() ? v.get<double>() : 0.5;
    if (!v.is_number() || d != std::floor(d) || d < -32768 || d > 32767)
        fail(sub(path, key), "must be a whole number in -32768..32767");
    return to_int16_field(d);
}

int whole(const json& obj, const std::string& path, const char* key) {
    const json& v = member(obj, path, key);
    // Stricter than whole16: the JSON number itself must be an integer, so 3 is taken and 3.0 is
    // refused.
    if (!v.is_number_integer()) fail(sub(path, key), "must be a whole number");
    return v.get<int>();
}

// UTF-8 text back to CP437 bytes; a character CP437 lacks is refused.
std::string cp437_text(const std::string& path, const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // decode_utf8 moves i past the character it read; the loop has no other step.
        const char32_t c = cp437::decode_utf8(text.c_str(), i);
        int b = c < 0x80 ? static_cast<int>(c) : -1;
        // The ohm sign U+2126 is a different character from the Greek capital omega, but CP437 has
        // one byte for that shape, 0xEA. Taking it here lets text typed with either pass.
        if (c == U'\u2126') b = 0xEA;
        for (int k = 1; b < 0 && k < 256; ++k)
            if (cp437::to_unicode[static_cast<std::size_t>(k)] == c) b = k;
        // Zero is refused along with the characters not found, so the text holds no NUL that would
        // cut a fixed field short.
        if (b <= 0) fail(path, "holds a character that code page 437 lacks");
        out += static_cast<char>(b);
    }
    return out;
}

std::string text(const json& obj, const std::string& path, const char* key) {
    const json& v = member(obj, path, key);
    if (!v.is_string()) fail(sub(path, key), "must be a string");
    return cp437_text(sub(path, key), v.get<std::string>());
}

template <std::size_t N>
void text_field(const json& obj, const std::string& path, const char* key, char (&field)[N]) {
    const std::string t = text(obj, path, key);
    // A length of N is already too long, because the last byte is kept for the NUL: an array of 9
    // takes 8 characters. The length is that of the CP437 text, where each character is one byte,
    // and not that of the UTF-8 in the file.
    if (t.size() >= N) fail(sub(path, key), "is longer than " + std::to_string(N - 1) + " characters");
    // Clearing the whole field first leaves zeros after the text, so two records with the same
    // text have the same bytes.
    std::memset(field, 0, N);
    std::memcpy(field, t.data(), t.size());
}

template <std::size_t N>
void number_array(const json& obj, const std::string& path, const char* key, double (&out)[N]) {
    const json& v = member(obj, path, key);
    if (!v.is_array() || v.size() != N) fail(sub(path, key), "must be a list of " + std::to_string(N) + " numbers");
    for (std::size_t i = 0; i < N; ++i) {
        const std::string at = sub(path, key) + "[" + std::to_string(i) + "]";
        if (!v[i].is_number()) not_a_number(at, v[i]);
        out[i] = v[i].get<double>();
        if (!std::isfinite(out[i])) fail(at, "is not a finite number");
    }
}

// Every setting is required; there are no defaults for a missing one. The fields are filled one
// after another, so when a check throws, r is left partly read and must not be used.
void read_settings(const json& s, tbl_record& r) {
    const std::string p = "settings";
    const json& t = member(s, p, "table");
    const std::string unit = text(t, "settings.table", "unit");
    if (unit.size() != 1) fail("settings.table.unit", "must be one letter");
    r.curset.unit = unit[0];
    r.curset.type = whole16(t, "settings.table", "type");
    r.curset.incr = float_number(t, "settings.table", "incr");
    r.curset.low_f = whole16(t, "settings.table", "low_f");
    r.curset.high_f = whole16(t, "settings.table", "high_f");
    r.curset.min = whole16(t, "settings.table", "min");
    r.curset.max = whole16(t, "settings.table", "max");
    const json& pr = member(s, p, "printer");
    r.printset.port = whole16(pr, "settings.printer", "port");
    r.printset.chars = whole16(pr, "settings.printer", "chars");
    r.printset.lines = whole16(pr, "settings.printer", "lines");
    r.printset.paper = whole16(pr, "settings.printer", "paper");
    const json& d = member(s, p, "disk");
    text_field(d, "settings.disk", "name", r.diskset.name);
    text_field(d, "settings.disk", "path", r.diskset.path);
    r.diskset.format = whole16(d, "settings.disk", "format");
    const json& f = member(s, p, "file");
    text_field(f, "settings.file", "name", r.fileset.name);
    text_field(f, "settings.file", "path", r.fileset.path);
    r.table_type = whole16(s, p, "family");
    const json& c = member(s, p, "custom_slot");
    text_field(c, "settings.custom_slot", "code", r.slot.code);
    r.slot.r0 = float_number(c, "settings.custom_slot", "r0");
    r.slot.tcr = float_number(c, "settings.custom_slot", "tcr");
    r.slot.tmin_f = whole16(c, "settings.custom_slot", "tmin_f");
    r.slot.tmax_f = whole16(c, "settings.custom_slot", "tmax_f");
    // A pointer has no place in the file, and null keeps the slot from pointing at some earlier
    // description.
    r.slot.info = nullptr;
    number_array(s, p, "custompt", r.custompt);
    number_array(s, p, "customits", r.customits);
    text_field(s, p, "code", r.code);
}

// Finds the parameter whose written name equals name, comparing only with the names this model
// has. For the subrange kind those depend on the subranges chosen, so m.sub must be filled before
// the covariance is read.
model_param param_from_name(const std::string& path, const std::string& name, const curve_model& m) {
    const model_kind kind = m.kind;
    if (kind == model_kind::its90_sub) {
        if (name == param_name(model_param::r0, kind)) return model_param::r0;
        for (std::size_t k = 0; k < static_cast<std::size_t>(m.sub.count); ++k)
            for (std::size_t i = 0; i < its90_max_coef; ++i)
                if (name == param_name(m, sub_param(k, i))) return sub_param(k, i);
        fail(path, "names '" + name + "', which is not a parameter of this model");
    }
    static const model_param all[] = {model_param::r0, model_param::a,  model_param::b,  model_param::c,
                                      model_param::a4, model_param::b4, model_param::a8, model_param::b8};
    const bool cvd = kind == model_kind::cvd;
    for (model_param p : all) {
        // The comparison of two bools selects by kind: a CVD model takes a, b and c, a plain
        // ITS-90 model takes the other four, and r0 belongs to both. A name such as "a4" in a CVD
        // model therefore matches nothing and is refused below.
        const bool belongs = p == model_param::r0 || (cvd == (p == model_param::a || p == model_param::b || p == model_param::c));
        if (belongs && name == param_name(p, kind)) return p;
    }
    fail(path, "names '" + name + "', which is not a parameter of this model");
}

// The order of the steps matters: the kind settles the field names and the equation's own range,
// the subranges must be built before their bounds and parameter names are used, and the unit must
// be known before the limits are converted.
void read_model(const json& j, model_document& doc, int version) {
    const std::string p = "model";
    curve_model& m = doc.model;
    const json& kind = member(j, p, "kind");
    // The subrange kind is accepted only from the later file version. In an earlier file it gets a
    // message of its own, and an unknown kind is told just the kinds that its version allows.
    if (kind == kind_cvd)
        m.kind = model_kind::cvd;
    else if (kind == kind_its)
        m.kind = model_kind::its90;
    else if (kind == kind_sub && version >= model_file_version_subranges)
        m.kind = model_kind::its90_sub;
    else if (kind == kind_sub)
        fail("model.kind", std::string("\"") + kind_sub + "\" needs version 2");
    else if (version >= model_file_version_subranges)
        fail("model.kind", std::string("must be \"") + kind_cvd + "\", \"" + kind_its + "\" or \"" + kind_sub + "\"");
    else
        fail("model.kind", std::string("must be \"") + kind_cvd + "\" or \"" + kind_its + "\"");
    const bool cvd = m.kind == model_kind::cvd;
    m.r0 = number(j, p, cvd ? "R0_ohm" : "R_TPW_ohm");
    if (!(m.r0 > 0)) fail(sub(p, cvd ? "R0_ohm" : "R_TPW_ohm"), "must be above 0");
    if (m.kind == model_kind::its90_sub) {
        // One or two subranges, each its number and its coefficients by
        // name, every one of them present and no other.
        const json& list = member(j, p, "subranges");
        if (!list.is_array() || list.empty() || list.size() > 2)
            fail("model.subranges", "must be a list of one or two subranges");
        its90_deviation devs[2];
        for (std::size_t k = 0; k < list.size(); ++k) {
            const std::string at = "model.subranges[" + std::to_string(k) + "]";
            if (!list[k].is_object()) fail(at, "must be an object");
            const int sub_no = whole(list[k], at, "subrange");
            const its90_subrange_def* def = its90_subrange(sub_no);
            if (!def) fail(at + ".subrange", "must be one of 1 to 11");
            devs[k].subrange = sub_no;
            const json& c = member(list[k], at, "coefficients");
            if (!c.is_object()) fail(at + ".coefficients", "must be an object");
            for (int i = 0; i < def->n_coef; ++i)
                devs[k].coef[static_cast<std::size_t>(i)] = number(c, at + ".coefficients", def->names[i]);
            // Each of the n_coef names was found above and the parse refuses a key given twice, so
            // an equal count proves that no further member is present.
            if (c.size() != static_cast<std::size_t>(def->n_coef))
                fail(at + ".coefficients", "must hold exactly the subrange's coefficients");
        }
        // Fills m with the combined model, including the m.sub bounds and count that the range
        // check and param_from_name use below. A combination it refuses comes back as the reason.
        if (std::string why = make_sub_model(m.r0, devs, static_cast<int>(list.size()), m); !why.empty())
            fail("model.subranges", why);
    }
    if (cvd) {
        const json& c = member(j, p, "coefficients");
        m.cvd = {number(c, "model.coefficients", "A"), number(c, "model.coefficients", "B"),
                 number(c, "model.coefficients", "C")};
    } else if (m.kind == model_kind::its90) {
        const json& c = member(j, p, "coefficients");
        m.its = {number(c, "model.coefficients", "a4"), number(c, "model.coefficients", "b4"),
                 number(c, "model.coefficients", "a8"), number(c, "model.coefficients", "b8")};
    }
    const json& r = member(j, p, "range");
    const std::string unit = text(r, "model.range", "unit");
    if (unit != "degC" && unit != "degF") fail("model.range.unit", "must be \"degC\" or \"degF\"");
    doc.unit = unit == "degF" ? 'F' : 'C';
    // Uses doc.unit, set just above. With "degF", limits of 32 and 212 are held as 0 and 100 degC.
    m.t_lo = from_unit(number(r, "model.range", "low"), doc.unit);
    m.t_hi = from_unit(number(r, "model.range", "high"), doc.unit);
    if (!(m.t_lo < m.t_hi)) fail("model.range", "must have low below high");
    const double lo = cvd ? -200.0 : m.kind == model_kind::its90_sub ? m.sub.t_lo : -259.3467,
                 hi = cvd ? 850.0 : m.kind == model_kind::its90_sub ? m.sub.t_hi : 961.78;
    // The slack of 1e-9 lets a limit lying exactly on the bound survive the conversion: -200 degC
    // is written as -328 degF and may come back a rounding error lower.
    if (m.t_lo < lo - 1e-9 || m.t_hi > hi + 1e-9) fail("model.range", "lies outside the equation's own range");

    // The covariance is optional. Without it both lists stay empty, which write_model takes as
    // nothing to write.
    m.params.clear();
    m.cov.clear();
    if (auto it = j.find("covariance"); it != j.end()) {
        const json& names = member(*it, "model.covariance", "parameters");
        if (!names.is_array() || names.empty()) fail("model.covariance.parameters", "must be a list of names");
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string at = "model.covariance.parameters[" + std::to_string(i) + "]";
            if (!names[i].is_string()) fail(at, "must be a string");
            const model_param mp = param_from_name(at, names[i].get<std::string>(), m);
            // A parameter named twice would give two rows for one quantity, so the matrix would no
            // longer have one meaning.
            for (model_param seen : m.params)
                if (seen == mp) fail(at, "names a parameter twice");
            m.params.push_back(mp);
        }
        const std::size_t n = m.params.size();
        const json& rows = member(*it, "model.covariance", "matrix");
        if (!rows.is_array() || rows.size() != n) fail("model.covariance.matrix", "must have one row per parameter");
        for (std::size_t i = 0; i < n; ++i) {
            const std::string at = "model.covariance.matrix[" + std::to_string(i) + "]";
            if (!rows[i].is_array() || rows[i].size() != n) fail(at, "must have one value per parameter");
            for (std::size_t k = 0; k < n; ++k) {
                if (rows[i][k].is_null()) fail(at, "holds a number that is not finite");
                if (!rows[i][k].is_number()) fail(at, "must hold numbers");
                const double v = rows[i][k].get<double>();
                if (!std::isfinite(v)) fail(at, "holds a number that is not finite");
                // Appending row after row gives the layout that write_model reads, with row i and
                // column k at i * n + k.
                m.cov.push_back(v);
            }
        }
        // Shape and finiteness are settled by now; this last check looks at the values as a matrix
        // and returns null when it has no complaint.
        if (const char* why = covariance_problem(m.cov, n)) fail("model.covariance.matrix", why);
    }
}

fit_residual read_residual(const json& j, const std::string& at) {
    fit_residual r;
    r.line = whole(j, at, "line");
    r.t_c = number(j, at, "t_degC");
    r.r_ohm = number(j, at, "R_ohm");
    r.mohm = number(j, at, "residual_mohm");
    r.mk = number(j, at, "residual_mK");
    // The residual is in milliohm and is measured minus fitted: 100.005 ohm with a residual of 5
    // mohm gives a fit of 100.000 ohm.
    r.r_fit = r.r_ohm - r.mohm / 1000;
    return r;
}

// A fit's residuals, taken out of the tree one by one as the parser reads
// them (model_tree): what reading source.residuals gives, and the message
// for the first element that is no residual.
struct residual_list {
    // items keeps the order of the file. error holds the message of the first bad element, after
    // which nothing more is added, and seen counts the elements met so that a message can give an
    // index.
    std::vector<fit_residual> items;
    std::string error;
    std::size_t seen = 0;
};

// Every member of the source is optional, and an absent one leaves s as it was. A member that is
// present must have the right type.
void read_source(const json& j, model_source& s, const residual_list& listed) {
    const std::string p = "source";
    if (!j.is_object()) fail(p, "must be an object");
    auto opt_text = [&](const char* key, std::string& out) {
        if (j.contains(key)) {
            if (!j[key].is_string()) fail(sub(p, key), "must be a string");
            out = j[key].get<std::string>();
        }
    };
    opt_text("points_file", s.points_file);
    opt_text("date", s.date);
    if (j.contains("points")) s.points = whole(j, p, "points");
    if (j.contains("dof")) s.dof = whole(j, p, "dof");
    if (j.contains("weighted")) {
        if (!j["weighted"].is_boolean()) fail("source.weighted", "must be true or false");
        s.weighted = j["weighted"].get<bool>();
    }
    if (j.contains("chi2")) s.chi2 = number(j, p, "chi2");
    if (j.contains("residuals")) {
        // The parser left the list empty, its elements read into listed.
        if (!j["residuals"].is_array()) fail("source.residuals", "must be a list");
        // An error met during the parse waits until here, so faults in the model and the settings,
        // which are read earlier, are reported first.
        if (!listed.error.empty()) throw bad_field{listed.error};
        s.residuals = listed.items;
    }
    if (j.contains("residuals_summary")) {
        const std::string at = "source.residuals_summary";
        const json& sum = j["residuals_summary"];
        residual_summary r;
        r.count = whole(sum, at, "count");
        // A summary must name its worst residual, which a count of 0 could not have.
        if (r.count < 1) fail(at + ".count", "must be at least 1");
        r.rms_mk = number(sum, at, "rms_mK");
        r.rms_mohm = number(sum, at, "rms_mohm");
        r.largest_mk = number(sum, at, "largest_mK");
        r.largest_mohm = number(sum, at, "largest_mohm");
        r.worst = read_residual(member(sum, at, "worst"), at + ".worst");
        s.summary = r;
    }
}

// The key whose value starts nearest before byte pos: names the field of a
// number or literal the JSON parser could not take.
std::string key_before(std::string_view text, std::size_t pos) {
    // Walks backwards from pos: the colon, the quote closing the key, then the quote opening it.
    // In {"tcr": NaN with pos 8 at the N, the colon is at 6 and the quotes are at 5 and 1, giving
    // tcr. Inside a list the nearest colon is the one before the list, so the list's key is named.
    // An empty result means that no key was found.
    pos = std::min(pos, text.size());
    std::size_t colon = text.rfind(':', pos ? pos - 1 : 0);
    if (colon == std::string_view::npos) return "";
    std::size_t close = text.rfind('"', colon);
    if (close == std::string_view::npos || close == 0) return "";
    std::size_t open = text.rfind('"', close - 1);
    if (open == std::string_view::npos) return "";
    return std::string(text.substr(open + 1, close - open - 1));
}

std::string parse_failure(std::string_view text, const nlohmann::json::exception& e) {
    std::size_t pos = std::string_view::npos;
    std::string what = e.what();
    if (auto* pe = dynamic_cast<const nlohmann::json::parse_error*>(&e)) {
        // The parser counts bytes from 1 and the text is indexed from 0; a count of 0 stays 0
        // instead of wrapping round.
        pos = pe->byte ? pe->byte - 1 : 0;
    } else if (std::size_t q = what.find('\''); q != std::string::npos) {
        // "number overflow parsing '1e999'": find that number in the text.
        const std::string token = what.substr(q + 1, what.rfind('\'') - q - 1);
        pos = text.find(token);
    }
    const std::string key = pos == std::string_view::npos ? "" : key_before(text, pos);
    // A literal NaN or Infinity, or a number too large for a double.
    std::string_view rest = pos < text.size() ? text.substr(pos) : std::string_view();
    while (!rest.empty() && (rest[0] == ' ' || rest[0] == ':' || rest[0] == '-' || rest[0] == '\t')) rest.remove_prefix(1);
    // 406 is the id nlohmann gives to a number that does not fit a double. The words cover
    // literals that are no JSON at all, with blanks and a minus sign already skipped so that
    // -Infinity is recognised too.
    const bool non_finite = e.id == 406 || rest.starts_with("NaN") || rest.starts_with("nan") ||
                            rest.starts_with("Inf") || rest.starts_with("inf");
    // This message needs both a cause and a key; otherwise the error is reported by its byte, or
    // as plain invalid JSON when it has none.
    if (!key.empty() && non_finite) return "field \"" + key + "\" is not a finite number";
    if (auto* pe = dynamic_cast<const nlohmann::json::parse_error*>(&e))
        return "not a valid JSON file (at byte " + std::to_string(pe->byte) + ")";
    return "not a valid JSON file";
}

} // namespace

std::optional<residual_summary> summarise_residuals(const std::vector<fit_residual>& residuals) {
    residual_tally tally;
    for (const fit_residual& r : residuals) tally.add(r);
    return tally.summary();
}

model_source fit_source(const fit_report& r, const std::string& points_file, const std::string& date) {
    model_source s;
    s.points_file = points_file;
    s.date = date;
    s.points = r.n_used;
    s.dof = r.dof;
    s.weighted = r.weighted;
    s.chi2 = r.chi2;
    // The limit is the one write_source uses, so a fit with exactly listed_residuals residuals
    // still keeps its list. Only one of the two, list or summary, is filled.
    if (r.residuals.size() <= listed_residuals) s.residuals.assign(r.residuals.begin(), r.residuals.end());
    else s.summary = r.summary;
    return s;
}

// Writes only the parts whose has_ flag is set. A document with neither model nor settings still
// gives JSON, but model_from_json refuses it.
std::string model_to_json(const model_document& doc) {
    json_writer w(pretty_json);
    w.begin_object();
    member(w, "format", "resitab-model");
    // Only the subrange kind needs the later version; everything else keeps the earlier number,
    // which read_model accepts for the two other kinds.
    member(w, "version", doc.has_model && doc.model.kind == model_kind::its90_sub ? model_file_version_subranges
                                                                                  : model_file_version);
    if (doc.has_model) {
        w.key("model");
        write_model(w, doc.model, doc.unit);
    }
    if (doc.has_source) {
        w.key("source");
        write_source(w, doc.source);
    }
    if (doc.has_settings) {
        w.key("settings");
        write_settings(w, doc.settings);
    }
    w.end_object();
    w.finish();
    return w.text();
}

// The tree of a model file's JSON, built within bounds: nlohmann builds
// every value it parses, so that a file within the size limit could
// otherwise take gigabytes (16 MiB of "[" nests 16 million arrays; a list
// of a million "{}" makes a million objects) or, with the linear search of
// an ordered object, hours.  Its parse callback sees each value's depth:
//  - nesting past max_depth levels stops the parse;
//  - the elements of source.residuals, the one list a file may hold many
//    of, are read into a residual_list as each ends and leave the tree
//    (inside one, a member other than a residual's is dropped, and so is
//    what a container of a member holds, which the reader refuses anyway);
//  - past max_values values (keys included) elsewhere the parse stops:
//    a model file holds a few hundred;
//  - a key given twice in one object stops the parse, naming it: the tree
//    would keep one of the two values without a word.
constexpr int max_depth = 64;
constexpr std::size_t max_values = 10000;

// The parser counts depth from 0 at the outermost value. In a file with source.residuals the top
// object is at depth 0, the source at 1, the list at 2, a residual at 3 and its members at 4. The
// per-depth lists are cut back only when a container opens, so entries below the current depth
// describe the containers now open, while deeper ones may be left over from earlier.
struct model_tree {
    residual_list residuals;
    std::vector<bool> in_array; // per depth: the container there is an array
    std::vector<std::string> keys; // per depth: the key of the member being read
    std::vector<std::size_t> elements; // per depth: the elements an array there has begun
    std::vector<std::set<std::string>> seen; // per depth: the keys of the object around it so far
    std::size_t kept = 0;

    // Where a value at depth stands: an element of the top-level object's
    // source.residuals (element), inside one (below), or elsewhere.
    enum class place { other, element, below };
    place where(int depth) const {
        // The size is tested first so that the indexing stays in bounds. Entries 0 and 1 must be
        // objects and entry 2 a list, reached through the keys "source" and then "residuals"; a
        // "residuals" anywhere else in the file is counted like other values.
        if (depth < 3 || in_array.size() < 3 || in_array[0] || in_array[1] || !in_array[2] || keys[1] != "source" ||
            keys[2] != "residuals")
            return place::other;
        return depth == 3 ? place::element : place::below;
    }

    // Keys and values count separately, so {"version": 1} counts as three: the object, the key and
    // the number. The value after max_values throws, which ends the parse at once.
    void count() {
        if (++kept > max_values)
            throw bad_field{"holds more than " + std::to_string(max_values) +
                            " values besides its residuals, far more than a model file has"};
    }

    // Must not throw for a bad residual, since the parse has to go on. The message is kept in
    // residuals.error, later elements are passed over unread, and read_source raises it.
    void take_residual(const json& value) {
        const std::string at = "source.residuals[" + std::to_string(residuals.seen++) + "]";
        if (!residuals.error.empty()) return;
        try {
            residuals.items.push_back(read_residual(value, at));
        } catch (const bad_field& b) {
            residuals.error = b.why;
        } catch (const nlohmann::json::exception&) {
            residuals.error = at + " is not a residual";
        }
    }

    // Where the member being read at depth stands, as a message names a
    // field ("model.subranges[1].coefficients.a7").
    std::string field(std::size_t depth) const {
        // elements counts those begun, so the current index is one less. For a7 in the second
        // subrange, keys 1 and 2 give model.subranges, elements[2] is 2 and gives [1], and keys 4
        // and 5 add .coefficients.a7.
        std::string path;
        for (std::size_t i = 1; i <= depth; ++i)
            if (in_array[i - 1])
                path += "[" + std::to_string(elements[i - 1] - 1) + "]";
            else
                path += (path.empty() ? "" : ".") + keys[i];
        return path;
    }

    // An element begins at depth: counted in the array around it.
    void element(std::size_t d) {
        // Only a list around the value counts it; a value inside an object is named by its key
        // instead.
        if (d > 0 && d <= in_array.size() && in_array[d - 1]) ++elements[d - 1];
    }

    // The return value tells the parser whether to keep the value in the tree; false drops it
    // without ending the parse. Stopping is done by throwing bad_field, which passes through the
    // parser to model_from_json.
    bool operator()(int depth, nlohmann::json::parse_event_t event, json& parsed) {
        using ev = nlohmann::json::parse_event_t;
        const std::size_t d = static_cast<std::size_t>(depth);
        switch (event) {
        case ev::object_start:
        case ev::array_start: {
            // Depth starts at 0, so containers at depths 0 to 63 are allowed, 64 levels in all.
            if (depth >= max_depth)
                throw bad_field{"nests deeper than " + std::to_string(max_depth) + " levels, far deeper than a model file"};
            element(d);
            // Cutting back to d drops what an earlier, deeper branch left behind, and the push
            // makes entry d describe the container opening now.
            in_array.resize(d);
            in_array.push_back(event == ev::array_start);
            elements.resize(d);
            elements.push_back(0);
            // Keys of this object arrive one level deeper, at d + 1. Clearing that set lets the
            // next object in a list use the same names as the one before it.
            seen.resize(d + 2);
            seen[d + 1].clear();
            // Keeps entry d, the key this container is the value of, which where needs next.
            keys.resize(d + 1);
            const place p = where(depth); // by the containers around it alone
            if (p == place::other) {
                count();
                // A new list of residuals takes the place of one before it.
                if (depth == 2 && event == ev::array_start && where(3) == place::element) residuals = residual_list{};
            }
            // Within a residual, the residual itself at depth 3 and a container in place of a
            // member's number at depth 4 are kept; read_residual then refuses the latter for its
            // type. Anything deeper is dropped as it is parsed.
            return depth <= 4 || p == place::other;
        }
        case ev::key: {
            keys.resize(d + 1);
            keys[d] = parsed.get<std::string>();
            // Checked before the place is known, so a key repeated inside a residual stops the
            // parse as well.
            if (!seen[d].insert(keys[d]).second) throw bad_field{field(d) + " is given twice"};
            const place p = where(depth);
            if (p == place::other) count();
            if (p != place::below) return true;
            static const char* const members[] = {"line", "t_degC", "R_ohm", "residual_mohm", "residual_mK"};
            // At depth 4 only the five members a residual has are kept, so other members take no
            // room in the tree.
            return depth == 4 && std::find_if(std::begin(members), std::end(members),
                                              [&](const char* m) { return keys[d] == m; }) != std::end(members);
        }
        case ev::value:
            element(d);
            switch (where(depth)) {
            // An element that is a bare number or string is no residual, but it is still handed
            // over, so the list gets its error and the index stays right.
            case place::element: take_residual(parsed); return false;
            case place::below: return depth == 4;
            case place::other: count(); return true;
            }
            return true;
        case ev::object_end:
        case ev::array_end:
            // Only the end of a residual itself matters. Its members are all read by then, so it
            // can be converted and removed from the tree, which keeps the tree small however long
            // the list is.
            if (where(depth) != place::element) return true;
            take_residual(parsed);
            return false;
        }
        return true;
    }
};

std::string model_from_json(std::string_view text, model_document& out) {
    json j;
    model_tree tree;
    try {
        // The parser takes its callback by value as a std::function. The lambda holds a reference,
        // so the residuals gather in this tree, where read_source finds them, and not in a copy.
        j = json::parse(text.begin(), text.end(), [&tree](int depth, nlohmann::json::parse_event_t event, json& parsed) {
            return tree(depth, event, parsed);
        });
    } catch (const bad_field& b) {
        return b.why;
    } catch (const nlohmann::json::exception& e) {
        return parse_failure(text, e);
    }
    try {
        if (j.is_array())
            throw bad_field{"a JSON array, not a model file (a model file holds one JSON object with \"format\": "
                            "\"resitab-model\")"};
        if (!j.is_object()) fail("the file", "must hold one JSON object");
        const json& format = member(j, "", "format");
        if (format != "resitab-model") fail("format", "must be \"resitab-model\"");
        const json& version = member(j, "", "version");
        if (!version.is_number_integer()) fail("version", "must be a whole number");
        // Either version is let through here; whether the model's kind fits the version is for
        // read_model to decide.
        if (version.get<long long>() != model_file_version && version.get<long long>() != model_file_version_subranges)
            throw bad_field{"version " + version.dump() + " is not supported; this program reads versions " +
                            std::to_string(model_file_version) + " and " +
                            std::to_string(model_file_version_subranges)};
        const int version_read = static_cast<int>(version.get<long long>());
        // out is untouched when the parse, the format or the version fails. From here on a later
        // failure leaves it partly filled, so it is to be used only after "" is returned.
        out = model_document{};
        out.has_model = j.contains("model");
        out.has_settings = j.contains("settings");
        if (!out.has_model && !out.has_settings) fail("model", "is missing (a file needs a model or settings)");
        if (out.has_model) read_model(j["model"], out, version_read);
        if (out.has_settings) {
            read_settings(j["settings"], out.settings);
            // The unit of the model's range goes before the unit in the settings; the latter
            // counts only in a file without a model.
            if (!out.has_model) out.unit = out.settings.curset.unit == 'F' ? 'F' : 'C';
        }
        out.has_source = j.contains("source");
        if (out.has_source) read_source(j["source"], out.source, tree.residuals);
    } catch (const bad_field& b) {
        return b.why;
    } catch (const nlohmann::json::exception&) {
        return "not a valid model file";
    }
    return "";
}

bool looks_like_model_file(std::string_view text) {
    // A byte order mark, as editors may write before UTF-8 text.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // The first character that is not JSON white space decides. Text with nothing else in it is no
    // model file.
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        // An array is JSON too: the reader says why it is no model file.
        return c == '{' || c == '[';
    }
    return false;
}

// The text is read back before it is given out, and both records are compared as encoded table
// files. A setting that JSON cannot carry is thus reported instead of being changed without
// notice, and text is assigned only on success.
std::string model_file_of_record(const tbl_record& r, std::string& text) {
    model_document doc;
    doc.has_settings = true;
    doc.settings = r;
    doc.unit = r.curset.unit == 'F' ? 'F' : 'C';
    // A record whose current table is not the custom one gives a file with settings alone.
    doc.has_model = model_from_record(r, doc.model);
    // A current custom table must be one the table-file reader takes.
    if (doc.has_model)
        if (std::string why = check_custom_slot(r); !why.empty()) return why.substr(why.find_first_not_of(' '));
    std::string out = model_to_json(doc);
    model_document back;
    if (std::string why = model_from_json(out, back); !why.empty()) return why;
    const tbl_bytes want = encode_tbl(r);
    if (encode_tbl(back.settings) != want) return "settings do not read back to the same table file";
    text = std::move(out);
    return "";
}

// Settings in the file are taken as they are and the model is then not consulted; only without
// settings is a record made from the model. Either way the result must pass through encode_tbl and
// decode_tbl, and a custom curve also its slot check. out may already be filled when a reason is
// returned.
std::string record_of_model_file(const model_document& doc, tbl_record& out) {
    if (doc.has_settings) {
        out = doc.settings;
    } else {
        tbl_record base;
        base.curset.unit = doc.unit;
        if (doc.model.kind == model_kind::its90_sub)
            if (std::string why = subranges_table_problem(doc.model); !why.empty()) return why;
        if (std::string why = record_from_model(doc.model, base, out); !why.empty())
            return why + " (the custom-table limits)";
    }
    const tbl_bytes bytes = encode_tbl(out);
    tbl_record check;
    std::string why = decode_tbl(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), check);
    curve_model custom;
    if (why.empty() && model_from_record(check, custom)) why = check_custom_slot(check);
    if (!why.empty()) return "its settings make no valid table file: " + why.substr(why.find_first_not_of(' '));
    return "";
}

std::string read_table_or_model_file(const std::string& path, std::string& bytes) {
    const std::string why = read_user_file(path, bytes);
    // An unreadable file keeps its own reason; only a file that was read and has no bytes is
    // reported as empty.
    return why.empty() && bytes.empty() ? empty_table_or_model_file : why;
}

bool model_from_record(const tbl_record& r, curve_model& out) {
    // Two conditions make the custom curve current: the family is one of the custom ones, and the
    // record's code equals that of the slot. A record can hold custom coefficients while another
    // curve is selected.
    if (r.table_type != family_custom_cvd && r.table_type != family_custom_its) return false;
    if (std::strncmp(r.code, r.slot.code, sizeof r.code) != 0) return false;
    out = curve_model{};
    out.kind = r.table_type == family_custom_cvd ? model_kind::cvd : model_kind::its90;
    out.r0 = static_cast<double>(r.slot.r0);
    // Both sets of coefficients are copied whatever the kind; the kind alone says which set is the
    // curve's. The slot's limits are whole degrees Fahrenheit and become Celsius.
    for (std::size_t i = 0; i < 3; ++i) out.cvd[i] = r.custompt[i];
    for (std::size_t i = 0; i < 4; ++i) out.its[i] = r.customits[i];
    out.t_lo = f_to_c(r.slot.tmin_f);
    out.t_hi = f_to_c(r.slot.tmax_f);
    return true;
}

std::string subranges_table_problem(const curve_model& m) {
    for (int k = 0; k < m.sub.count; ++k) {
        const int n = m.sub.dev[static_cast<std::size_t>(k)].subrange;
        // The record has room for two pairs of ITS-90 coefficients, and record_from_model puts
        // these two subranges into them. One other subrange in the model is enough to refuse it.
        if (n != 4 && n != 8)
            return "a table file holds the ITS-90 deviation functions 4 and 8 only (the custom table's), so "
                   "subrange " + std::to_string(n) + " cannot be stored in one; keep it in the model file";
    }
    return "";
}

std::string stored_r0_note(const curve_model& m) {
    const float stored = to_float_field(m.r0);
    // Compares the value after its trip through a float with the original. An R0 of 100 is exact
    // and gives no note; 100.1 would be held as about 100.099998 and does.
    if (static_cast<double>(stored) == m.r0) return "";
    const char* name = m.kind == model_kind::cvd ? "R0" : "R_TPW";
    // The float as the double a reader widens it to, which is what a table
    // of the file computes with.
    return std::string("a table file stores ") + name + " as a 32-bit float: it holds " +
           number_text(static_cast<double>(stored), -1) + " ohm, not " + number_text(m.r0, -1);
}

std::string record_from_model(const curve_model& given, const tbl_record& base, tbl_record& out) {
    curve_model m = given;
    if (m.kind == model_kind::its90_sub) {
        if (std::string why = subranges_table_problem(m); !why.empty()) return why;
        m.kind = model_kind::its90;
        // Cleared first, so a model with only one of the subranges has zeros for the other pair.
        m.its = {};
        for (int k = 0; k < given.sub.count; ++k) {
            const its90_deviation& d = given.sub.dev[static_cast<std::size_t>(k)];
            // Subrange 4 fills entries 0 and 1 and subrange 8 fills 2 and 3, the order in which
            // write_model names a4, b4, a8 and b8.
            const std::size_t at = d.subrange == 4 ? 0 : 2;
            m.its[at] = d.coef[0];
            m.its[at + 1] = d.coef[1];
        }
    }
    std::string why = model_limits_problem(m);
    if (!why.empty()) return why;
    // Whole degF inside the fitted span: the table never reaches a
    // temperature the curve was not fitted at.
    const double lo_f = std::ceil(c_to_f(m.t_lo) - 1e-9), hi_f = std::floor(c_to_f(m.t_hi) + 1e-9);
    // The limits are rounded inwards: 0.3 to 100.3 degC is 32.54 to 212.54 degF and becomes 33 to
    // 212. The 1e-9 keeps a whole limit that carries a rounding error from losing a full degree.
    // Equal limits are refused too.
    if (!(lo_f < hi_f)) return "the fitted range is narrower than one degree Fahrenheit";
    // All refusals lie above, so out is changed only on success. Whatever the model does not
    // settle, such as the unit and the printer and disk settings, comes from base.
    out = base;
    const bool cvd = m.kind == model_kind::cvd;
    out.table_type = cvd ? family_custom_cvd : family_custom_its;
    std::strcpy(out.slot.code, family_by_code(out.table_type)->custom_code);
    // Code and slot code must be equal, or model_from_record would not see the custom curve as the
    // current one.
    std::strcpy(out.code, out.slot.code);
    out.slot.r0 = to_float_field(m.r0);
    out.slot.tcr = 0.0f;
    out.slot.tmin_f = out.curset.low_f = to_int16_field(lo_f);
    out.slot.tmax_f = out.curset.high_f = to_int16_field(hi_f);
    out.slot.info = nullptr;
    if (cvd)
        for (std::size_t i = 0; i < 3; ++i) out.custompt[i] = m.cvd[i];
    else
        for (std::size_t i = 0; i < 4; ++i) out.customits[i] = m.its[i];
    // The first-column bounds are recomputed whenever the file is read;
    // these are what a temperature-first table gets.
    auto whole_unit = [&](double f) {
        // Half a degree is added away from zero, so that the cut to a whole number rounds: 0 degF
        // is -17.78 degC, becomes -18.28 and gives -18.
        const double v = out.curset.unit == 'F' ? f : f_to_c(f);
        return to_int16_field(v > 0 ? v + 0.5 : v - 0.5);
    };
    out.curset.min = whole_unit(lo_f);
    out.curset.max = whole_unit(hi_f);
    return "";
}

std::string record_from_model_file(const std::string& text, tbl_record& rec, std::optional<curve_model>& model) {
    model_document doc;
    std::string why = model_from_json(text, doc);
    if (!why.empty()) return why;
    // Set as soon as the file is read, so a later refusal can leave model filled. A file without a
    // model leaves the caller's value alone.
    if (doc.has_model) model = doc.model;
    if (doc.has_settings) {
        rec = doc.settings;
        return "";
    }
    tbl_record base;
    base.curset.unit = doc.unit;
    curve_model stand_in = doc.model;
    if (doc.model.kind == model_kind::its90_sub && !subranges_table_problem(doc.model).empty()) {
        // Subranges no table file holds: the record carries the settings
        // (the custom ITS-90 slot over the model's range) and the values
        // come from the model's own curve.
        why = model_limits_problem(doc.model);
        if (!why.empty()) return why + " (the custom-table limits)";
        // The zero coefficients only let record_from_model accept the model, since it refuses
        // other subranges than 4 and 8. Values computed from such a record would not be the
        // model's, so the caller has to use model.
        stand_in.kind = model_kind::its90;
        stand_in.its = {};
    }
    why = record_from_model(stand_in, base, rec);
    if (!why.empty()) return why + " (the custom-table limits)";
    return "";
}

// Makes the text of a model file from what was typed into a form, without checking it. The checks
// are those of model_from_json when it reads the text, so a form and a file are judged by the same
// rules.
std::string model_text_of_form(const subrange_form& form) {
    json_writer w(pretty_json);
    auto typed = [&](const std::string& text) {
        // Text that is no number is written as a string, which the reader refuses with the name of
        // the field; dropping it would make the message say that the field is missing.
        if (const std::optional<double> v = read_decimal(text)) w.number(*v);
        else w.string(text);
    };
    w.begin_object();
    member(w, "format", "resitab-model");
    member(w, "version", model_file_version_subranges);
    w.key("model").begin_object();
    member(w, "kind", kind_sub);
    w.key("R_TPW_ohm");
    typed(form.r_tpw);
    w.key("subranges").begin_array();
    double lo = 0, hi = 0;
    bool any = false;
    for (const auto& [n, texts] : {std::pair{form.low, &form.low_coef}, std::pair{form.high, &form.high_coef}}) {
        const its90_subrange_def* def = its90_subrange(n);
        // A half of the form whose number names no subrange is left out. With both left out the
        // list is empty, and the reader asks for one or two subranges.
        if (!def) continue;
        w.begin_object();
        member(w, "subrange", n);
        w.key("coefficients").begin_object();
        for (std::size_t i = 0; i < static_cast<std::size_t>(def->n_coef); ++i) {
            w.key(def->names[i]);
            // Coefficients beyond the texts given are written as empty text, so every name the
            // subrange needs is present and the index stays within the list.
            typed(i < texts->size() ? (*texts)[i] : std::string());
        }
        w.end_object().end_object();
        // The range is the span of all chosen subranges: -100..0 and 0..400 would give -100..400.
        // any marks the first one, so the initial zeros of lo and hi never enter the comparison.
        lo = any ? std::min(lo, def->t_lo) : def->t_lo;
        hi = any ? std::max(hi, def->t_hi) : def->t_hi;
        any = true;
    }
    w.end_array();
    // Without a subrange the reader names the list before the range.
    if (any) {
        w.key("range").begin_object();
        member(w, "low", lo);
        member(w, "high", hi);
        member(w, "unit", "degC");
        w.end_object();
    }
    w.end_object().end_object();
    w.finish();
    return w.text();
}

// True when the table shown is the custom slot and its family matches the model's kind; a subrange
// model counts as ITS-90 here, since it has no family of its own.
bool model_is_table_curve(const curve_model& m, bool custom_slot, int16_t family) {
    return custom_slot && family == (m.kind == model_kind::cvd ? family_custom_cvd : family_custom_its);
}

} // namespace resitab
