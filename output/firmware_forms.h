// The forms a firmware table is written in: a C99 header with its own
// integer lookup, CSV and JSON of the breakpoints, rows for Marlin's
// thermistor tables and a Klipper [adc_temperature] section.  Each form is a
// row of the registry of output formats (output/formats.h, subcommand
// "firmware": its name, extension and type), whose writer is the form's
// firmware_form here: how its firmware reads the table (the lookup rule
// the breakpoints are chosen and checked by, calc/firmware.h), what it
// refuses, how many rows it holds, the bytes it takes, and its writer,
// which takes the table and returns bytes.
//
// The report (curve, circuit, range, breakpoints, bytes, worst error and
// resolution, and what the form's firmware needs besides) is one text,
// given on standard error by the command and as a comment in the C, Marlin
// and Klipper files; the JSON carries its figures as members.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/circuit.h"
#include "calc/firmware.h"

namespace resitab {

// What a table is made for, before it is made: a form's refusal and its
// lookup rule depend on these.
struct firmware_target {
    circuit circ;
    char unit = 'C';        // 'C' or 'F'
    double bound = 0;       // the largest error allowed, in the unit
    long long first = 0;    // the range's codes
    long long last = 0;
};

// A table made, with everything its writer and report say.
struct firmware_table {
    firmware_target target;
    std::string name;        // a C identifier
    std::string curve_text;  // the curve and where it came from, one line
    double from = 0, to = 0; // the range, in the unit
    std::vector<breakpoint> points;
    bool equal = false;      // equally spaced: points first + i x 2^shift
    int shift = 0;
    std::size_t equal_count = 0; // the equally spaced table of the same bound, for the note (0: none)
    int equal_shift = 0;
    table_check check;       // worst error and its code
    double resolution_first = 0, resolution_last = 0; // unit per code at the first and last code
    double t_first = 0, t_last = 0;                   // temperatures of the first and last code
    // The curve's temperature at a resistance (ohm), in the unit: the
    // converged inverse the table is checked against.
    std::function<double(double ohm)> temperature_of;
};

struct firmware_form {
    const char* default_name; // the table's name without --name
    long long scale;        // steps of a degree its temperatures are rounded to
    std::size_t max_rows;   // 0: no limit beyond the range's codes
    bool takes_equal_spacing;
    // Why the form cannot hold a table for the target ("" when it can).
    std::string (*refusal)(const firmware_target& t);
    // How the form's firmware reads a table for the target.
    lookup_rule (*rule)(const firmware_target& t);
    // The bytes the table takes in the firmware, and what they are.
    std::size_t (*bytes)(const firmware_table& t);
    std::string (*bytes_note)(const firmware_table& t);
    // What the report adds for the form's firmware (null: nothing).
    std::vector<std::string> (*notes)(const firmware_table& t);
    // The file: the table and, where the form has comments, the report.
    std::string (*write)(const firmware_table& t);
};

// The forms, as the registry's rows name them.
extern const firmware_form firmware_c, firmware_csv, firmware_json, firmware_marlin, firmware_klipper;

// The report's lines, without line ends: curve, circuit and wiring, range
// in temperature and codes, breakpoints (and what equal spacing needs),
// bytes, worst error and its code, resolution at both ends, then the
// form's notes (Klipper's heater settings, Marlin's
// REVERSE_TEMP_SENSOR_RANGE).
std::vector<std::string> firmware_report(const firmware_form& form, const firmware_table& t);

// The circuit as the report names it, with its transfer and wiring.
std::string circuit_text(const circuit& c);

// True when text is a C identifier (a letter or "_", then letters, digits
// and "_"), as --name must be.
bool is_c_identifier(std::string_view text);

} // namespace resitab
