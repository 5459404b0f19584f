#!/usr/bin/env python3
"""An independent evaluation of model-file curves in 40-digit arithmetic
with mpmath, for the precision tests of the command line.

Input, one case a line on standard input:
    cvd R0 A B C T_C        ->  R at T_C (degC) by Callendar-Van Dusen
    cvdinv R0 A B C R       ->  T_C for the resistance R (Newton's method)
Numbers are read as the decimal texts given (the doubles they stand for
are the same to 40 digits for these inputs).  The answer goes to standard
output, one line per case, to 20 significant digits.
"""

import sys

from mpmath import mp, mpf, findroot, nstr

mp.dps = 40


def cvd(r0, a, b, c, t):
    r = r0 * (1 + a * t + b * t * t)
    if t < 0:
        r += r0 * c * (t - 100) * t ** 3
    return r


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    op, args = words[0], [mpf(w) for w in words[1:]]
    if op == "cvd":
        print(nstr(cvd(*args), 20))
    elif op == "cvdinv":
        r0, a, b, c, r = args
        print(nstr(findroot(lambda t: cvd(r0, a, b, c, t) - r, (r / r0 - 1) / a), 20))
    else:
        raise SystemExit("unknown case " + op)
