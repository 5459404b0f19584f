/*
 * Holds the format rows in one constant array and answers lookups on it by scanning. Nearly every
 * query starts from formats_of, which narrows the array to one subcommand, and then tests names,
 * aliases, extensions or the default flag. Results point into the array itself, so they stay valid
 * for the whole run and callers never free them. Where several rows could match, the earliest
 * wins, which makes row order part of the behaviour.
 */
#include "output/formats.h"

#include <algorithm>
#include <cctype>

#include "output/catalogue_forms.h"
#include "output/firmware_forms.h"
#include "output/plot.h"
#include "output/table_forms.h"

namespace resitab {

namespace {

// The sizes are compared first because std::equal takes its length from a alone and would read
// past a shorter b. The casts matter too: tolower is undefined for a negative char other than EOF.
bool same_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Order decides ties: printer and column both use .txt, so format_of_file gives printer for a
// table path ending in .txt, although column is the default. Empty braces leave both alias
// pointers null, which the loops below skip. The type of the last value selects the variant's
// alternative, so firmware rows pass the address of a form instead of a function.
const output_format rows[] = {
    // subcommand, name, aliases, extension, MIME type, noun, note,
    //   default, binary, calibration columns, to a terminal, in the page, writer
    {"table", "printer", {}, ".txt", "text/plain", "a printed document", nullptr,
     false, false, false, true, false, write_printer_table},
    {"table", "column", {}, ".txt", "text/plain", "a column file", nullptr,
     true, false, false, true, false, write_column_table},
    {"table", "csv", {}, ".csv", "text/csv", "a CSV table", nullptr,
     false, false, true, true, true, write_csv_table},
    {"table", "json", {}, ".json", "application/json", "a JSON table", nullptr,
     false, false, true, true, true, write_json_table},
    {"table", "pdf", {}, ".pdf", "application/pdf", "a PDF", "the printed document",
     false, true, false, false, false, write_pdf_table},

    {"plot", "png", {}, ".png", "image/png", "a PNG picture", nullptr,
     true, true, false, false, false, write_png_plot},
    {"plot", "svg", {}, ".svg", "image/svg+xml", "an SVG picture", nullptr,
     false, false, false, true, false, write_svg_plot},
    {"plot", "pdf", {}, ".pdf", "application/pdf", "a PDF", nullptr,
     false, true, false, false, false, write_pdf_plot},

    {"list", "text", {}, ".txt", "text/plain", "the catalogue", nullptr,
     true, false, false, true, false, write_catalogue_text},
    {"list", "csv", {}, ".csv", "text/csv", "the catalogue as CSV", nullptr,
     false, false, false, true, false, write_catalogue_csv},
    {"list", "json", {}, ".json", "application/json", "the catalogue as JSON", nullptr,
     false, false, false, true, false, write_catalogue_json},

    {"firmware", "c", {}, ".h", "text/x-c", "a C header", "a C99 header with its lookup",
     true, false, false, true, false, &firmware_c},
    {"firmware", "csv", {}, ".csv", "text/csv", "a CSV table of breakpoints", nullptr,
     false, false, false, true, false, &firmware_csv},
    {"firmware", "json", {}, ".json", "application/json", "a JSON table of breakpoints", nullptr,
     false, false, false, true, false, &firmware_json},
    {"firmware", "marlin", {}, ".h", "text/x-c++", "Marlin's thermistor table rows", "rows of temp_entry_t",
     false, false, false, true, false, &firmware_marlin},
    {"firmware", "klipper", {}, ".cfg", "text/plain", "a Klipper section", "[adc_temperature NAME]",
     false, false, false, true, false, &firmware_klipper},
};

} // namespace

std::span<const output_format> output_formats() { return rows; }

// Matches the subcommand exactly, case included; an unknown one gives an empty vector, which the
// lookups below turn into null or an empty result.
std::vector<const output_format*> formats_of(std::string_view subcommand) {
    std::vector<const output_format*> out;
    for (const output_format& f : rows)
        if (subcommand == f.subcommand) out.push_back(&f);
    return out;
}

// Each row's name is tried before its aliases, and a whole row before the next one, so "CSV" finds
// the csv row.
const output_format* find_format(std::string_view subcommand, std::string_view name) {
    for (const output_format* f : formats_of(subcommand)) {
        if (same_letters(name, f->name)) return f;
        for (const char* alias : f->aliases)
            if (alias && same_letters(name, alias)) return f;
    }
    return nullptr;
}

const output_format* default_format(std::string_view subcommand) {
    for (const output_format* f : formats_of(subcommand))
        if (f->is_default) return f;
    return nullptr;
}

// Two passes keep all the names ahead of the first alias; a single pass would interleave them.
std::vector<std::string> format_spellings(std::string_view subcommand) {
    std::vector<std::string> out;
    for (const output_format* f : formats_of(subcommand)) out.emplace_back(f->name);
    for (const output_format* f : formats_of(subcommand))
        for (const char* alias : f->aliases)
            if (alias) out.emplace_back(alias);
    return out;
}

const output_format* format_of_file(std::string_view subcommand, std::string_view path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: in "out.d/table" the dot is at 3 and the
    // slash at 5, so there is no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return nullptr;
    // The text from the last dot on is compared, dot included, as the rows store it: "a.b.CSV"
    // gives ".CSV" and matches ".csv".
    for (const output_format* f : formats_of(subcommand))
        if (same_letters(path.substr(dot), f->extension)) return f;
    return nullptr;
}

std::string format_list(std::string_view subcommand, const char* conjunction,
                        std::string (*shown)(const output_format&), bool (*keep)(const output_format&)) {
    // Filtering comes first, because the separators depend on how many items are left.
    std::vector<std::string> items;
    for (const output_format* f : formats_of(subcommand))
        if (!keep || keep(*f)) items.push_back(shown(*f));
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Only the last item gets the conjunction, with no comma before it: three items join as
        // "a, b or c", two as "a or b". One stands alone, and none gives an empty string.
        if (i > 0) out += i + 1 == items.size() ? std::string(" ") + conjunction + " " : std::string(", ");
        out += items[i];
    }
    return out;
}

} // namespace resitab
