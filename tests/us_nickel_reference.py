#!/usr/bin/env python3
"""The US nickel curve's two fit tables, typed from their source: the
forward in 12 rows of 30 degC from -90 degC (row 0 from -80), R/R0 = e0 +
e1 T + e2 T^2 + e3 T^3, and the inverse in 16 rows of 1/6 in q = R/R0 from
0.5 (row 0 from 0.54, row 15 up to 3.17), T = g0 + g1 q + g2 q^2 + g3 q^3,
each evaluated in double arithmetic as a row's own cubic.

Input, one case a line on standard input:
    fwd T_C R0   ->  R at T_C
    inv R R0     ->  T at R
"""

import sys

FORWARD = """
0.998038 0.00577901 4.51922e-06 1.88301e-08
0.999555 0.00585481 5.78261e-06 2.58489e-08
1.0 0.00589936 7.26759e-06 4.23487e-08
1.0 0.00589936 7.26759e-06 1.15464e-08
1.00012 0.00588747 7.66375e-06 7.14468e-09
1.00233 0.00577696 9.50564e-06 -3.08809e-09
0.994032 0.00605347 6.43246e-06 8.29409e-09
1.00702 0.00572876 9.13899e-06 7.75926e-10
0.891859 0.00803204 -6.21616e-06 3.48985e-08
0.906025 0.00779594 -4.90454e-06 3.24696e-08
1.10347 0.00497525 8.52733e-06 1.11491e-08
1.43736 0.000801716 2.5917e-05 -1.30033e-08
"""

INVERSE = """
-178.625 163.867 37.3917 -22.4575
-177.281 157.822 46.4596 -26.9914
-176.171 153.826 51.2549 -28.9095
-209.427 253.594 -48.5127 4.34632
-221.409 284.403 -74.9206 11.8914
-204.11 245.481 -45.729 4.59354
-226.501 290.263 -75.5841 11.228
-177.027 201.21 -22.1522 0.54163
-220.525 272.389 -60.9769 7.60067
-152.012 169.619 -9.59181 -0.963518
-146.333 161.756 -5.96297 -1.5218
-189.38 217.102 -29.6826 1.86672
-173.971 198.611 -22.2861 0.880522
-220.154 250.567 -41.7699 3.31599
-250.44 282.635 -53.0878 4.64751
-141.772 173.966 -16.865 0.622755
"""


def rows(text):
    return [[float(x) for x in line.split()] for line in text.strip().splitlines()]


def main():
    fwd, inv = rows(FORWARD), rows(INVERSE)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        x, r0 = float(words[1]), float(words[2])
        if words[0] == "fwd":
            e = fwd[min(int((x + 90) / 30), 11)]
            print(repr(r0 * (e[0] + x * (e[1] + x * (e[2] + e[3] * x)))))
        else:
            q = x / r0
            g = inv[min(int((q - 0.5) * 6), 15)]
            print(repr(g[0] + q * (g[1] + q * (g[2] + g[3] * q))))


main()
