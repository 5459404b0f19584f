#include "calcwin/quickcalc.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "calc/range_limit.h"
#include "state/current.h"
#include "calc/units.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "tool/box.h"
#include "tool/color.h"
#include "tool/fltpt.h"
#include "tool/getstrs.h"
#include "tool/putxy.h"

namespace resitab {

namespace {

constexpr int16_t field_col = 49;
constexpr int16_t resistance_row = 3;
constexpr int16_t temperature_row = 4;
constexpr int16_t field_len = 10;

// A field's text; room beyond field_len for the first "%.8g" value.
struct value_text {
    char s[32];
};

void format_computed(double x, value_text& v) { fltpt(x, v.s, 8, 0.001f, 10000.0f); }

// Both values in the window's attribute, clearing the whole field width so
// that no character of a longer earlier text is left behind.
void show_values(const value_text& resistance, const value_text& temperature) {
    putattr(BOX, field_col - 1, resistance_row - 1, field_col + field_len - 1, temperature_row - 1);
    static const char blanks[] = "           "; // field_len + 1 cells
    putxy(blanks, field_col, resistance_row);
    putxy(blanks, field_col, temperature_row);
    putxy(resistance.s, field_col, resistance_row);
    putxy(temperature.s, field_col, temperature_row);
}

// The field about to be edited in the editor's highlight even when its
// text is empty (the editor writes nothing for an empty text), so that the
// user sees where to type.
void mark_empty_field(const value_text& v, int16_t row) {
    if (v.s[0] == '\0') putattr(BOXREV, field_col - 1, row - 1, field_col + field_len - 1, row - 1);
}

} // namespace

void calc_error() { error_msg(" Value is out of table range"); }

void calculate() {
    // Reachable only with a bound table; without one there is nothing to do.
    const curve c = current_curve();
    if (!c.bound()) return;
    const table_entry& entry = current_entry();
    const char unit = curset.unit;
    auto resistance = [&](double deg_c) { return c.resistance(deg_c); };
    auto temperature = [&](double ohm) { return c.temperature(ohm); };

    openwindow(30, 2, 60, 5, " Calculate ", "");
    putmsg("Enter known value; other is calculated.");
    const char unit_text[2] = {unit, '\0'};
    putwindow("Resistance (Ω):\nTemperature (°@):"_cp437, {unit_text});

    value_text res_text, temp_text;
    std::strcpy(temp_text.s, unit == 'F' ? "32" : "0");
    std::snprintf(res_text.s, sizeof res_text.s, "%.8g", resistance(0.0));
    if (std::strlen(res_text.s) > static_cast<size_t>(field_len)) format_computed(resistance(0.0), res_text);

    // The catalogue entry's limits, not the printing range, in the current unit.
    const double low = tconvert(entry.tmin_f, unit);
    const double high = tconvert(entry.tmax_f, unit);
    auto in_limits = [&](double deg) { return deg >= low && deg <= high; }; // NaN is out
    // A resistance at a limit (as shown here or copied from a table page)
    // comes back as the limit: calc/range_limit's rule, shared with the
    // command line's convert.
    const double near = unit == 'F' ? 0.0018 : 0.001;
    const double r_low = resistance(unit == 'F' ? f_to_c(low) : low);
    const double r_high = resistance(unit == 'F' ? f_to_c(high) : high);

    bool on_resistance = true;
    for (;;) {
        show_values(res_text, temp_text);
        value_text edit;
        if (on_resistance) {
            std::strcpy(edit.s, res_text.s);
            mark_empty_field(edit, resistance_row);
            const int16_t code = getstring(field_col, resistance_row, field_len, edit.s);
            if (code == K_ESC) break;
            const double ohm = text_to_double(edit.s);
            double deg = temperature(ohm);
            if (unit == 'F') deg = c_to_f(deg);
            const std::optional<double> within = answer_within_range(deg, low, high, near, edit.s, r_low, r_high);
            if (!within) {
                calc_error();
                continue;
            }
            res_text = edit;
            format_computed(*within, temp_text);
            if (code == K_DOWN) on_resistance = false;
        } else {
            std::strcpy(edit.s, temp_text.s);
            mark_empty_field(edit, temperature_row);
            const int16_t code = getstring(field_col, temperature_row, field_len, edit.s);
            if (code == K_ESC) break;
            double deg = text_to_double(edit.s);
            if (!in_limits(deg)) {
                calc_error();
                continue;
            }
            if (unit == 'F') deg = f_to_c(deg);
            temp_text = edit;
            format_computed(resistance(deg), res_text);
            if (code == K_UP) on_resistance = true;
        }
    }
    closewindow();
}

} // namespace resitab
