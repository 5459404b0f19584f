// A refused setting of a table as a value rather than a sentence: which
// setting, what is wrong with it, the text given and the limits it broke.
// The command line words it as its options (command_line_words); the web
// page words it as its fields, each in its own terms.
#pragma once

#include <cmath>
#include <string>

namespace resitab {

enum class refusal_kind {
    not_a_number, // typed is no number
    not_whole,    // typed is no whole number
    below,        // under low (the increment)
    too_large,    // too large to be stored (the increment)
    too_many_rows,// count rows, more than high
    outside,      // outside low..high (R0, a coefficient: index, value)
    reversed,     // a range whose top is not above its bottom
    too_low,      // a range's bottom under low (low..high: the range taken)
    too_high,     // a range's top over high
    not_a_value,  // typed is no value (no number, or an unknown unit)
    no_unit,      // typed is a number without the unit there is no default for
    no_answer,    // value gives no answer on the curve (within low..high, where given)
    not_combined, // subranges from..to (0: none chosen) make no curve together
};

struct setting_refusal {
    // "increment", "from", "to", "range" (the pair), "r0", "cvd", "adb",
    // "its": the command line's option without its dashes.
    std::string setting;
    refusal_kind kind = refusal_kind::not_a_number;
    std::string typed;     // the text given ("" where the refusal is of numbers)
    std::string table;     // the table's code, for a message that names it
    double low = NAN, high = NAN; // the limits broken, where there are some
    double value = NAN;    // the value refused, where it is not typed (a coefficient)
    int index = -1;        // which value of a list (cvd: 0 A, 1 B, 2 C), or -1
    long long count = 0;   // too_many_rows: the rows the settings make
    char unit = 'C';       // a range's unit: 'C' or 'F'; a value's: 'C', 'F', 'K' or 'R' (ohm)
    char limits_unit = 0;  // the unit of low and high where it is not unit's ('C' or 'F'), or 0
    long from = 0, to = 0; // a range's ends as given (with the ends not given filled in);
                           // not_combined: the subranges chosen below and above 0.01 degC
};

// A refusal of setting of this kind, for typed; the other members are
// set by the caller.
setting_refusal refusal_of(std::string setting, refusal_kind kind, std::string typed = "");

// The command line's message for r, as its options name the settings:
// "--increment 0.0001 is below 0.001", "P1: range -201..850 degC: bottom of
// range too low (the table takes -200..850 degC)".
std::string command_line_words(const setting_refusal& r);

} // namespace resitab
