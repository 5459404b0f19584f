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

int16_t family_of_code(const char* code) {
    const family_row* f = family_by_table_code(code);
    return f ? f->code : int16_t{-1};
}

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

void bind_current() {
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

double first_column_value(const table_settings& settings, const curve& c, int16_t deg_f) {
    if (settings.type == 0) {
        if (settings.unit == 'F') return deg_f;
        return tconvert(deg_f, 'C');
    }
    // Before any table has been bound there is no curve to ask.
    if (c.forward == nullptr) return -1.0;
    return c.resistance(f_to_c(deg_f));
}

void set_first_column_bounds(table_settings& settings, const curve& c) {
    settings.min = to_bound(std::floor(first_column_value(settings, c, settings.low_f)));
    settings.max = to_bound(std::ceil(first_column_value(settings, c, settings.high_f)));
}

namespace {

// The custom slot as a platinum table of its own curve: code, R0 of the
// current table, range (whole degF) and family; then bound and current.
void accept_platinum(int16_t family, int16_t tmin_f, int16_t tmax_f) {
    table_entry& e = table_list[static_cast<size_t>(cust)];
    const float r0 = current_entry().r0;
    std::strcpy(e.code, family_by_code(family)->custom_code);
    e.r0 = r0;
    e.tcr = 0.0f;
    e.tmin_f = tmin_f;
    e.tmax_f = tmax_f;
    make_current(cust, family);
}

} // namespace

void accept_r0(double r0) {
    // The current table may be the slot itself: copy before writing.
    const table_entry from = current_entry();
    table_entry& e = table_list[static_cast<size_t>(cust)];
    copy_entry_values(e, from);
    e.r0 = to_float_field(r0);
    const size_t len = std::strlen(e.code);
    if (len > 0)
        e.code[len - 1] = 'X';
    else
        std::strcpy(e.code, "X");
    t = cust;
}

void accept_cvd(double a, double b, double c) {
    custompt[0] = a;
    custompt[1] = b;
    custompt[2] = c;
    accept_platinum(family_custom_cvd, -328, 1562);
}

void accept_its(double a4, double b4, double a8, double b8) {
    customits[0] = a4;
    customits[1] = b4;
    customits[2] = a8;
    customits[3] = b8;
    accept_platinum(family_custom_its, -309, 932);
}

const char* check_range(double from, double to, char unit, const table_entry& entry, int16_t& low_f,
                        int16_t& high_f) {
    // Whole degF, compared in double: the text may hold any number of digits.
    if (unit == 'C') {
        const double from_c = from, to_c = to;
        from = std::round(c_to_f(from));
        to = std::round(c_to_f(to));
        // The table's limits as whole degC, which the form and the catalogue
        // show, are its limits, though their degF may round one degree past
        // (1763 degF shows as 962 degC, which is 1764 degF).
        if (from < entry.tmin_f && from_c >= tconvert(entry.tmin_f, 'C')) from = entry.tmin_f;
        if (to > entry.tmax_f && to_c <= tconvert(entry.tmax_f, 'C')) to = entry.tmax_f;
    }
    // Written so that a NaN is refused as well.
    if (!(from < to)) return " To must be greater than from";
    if (!(entry.tmin_f <= from)) return " Bottom of range too low";
    if (!(entry.tmax_f >= to)) return " Top of range too high";
    // Both lie within the table's own limits, so they fit 16 bits.
    low_f = to_int16_field(from);
    high_f = to_int16_field(to);
    return nullptr;
}

namespace {

// The whole degrees of unit that the range check accepts for e, as text:
// the limits as the form shows them.
std::string accepted_range_text(const table_entry& e, char unit) {
    return std::to_string(tconvert(e.tmin_f, unit)) + ".." + std::to_string(tconvert(e.tmax_f, unit));
}

} // namespace

std::string range_refusal(const std::string& name, long from, long to, char unit, const table_entry& entry,
                          int16_t& low_f, int16_t& high_f) {
    const char* refusal = check_range(static_cast<double>(from), static_cast<double>(to), unit, entry, low_f, high_f);
    if (!refusal) return "";
    std::string why = refusal + 1; // without the leading space of the pop-up
    why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    const std::string deg = unit == 'F' ? "degF" : "degC";
    return name + ": range " + std::to_string(from) + ".." + std::to_string(to) + " " + deg + ": " + why +
           " (the table takes " + accepted_range_text(entry, unit) + " " + deg + ")";
}
void install_catalogue(const std::vector<catalogue_entry>& entries) {
    for (auto& e : table_list) {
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
    cust = to_int16(ntables + 1);
}


double convert_to_unit(int16_t deg_f) {
    return first_column_value(curset, in_table_list(t) ? current_curve() : curve{}, deg_f);
}

void set_min_max() { set_first_column_bounds(curset, in_table_list(t) ? current_curve() : curve{}); }

} // namespace resitab
