#include "cli/cli_table.h"

#include <algorithm>
#include <cstring>

#include "calc/family.h"
#include "platform/files.h"
#include "cli/args.h"
#include "state/current.h"

namespace resitab {

namespace {

std::string_view code_of(const char (&code)[4]) { return std::string_view(code, strnlen(code, sizeof code)); }

void copy_values(table_entry& to, const catalogue_entry& from) {
    std::memcpy(to.code, from.code, sizeof to.code);
    to.r0 = from.r0;
    to.tcr = from.tcr;
    to.tmin_f = from.tmin_f;
    to.tmax_f = from.tmax_f;
    to.info = nullptr;
}

// A custom table of family on the table's R0, as the custom-table dialog
// makes one: its code, no TCR, the family's range, the full range.
void take_custom_platinum(cli_table& table, const char* code, int16_t family, int16_t tmin_f, int16_t tmax_f) {
    table_entry& e = table.entry;
    std::strcpy(e.code, code);
    e.tcr = 0.0f;
    e.tmin_f = tmin_f;
    e.tmax_f = tmax_f;
    table.info.clear();
    table.family = family;
    table.settings.low_f = tmin_f;
    table.settings.high_f = tmax_f;
    table.model.reset();
}

} // namespace

int cli_catalogue::find(std::string_view code) const {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (code_matches(code, code_of(entries[i].code))) return static_cast<int>(i);
    return -1;
}

cli_catalogue read_cli_catalogue() {
    cli_catalogue c;
    c.path = search_path(data_file_name);
    std::string text;
    if (c.path.empty() || !read_text_file(c.path, text))
        fail(2, "cannot open data file RESITAB.DAT (searched the current directory, PATH and "
                "the installed share/resitab)");
    std::string error = parse_catalogue(text, c.entries);
    if (error.empty()) return c;
    // The reader names the file RESITAB.DAT; say which one it was.
    const std::string name = "RESITAB.DAT";
    if (error.compare(0, name.size(), name) == 0) error.replace(0, name.size(), c.path);
    fail(2, error);
}

std::string cli_table::code() const {
    std::string s(code_of(entry.code));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

curve cli_table::table_curve() const {
    if (model) return model_curve(*model);
    const family_row* f = family_by_code(family);
    if (!f) return curve{};
    return bind_curve(*f, static_cast<double>(entry.tcr), static_cast<double>(entry.r0),
                      {custompt.data(), customits.data()});
}

calib_table cli_table::calib() const { return {table_curve(), settings, code()}; }

cli_table table_of_entry(const cli_catalogue& catalogue, std::size_t i) {
    cli_table table;
    const catalogue_entry& e = catalogue.entries[i];
    copy_values(table.entry, e);
    table.info = e.info;
    table.family = family_of_code(e.code);
    table.settings.low_f = e.tmin_f;
    table.settings.high_f = e.tmax_f;
    set_bounds(table);
    return table;
}

std::string table_of_record(const cli_catalogue& catalogue, const tbl_record& r, cli_table& out) {
    cli_table table;
    // The table the record names: a catalogue entry by its exact code, or
    // the record's own custom slot.
    const auto named = std::find_if(catalogue.entries.begin(), catalogue.entries.end(),
                                    [&](const catalogue_entry& e) { return std::strcmp(e.code, r.code) == 0; });
    if (named != catalogue.entries.end()) {
        copy_values(table.entry, *named);
        table.info = named->info;
    } else if (std::strcmp(r.slot.code, r.code) == 0) {
        if (const std::string why = check_custom_slot(r); !why.empty()) return why;
        table.entry = r.slot;
        table.entry.info = nullptr;
    } else {
        return std::string("names the table ") + r.code + ", which is not in the catalogue";
    }
    table.settings = r.curset;
    table.printer = r.printset;
    table.family = r.table_type;
    std::copy(std::begin(r.custompt), std::end(r.custompt), table.custompt.begin());
    std::copy(std::begin(r.customits), std::end(r.customits), table.customits.begin());
    // The stored range, narrowed to the table's limits.  A range that lies
    // wholly outside them (the catalogue changed since the save) becomes
    // the table's full range, so the table always has one.
    table.settings.low_f = std::max(table.settings.low_f, table.entry.tmin_f);
    table.settings.high_f = std::min(table.settings.high_f, table.entry.tmax_f);
    if (table.settings.low_f >= table.settings.high_f) {
        table.settings.low_f = table.entry.tmin_f;
        table.settings.high_f = table.entry.tmax_f;
    }
    set_bounds(table);
    out = table;
    return "";
}

void take_custom_cvd(cli_table& table, double a, double b, double c) {
    table.custompt = {a, b, c};
    take_custom_platinum(table, "PX", family_custom_cvd, -328, 1562);
}

void take_custom_its(cli_table& table, double a4, double b4, double a8, double b8) {
    table.customits = {a4, b4, a8, b8};
    take_custom_platinum(table, "PIX", family_custom_its, -309, 932);
}

void take_custom_r0(cli_table& table, double r0) {
    // The table's code with its last letter an X, its TCR and limits kept.
    table_entry& e = table.entry;
    e.r0 = to_float_field(r0);
    const std::size_t len = std::strlen(e.code);
    if (len > 0)
        e.code[len - 1] = 'X';
    else
        std::strcpy(e.code, "X");
    table.info.clear();
    table.model.reset();
}

void set_bounds(cli_table& table) { set_first_column_bounds(table.settings, table.table_curve()); }

} // namespace resitab
