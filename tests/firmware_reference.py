#!/usr/bin/env python3
"""An independent evaluation of a table for firmware, in mpmath (25 digits).

    firmware_reference.py figures CURVE CIRCUIT WIRES LEAD UNIT FROM TO FORM FILE
    firmware_reference.py fewest CURVE CIRCUIT WIRES LEAD UNIT FROM TO BOUND

CURVE is cvd:R0,A,B,C (Callendar-Van Dusen), din:R0 (DIN nickel, R0(1 + at +
bt^2 + dt^4)) or its7:R_TPW,a7,b7,c7 (ITS-90 subrange 7, the scale's
reference function (10a) with the deviation a(W-1) + b(W-1)^2 + c(W-1)^3).
CIRCUIT is as the program takes it (ratio:rref=..,bits=.. and so on), WIRES
2, 3 or 4 with LEAD ohm a lead, UNIT C or F, FROM and TO the range in it.

The code's resistance is the ideal transfer inverted at the integer code,
with 2^bits, less 2 x LEAD with 2 wires; its exact temperature the root of
the curve's forward equation, by Newton's method in 25 digits.

figures: FILE is the table in FORM (c: the C header, rows: the JSON or CSV,
marlin: the Marlin rows, klipper: the Klipper section, read with
configparser); every code of the range is looked up as that form's reader
does and compared with the exact temperature.  Prints one JSON object:
code_first, code_last, codes, breakpoints, bytes, worst_error, worst_code,
resolution_first, resolution_last (per code), t_first, t_last.

equal: ... STEP instead of BOUND: the worst error over the range of the
equally spaced table of breakpoints first + i x STEP on the curve (the last
at or past the last code), read by the C header's lookup.

at: CURVE CIRCUIT WIRES LEAD CODE: the exact temperature (degC) of a code.

upto: CURVE CIRCUIT WIRES LEAD FROM COUNT: a TO (degC) for which exactly COUNT
codes lie in FROM..TO, halfway between the exact temperatures of the last of
them and the next code (a circuit whose temperature rises with the code).

fewest: the fewest breakpoints of any table of on-curve breakpoints
(temperatures rounded to hundredths) that the C header's lookup (rounded
integer interpolation) keeps within BOUND at every code: a dynamic
programme over every pair of codes, each pair's feasibility decided in
exact rational arithmetic.  Prints the count.
"""

import bisect
import configparser
import json
import math
import re
import struct
import sys
from fractions import Fraction

from mpmath import mp, mpf

mp.dps = 25
TINY = mpf(10) ** -18

# ---- curves ---------------------------------------------------------------

DIN = (mpf("0.005485"), mpf("6.65e-06"), mpf("2.805e-11"))
ITS_C = [mpf(x) for x in """2.78157254 1.64650916 -0.13714390 -0.00649767
     -0.00234444 0.00511868 0.00187982 -0.00204472 -0.00046122
     0.00045724""".split()]


class Curve:
    def __init__(self, text):
        kind, values = text.split(":")
        self.kind = kind
        self.v = [mpf(x) for x in values.split(",")]

    def resistance(self, t):
        """Ohm at t degC."""
        if self.kind == "cvd":
            r0, a, b, c = self.v
            if t >= 0:
                return r0 * (1 + a * t + b * t * t)
            return r0 * (1 + a * t + b * t * t + c * (t - 100) * t**3)
        if self.kind == "din":
            a, b, d = DIN
            return self.v[0] * (1 + a * t + b * t * t + d * t**4)
        # its7: W - dW(W) = Wr(T), solved for W by Newton's method.
        rtpw, a, b, c = self.v
        x = (t + mpf("273.15") - mpf("754.15")) / 481
        wr = sum(ci * x**i for i, ci in enumerate(ITS_C))
        w = wr
        for _ in range(60):
            u = w - 1
            g = w - (a * u + b * u**2 + c * u**3) - wr
            dg = 1 - (a + 2 * b * u + 3 * c * u**2)
            step = g / dg
            w -= step
            if abs(step) < mpf(10) ** -22:
                break
        return w * rtpw

    def temperature(self, r, start):
        """The t degC whose resistance is r, by Newton's method from start:
        on the forward equation itself, or for its7 on the reference
        function at Wr = W - dW(W), which the ratio gives directly."""
        if self.kind == "its7":
            rtpw, a, b, c = self.v
            w = r / rtpw
            u = w - 1
            wr = w - (a * u + b * u**2 + c * u**3)

            # (10a) in x = (T90 - 754.15) / 481 = (t - 481) / 481, with its
            # derivative, by Horner's rule.
            def both(t):
                x = (t - 481) / 481
                p, dp = ITS_C[-1], mpf(0)
                for ci in reversed(ITS_C[:-1]):
                    dp = dp * x + p
                    p = p * x + ci
                return p - wr, dp / 481

            t = mpf(start)
            for _ in range(100):
                g, dg = both(t)
                step = g / dg
                t -= step
                if abs(step) < TINY:
                    break
            return t
        f = lambda t: self.resistance(t) - r
        df = self.slope
        t = mpf(start)
        for _ in range(100):
            step = f(t) / df(t)
            t -= step
            if abs(step) < TINY:
                break
        return t

    def slope(self, t):
        if self.kind == "cvd":
            r0, a, b, c = self.v
            if t >= 0:
                return r0 * (a + 2 * b * t)
            return r0 * (a + 2 * b * t + c * (4 * t**3 - 300 * t**2))
        a, b, d = DIN
        return self.v[0] * (a + 2 * b * t + 4 * d * t**3)


