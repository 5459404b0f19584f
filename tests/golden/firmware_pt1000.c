/* rtd.h: the temperature of an RTD from its ADC code, made by resitab firmware
 *
 * curve:       PEK, Platinum Pt1000, IEC 60751:2008 / ASTM E1137, alpha 0.00385055, thin-film (catalogue): Callendar-Van Dusen tcr385055, R0 1000 ohm, A 0.0039083, B -5.775e-07, C -4.183e-12
 * circuit:     divider, 4700 ohm pull-up (RTD to ground), 12 bits: R = 4700 x code / (4096 - code) ohm; 2-wire, leads 0.2 ohm each (0.4 ohm taken off)
 * range:       0 to 300 degC, codes 719 to 1273 (555 codes)
 * breakpoints: 7, each segment as long as the bound allows (equally spaced, a step of 64 codes, needs 10)
 * table:       28 bytes (uint16_t codes, int16_t hundredths of a degC)
 * worst error: 0.4996180768 K at code 977 (bound 0.5 K, every code checked against the exact curve)
 * resolution:  0.4321 K per code at 0.07 degC (code 719), 0.6778 K per code at 299.58 degC (code 1273)
 *
 * rtd_temperature(code, &status) gives the temperature in hundredths of a
 * degree Celsius (14977 is 149.77 degC) as an int16_t, interpolated linearly
 * between the breakpoints in integer arithmetic and rounded to the nearest
 * hundredth. code is the converter's code, a uint32_t; codes 719 to 1273 lie
 * in the table. Outside them it gives the temperature of the nearer end and
 * sets status to RTD_BELOW (a code below 719) or RTD_ABOVE (above 1273);
 * inside, to RTD_OK. status may be NULL.
 */
#ifndef RTD_H
#define RTD_H

#include <stddef.h>
#include <stdint.h>

enum rtd_status { RTD_BELOW = -1, RTD_OK = 0, RTD_ABOVE = 1 };

#define RTD_POINTS 7u
#define RTD_CODE_FIRST 719u
#define RTD_CODE_LAST 1273u

static const uint16_t rtd_code[RTD_POINTS] = {
    719, 828, 930, 1027, 1118, 1203, 1273
};

static const int16_t rtd_temp[RTD_POINTS] = {
    7, 4908, 9872, 14977, 20150, 25360, 29958
};

static inline int16_t rtd_temperature(uint32_t code, enum rtd_status *status)
{
    enum rtd_status s = RTD_OK;
    uint32_t lo = 0, hi = RTD_POINTS - 1u, mid, d, span;
    if (code < RTD_CODE_FIRST) {
        code = RTD_CODE_FIRST;
        s = RTD_BELOW;
    } else if (code > RTD_CODE_LAST) {
        code = RTD_CODE_LAST;
        s = RTD_ABOVE;
    }
    if (status != NULL)
        *status = s;
    if (code == RTD_CODE_LAST)
        return rtd_temp[RTD_POINTS - 1u];
    /* the segment rtd_code[lo] <= code < rtd_code[hi] */
    while (hi - lo > 1u) {
        mid = lo + (hi - lo) / 2u;
        if (code < rtd_code[mid])
            hi = mid;
        else
            lo = mid;
    }
    d = code - (uint32_t)rtd_code[lo];
    span = (uint32_t)rtd_code[hi] - (uint32_t)rtd_code[lo];
    /* the step's rounded share, (2 |step| d + span) / (2 span), formed on
       its magnitude so that the division never meets a negative number */
    return (int16_t)(rtd_temp[lo] + (int32_t)((2u * (uint32_t)(rtd_temp[hi] - rtd_temp[lo]) * d + span) / (2u * span)));
}

#endif
