#include "output/catalogue_forms.h"

#include <cstdio>
#include <string>
#include <string_view>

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
    std::optional<callendar_form> callendar; // platinum Callendar-Van Dusen curves only
};

shown_entry shown(const catalogue_entry& c) {
    shown_entry s;
    copy_entry_values(s.e, c);
    s.code = std::string(trim_blanks(std::string_view(s.e.code)));
    s.description = cp437::to_utf8(c.info.c_str());
    const family_row* f = family_by_table_code(s.e.code);
    const curve bound =
        f ? bind_curve(*f, static_cast<double>(s.e.tcr), static_cast<double>(s.e.r0)) : curve{};
    s.curve = bound.set;
    if (bound.family && bound.family->callendar) s.callendar = callendar_from_abc(bound.coef.data());
    return s;
}

std::string tcr_text(const table_entry& e) { return e.tcr > 1e-5f ? float_text(e.tcr) : ""; }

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
        text += csv_field(s.code) + "," + element_of(e) + "," + float_text(e.r0) + "," + tcr_text(e) + "," +
                std::to_string(tconvert(e.tmin_f, 'C')) + "," + std::to_string(tconvert(e.tmax_f, 'C')) + "," +
                std::to_string(e.tmin_f) + "," + std::to_string(e.tmax_f) + "," + s.curve + "," +
                csv_field(s.description);
        const std::optional<callendar_form>& f = s.callendar;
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
        w.key("r0_ohm").raw(float_text(e.r0)).key("tcr_per_degC");
        if (e.tcr > 1e-5f)
            w.raw(float_text(e.tcr));
        else
            w.null();
        w.key("range_degC").begin_array().integer(tconvert(e.tmin_f, 'C')).integer(tconvert(e.tmax_f, 'C')).end_array();
        w.key("range_degF").begin_array().integer(e.tmin_f).integer(e.tmax_f).end_array();
        w.key("curve").string(s.curve).key("description").string(s.description);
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

std::optional<output_problem> write_catalogue_text(FILE* out, const std::vector<catalogue_entry>& entries) {
    constexpr const char* layout = "%-4s  %-11s  %8s  %-10s  %-12s  %-12s  %-11s  %-8s  %-8s  %s\n";
    char line[512];
    std::snprintf(line, sizeof line, layout, "CODE", "ELEMENT", "R0 (ohm)", "TCR", "RANGE (degC)", "RANGE (degF)",
                  "CURVE", "DELTA", "BETA", "DESCRIPTION");
    std::string text = line;
    for (const catalogue_entry& c : entries) {
        const shown_entry s = shown(c);
        const table_entry& e = s.e;
        const std::string tcr = e.tcr > 1e-5f ? float_text(e.tcr) : "custom";
        // Callendar's delta and beta beside the TCR, which is alpha.
        char delta[32] = "", beta[32] = "";
        if (s.callendar) {
            std::snprintf(delta, sizeof delta, "%.6g", s.callendar->delta);
            std::snprintf(beta, sizeof beta, "%.6g", s.callendar->beta);
        }
        std::snprintf(line, sizeof line, layout, s.code.c_str(), element_of(e), float_text(e.r0).c_str(), tcr.c_str(),
                      range_text(e, 'C').c_str(), range_text(e, 'F').c_str(), s.curve, delta, beta,
                      s.description.c_str());
        text += line;
    }
    put(out, text);
    return std::nullopt;
}

} // namespace resitab
