#!/usr/bin/env python3
"""Ratios of the ITS-90 subrange benchmarks of resitab_bench to their plain
references in the same run: its90/forward/CURVE over
its90/forward_reference/CURVE and its90/inverse/CURVE over
its90/inverse_reference/CURVE.  Each run of the benchmark program times
every one once, each right after its reference, and gives one ratio per
pair; the figure is the median of those ratios over REPS runs (at least 5,
default 9), which a change of the machine's load between runs does not
move the way it moves a ratio of separate medians.  Target: 4 or less.

Usage: bench/its90_ratios.py [BUILD_DIR] (default build/); REPS=n to change
the count, CPU=n to pin the runs to one core (taskset).  Prints the
machine, each median time and each median ratio.
"""
import json
import os
import subprocess
import sys

from benchlib import machine, median

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
reps = max(5, int(os.environ.get("REPS", "9")))
bench = os.path.join(build, "resitab_bench")
if not os.access(bench, os.X_OK):
    sys.exit(f"{bench} is missing: build with -DRESITAB_BENCH=ON first")

argv = [bench, "--benchmark_filter=^its90/", "--benchmark_format=json", "--benchmark_min_time=0.05"]
if os.environ.get("CPU"):
    argv = ["taskset", "-c", os.environ["CPU"]] + argv


times = {}  # name -> [ns per run]
ratios = {}  # (curve, way) -> [ratio per run]
curves = []
for _ in range(reps):
    out = json.loads(subprocess.run(argv, check=True, capture_output=True, text=True).stdout)
    run = {b["name"]: b["cpu_time"] for b in out["benchmarks"]}
    for name, t in run.items():
        times.setdefault(name, []).append(t)
        parts = name.split("/", 2)
        if parts[1] in ("forward", "inverse"):
            curve = parts[2]
            if curve not in curves:
                curves.append(curve)
            ratios.setdefault((curve, parts[1]), []).append(t / run[f"its90/{parts[1]}_reference/{curve}"])

print(f"machine: {machine()}, load {os.getloadavg()[0]:.2f}; medians of {reps} runs")
print(f"{'curve':10} {'fwd ref':>8} {'fwd':>8} {'ratio':>6}   {'inv ref':>8} {'inv':>8} {'ratio':>6}")
worst = 0.0
for c in curves:
    row = f"{c:10}"
    for way in ("forward", "inverse"):
        r = median(ratios[(c, way)])
        worst = max(worst, r)
        row += (f" {median(times[f'its90/{way}_reference/{c}']):8.1f} {median(times[f'its90/{way}/{c}']):8.1f}"
                f" {r:6.2f}  ")
    print(row.rstrip())
print(f"worst ratio {worst:.2f} (times in ns)")
