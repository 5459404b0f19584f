// `resitab firmware`: a lookup table for a microcontroller that reads an
// RTD through a measuring circuit, from the ADC's code to the temperature,
// within a stated error at every code: a C99 header, CSV, JSON, Marlin rows
// or a Klipper section (values/firmware_request.h makes it).  The curve and
// its custom options are chosen as for table and convert.
//
// The table goes to standard output or to -o FILE (written whole or not at
// all); the report to standard error.  Exit status: 0 when written, 1 for a
// table that cannot be made (the reason said) or a failed write, 2 for a
// usage error or an unknown or damaged curve.
#pragma once

#include <string>

#include "cli/commands.h"

namespace resitab {

struct firmware_options {
    curve_options curve;
    std::string circuit;       // --circuit KIND:KEY=VALUE,...
    std::string wires = "2";   // --wires
    std::string lead;          // --lead OHM
    std::string from, to;      // --from, --to
    std::string max_error;     // --max-error
    std::string unit = "C";    // --unit C|F
    std::string format = "c";  // --format c|csv|json|marlin|klipper
    std::string name;          // --name
    bool equal_spacing = false;
    std::string output;        // -o FILE, - for standard output
};

void setup_firmware(CLI::App* app, firmware_options& o);

// Makes and writes the table; throws command_error.
int run_firmware(const firmware_options& o);

} // namespace resitab