# ---- circuits --------------------------------------------------------------

class Circuit:
    def __init__(self, text, wires, lead):
        kind, keys = text.split(":")
        self.kind = kind
        self.k = {}
        for item in keys.split(","):
            name, value = item.split("=")
            self.k[name] = mpf(value)
        self.bits = int(self.k["bits"])
        self.full = mpf(2) ** self.bits
        self.n = self.k.get("oversample", mpf(1))
        self.leads = 2 * mpf(lead) if int(wires) == 2 else mpf(0)

    def measured(self, code):
        code = mpf(code)
        k = self.k
        if self.kind == "ratio":
            return code * k["rref"] / self.full
        if self.kind == "current":
            return code * k["vref"] / (self.full * k["ma"] / 1000 * k["gain"])
        n = self.n * self.full
        if "pullup" in k:
            return k["pullup"] * code / (n - code)
        return k["pulldown"] * (n - code) / code

    def resistance(self, code):
        return self.measured(code) - self.leads

    def rises(self):
        return "pulldown" not in self.k

    def code_at(self, r):
        """The real code at which the RTD's resistance r is measured."""
        m = r + self.leads
        k = self.k
        if self.kind == "ratio":
            return m * self.full / k["rref"]
        if self.kind == "current":
            return m * k["ma"] / 1000 * k["gain"] * self.full / k["vref"]
        n = self.n * self.full
        if "pullup" in k:
            return n * m / (m + k["pullup"])
        return n * k["pulldown"] / (m + k["pulldown"])


def code_range(curve, circuit, t_from, t_to):
    r_lo, r_hi = curve.resistance(t_from), curve.resistance(t_to)
    a, b = sorted([circuit.code_at(r_lo), circuit.code_at(r_hi)])
    inside = lambda c: r_lo <= circuit.resistance(c) <= r_hi
    first, last = int(math.ceil(a)), int(math.floor(b))
    while not inside(first):
        first += 1
    while inside(first - 1):
        first -= 1
    while not inside(last):
        last -= 1
    while inside(last + 1):
        last += 1
    return first, last


def exact_temperatures(curve, circuit, first, last, unit, t_from, t_to):
    """Exact temperatures of every code, degC or degF, warm-started."""
    out = []
    t = mpf(t_from) if circuit.rises() else mpf(t_to)
    for code in range(first, last + 1):
        t = curve.temperature(circuit.resistance(code), t)
        out.append(t * 9 / 5 + 32 if unit == "F" else t)
    return out


# ---- the forms' readers -------------------------------------------------------

def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def read_c(text):
    first = int(re.search(r"_CODE_FIRST (\d+)u", text).group(1))
    last = int(re.search(r"_CODE_LAST (\d+)u", text).group(1))
    arrays = {}
    for name, body in re.findall(r"static const \w+ \w+_(code|temp)\[\w+\] = \{([^}]*)\}", text):
        arrays[name] = [int(x) for x in body.replace("\n", " ").split(",")]
    temps = arrays["temp"]
    shift = re.search(r"_SHIFT (\d+)\n", text)
    if shift:
        step = 1 << int(shift.group(1))
        codes = [first + i * step for i in range(len(temps))]
        code_bytes = 0
    else:
        codes = arrays["code"]
        code_bytes = 2 if last <= 0xFFFF else 4
    temp_bytes = 2 if all(-32768 <= v <= 32767 for v in temps) else 4
    return list(zip(codes, temps)), first, last, len(temps) * (code_bytes + temp_bytes)


def c_lookup(table, first, last, code):
    """The header's lookup: the code held to the table's codes, the rounded
    share of the step on the segment, in integers."""
    code = min(max(code, first), last)
    codes = [c for c, _ in table]
    i = bisect.bisect_right(codes, code) - 1
    if i >= len(table) - 1:
        return Fraction(table[-1][1], 100)
    (a, ya), (b, yb) = table[i], table[i + 1]
    mag = abs(yb - ya)
    share = (2 * mag * (code - a) + (b - a)) // (2 * (b - a))
    return Fraction(ya + share if yb >= ya else ya - share, 100)


