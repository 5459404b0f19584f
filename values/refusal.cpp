/*
 * Makes a refused setting into a value and words such a value as a command line message.
 * refusal_of fills the setting, the kind and the typed text; the caller adds the table, limits,
 * range or count its kind needs before command_line_words reads them by kind. Kinds that are
 * worded elsewhere yield only the option's name.
 */
#include "values/refusal.h"

#include <utility>

#include "platform/numbers.h"

namespace resitab {

setting_refusal refusal_of(std::string setting, refusal_kind kind, std::string typed) {
    setting_refusal r;
    r.setting = std::move(setting);
    r.kind = kind;
    r.typed = std::move(typed);
    return r;
}

std::string command_line_words(const setting_refusal& r) {
    const std::string option = "--" + r.setting;
    switch (r.kind) {
    case refusal_kind::not_a_number: return not_a_number(option, r.typed);
    case refusal_kind::not_whole: return not_a_whole_number(option, r.typed);
    case refusal_kind::below: return option + " " + echoed(r.typed) + " is below 0.001";
    case refusal_kind::too_large: return option + " " + echoed(r.typed) + " is too large";
    case refusal_kind::too_many_rows:
        // high must have been set by the caller: its default is NAN, which has no defined
        // conversion to a whole number. The cast also drops the decimals std::to_string gives a
        // double, so 5000.0 reads 5000.
        return r.table + ": " + std::to_string(r.count) + " rows are more than a table may have (" +
               std::to_string(static_cast<long long>(r.high)) + "); use a larger increment or a smaller range";
    case refusal_kind::outside:
        if (r.setting == "r0") return r.table + ": R0 " + echoed(r.typed) + " ohm is outside 0.99..6000 ohm";
        if (r.setting == "its") return r.table + ": ITS-90 coefficients out of range: each must lie in -1..1";
        return r.table + ": Callendar-Van Dusen coefficients out of range: A must lie in "
                         "3.8E-3..4.9E-3, B in -1E-6..-1E-7, C in -1E-11..0.1";
    case refusal_kind::not_a_value:
    case refusal_kind::no_unit:
    case refusal_kind::no_answer: break; // a conversion's, worded where it is made
    case refusal_kind::not_combined: break; // the model file reader words it by its members
    case refusal_kind::reversed:
    case refusal_kind::too_low:
    case refusal_kind::too_high: {
        // The last arm stands for too_high, the one kind left in this group of cases.
        const char* why = r.kind == refusal_kind::reversed  ? "to must be greater than from"
                          : r.kind == refusal_kind::too_low ? "bottom of range too low"
                                                            : "top of range too high";
        const std::string deg = r.unit == 'F' ? "degF" : "degC";
        return r.table + ": range " + std::to_string(r.from) + ".." + std::to_string(r.to) + " " + deg + ": " + why +
               " (the table takes " + std::to_string(static_cast<long>(r.low)) + ".." +
               std::to_string(static_cast<long>(r.high)) + " " + deg + ")";
    }
    }
    // Reached by the kinds that break out of the switch: setting "plot" gives just "--plot".
    return option;
}

} // namespace resitab
