/*
 * Runs the menu that sets unit, increment, range and table type in curset and sends the table to a
 * printer or disk menu. Each pass of the loop formats the present settings, draws the window and
 * acts on one choice, so a change shows on the next pass. The setting windows return their value
 * or write through references, and print_table then calls set_min_max where the limits depend on
 * it. Leaving through the screen item or ESC writes nothing itself; the caller takes over.
 */
#include "ui/print.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "state/current.h"
#include "calc/units.h"
#include "ui/disk.h"
#include "ui/printer.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "tool/box.h"
#include "tool/fltpt.h"
#include "tool/getstrs.h"
#include "tool/select.h"

namespace resitab {

// Starts at the 1.0 row. It follows the choices made in the window, not curset.incr.
int16_t incr_choice = 1;

namespace {

// The four @ marks take unit, increment, range and orientation in the order print_table lists
// them.
constexpr const char* menu_text =
    "Print to {s}creen\nPrint to {p}rinter\nPrint to {d}isk\n"
    "────────────────────────────\n"
    "{U}nits:                    @\n{I}ncrements:          @\n{R}ange:        @\n"
    "{T}ype of table:        @\n"_cp437;

enum menu_item : int16_t {
    item_screen,
    item_printer,
    item_disk,
    item_separator,
    item_units,
    item_increments,
    item_range,
    item_type,
    item_esc,
};

// Increment as the menu shows it: "  1.0°C" for a temperature-first table,
// "  1.0 Ω" for a resistance-first one.
void increment_text(char* s, size_t size) {
    // Gives five characters for the number and two blanks, at indexes 5 and 6, which are then
    // overwritten: 10.0 becomes " 10.0°C" or " 10.0 Ω". This relies on the number fitting five
    // places.
    std::snprintf(s, size, "%5.1f  ", static_cast<double>(curset.incr));
    if (curset.type == 0) {
        // In code page 437 the sign is one byte, so its first char is the whole sign.
        s[5] = "°"_cp437[0];
        s[6] = curset.unit;
        s[7] = '\0';
    } else {
        s[6] = "Ω"_cp437[0];
        s[7] = '\0';
    }
}

} // namespace

int16_t show_print(int16_t item) { return item == item_separator ? 1 : 0; }

void print_table() {
    // The keys stand in the order of menu_item, with the 1 in the separator's place; a new item
    // has to be added to both and to menu_text.
    static const int16_t choice[] = {'s', 'p', 'd', 1, 'u', 'i', 'r', 't', K_ESC, 0};
    for (;;) {
        const int16_t depth = nwind;
        openwindow(16, 2, 45, 11, " Print Table ", "");
        putmsg("Prints table to screen, printer, or disk.");

        char unit[8], incr[64], range[48];
        std::snprintf(unit, sizeof unit, "°%c"_cp437, curset.unit);
        increment_text(incr, sizeof incr);
        // The limits are kept in whole °F and converted only for display: 32 and 212 read "0 to
        // 100°C" when the unit is C.
        std::snprintf(range, sizeof range, "%d to %d°%c"_cp437, tconvert(curset.low_f, curset.unit),
                      tconvert(curset.high_f, curset.unit), curset.unit);
        const char* orientation = curset.type == 0 ? "T    R" : "R    T";
        putwindow(menu_text, {unit, incr, range, orientation});

        const int16_t result = select(17, 3, 0, 8, 8, 28, show_print, choice, nullptr);
        bool leave = false;
        switch (result) {
        case item_printer: printer_menu(); break;
        case item_disk: print_to_disk_menu(); break;
        case item_separator:
            break;
        case item_units:
            // Unit, range and type changes are each followed by set_min_max; the increment is the
            // one setting here that is not.
            curset.unit = get_units(curset.unit);
            set_min_max();
            break;
        case item_increments:
            curset.incr = get_incr();
            break;
        case item_range:
            get_range(curset.low_f, curset.high_f, curset.unit);
            set_min_max();
            break;
        case item_type:
            curset.type = get_type(curset.type);
            set_min_max();
            break;
        default: // Print to screen, ESC
            leave = true;
            break;
        }
        // One close is enough, since the setting windows close their own before they return.
        if (nwind > depth) closewindow();
        if (leave) return;
    }
}

char get_units(char unit) {
    static const int16_t choice[] = {'c', 'f', 0};
    putmsg("Choose °C or °F."_cp437);
    openwindow(14, 8, 47, 11, " Select Temperature Unit ", "");
    putwindow("°{C}\n°{F}"_cp437);
    const int16_t result = select(15, 9, unit == 'C' ? 0 : 1, 2, 2, 32, ret0, choice, nullptr);
    closewindow();
    return result == 0 ? 'C' : 'F';
}

float get_incr() {
    // The list ends at once: the rows are numbers and have no highlighted letters.
    static const int16_t choice[] = {0};
    putmsg("Enter table resolution (° or Ω)."_cp437);
    openwindow(14, 9, 46, 13, " Select Table Increments ", "");
    putwindow("  0.1\n  1.0\n 10.0");
    const int16_t result = select(15, 10, incr_choice, 3, 3, 31, ret0, choice, nullptr);
    // A result outside the three rows keeps the former choice, so the index into increments below
    // stays within 0 to 2.
    if (result >= 0 && result <= 2) incr_choice = result;
    closewindow();
    static constexpr float increments[3] = {0.1f, 1.0f, 10.0f};
    return increments[incr_choice];
}

int16_t get_type(int16_t type) {
    static const int16_t choice[] = {'t', 'r', 0};
    putmsg("Choose temperature vs resistance or vice versa.");
    openwindow(14, 11, 47, 14, " Select Table Type ", "");
    putwindow("{T}emperature    Resistance\n{R}esistance    Temperature");
    // Any type but 0 is shown and used as resistance -> temperature.
    const int16_t result = select(15, 12, type == 0 ? 0 : 1, 2, 2, 32, ret0, choice, nullptr);
    closewindow();
    return result == 0 ? 0 : 1;
}

void get_range(int16_t& low_f, int16_t& high_f, char unit) {
    const table_entry& entry = current_entry();
    char lower[8], upper[8];
    std::snprintf(lower, sizeof lower, "%4d", tconvert(entry.tmin_f, unit));
    std::snprintf(upper, sizeof upper, "%4d", tconvert(entry.tmax_f, unit));
    // putwindow takes strings, so the single letter gets a terminator of its own.
    const char unit_text[2] = {unit, '\0'};

    putmsg("Enter the endpoints of the range to be printed.");
    openwindow(14, 10, 47, 13, " Enter Temperature Range ", "");
    putwindow("From (min. @):           °@\nTo   (max. @):           °@\n"_cp437,
              {lower, unit_text, upper, unit_text});

    // The To field truncates toward zero where the menu rounds, so 100 degF
    // shows as 37 here and as 38 in the menu.
    char from_text[13], to_text[13];
    // Fahrenheit limits are shown without conversion, because they are stored that way; an
    // unchanged form then gives back the same numbers.
    std::snprintf(from_text, sizeof from_text, "%d", unit == 'F' ? low_f : tconvert(low_f, unit));
    std::snprintf(to_text, sizeof to_text, "%d", unit == 'F' ? high_f : static_cast<int>(f_to_c(high_f)));
    char* fields[2] = {from_text, to_text};
    // Twelve characters leave room for the terminator in the 13-byte buffers.
    int16_t maxlen[2] = {12, 12};
    // However the form ends, ESC included, the fields' contents are used.
    getstrs(34, 11, 2, fields, maxlen);
    closewindow();

    long from_value = 0, to_value = 0;
    // Both texts must parse before either value is used, so one bad field leaves the whole range
    // as it was.
    if (!text_to_whole(from_text, &from_value) || !text_to_whole(to_text, &to_value)) {
        error_msg(" From and To must be whole numbers");
        return;
    }
    // A null answer means the range was accepted. The limits are handed to check_range by
    // reference, and get_range does not assign them itself.
    if (const char* refusal = check_range(static_cast<double>(from_value), static_cast<double>(to_value),
                                          unit, entry, low_f, high_f))
        error_msg(refusal);
}

} // namespace resitab
