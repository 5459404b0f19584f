// The command line's own values: the catalogue a subcommand read (once) and
// the table it works on, with its settings, its custom coefficients and its
// curve.  Nothing here is the screen's state: a subcommand never reads or
// writes the screen's current table, settings or table list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/curve.h"
#include "calc/model.h"
#include "files/catalogue.h"
#include "files/tblformat.h"
#include "output/calib_columns.h"
#include "state/globals.h"

namespace resitab {

// The catalogue as one subcommand read it.
struct cli_catalogue {
    std::string path; // the file it came from
    std::vector<catalogue_entry> entries;

    // The entry of code (any case, blanks around ignored), or -1.
    int find(std::string_view code) const;
};

// Finds and reads the catalogue (the current directory, PATH, the installed
// share/resitab).  Throws command_error (status 2) when there is none or it
// is damaged.
cli_catalogue read_cli_catalogue();

// The table a subcommand works on.
struct cli_table {
    table_settings settings;      // unit, orientation, increment, range, first-column bounds
    printer_settings printer;
    table_entry entry;            // code, R0, TCR and limits (entry.info is never set)
    std::string info;             // the catalogue's description ("" for a custom table)
    int16_t family = 0;           // the equation family, as table files store it
    std::array<double, 3> custompt{};  // the custom table's A, B, C
    std::array<double, 4> customits{}; // and a4, b4, a8, b8
    std::optional<curve_model> model;  // the model file that made the table, if one did

    std::string code() const;     // the code without trailing blanks
    // The table's curve: the model's own at full precision when a model
    // file made the table, otherwise the family's binding for the entry's
    // R0 and TCR (widened from their floats) and the custom coefficients.
    curve table_curve() const;
    // The table as the calibration columns take it.
    calib_table calib() const;
};

// Catalogue entry i made the table, as the screen makes a table current:
// its full range, its family, the default settings otherwise.
cli_table table_of_entry(const cli_catalogue& catalogue, std::size_t i);

// A table file's record made the table, as reading it in the File menu does:
// every stored setting, the custom slot and both coefficient sets; its range
// narrowed to the table's own limits.  "" when done; otherwise why not (the
// record names a table in neither the catalogue nor its custom slot, or a
// custom slot the custom-table checks refuse).
std::string table_of_record(const cli_catalogue& catalogue, const tbl_record& r, cli_table& out);

// The custom options, as the custom-table dialog accepts them: a custom
// Callendar-Van Dusen or ITS-90 table on the table's R0, or the table with
// another R0.  Each drops a model.
void take_custom_cvd(cli_table& table, double a, double b, double c);
void take_custom_its(cli_table& table, double a4, double b4, double a8, double b8);
void take_custom_r0(cli_table& table, double r0);

// Recomputes settings.min and settings.max, the first-column bounds, from
// the range and the curve.
void set_bounds(cli_table& table);

} // namespace resitab
