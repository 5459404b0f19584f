// Narrowing of computed values into the 16-bit and float fields of the
// stored records, screen coordinates and counts: one named helper per kind,
// so that every narrowing states what it does at the limits.
#pragma once

#include <cmath>
#include <cstdint>

namespace resitab {

// A value for a 16-bit field of the records: truncated toward zero and held
// at the type's ends rather than overflowing; a NaN gives nan_value.  The
// one narrowing of computed values into these fields.
inline int16_t to_int16_field(double v, int16_t nan_value = 0) {
    if (std::isnan(v)) return nan_value;
    if (v <= INT16_MIN) return INT16_MIN;
    if (v >= INT16_MAX) return INT16_MAX;
    return static_cast<int16_t>(v);
}

// An integer result (a count, a field value, a screen coordinate) for a
// 16-bit field; the caller keeps it in range (outside, the low 16 bits stay).
constexpr int16_t to_int16(long long v) { return static_cast<int16_t>(v); }

// A computed value for a float field (increment, R0, TCR), rounded to the
// nearest float as the records store it.
constexpr float to_float_field(double v) { return static_cast<float>(v); }

} // namespace resitab
