// The one registry of output formats: a row for each form a subcommand
// writes (table's printer, column, csv, json and pdf; plot's pictures;
// list's catalogue forms; firmware's tables), naming the subcommand it serves, its name and
// other spellings, its file name extension and MIME type, what it may carry
// and where it may go, and its writer.  The command line's --format
// choices, their help text, the calibration options' guard and -o, the
// web page's downloads and the page's file names and types all read it: a
// new format is one row and its writer.
#pragma once

#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "state/table_types.h"

namespace resitab {

struct table_output;
struct plot_figure;
struct firmware_form;

// Why a writer could not make its output: status 2 when what was asked for
// cannot be made (a PDF page that would need too small a font), 1 when the
// machine failed (a module missing, a write that failed).  The message does
// not name the output; the caller puts its name in front.
struct output_problem {
    int status;
    std::string message;
};

// A writer of a whole table to out (not flushed or closed by it): nothing,
// or the problem.  A write error out itself holds (ferror, errno) is the
// caller's to find.
using table_writer = std::optional<output_problem> (*)(FILE* out, const table_output& table);
// A writer of the catalogue's entries to out, as table_writer.
using catalogue_writer = std::optional<output_problem> (*)(FILE* out, const std::vector<catalogue_entry>& entries);
// A picture drawn to a file of that name (its extension says the type) of
// width x height: "" or "PATH: ..." why not.
using picture_writer = std::string (*)(const plot_figure& figure, const std::string& path, int width, int height);

// A table for firmware: the form's row (output/firmware_forms.h), which
// holds how its firmware reads the table as well as its writer.
using firmware_writer = const firmware_form*;

using output_writer = std::variant<table_writer, catalogue_writer, picture_writer, firmware_writer>;

struct output_format {
    const char* subcommand;          // "table", "plot", "list", "firmware"
    const char* name;                // as --format takes it: "csv"
    std::array<const char*, 2> aliases; // other spellings --format takes; null where none
    const char* extension;           // of a file of the format: ".csv"
    const char* mime;                // "text/csv"
    const char* noun;                // in messages: "a CSV table", "a PDF"
    const char* note;                // said of it in --help ("the printed document"), or null
    bool is_default;                 // the subcommand's format when --format is not given
    bool binary;                     // bytes other than text
    bool takes_calibration_columns;  // the tolerance, deviation and uncertainty columns
    bool may_go_to_terminal;         // false: refused when standard output is a terminal
    bool in_page;                    // the web page offers it as a download
    output_writer writer;
};

// Every row, in the order --help lists them.
std::span<const output_format> output_formats();

// The rows of subcommand, in order.
std::vector<const output_format*> formats_of(std::string_view subcommand);

// The row of subcommand whose name or an alias is name, without regard to
// case; null when there is none.
const output_format* find_format(std::string_view subcommand, std::string_view name);

// The subcommand's default row (is_default); null when it has none.
const output_format* default_format(std::string_view subcommand);

// Every spelling subcommand's --format takes: the names, then the aliases.
std::vector<std::string> format_spellings(std::string_view subcommand);

// The rows of subcommand whose extension is path's (".csv", any case);
// null when none is.
const output_format* format_of_file(std::string_view subcommand, std::string_view path);

// The rows of subcommand that pass keep (every row when keep is null),
// each as shown gives it, as a sentence's list: "csv and json",
// "printer, column, csv, json or pdf" (conjunction "and" or "or").
std::string format_list(std::string_view subcommand, const char* conjunction,
                        std::string (*shown)(const output_format&), bool (*keep)(const output_format&) = nullptr);

} // namespace resitab
