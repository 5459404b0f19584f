#include "state/table_rules.h"

#include <cctype>
#include <cmath>
#include <optional>

#include "calc/family.h"
#include "calc/units.h"
#include "platform/narrow.h"

namespace resitab {

int16_t family_of_code(const char* code) {
    const family_row* f = family_by_table_code(code);
    return f ? f->code : int16_t{-1};
}

slot_table slot_of(const table_entry& e, int16_t family) {
    slot_table s;
    std::memcpy(s.code.data(), e.code, s.code.size());
    s.code.back() = '\0';
    s.family = family;
    s.tcr = e.tcr;
    s.tmin_f = e.tmin_f;
    s.tmax_f = e.tmax_f;
    return s;
}

void put_slot(table_entry& e, const slot_table& s) {
    std::memcpy(e.code, s.code.data(), sizeof e.code);
    e.tcr = s.tcr;
    e.tmin_f = s.tmin_f;
    e.tmax_f = s.tmax_f;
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
    if (settings.type == 0) {
        settings.min = to_bound(std::floor(first_column_value(settings, c, settings.low_f)));
        settings.max = to_bound(std::ceil(first_column_value(settings, c, settings.high_f)));
        return;
    }
    // A curve's no-value answer is never a resistance of the table: an end
    // without one moves inward, a whole degF at a time, to the first that
    // has one.
    auto value_at = [&](int deg_f) -> std::optional<double> {
        const double r = first_column_value(settings, c, static_cast<int16_t>(deg_f));
        if (!(r >= 0) || !std::isfinite(r)) return std::nullopt;
        return r;
    };
    int low = settings.low_f, high = settings.high_f;
    std::optional<double> r_low, r_high;
    for (; low <= high && !(r_low = value_at(low)); ++low) {
    }
    for (; high >= low && !(r_high = value_at(high)); --high) {
    }
    if (!r_low || !r_high) {
        settings.min = 0; // no rows
        settings.max = -1;
        return;
    }
    settings.min = to_bound(std::floor(*r_low));
    settings.max = to_bound(std::ceil(*r_high));
}

range_fault range_fault_of(double from, double to, char unit, const table_entry& entry, int16_t& low_f,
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
    if (!(from < to)) return range_fault::reversed;
    if (!(entry.tmin_f <= from)) return range_fault::too_low;
    if (!(entry.tmax_f >= to)) return range_fault::too_high;
    // Both lie within the table's own limits, so they fit 16 bits.
    low_f = to_int16_field(from);
    high_f = to_int16_field(to);
    return range_fault::none;
}

const char* check_range(double from, double to, char unit, const table_entry& entry, int16_t& low_f,
                        int16_t& high_f) {
    switch (range_fault_of(from, to, unit, entry, low_f, high_f)) {
    case range_fault::none: return nullptr;
    case range_fault::reversed: return " To must be greater than from";
    case range_fault::too_low: return " Bottom of range too low";
    case range_fault::too_high: return " Top of range too high";
    }
    return nullptr;
}

std::pair<long, long> accepted_range(const table_entry& e, char unit) {
    return {tconvert(e.tmin_f, unit), tconvert(e.tmax_f, unit)};
}

} // namespace resitab
