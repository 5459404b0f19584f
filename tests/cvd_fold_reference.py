#!/usr/bin/env python3
"""An independent check of a Callendar-Van Dusen curve that folds below
0 degC: R = R0 [1 + A t + B t^2 + C t^3 (t - 100)] for t < 0 has
dR/dt = R0 [A + 2 B t + C t^2 (4 t - 300)], which for C > 0 reaches 0 at
some t below 0 degC; below that point the curve rises again as t falls.

Input, one case a line on standard input:
    fold_t A B C           ->  the fold's temperature in -200..0 degC (40
                               digits, mpmath), or "none"
    fold_q A B C           ->  R/R0 there, or "none"
    inv A B C R0 R         ->  the temperature the table gives for R below
                               R0: two Newton steps from the linear start
                               (R/R0 - 1)/(A + 100 B) in double arithmetic,
                               or "none" when R lies below the fold's
                               resistance or the answer below the fold
    root A B C R0 R        ->  the temperature on the curve's rising
                               stretch (above the fold) where R is reached,
                               to 40 digits, or "none"
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from mpmath import mp, mpf, findroot  # noqa: E402

from mp_roots import rising_root  # noqa: E402

mp.dps = 40


folds = {}


def fold(a, b, c):
    if (a, b, c) not in folds:
        folds[(a, b, c)] = find_fold(mpf(a), mpf(b), mpf(c))
    return folds[(a, b, c)]


def find_fold(a, b, c):
    slope = lambda t: a + 2 * b * t + c * t * t * (4 * t - 300)
    if c <= 0 or slope(mpf(-200)) >= 0:
        return None
    t = rising_root(slope, mpf(-200), mpf(0))
    return t, 1 + a * t + b * t * t + c * t**3 * (t - 100)


def two_steps(a, b, c, r0, r):
    q = r / r0
    t = (q - 1) / (a + 100 * b)
    for _ in range(2):
        f = (1 - r / r0) + t * (a + t * (b + c * t * (t - 100)))
        df = a + t * (2 * b + c * t * (4 * t - 300))
        t = t - f / df
    return t


def main():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        kind, args = words[0], words[1:]
        if kind in ("fold_t", "fold_q"):
            f = fold(*args)
            print("none" if f is None else mp.nstr(f[0 if kind == "fold_t" else 1], 20))
            continue
        a, b, c, r0, r = (float(x) for x in args)
        f = fold(*args[:3])
        if kind == "inv":
            t = two_steps(a, b, c, r0, r)
            none = f is not None and (r / r0 < f[1] or t < f[0])
            print("none" if none else repr(t))
        else:
            A, B, C, R0, R = (mpf(x) for x in args)
            curve = lambda t: R0 * (1 + A * t + B * t * t + C * t**3 * (t - 100)) - R
            lowest = f[0] if f is not None else mpf(-200)
            if f is not None and R / R0 < f[1]:
                print("none")
                continue
            # The rising stretch from the fold (or -200) to 0.
            if curve(lowest) > 0:
                print("none")
                continue
            print(mp.nstr(rising_root(curve, lowest, mpf(0)), 20))


main()
