#!/usr/bin/env python3
"""The Python module (import resitab) timed beside plain references, in one
run, medians of RUNS interleaved rounds:

  temperature  Curve.temperature over N resistances (default 1,000,000,
               across P1's range) against a plain C++ loop over the same
               engine calls (bench/python/reference.cpp, built beside the
               module)                              target: within 1.5x;
               and against a straightforward NumPy Callendar-Van Dusen
               inverse (the quadratic's root, then Newton's method below
               0 degC)                              the ratio is reported
  import       `python3 -c "import resitab"` against `python3 -c "import
               numpy"`, each less an empty interpreter's start

Usage: bench/python_module.py [BUILD_DIR] (default build/); RUNS=n (at
least 3, default 11), N=n.  Runs on the interpreter the build was
configured with.  Prints the machine, each median and each ratio.
"""
import os
import subprocess
import sys
import time

from benchlib import machine, median

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")


def configured_python():
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("Python3_EXECUTABLE:"):
                return line.split("=", 1)[1].strip()
    sys.exit(f"{build} is not a configured build folder")


python = configured_python()
if os.path.realpath(sys.executable) != os.path.realpath(python):
    os.execv(python, [python, *sys.argv])

sys.path[:0] = [os.path.join(build, "python"), os.path.join(build, "bench-python")]
import numpy as np  # noqa: E402

import resitab  # noqa: E402
import resitab_bench_reference  # noqa: E402

runs = max(3, int(os.environ.get("RUNS", "11")))
n = max(1000, int(os.environ.get("N", "1000000")))

P1 = resitab.curve("P1")


def numpy_cvd_inverse(r, r0, a, b, c):
    """Temperatures of resistances by Callendar-Van Dusen: the quadratic's
    root (exact from 0 degC up), then Newton's method with C below 0."""
    q = r / r0
    t = (-a + np.sqrt(a * a - 4 * b * (1 - q))) / (2 * b)
    below = q < 1
    tb, rb = t[below], r[below]
    for _ in range(4):
        f = r0 * (1 + a * tb + b * tb * tb + c * (tb - 100) * tb**3) - rb
        slope = r0 * (a + 2 * b * tb + c * (4 * tb**3 - 300 * tb * tb))
        tb = tb - f / slope
    t[below] = tb
    return t


def timed(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


lo, hi = P1.range
r = np.linspace(P1.resistance(lo), P1.resistance(hi), n)
abc = P1.coefficients
# The three give the same temperatures (the NumPy inverse to rounding).
check = np.nanmax(abs(P1.temperature(r) - numpy_cvd_inverse(r, P1.r0, abc["A"], abc["B"], abc["C"])))
same = np.array_equal(P1.temperature(r[1:-1]), resitab_bench_reference.temperature_loop("P1", r[1:-1]))

times = {"module": [], "loop": [], "numpy": []}
for _ in range(runs):
    times["module"].append(timed(lambda: P1.temperature(r)))
    times["loop"].append(timed(lambda: resitab_bench_reference.temperature_loop("P1", r)))
    times["numpy"].append(timed(lambda: numpy_cvd_inverse(r, P1.r0, abc["A"], abc["B"], abc["C"])))


def started(code):
    return timed(lambda: subprocess.run([python, "-c", code], check=True,
                                        env={**os.environ, "PYTHONPATH": os.path.join(build, "python")}))


starts = {"empty": [], "resitab": [], "numpy": []}
for _ in range(runs):
    starts["empty"].append(started("pass"))
    starts["resitab"].append(started("import resitab"))
    starts["numpy"].append(started("import numpy"))

print(f"machine: {machine()}; {python}, NumPy {np.__version__}")
m = {k: median(v) for k, v in times.items()}
print(f"temperature over {n:,} resistances (P1): module {m['module'] * 1e3:.2f} ms "
      f"({m['module'] / n * 1e9:.1f} ns each), plain C++ loop {m['loop'] * 1e3:.2f} ms, "
      f"NumPy CVD inverse {m['numpy'] * 1e3:.2f} ms")
print(f"  module / plain loop: {m['module'] / m['loop']:.2f}x (target within 1.5x); "
      f"NumPy inverse / module: {m['numpy'] / m['module']:.2f}x; same numbers as the loop: {same}, "
      f"largest difference from NumPy {check:.1e} K")
s = {k: median(v) for k, v in starts.items()}
print(f"import: resitab {(s['resitab'] - s['empty']) * 1e3:.1f} ms, numpy {(s['numpy'] - s['empty']) * 1e3:.1f} ms "
      f"(beyond an empty interpreter's start of {s['empty'] * 1e3:.1f} ms)")
