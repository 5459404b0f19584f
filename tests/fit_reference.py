#!/usr/bin/env python3
"""An independent weighted least-squares fit of calibration points, in
40-digit arithmetic with mpmath, for checking the program's fits.

Input on standard input: a first line "cvd" or "its90 R_TPW", then one point
a line, "T_C R_OHM U_R_OHM U_T_K", or "T_C R_OHM U_R_OHM U_T_K COUNT" for
COUNT points alike (a fit of many points by few lines).

cvd: R = R0 (1 + A t + B t^2 + C (t - 100) t^3), C only when a point lies
below 0 degC; unknowns R0, R0 A, R0 B (, R0 C), y = R.
its90: W = R / R_TPW, y = W - Wr(t) = a (W - 1) + b g(W) with g = (W - 1) ln W
below 0.01 degC (deviation function 4) and (W - 1)^2 from there
(function 8); unknowns a4, b4 and/or a8, b8.

Each point's standard uncertainty in y combines u_R and u_t through the
slope dy/dT: for cvd dR/dT of the unweighted fit, for its90 dWr/dT of the
reference function, with u_R/R_TPW times the residual's whole derivative in
W, 1 - a - b g'(W), at the fitted a and b.  The weights are 1/u^2, or 1
when no point states an uncertainty; the fit solves the weighted normal
equations.  Output: the coefficients (R0 A B C, or a4 b4 a8 b8, 0 where not
fitted) and chi-squared, sum w (y - fit)^2 (unweighted: the sum of squared
residuals), one number a line.
"""

import os
import sys

from mpmath import mp, mpf, log, matrix, lu_solve, diff

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from its90_reference import wr_low, wr_high, T0  # noqa: E402  (the scale's reference functions)

mp.dps = 40


def wr(t_c):
    t90 = mpf(t_c) + T0
    return wr_low(t90) if t_c < mpf("0.01") else wr_high(t90)


def solve(rows, ys, ws):
    p = len(rows[0])
    n = matrix(p, p)
    v = matrix(p, 1)
    for row, y, w in zip(rows, ys, ws):
        for a in range(p):
            v[a] += w * row[a] * y
            for b in range(p):
                n[a, b] += w * row[a] * row[b]
    x = lu_solve(n, v)
    return [x[k] for k in range(p)]


def chi2(rows, ys, ws, x):
    return sum(w * (y - sum(r * xk for r, xk in zip(row, x))) ** 2 for row, y, w in zip(rows, ys, ws))


def main():
    lines = [l.split() for l in sys.stdin if l.strip()]
    head, pts = lines[0], [[mpf(v) for v in l[:4]] for l in lines[1:]]
    counts = [int(l[4]) if len(l) > 4 else 1 for l in lines[1:]]
    weighted = any(ur or ut for _, _, ur, ut in pts)
    if head[0] == "cvd":
        has_c = any(t < 0 for t, _, _, _ in pts)
        rows = [[mpf(1), t, t * t] + ([(t - 100) * t ** 3 if t < 0 else mpf(0)] if has_c else []) for t, _, _, _ in pts]
        ys = [r for _, r, _, _ in pts]
        ws = [mpf(k) for k in counts]
        x = solve(rows, ys, ws)

        def slope(t):
            return x[1] + 2 * x[2] * t + ((4 * t ** 3 - 300 * t ** 2) * x[3] if has_c and t < 0 else 0)

        if weighted:
            ws = [k / (ur ** 2 + (ut * slope(t)) ** 2) for (t, _, ur, ut), k in zip(pts, counts)]
            x = solve(rows, ys, ws)
        r0 = x[0]
        coef = [r0, x[1] / r0, x[2] / r0, x[3] / r0 if has_c else mpf(0)]
    else:
        rt = mpf(head[1])
        low = [p for p in pts if p[0] < mpf("0.01")]
        high = [p for p in pts if p[0] >= mpf("0.01")]
        counts_of = [k for p, k in zip(pts, counts) if p[0] < mpf("0.01")] + [
            k for p, k in zip(pts, counts) if p[0] >= mpf("0.01")]
        cols = (2 if low else 0) + (2 if high else 0)
        rows, ys, us = [], [], []
        for t, r, ur, ut in low + high:
            w = r / rt
            row = [mpf(0)] * cols
            if t < mpf("0.01"):
                row[0], row[1] = w - 1, (w - 1) * log(w)
            else:
                k = 2 if low else 0
                row[k], row[k + 1] = w - 1, (w - 1) ** 2
            rows.append(row)
            ys.append(w - wr(t))
            us.append((ur / rt, ut * diff(wr, t)))
        # u_R enters the residual W - Wr - a(W - 1) - b g(W) through its
        # whole derivative in W, 1 - a - b g'(W): weights and coefficients
        # are solved together, repeating until they settle.
        x = [mpf(0)] * cols
        for _ in range(30 if weighted else 1):
            ws = []
            for (t, r, _, _), (uw, ut), count in zip(low + high, us, counts_of):
                if not weighted:
                    ws.append(mpf(count))
                    continue
                w = r / rt
                if t < mpf("0.01"):
                    a, b, gp = x[0], x[1], log(w) + (w - 1) / w
                else:
                    k = 2 if low else 0
                    a, b, gp = x[k], x[k + 1], 2 * (w - 1)
                ws.append(count / (((1 - a - b * gp) * uw) ** 2 + ut ** 2))
            x = solve(rows, ys, ws)
        coef = (x[0:2] if low else [mpf(0)] * 2) + (x[-2:] if high else [mpf(0)] * 2)
    for c in coef + [chi2(rows, ys, ws, x)]:
        print(mp.nstr(c, 25))


main()
