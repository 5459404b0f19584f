/*
 * Keeps the current table, its family and its bound curve in step, using shared globals such as t,
 * table_type, bound_curve and curset. Selecting a table goes through make_current, which sets the
 * index, range and family before bind_current builds the curve and the first-column bounds from
 * them. Entering custom coefficients or a new R0 fills the slot at cust and moves t there.
 * install_catalogue has to run first, since it sets ntables and cust.
 */
#include "state/current.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "calc/units.h"

namespace resitab {

bool in_table_list(int16_t n) { return n >= 0 && static_cast<size_t>(n) < table_list.size(); }

table_entry& entry_or_empty(int16_t n) {
    // ntables never exceeds max_tables, so the entry after the catalogue
    // exists and is never filled.
    return table_list[static_cast<size_t>(in_table_list(n) ? n : ntables)];
}

table_entry& current_entry() { return entry_or_empty(t); }

// The first match wins, and -1 means none. strnlen bounds the read because a code may fill its
// array with no terminating NUL.
int16_t find_code(std::string_view code) {
    for (int16_t i = 0; i < ntables; ++i) {
        const table_entry& e = table_list[static_cast<size_t>(i)];
        if (code_matches(code, std::string_view(e.code, strnlen(e.code, sizeof e.code)))) return i;
    }
    return -1;
}

custom_coefficients custom_slot_coefficients() { return {custompt, customits}; }

curve entry_curve(const table_entry& e, int16_t family) {
    const family_row* f = family_by_code(family);
    if (!f) return curve{};
    return bind_curve(*f, static_cast<double>(e.tcr), static_cast<double>(e.r0), custom_slot_coefficients());
}

// An unknown table_type keeps the earlier bound_curve; the bounds are recomputed either way, and
// last, since they are read from that curve.
void bind_current() {
    if (family_by_code(table_type)) bound_curve = entry_curve(current_entry(), table_type);
    set_min_max();
}

// R0 and TCR are read from the current entry at each call, so a changed entry takes effect without
// rebinding.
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
    // A negative family asks for the one the code implies; if that is negative too, table_type
    // stays as it was.
    if (family < 0) family = family_of_code(e.code);
    if (family >= 0) table_type = family;
    bind_current();
}

namespace {

// The custom slot after custom coefficients of family: the rule's code,
// TCR and range with the current table's R0; then bound and current.
void accept_coefficients(int16_t family) {
    table_entry& e = table_list[static_cast<size_t>(cust)];
    // Read before the slot is written, because the current entry may be that slot.
    const float r0 = current_entry().r0;
    const slot_table s = custom_slot_after(slot_table{}, family_by_code(family));
    put_slot(e, s);
    e.r0 = r0;
    make_current(cust, s.family);
}

} // namespace

void accept_r0(double r0) {
    // The current table may be the slot itself: copy before writing.
    const table_entry from = current_entry();
    table_entry& e = table_list[static_cast<size_t>(cust)];
    copy_entry_values(e, from);
    e.r0 = to_float_field(r0);
    put_slot(e, custom_slot_after(slot_of(from, table_type), nullptr));
    // Only the index moves: the range in curset, table_type and bound_curve carry over, and
    // current_curve picks up the new R0 from the slot.
    t = cust;
}

void accept_cvd(double a, double b, double c) {
    custompt[0] = a;
    custompt[1] = b;
    custompt[2] = c;
    accept_coefficients(family_custom_cvd);
}

void accept_its(double a4, double b4, double a8, double b8) {
    customits[0] = a4;
    customits[1] = b4;
    customits[2] = a8;
    customits[3] = b8;
    accept_coefficients(family_custom_its);
}

void install_catalogue(const std::vector<catalogue_entry>& entries) {
    for (auto& e : table_list) {
        // Each entry owns its malloc'd description, so it is freed before the reset clears the
        // pointer.
        std::free(e.info);
        e = table_entry{};
    }
    ntables = 0;
    for (const catalogue_entry& c : entries) {
        table_entry& e = table_list[static_cast<size_t>(ntables++)];
        copy_entry_values(e, c);
        e.info = static_cast<char*>(std::malloc(c.info.size() + 1));
        if (!e.info) throw std::bad_alloc();
        std::memcpy(e.info, c.info.c_str(), c.info.size() + 1);
    }
    // Skips the entry that entry_or_empty hands out: with 5 tables at 0 to 4, index 5 stays empty
    // and the custom slot is 6.
    cust = to_int16(ntables + 1);
}


double convert_to_unit(int16_t deg_f) {
    return first_column_value(curset, in_table_list(t) ? current_curve() : curve{}, deg_f);
}

void set_min_max() { set_first_column_bounds(curset, in_table_list(t) ? current_curve() : curve{}); }

} // namespace resitab
