// Tables for firmware: the temperature of every code a measuring circuit
// (calc/circuit.h) gives over a range, and the breakpoints of a lookup
// table that meets a stated bound at every one of those codes.
//
// A table is a list of breakpoints: codes whose temperature lies on the
// curve, rounded to the output scale (hundredths or whole degrees).  How a
// firmware reads it (what it interpolates in, with what arithmetic, where
// it searches and clamps) is the form's lookup rule, given by the caller;
// the choice and the check here hold for any rule.  The table's error at a
// code is |the value the rule gives there - the exact temperature|, in the
// output unit; a table meets a bound when that holds at every code of the
// range, which check_table verifies code by code.
#pragma once

#include <functional>
#include <vector>

#include "calc/circuit.h"
#include "calc/curve.h"

namespace resitab {

// A breakpoint: a code and its temperature in steps of the output scale.
struct breakpoint {
    long long code = 0;
    long long value = 0;
};

// How a form's lookup reads its table.
struct lookup_rule {
    long long scale = 100;         // steps a degree: 100 for hundredths, 1 for whole degrees
    bool rounds_to_scale = false;  // the lookup's answer is itself a whole step
    // The quantity the lookup interpolates in (the code, a raw ADC sum, a
    // resistance, a voltage), rising with the code.
    std::function<double(long long code)> key;
    // The answer (degrees of the output unit) between consecutive
    // breakpoints a and b, for a.code <= code <= b.code.
    std::function<double(const breakpoint& a, const breakpoint& b, long long code)> between;
    // The answer at code from the whole table, searched as the firmware
    // searches it.
    std::function<double(const std::vector<breakpoint>& table, long long code)> lookup;
};

// The exact temperatures of the codes first..last.
struct code_temperatures {
    long long first = 0, last = 0;
    std::vector<double> t; // output unit, t[code - first]
    // The temperature of a code past last, for the last breakpoint of an
    // equally spaced table: the curve's equation where it reaches there,
    // otherwise the line through the last two codes continued.
    std::function<double(long long code)> beyond;

    long long count() const { return last - first + 1; }
    double at(long long code) const { return t[static_cast<std::size_t>(code - first)]; }
};

// The codes whose resistance (code_resistance) lies within r_lo..r_hi ohm:
// first..last, found from the transfer and settled at the integer codes.
// They may lie outside what the ADC can give (0..highest_code): the
// caller checks.  False when no code lies within (first > last then), or
// when the codes are past any ADC's (2^40).
bool codes_within(const circuit& c, double r_lo, double r_hi, long long& first, long long& last);

// The temperatures of codes first..last (first <= last) on curve: each
// code's resistance taken back by the converged inverse
// (calc/converged.h) within lo_c..hi_c, the range the table serves; in
// degC or, for unit 'F', degF.  NaN where a code's resistance has no
// temperature there.
code_temperatures exact_temperatures(const curve& cv, const circuit& c, long long first, long long last,
                                     double lo_c, double hi_c, char unit);

// The breakpoint at code: its exact temperature rounded to the scale.
breakpoint on_curve(const lookup_rule& rule, long long code, double t);

// The table's breakpoints, chosen greedily from the first code: each
// segment reaches the farthest code from which the rule's answer stays
// within bound of the exact temperature at every code of the segment.
// The last breakpoint is the last code.  Empty, with missed_at set to the
// code, when even a breakpoint at a code misses the bound there (a bound
// the scale cannot meet).
std::vector<breakpoint> greedy_breakpoints(const lookup_rule& rule, const code_temperatures& temps, double bound,
                                           long long& missed_at);

// An equally spaced table: breakpoints first + i x 2^shift, the last at or
// past the last code (on the curve continued).
struct equal_table {
    std::vector<breakpoint> points;
    int shift = 0;
};

// The equally spaced table of the largest step that meets bound at every
// code (steps tried from the whole range down to one code).  Empty points
// when none does (a bound the scale cannot meet).
equal_table equal_breakpoints(const lookup_rule& rule, const code_temperatures& temps, double bound);

// The table's worst error over every code and the first code where it is
// reached, by the rule's lookup.
struct table_check {
    double worst = 0;
    long long worst_code = 0;
};
table_check check_table(const lookup_rule& rule, const code_temperatures& temps, const std::vector<breakpoint>& table);

} // namespace resitab
