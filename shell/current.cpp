#include "shell/current.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    const family_row* f = family_by_table_code(code);
    return f ? f->code : int16_t{-1};
}

int16_t find_code(std::string_view code) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    const std::string_view wanted = trim_blanks(code);
    for (int16_t i = 0; i < ntables; ++i) {
        const table_entry& e = table_list[static_cast<size_t>(i)];
        const std::string_view have = trim_blanks(std::string_view(e.code, strnlen(e.code, sizeof e.code)));
        if (have.size() != wanted.size()) continue;
        size_t k = 0;
        while (k < have.size() && fold(have[k]) == fold(wanted[k])) ++k;
        if (k == have.size() && !have.empty()) return i;
    }
    return -1;
}

custom_coefficients custom_slot_coefficients() { return {custompt, customits}; }

curve entry_curve(const table_entry& e, int16_t family) {
    const family_row* f = family_by_code(family);
    if (!f) return curve{};
    return bind_curve(*f, static_cast<double>(e.tcr), static_cast<double>(e.r0), custom_slot_coefficients());
}

void copy_entry_values(table_entry& to, const table_entry& from) {
    std::memcpy(to.code, from.code, sizeof to.code);
    to.r0 = from.r0;
    to.tcr = from.tcr;
    to.tmin_f = from.tmin_f;
    to.tmax_f = from.tmax_f;
}

void bind_current() {
    // A model belongs to the curve it made; any binding is a new curve.
    current_model.reset();
    if (family_by_code(table_type)) bound_curve = entry_curve(current_entry(), table_type);
    set_min_max();
}

curve current_curve() {
    curve c = bound_curve;
    if (!c.family) return c;
    const table_entry& e = current_entry();
    c.r0 = static_cast<double>(e.r0);
    c.tcr = static_cast<double>(e.tcr);
    if (c.family->custom) {
        // The custom coefficients as they are now, in the family's layout.
        const curve fresh = bind_curve(*c.family, c.tcr, c.r0, custom_slot_coefficients());
        c.coef = fresh.coef;
    }
    return c;
}

void make_current(int16_t n, int16_t family) {
    t = n;
    const table_entry& e = current_entry();
    std::memcpy(last_code, e.code, sizeof last_code);
    curset.low_f = e.tmin_f;
    curset.high_f = e.tmax_f;
    if (family < 0) family = family_of_code(e.code);
    if (family >= 0) table_type = family;
    bind_current();
}

namespace {

// A bound outside the 16-bit range (a very large R0) is held at the range's
// end rather than overflowing; a NaN takes the inverse no-result value.
int16_t to_bound(double v) { return to_int16_field(v, -1000); }

} // namespace

double convert_to_unit(int16_t deg_f) {
    if (curset.type == 0) {
        if (curset.unit == 'F') return deg_f;
        return tconvert(deg_f, 'C');
    }
    // Before any table has been bound there is no curve to ask.
    const curve c = current_curve();
    if (c.forward == nullptr || !in_table_list(t)) return -1.0;
    return c.resistance(f_to_c(deg_f));
}

void set_min_max() {
    curset.min = to_bound(std::floor(convert_to_unit(curset.low_f)));
    curset.max = to_bound(std::ceil(convert_to_unit(curset.high_f)));
}

} // namespace resitab
