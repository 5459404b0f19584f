// The oracle: the published values the tests hold the program to, written
// out here once and never read from the code under test.  The equation
// families with their element letters, ranges and custom tables, and the
// coefficient sets by name.  A new family or set is a row here as well as
// in the program, so that a test compares two independent statements of it.
// Counts (how many families, how many catalogue lines) are not facts of
// this kind: tests take those from the program's family table and from
// data/RESITAB.DAT.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

namespace resitab::oracle {

struct family {
    int16_t code;            // as table files store it
    const char* prefix;      // the catalogue codes' first letters; null: custom tables only
    char letter;             // the element letter
    const char* element;
    double low_c, high_c;    // where the curve holds, degC
    const char* custom_code; // the code custom coefficients give the custom slot; null for the others
    int16_t slot_low_f, slot_high_f; // the custom table's range, whole degF
};

inline constexpr family families[] = {
    {0, "P", 'P', "Platinum", -200, 850, nullptr, 0, 0},
    {1, "PI", 'P', "Platinum", -259.3467, 961.78, nullptr, 0, 0},
    {2, nullptr, 'P', "Platinum", -200, 850, "PX", -328, 1562},
    {3, nullptr, 'P', "Platinum", -259.3467, 961.78, "PIX", -309, 932},
    {4, "C", 'C', "Copper", -100, 260, nullptr, 0, 0},
    {5, "F", 'F', "Nickel-Iron", -100, 205, nullptr, 0, 0},
    {6, "N", 'N', "Nickel", -80, 260, nullptr, 0, 0}, // DIN nickel ends at 180
};

// The family of code, or null.
inline const family* family_of(int16_t code) {
    for (const family& f : families)
        if (f.code == code) return &f;
    return nullptr;
}

// A coefficient set by the name the program binds it under.
struct coefficient_set {
    const char* name;
    std::array<double, 6> values; // A, B, C (platinum) or the six nickel-iron terms
    std::size_t count;
};

inline constexpr coefficient_set coefficient_sets[] = {
    {"tcr3923", {0.003981531, -5.853116e-07, -4.35453e-12}, 3},
    {"tcr392", {0.0039848, -5.87e-07, -4e-12}, 3},
    {"tcr391", {0.0039692, -5.8495e-07, -4.2325e-12}, 3},
    {"tcr385", {0.003908, -5.8019e-07, -4.2735e-12}, 3},
    {"tcr385055", {3.9083e-3, -5.775e-7, -4.183e-12}, 3}, // IEC 60751:2008
    {"tcr375", {0.0038102, -6.01888e-07, -6e-12}, 3},
    {"tcr518", {0.00468699, 8.58992e-06, 0.0, 0.00459818, 5.89404e-06, 0.0}, 6},
    {"tcr527", {0.00463189, 6.96196e-06, -1.72771e-08, 0.00463189, 6.96196e-06, -5.71203e-09}, 6},
};

// The set of that name, or null.
inline const coefficient_set* coefficient_set_of(const char* name) {
    for (const coefficient_set& s : coefficient_sets)
        if (std::strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

} // namespace resitab::oracle
