// A table for firmware as a subcommand (or the web page) asks for it: the
// table's curve, a measuring circuit written as KIND:KEY=VALUE,..., the
// wiring, the range and the bound, and the form; checked, made
// (calc/firmware.h) and written (output/firmware_forms.h), with the
// report.  Every refusal says why, with the exit status it deserves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calc/circuit.h"
#include "output/firmware_forms.h"
#include "values/work_table.h"

namespace resitab {

// What is asked, as typed.
struct firmware_request {
    std::string source;         // where the curve came from, as the report names it ("catalogue", "file x.json")
    std::string circuit;        // --circuit KIND:KEY=VALUE,...
    std::string wires = "2";    // --wires 2, 3 or 4
    std::string lead;           // --lead OHM, each lead of a 2-wire connection ("" for none)
    std::string from, to;       // the range, in the unit
    std::string max_error;      // the bound, in the unit
    char unit = 'C';            // 'C' or 'F'
    std::string format = "c";   // a form of the registry's firmware rows (output/formats.h)
    std::string name;           // "" for the form's own default
    bool equal_spacing = false; // breakpoints 2^k codes apart
};

// The circuit text reads as:
//   ratio:rref=OHM,bits=N
//   divider:pullup=OHM,bits=N[,oversample=N]   (or pulldown=OHM)
//   current:ma=MA,gain=G,vref=V,bits=N
// bits in 8..24, every value a positive number by the one number reader,
// bits and oversample whole.  "" with out set; otherwise why not (an
// unknown kind or key, a key missing or given twice, a value that is no
// number or not above 0, bits outside 8..24).
std::string read_circuit(std::string_view text, circuit& out);

// The made table: its file's bytes and the report's lines, or the status
// (1: a table that cannot be made; 2: a request that does not hold) and why.
struct firmware_result {
    int status = 0;
    std::string why;
    std::string bytes;
    std::vector<std::string> report;
    firmware_table table; // what was made, with its figures
};

// Checks the request against the table's curve and makes the table: the
// codes whose resistance lies within R(from)..R(to), at most 2^24, all
// within the ADC's span; their exact temperatures; the breakpoints
// (greedy, or equally spaced on request) of the form's rule; the check of
// every code; the report.
firmware_result make_firmware_table(const work_table& table, const firmware_request& request);
// The same in the form given, named name in messages (request.format
// aside).
firmware_result make_firmware_table(const work_table& table, const firmware_request& request,
                                    const firmware_form& form, const std::string& name);

// The curve as a report names it: the table's code, its description and
// source, the family, R0 and coefficients.
std::string curve_description(const work_table& table, const std::string& source);

// The most codes a table covers.
inline constexpr long long max_firmware_codes = 1LL << 24;

} // namespace resitab
