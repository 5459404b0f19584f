#!/usr/bin/env python3
"""Ratios of the ITS-90 subrange benchmarks of resitab_bench to their plain
references in the same run: its90/forward/CURVE over
its90/forward_reference/CURVE and its90/inverse/CURVE over
its90/inverse_reference/CURVE, each the ratio of the medians of REPS
repetitions (at least 5, default 9), the repetitions of all of them
interleaved in random order so that a change of the machine's load falls
on both sides of a ratio alike.  Target: 4 or less.

Usage: bench/its90_ratios.py [BUILD_DIR] (default build/); REPS=n to change
the count, CPU=n to pin the run to one core (taskset).  Prints the machine,
each median and each ratio.
"""
import json
import os
import subprocess
import sys

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
reps = max(5, int(os.environ.get("REPS", "9")))
bench = os.path.join(build, "resitab_bench")
if not os.access(bench, os.X_OK):
    sys.exit(f"{bench} is missing: build with -DRESITAB_BENCH=ON first")

argv = [bench, "--benchmark_filter=^its90/", f"--benchmark_repetitions={reps}",
        "--benchmark_report_aggregates_only=true", "--benchmark_format=json",
        "--benchmark_enable_random_interleaving=true", "--benchmark_min_time=0.05"]
if os.environ.get("CPU"):
    argv = ["taskset", "-c", os.environ["CPU"]] + argv
out = json.loads(subprocess.run(argv, check=True, capture_output=True, text=True).stdout)

median = {}
for b in out["benchmarks"]:
    if b.get("aggregate_name") == "median":
        median[b["run_name"]] = b["cpu_time"]

model = "?"
with open("/proc/cpuinfo") as f:
    for line in f:
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
print(f"machine: {os.cpu_count()} CPUs, {model}, load {os.getloadavg()[0]:.2f}; medians of {reps}")
print(f"{'curve':10} {'fwd ref':>8} {'fwd':>8} {'ratio':>6}   {'inv ref':>8} {'inv':>8} {'ratio':>6}")
worst = 0.0
curves = sorted((n.split("/", 2)[2] for n in median if n.startswith("its90/forward/")),
                key=lambda c: ("+" in c, [int(k) for k in c[3:].split("+")]))
for c in curves:
    row = [c]
    for way in ("forward", "inverse"):
        ref = median[f"its90/{way}_reference/{c}"]
        own = median[f"its90/{way}/{c}"]
        worst = max(worst, own / ref)
        row += [f"{ref:8.1f}", f"{own:8.1f}", f"{own / ref:6.2f}"]
    print(f"{row[0]:10} {row[1]} {row[2]} {row[3]}   {row[4]} {row[5]} {row[6]}")
print(f"worst ratio {worst:.2f} (times in ns)")
