/*
 * Both directions of the transfer work on the resistance the circuit sees. Going from a code,
 * code_resistance inverts the transfer and then takes the leads off; going to a code,
 * resistance_code adds them before applying it. The two switches must remain inverses of each
 * other, kind by kind.
 */
#include "calc/circuit.h"

#include <cmath>

namespace resitab {

namespace {

double full_scale(const circuit& c) { return std::ldexp(1.0, c.bits); }

double leads(const circuit& c) { return c.wires == 2 ? 2 * c.lead_ohm : 0.0; }

} // namespace

long long highest_code(const circuit& c) {
    const long long one = (1LL << c.bits) - 1;
    const bool divider = c.kind == circuit_kind::divider_pullup || c.kind == circuit_kind::divider_pulldown;
    // Four samples of 10 bits sum to at most 4 x 1023 = 4092, below the 4096 that the divider
    // formulas divide by.
    return divider ? c.oversample * one : one;
}

bool code_rises(const circuit& c) { return c.kind != circuit_kind::divider_pulldown; }

double measured_resistance(const circuit& c, long long code) {
    const double k = static_cast<double>(code);
    switch (c.kind) {
    case circuit_kind::ratio: return k * c.r_ohm / full_scale(c);
    case circuit_kind::divider_pullup: {
        const double n = static_cast<double>(c.oversample) * full_scale(c);
        return c.r_ohm * k / (n - k);
    }
    case circuit_kind::divider_pulldown: {
        const double n = static_cast<double>(c.oversample) * full_scale(c);
        // Code 0 divides by zero here, as k = n does with a pull-up.
        return c.r_ohm * (n - k) / k;
    }
    case circuit_kind::current:
        // With 10 bits, 2.5 V, 1 mA and gain 10, code 512 gives 1280 / 10.24 = 125 ohm.
        return k * c.vref / (full_scale(c) * (c.current_ma / 1000) * c.gain);
    }
    return NAN;
}

double code_resistance(const circuit& c, long long code) { return measured_resistance(c, code) - leads(c); }

double code_voltage(const circuit& c, long long code) { return static_cast<double>(code) * c.vref / full_scale(c); }

double resistance_code(const circuit& c, double r) {
    const double m = r + leads(c);
    switch (c.kind) {
    case circuit_kind::ratio: return m * full_scale(c) / c.r_ohm;
    case circuit_kind::divider_pullup:
        return static_cast<double>(c.oversample) * full_scale(c) * m / (m + c.r_ohm);
    case circuit_kind::divider_pulldown:
        return static_cast<double>(c.oversample) * full_scale(c) * c.r_ohm / (m + c.r_ohm);
    case circuit_kind::current: return m * (c.current_ma / 1000) * c.gain * full_scale(c) / c.vref;
    }
    return NAN;
}

} // namespace resitab
