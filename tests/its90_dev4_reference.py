#!/usr/bin/env python3
"""An independent solution of ITS-90 deviation function 4 below 0.01 degC in
40-digit arithmetic with mpmath, for the forward's solver tests.

Input, one case a line on standard input:
    T_C A4 B4   ->  W on the branch through W = 1 for Wr(T_C), or "none"
Wr comes from reference function (9a) (tests/its90_reference.py).  The
branch is the stretch below W = 1 over which Wr = W - a4(W-1) - b4(W-1)lnW
rises with W, cut at W = 0.001: its lower end is the fold (where the slope
1 - a4 - b4(ln W + 1 - 1/W), monotonic in W, is zero) or 0.001.  W is found
by bisection on that stretch, so no start value decides which root is taken.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from mpmath import mp, mpf, log  # noqa: E402

from its90_reference import wr_low, T0  # noqa: E402
from mp_roots import rising_root  # noqa: E402

mp.dps = 40


def solve(t_c, a4, b4):
    wr = wr_low(mpf(t_c) + T0)
    dev_wr = lambda w: w - a4 * (w - 1) - b4 * (w - 1) * log(w)
    slope = lambda w: 1 - a4 - b4 * (log(w) + 1 - 1 / w)
    if slope(mpf(1)) < 0:
        return None
    lo = mpf("0.001")
    if slope(lo) <= 0:
        # The slope changes sign once on (0.001, 1] and is positive at 1, so
        # it rises there.
        lo = rising_root(slope, lo, mpf(1))
    if not (dev_wr(lo) <= wr <= 1):
        return None
    return rising_root(lambda w: dev_wr(w) - wr, lo, mpf(1))


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    t_c, a4, b4 = words[0], mpf(words[1]), mpf(words[2])
    got = solve(t_c, a4, b4)
    print("none" if got is None else mp.nstr(got, 30))
