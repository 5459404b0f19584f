#!/usr/bin/env python3
"""resitab_bench of two builds compared over several code layouts.

A call of a few nanoseconds moves by 5-10% when the code around it moves:
where its loops and branches fall against the processor's 32- and 64-byte
fetch blocks and its branch predictor's tables depends on every function
linked before it.  Two builds of the same source, or one build and a copy
with an unrelated function added, can differ by that much, so one binary
of each says little about a change of a few percent.  This script links
each build's benchmark program LAYOUTS times (default 5), each time with
a block of N * 1040 bytes of padding ahead of all the code, so that the
code falls at a different offset both within a 64-byte block and within
a 4 KiB page.  It runs all the binaries interleaved in a shuffled order,
ROUNDS times (default 5), pinned to one core, and takes for each benchmark
and binary the 10th percentile of its repetitions: the runs least
disturbed by the machine's other work.  Then, for each benchmark:

- per-call benchmarks (per_call/NAME, its90/...): the median over the
  layouts of each build, and the second build's change against the
  first;
- pairs of a benchmark and its plain loop (X_bound and X_inline, the
  CSV, column file, screen page and document against theirs): the ratio in each layout, the median
  over the layouts, and its change.

Usage: bench/layouts.py BASELINE_BUILD [BUILD] (default build/).  Both are
Ninja build directories with resitab_bench built; FILTER=regex narrows the
benchmarks (default per_call/ and every pair), LAYOUTS=n, ROUNDS=n,
CPU=n (default the last CPU).  The relinked programs go into a temporary
folder, removed at the end.
"""
import collections
import json
import os
import random
import shlex
import subprocess
import sys
import tempfile

from benchlib import machine, median

if len(sys.argv) < 2:
    sys.exit("usage: bench/layouts.py BASELINE_BUILD [BUILD]")
builds = {"baseline": os.path.abspath(sys.argv[1]), "build": os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build")}
layouts = max(1, int(os.environ.get("LAYOUTS", "5")))
rounds = max(1, int(os.environ.get("ROUNDS", "5")))
cpu = os.environ.get("CPU", str(os.cpu_count() - 1))
filt = os.environ.get("FILTER", "^(per_call/|BM_table_|BM_Csv|BM_Column|BM_screen_page|BM_document)")

# The benchmarks that have a plain loop beside them, and that loop.
plain_reference = {
    "BM_CsvTable": "BM_CsvPlainToChars",
    "BM_ColumnFile": "BM_ColumnPlainToChars",
    "BM_screen_page": "BM_screen_page_plain",
    "BM_document": "BM_document_plain",
}


def reference_of(name):
    if name.endswith("_bound"):
        return name[: -len("_bound")] + "_inline"
    return plain_reference.get(name)


def link_command(build):
    """The link line of resitab_bench as Ninja runs it, split into words."""
    if not os.path.exists(os.path.join(build, "build.ninja")):
        sys.exit(f"{build} is not a Ninja build directory")
    if not os.access(os.path.join(build, "resitab_bench"), os.X_OK):
        sys.exit(f"{build}/resitab_bench is missing: build it with -DRESITAB_BENCH=ON first")
    lines = subprocess.run(["ninja", "-C", build, "-t", "commands", "resitab_bench"], check=True, capture_output=True, text=True).stdout.splitlines()
    link = [l for l in lines if " -o resitab_bench " in l]
    if not link:
        sys.exit(f"no link line for resitab_bench in {build}")
    words = shlex.split(link[-1].replace(": && ", "").replace(" && :", ""))
    return words


def relink(build, pad_bytes, folder, label):
    words = link_command(build)
    pad_c = os.path.join(folder, f"pad{pad_bytes}.c")
    pad_o = pad_c[:-2] + ".o"
    with open(pad_c, "w") as f:
        # Never called: it only takes room ahead of the program's code.
        body = f'__asm__(".skip {pad_bytes}, 0xcc");' if pad_bytes else ""
        f.write(f"__attribute__((used)) void resitab_layout_pad(void) {{ {body} }}\n")
    subprocess.run(["cc", "-O0", "-c", pad_c, "-o", pad_o], check=True)
    first_object = next(i for i, w in enumerate(words) if w.endswith(".o"))
    out = os.path.join(folder, f"{label}_{pad_bytes}")
    words[words.index("-o") + 1] = out
    words.insert(first_object, pad_o)
    subprocess.run(words, cwd=build, check=True)
    return out


def tenth(xs):
    xs = sorted(xs)
    return xs[int(0.1 * (len(xs) - 1))]


with tempfile.TemporaryDirectory() as folder:
    programs = {}  # (label, pad) -> path
    for label, build in builds.items():
        for k in range(layouts):
            programs[(label, k * 1040)] = relink(build, k * 1040, folder, label)
    times = collections.defaultdict(list)  # (label, pad, name) -> [ns]
    for _ in range(rounds):
        order = list(programs)
        random.shuffle(order)
        for key in order:
            argv = ["taskset", "-c", cpu, programs[key], f"--benchmark_filter={filt}", "--benchmark_repetitions=5",
                    "--benchmark_min_time=0.05", "--benchmark_format=json", "--benchmark_enable_random_interleaving=true"]
            out = json.loads(subprocess.run(argv, check=True, capture_output=True, text=True).stdout)
            for b in out["benchmarks"]:
                if b.get("run_type") == "iteration":
                    times[(key[0], key[1], b["run_name"])].append(b["real_time"])

names = sorted({n for (_, _, n) in times})
pads = sorted({p for (_, p) in programs})
best = {key: tenth(v) for key, v in times.items()}

print(f"machine: {machine()}; {layouts} layouts x {rounds} rounds x 5 repetitions, CPU {cpu}")
print(f"baseline {builds['baseline']}\nbuild    {builds['build']}\n")
print(f"{'benchmark':48} {'baseline':>9} {'build':>9} {'change':>7}   spread over layouts (baseline, build)")
for n in names:
    per = {label: [best[(label, p, n)] for p in pads if (label, p, n) in best] for label in builds}
    if not per["baseline"] or not per["build"]:
        continue
    a, b = median(per["baseline"]), median(per["build"])
    spread = "  ".join(f"{min(v):.2f}..{max(v):.2f}" for v in per.values())
    print(f"{n:48} {a:9.2f} {b:9.2f} {100 * (b / a - 1):+6.1f}%   {spread}")
print()
print(f"{'ratio to its plain loop':48} {'baseline':>9} {'build':>9} {'change':>7}")
for n in names:
    ref = reference_of(n)
    if ref is None or ref not in names:
        continue
    r = {label: median([best[(label, p, n)] / best[(label, p, ref)] for p in pads]) for label in builds}
    print(f"{n:48} {r['baseline']:9.4f} {r['build']:9.4f} {100 * (r['build'] / r['baseline'] - 1):+6.1f}%")
