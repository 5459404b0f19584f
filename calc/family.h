// The equation families, one row each: the code stored in table files and
// model files, the element's letter and name, the family's name, its
// coefficient names, the rule that binds a table's TCR to a coefficient set
// and a function pair, and the range the equations hold over.  Everything
// that differs between families is read from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "calc/curve.h"

namespace resitab {

// Equation family codes, as stored in table files (the values of table_type).
constexpr int16_t family_pt_cvd = 0;     // platinum, Callendar-Van Dusen, catalogue set
constexpr int16_t family_pt_its = 1;     // platinum, ITS-90 reference function
constexpr int16_t family_custom_cvd = 2; // platinum, custom Callendar-Van Dusen set
constexpr int16_t family_custom_its = 3; // platinum, ITS-90 with custom deviation 4 and 8
constexpr int16_t family_copper = 4;
constexpr int16_t family_nife = 5;       // nickel-iron
constexpr int16_t family_nickel = 6;     // DIN nickel or US nickel, by TCR

// The custom table's coefficients, for the families that take them: A, B,
// C of a custom Callendar-Van Dusen set and a4, b4, a8, b8 of the custom
// ITS-90 deviation.  Null where there are none.
struct custom_coefficients {
    const double* cvd = nullptr;
    const double* its = nullptr;
};

// A coefficient's name as output names it and its place in curve::coef.
struct coef_name {
    const char* name = nullptr;
    std::size_t index = 0;
};

struct family_row {
    int16_t code;             // as stored in table files (0 and up, one a row)
    const char* prefix;       // catalogue codes of the family begin with it; null: custom tables only
    const char* custom_code;  // the code custom coefficients give the custom table ("PX"); null for the others
    char letter;              // the element letter of its codes
    const char* element;      // "Platinum"
    const char* name;         // "Callendar-Van Dusen"
    bool custom;              // coefficients come from the custom table
    bool callendar;           // a Callendar-Van Dusen curve: A, B, C in coef[0..2]
    std::array<coef_name, 6> coef_names; // in output order; unused entries have no name
    // Binds the family's set and functions for c.tcr into c (c.tcr and c.r0
    // are set).  custom gives the custom table's coefficients.
    void (*bind)(curve& c, const custom_coefficients& custom);
    // True when a catalogue TCR selects one of the family's curves by its
    // own window rather than by the fallback of the binding.
    bool (*tcr_selects)(double tcr);
    // For a custom family: null when the custom table's coefficients are
    // ones the family accepts, otherwise what a table file reader reports
    // ("custom coefficients out of range").  Null for the others.
    const char* (*custom_problem)(const custom_coefficients& custom);
    double low_c, high_c;     // where the equations hold, degC
    // For a custom family: the range its custom table takes, whole degF
    // (calc/custom_slot); 0 for the others.
    int16_t slot_low_f = 0, slot_high_f = 0;
};

// Every family, by code.
std::span<const family_row> family_table();

// The family codes the table holds, as a message names them: "0 to 6"
// (the first to the last; each listed, "0, 1 and 3", where codes are
// missing between them).
std::string family_codes_text();

// The row of a stored family code; null for a code no row has.
const family_row* family_by_code(int16_t code);

// The row of a catalogue code by its letter (and the "PI" prefix of the
// ITS-90 reference curve); null for any other letter.
const family_row* family_by_table_code(const char* code);

// True when typed names the table code code: the same letters without
// regard to case or to blanks around either, and not empty.  The one rule
// for a code the user typed.
bool code_matches(std::string_view typed, std::string_view code);

// True when a table file may store family beside the code of its current
// table, as the program pairs them.  A catalogue code (in_slot false)
// takes the family its letters give (family_by_table_code), and one whose
// first letter names no element any family.  The custom slot's code
// (in_slot true) is its custom coefficients' (family 2 "PX", 3 "PIX"), or
// a table's code with the last letter made X by a change of R0, which kept
// that table's family: any family that code, with some letter for the X,
// takes as a catalogue code (so "PX" has 0, 1 or 2, "CX" 4, "X" any).
// False for a family no row has.
bool family_fits_code(std::string_view code, int16_t family, bool in_slot);

// The first row of an element letter ('P', 'C', 'F', 'N'); null for any
// other letter.
const family_row* family_by_letter(char letter);

// The curve of family f for a table of TCR tcr and R0 (or R_TPW) r0.
curve bind_curve(const family_row& f, double tcr, double r0, const custom_coefficients& custom = {});

// The element of a table code's first letter, padded to 13 characters
// ("Platinum:    ", "Copper:      ", "Nickel-Iron: ", "Nickel:      "),
// or "" for any other letter.
std::string element_name(char letter);

} // namespace resitab