def rows_lookup(table, code):
    """A straight line in the code between the rows, the decimals read as
    doubles."""
    codes = [c for c, _ in table]
    i = min(max(bisect.bisect_right(codes, code) - 1, 0), len(table) - 2)
    (a, ya), (b, yb) = table[i], table[i + 1]
    ya, yb = float(ya), float(yb)
    return ya + (yb - ya) * float(code - a) / float(b - a)


def marlin_oversample(bits):
    return 20 - bits if bits > 10 else 16


def read_marlin(text, bits):
    rows = []
    scale = 1 << (bits - 10)
    osr = marlin_oversample(bits)
    for adc, temp in re.findall(r"\{ OV\(\s*([0-9.]+)\),\s*(-?\d+) \}", text):
        rows.append((int(float(adc) * osr * scale), int(temp)))
    return rows


def marlin_lookup(rows, raw):
    """Marlin's bisection and float interpolation, clamped at the end rows."""
    l, r = 0, len(rows)
    while True:
        m = (l + r) >> 1
        if m == 0:
            return float(rows[0][1])
        if m == l or m == r:
            return float(rows[-1][1])
        v00, v10 = rows[m - 1][0], rows[m][0]
        if raw < v00:
            r = m
        elif raw > v10:
            l = m
        else:
            v01, v11 = rows[m - 1][1], rows[m][1]
            part = f32(f32(float(raw - v00)) * f32(float(v11 - v01)))
            return f32(f32(float(v01)) + f32(part / f32(float(v10 - v00))))


class Klipper:
    """Klipper's linear interpolation between (key, temperature) pairs: the
    pairs sorted by key, a segment's gain and offset from the last pair kept
    (a pair on the same line as the segment before is dropped), each
    segment serving up to its end key, the last one past it."""

    def __init__(self, pairs):
        self.keys, self.lines = [], []
        last = None
        for key, value in sorted(pairs):
            if last is None:
                last = (key, value)
                continue
            gain = (value - last[1]) / (key - last[0])
            offset = last[1] - last[0] * gain
            if self.lines and self.lines[-1] == (gain, offset):
                continue
            last = (key, value)
            self.keys.append(key)
            self.lines.append((gain, offset))
        self.keys.append(9999999999999.0)
        self.lines.append(self.lines[-1])

    def value(self, key):
        gain, offset = self.lines[bisect.bisect(self.keys, key)]
        return key * gain + offset


def read_klipper(text):
    config = configparser.ConfigParser()
    config.read_string(text)
    section = [s for s in config.sections() if s.startswith("adc_temperature ")][0]
    pairs = []
    i = 1
    while config.has_option(section, "temperature%d" % i):
        t = float(config.get(section, "temperature%d" % i))
        for key in ("resistance", "voltage"):
            if config.has_option(section, "%s%d" % (key, i)):
                pairs.append((float(config.get(section, "%s%d" % (key, i))), t, key))
        i += 1
    return pairs


# ---- the commands ------------------------------------------------------------

def the_range(curve_text, circuit_text, wires, lead, unit, t_from, t_to):
    """The curve, the circuit, the range's codes and their exact temperatures."""
    curve, circuit = Curve(curve_text), Circuit(circuit_text, wires, lead)
    to_c = lambda t: (mpf(t) - 32) * 5 / 9 if unit == "F" else mpf(t)
    first, last = code_range(curve, circuit, to_c(t_from), to_c(t_to))
    return curve, circuit, first, last, exact_temperatures(curve, circuit, first, last, unit, to_c(t_from), to_c(t_to))


