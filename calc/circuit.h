// Measuring circuits: how an RTD's resistance becomes the integer code a
// microcontroller reads, and back.  Three kinds, each with the values a
// datasheet gives for it:
//
//   ratio    a ratio converter (a MAX31865 and its kin): code = R x 2^bits / R_ref
//   divider  the RTD on one side of a divider read against the ADC's own
//            supply: with a pull-up (RTD to ground) code = N 2^bits R / (R + R_pu),
//            with a pull-down (RTD to the supply) code = N 2^bits R_pd / (R + R_pd),
//            N the number of samples summed (1 without oversampling)
//   current  a constant current I into the RTD, its voltage amplified by gain
//            into an ADC of reference V_ref: code = R I gain 2^bits / V_ref
//
// R here is what the circuit sees: with 2 wires the RTD and both leads,
// with 3 or 4 (ratio and current only) the RTD alone.  A code's resistance
// is the ideal transfer inverted at the integer code, with 2^bits (not
// 2^bits - 1) and no half-LSB offset, less the leads.
#pragma once

#include <cstdint>

namespace resitab {

enum class circuit_kind { ratio, divider_pullup, divider_pulldown, current };

struct circuit {
    circuit_kind kind = circuit_kind::ratio;
    int bits = 15;             // 8..24
    double r_ohm = 0;          // ratio: R_ref; divider: the pull-up or pull-down resistor
    long long oversample = 1;  // divider: samples summed into one code
    double current_ma = 0;     // current: the excitation, mA
    double gain = 1;           // current: the amplifier's gain
    double vref = 0;           // current: the ADC's reference, V
    int wires = 2;             // 2, 3 or 4
    double lead_ohm = 0;       // 2 wires: the resistance of each lead
};

// The codes an ADC of the circuit can give: 0 to full scale less one
// sample's last step (N (2^bits - 1) for a divider of N samples, 2^bits - 1
// otherwise).
long long highest_code(const circuit& c);

// True when the code rises with the resistance (every kind but a divider
// with a pull-down).
bool code_rises(const circuit& c);

// What the circuit sees at code: the resistance of the transfer inverted
// there, the leads of a 2-wire connection included.  Infinite or not a
// number where the transfer has no resistance (a divider's ends).
double measured_resistance(const circuit& c, long long code);

// The RTD's own resistance at code: measured_resistance less 2 x lead_ohm
// for 2 wires.
double code_resistance(const circuit& c, long long code);

// A current circuit's ADC input at code, code x V_ref / 2^bits volts.
double code_voltage(const circuit& c, long long code);

// The code, as a real number, at which the RTD's own resistance r is
// measured: the transfer itself, the leads added for 2 wires.
double resistance_code(const circuit& c, double r);

} // namespace resitab
