#!/usr/bin/env python3
"""An independent evaluation of the ITS-90 platinum resistance thermometer
subranges, written from the text of the scale (H. Preston-Thomas, Metrologia
27, 3-10 (1990): reference functions (9a) and (10a), deviation functions
(12) to (14) of sections 3.3.1 to 3.3.3), in 40-digit arithmetic with mpmath.

Input, one case a line on standard input:
    fwd SUBRANGE T_C COEF...   ->  W at T_C (degC), or "none"
    inv SUBRANGE W COEF...     ->  T_C for the measured ratio W, or "none"
COEF are the subrange's coefficients in the order a, b, c... (subrange 6:
a, b, c, d).  The answer goes to standard output, one line per case.

The forward solves W - dW(W) = Wr(T) by the secant method from W = Wr, then
checks that the root lies on the branch through W = 1: W - dW(W) must rise
all along [1, W] (checked on 1000 samples).  The inverse evaluates
Wr = W - dW(W) and solves Wr(T) = Wr for T.
"""

import sys

from mpmath import mp, mpf, log, exp, findroot

mp.dps = 40

# The constants of the reference functions, as the text prints them.
A = [mpf(x) for x in """-2.13534729 3.18324720 -1.80143597 0.71727204
     0.50344027 -0.61899395 -0.05332322 0.28021362 0.10715224 -0.29302865
     0.04459872 0.11868632 -0.05248134""".split()]
C = [mpf(x) for x in """2.78157254 1.64650916 -0.13714390 -0.00649767
     -0.00234444 0.00511868 0.00187982 -0.00204472 -0.00046122
     0.00045724""".split()]

T0 = mpf("273.15")
TPW = mpf("273.16")

# Ranges in kelvin, by the usual subrange number.
RANGES = {
    1: ("13.8033", "273.16"), 2: ("24.5561", "273.16"), 3: ("54.3584", "273.16"),
    4: ("83.8058", "273.16"), 5: ("234.3156", "302.9146"), 6: ("273.15", "1234.93"),
    7: ("273.15", "933.473"), 8: ("273.15", "692.677"), 9: ("273.15", "505.078"),
    10: ("273.15", "429.7485"), 11: ("273.15", "302.9146"),
}


def wr_low(t90):
    """(9a): ln Wr = A0 + sum Ai [(ln(T90/273.16) + 1.5)/1.5]^i."""
    x = (log(t90 / TPW) + mpf("1.5")) / mpf("1.5")
    return exp(sum(a * x**i for i, a in enumerate(A)))


def wr_high(t90):
    """(10a): Wr = C0 + sum Ci [(T90 - 754.15)/481]^i."""
    x = (t90 - mpf("754.15")) / 481
    return sum(c * x**i for i, c in enumerate(C))


def uses_low(sub, below):
    return sub <= 4 or (sub == 5 and below)


def deviation(sub, k, w, w_al):
    """W - Wr by the subrange's equation."""
    u = w - 1
    if sub <= 3:
        # (12): a(W-1) + b(W-1)lnW + sum ci (lnW)^(i+n), n = 2 for
        # subrange 1 (c1..c5); c4 = c5 = n = 0 for 2 (c1..c3);
        # c2..c5 = 0, n = 1 for 3 (c1 only).
        n = {1: 2, 2: 0, 3: 1}[sub]
        l = log(w)
        return k[0] * u + k[1] * u * l + sum(ci * l**(i + 1 + n) for i, ci in enumerate(k[2:]))
    if sub == 4:
        # (13)
        return k[0] * u + k[1] * u * log(w)
    # (14) and its special cases: a(W-1) + b(W-1)^2 + c(W-1)^3 + d(W - W(Al))^2
    v = sum(ci * u**(i + 1) for i, ci in enumerate(k[:3]))
    if sub == 6 and w > w_al:
        v += k[3] * (w - w_al) ** 2
    return v


def on_branch(sub, k, w, w_al):
    """Whether W - dW(W) rises along the whole way from W = 1 to w."""
    n = 1000
    prev = mpf(1)
    for i in range(1, n + 1):
        x = 1 + (w - 1) * i / n
        g = x - deviation(sub, k, x, w_al)
        if (g - prev) * (1 if w > 1 else -1) <= 0:
            return False
        prev = g
    return True


def solve_w(sub, k, wr, w_al):
    f = lambda w: w - deviation(sub, k, w, w_al) - wr
    try:
        w = findroot(f, (wr, wr * (1 + mpf("1e-6"))), solver="secant", tol=mpf(10) ** -35)
        if w.imag == 0 and 0 < w.real and on_branch(sub, k, w.real, w_al):
            return w.real
    except ValueError:  # no root near the start
        pass
    # The secant from Wr may take another root (a start past a fold, a
    # strong deviation): walk the branch from W = 1 out to the ratios'
    # limit (0.001 or 4.29) while W - dW(W) rises, and solve between the
    # two samples that enclose wr.  A fold before wr leaves no value.
    end = mpf("0.001") if wr < 1 else mpf("4.29")
    n = 4000
    prev_x, prev_g = mpf(1), mpf(1)
    for i in range(1, n + 1):
        x = 1 + (end - 1) * i / n
        g = x - deviation(sub, k, x, w_al)
        if (g - prev_g) * (1 if wr > 1 else -1) <= 0:
            return None
        if (g - wr) * (prev_g - wr) <= 0:
            return findroot(f, (prev_x, x), solver="illinois", tol=mpf(10) ** -35)
        prev_x, prev_g = x, g
    return None


def aluminium_ratio(k):
    """W(660.323 degC) of a subrange-6 thermometer: its a, b, c at Wr(Al)."""
    return solve_w(7, k[:3], wr_high(mpf("933.473")), None)


def forward(sub, t_c, k):
    t90 = mpf(t_c) + T0
    lo, hi = (mpf(x) for x in RANGES[sub])
    # (Temperatures come as doubles: an end may be off by its last digit.)
    if not (lo - mpf("1e-12") <= t90 <= hi + mpf("1e-12")):
        return None
    below = t90 < TPW
    wr = wr_low(t90) if uses_low(sub, below) else wr_high(t90)
    w_al = aluminium_ratio(k) if sub == 6 else None
    return solve_w(sub, k, wr, w_al)


def inverse(sub, w, k):
    w = mpf(w)
    w_al = aluminium_ratio(k) if sub == 6 else None
    wr = w - deviation(sub, k, w, w_al)
    # (10a) serves from 273.16 K, where it gives Wr a little below 1; the
    # side is the one whose function can give this Wr at its own
    # temperatures.
    if uses_low(sub, wr < wr_high(TPW)):
        t90 = findroot(lambda t: wr_low(t) - wr, (mpf(150), mpf(200)), solver="secant")
    else:
        t90 = findroot(lambda t: wr_high(t) - wr, (mpf(400), mpf(500)), solver="secant")
    lo, hi = (mpf(x) for x in RANGES[sub])
    slack = mpf("1e-5")
    if not (lo - slack <= t90 <= hi + slack):
        return None
    return t90 - T0


def main():
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        kind, sub, x = parts[0], int(parts[1]), parts[2]
        k = [mpf(c) for c in parts[3:]]
        got = forward(sub, x, k) if kind == "fwd" else inverse(sub, x, k)
        print("none" if got is None else mp.nstr(got, 30))


if __name__ == "__main__":
    main()