def figures(args):
    curve_text, circuit_text, wires, lead, unit, t_from, t_to, form, path = args
    curve, circuit, first, last, temps = the_range(curve_text, circuit_text, wires, lead, unit, t_from, t_to)
    text = open(path).read()
    if form == "c":
        table, c_first, c_last, size = read_c(text)
        assert (c_first, c_last) == (first, last), (c_first, c_last, first, last)
        look = lambda code: c_lookup(table, first, last, code)
        count = len(table)
    elif form == "rows":
        if text.lstrip().startswith("{"):
            rows = [(r[0], Fraction(str(r[1]))) for r in json.loads(text)["rows"]]
        else:
            rows = [(int(c), Fraction(t)) for c, t in (l.split(",") for l in text.splitlines()[1:])]
        look = lambda code: rows_lookup(rows, code)
        count = len(rows)
        size = None
    elif form == "marlin":
        rows = read_marlin(text, circuit.bits)
        osr = marlin_oversample(circuit.bits)
        look = lambda code: marlin_lookup(rows, code * osr)
        count, size = len(rows), 4 * len(rows)
    else:
        pairs = read_klipper(text)
        voltage = pairs[0][2] == "voltage"
        # A voltage is taken over the heater's adc_voltage, which the report
        # sets to the circuit's reference (voltage_offset 0).
        vref = float(circuit.k["vref"]) if voltage else None
        k = Klipper([((key - 0.0) / vref if voltage else key, t) for key, t, _ in pairs])
        full = 2 ** circuit.bits

        def look(code):
            if voltage:
                return k.value((code * vref / full - 0.0) / vref)
            return k.value(float(circuit.measured(code)))
        count, size = len(pairs), None
    worst, worst_code = mpf(-1), None
    for code, exact in zip(range(first, last + 1), temps):
        v = look(code)
        e = abs(mpf(v.numerator) / v.denominator - exact) if isinstance(v, Fraction) else abs(mpf(v) - exact)
        if e > worst:
            worst, worst_code = e, code
    out = {
        "code_first": first, "code_last": last, "codes": last - first + 1, "breakpoints": count,
        "worst_error": float(worst), "worst_code": worst_code,
        "resolution_first": float(abs(temps[1] - temps[0])), "resolution_last": float(abs(temps[-1] - temps[-2])),
        "t_first": float(temps[0]), "t_last": float(temps[-1]),
    }
    if size is not None:
        out["bytes"] = size
    print(json.dumps(out))


def fewest(args):
    curve_text, circuit_text, wires, lead, unit, t_from, t_to, bound = args
    curve, circuit, first, last, temps = the_range(curve_text, circuit_text, wires, lead, unit, t_from, t_to)
    bound = mpf(bound)
    n = len(temps)
    assert temps[-1] > temps[0], "the programme takes a rising table"
    # The hundredths each code admits as the lookup's answer, and each
    # code's own breakpoint (its temperature rounded to hundredths).
    lo = [int(mp.ceil((t - bound) * 100)) for t in temps]
    hi = [int(mp.floor((t + bound) * 100)) for t in temps]
    own = [int(mp.floor(t * 100 + mpf("0.5"))) for t in temps]
    assert all(lo[i] <= own[i] <= hi[i] for i in range(n))
    inf = float("inf")
    best = [inf] * n
    best[0] = 1
    for a in range(n):
        if best[a] == inf:
            continue
        ya = own[a]
        # The answer at d codes past a is ya + floor(s d + 1/2) for the
        # slope s = (yb - ya) / D of a rising table: admitted where
        # (lo - ya - 1/2) / d <= s < (hi - ya + 1/2) / d.
        s_lo, s_hi = Fraction(-10**30), Fraction(10**30)
        for b in range(a + 1, n):
            d = b - a
            s = Fraction(own[b] - ya, d)
            if s_lo <= s < s_hi:
                best[b] = min(best[b], best[a] + 1)
            s_lo = max(s_lo, Fraction(2 * (lo[b] - ya) - 1, 2 * d))
            s_hi = min(s_hi, Fraction(2 * (hi[b] - ya) + 1, 2 * d))
            if s_lo >= s_hi:
                break
    print(best[n - 1])


def equal(args):
    curve_text, circuit_text, wires, lead, unit, t_from, t_to, step = args
    curve, circuit, first, last, temps = the_range(curve_text, circuit_text, wires, lead, unit, t_from, t_to)
    step = int(step)
    table = []
    code = first
    while True:
        if code <= last:
            t = temps[code - first]
        else:
            t = curve.temperature(circuit.resistance(code), temps[-1])
            t = t * 9 / 5 + 32 if unit == "F" else t
        table.append((code, int(mp.floor(t * 100 + mpf("0.5")))))
        if code >= last:
            break
        code += step
    worst = max(abs(mpf(v.numerator) / v.denominator - exact)
                for v, exact in ((c_lookup(table, first, last, c), e) for c, e in zip(range(first, last + 1), temps)))
    print(float(worst))


def at(args):
    curve_text, circuit_text, wires, lead, code = args
    curve, circuit = Curve(curve_text), Circuit(circuit_text, wires, lead)
    print(mp.nstr(curve.temperature(circuit.resistance(int(code)), 0), 15))


def upto(args):
    curve_text, circuit_text, wires, lead, t_from, count = args
    curve, circuit = Curve(curve_text), Circuit(circuit_text, wires, lead)
    first, _ = code_range(curve, circuit, mpf(t_from), mpf(t_from) + 1)
    last = first + int(count) - 1
    t_last = curve.temperature(circuit.resistance(last), 0)
    t_next = curve.temperature(circuit.resistance(last + 1), 0)
    print(mp.nstr((t_last + t_next) / 2, 15))


if __name__ == "__main__":
    {"figures": figures, "fewest": fewest, "equal": equal, "at": at, "upto": upto}[sys.argv[1]](sys.argv[2:])
