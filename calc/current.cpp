/*
 * Looks up catalogue entries and makes one of them the current table. Selecting an entry sets the
 * shared index, last code, limits and family, then binds the equation from that state. The binding
 * reads both the family and the current entry's TCR, so it has to come last.
 */
#include "calc/current.h"

#include <cstring>

#include "calc/calc.h"
#include "calc/units.h"
#include "platform/numbers.h"

namespace resitab {

bool in_table_list(int16_t n) { return n >= 0 && static_cast<size_t>(n) < table_list.size(); }

table_entry& entry_or_empty(int16_t n) {
    // ntables never exceeds max_tables, so the entry after the catalogue
    // exists and is never filled.
    return table_list[static_cast<size_t>(in_table_list(n) ? n : ntables)];
}

table_entry& current_entry() { return entry_or_empty(t); }

int16_t family_of_code(const char* code) {
    switch (code[0]) {
    case 'C': return family_copper;
    case 'F': return family_nife;
    case 'N': return family_nickel;
    case 'P': return code[1] == 'I' ? family_pt_its : family_pt_cvd;
    default: return -1;
    }
}

int16_t find_code(std::string_view code) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    const std::string_view wanted = trim_blanks(code);
    for (int16_t i = 0; i < ntables; ++i) {
        const table_entry& e = table_list[static_cast<size_t>(i)];
        // The length is bounded by the array, so a code that fills it without a terminating null
        // is still read correctly.
        const std::string_view have = trim_blanks(std::string_view(e.code, strnlen(e.code, sizeof e.code)));
        if (have.size() != wanted.size()) continue;
        size_t k = 0;
        while (k < have.size() && fold(have[k]) == fold(wanted[k])) ++k;
        // A blank entry never matches, even when the wanted code is blank too.
        if (k == have.size() && !have.empty()) return i;
    }
    return -1;
}

void copy_entry_values(table_entry& to, const table_entry& from) {
    std::memcpy(to.code, from.code, sizeof to.code);
    to.r0 = from.r0;
    to.tcr = from.tcr;
    to.tmin_f = from.tmin_f;
    to.tmax_f = from.tmax_f;
}

void bind_current() {
    assign_equation(table_type, static_cast<double>(current_entry().tcr), &curset.coef, &curset.temperature_fn,
                    &curset.resistance_fn);
    set_min_max();
}

void make_current(int16_t n, int16_t family) {
    t = n;
    const table_entry& e = current_entry();
    std::memcpy(last_code, e.code, sizeof last_code);
    curset.low_f = e.tmin_f;
    curset.high_f = e.tmax_f;
    // A negative family means "derive it from the code". If the letter is unknown as well,
    // table_type keeps its previous value.
    if (family < 0) family = family_of_code(e.code);
    if (family >= 0) table_type = family;
    bind_current();
}

} // namespace resitab
