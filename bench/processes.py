#!/usr/bin/env python3
"""Whole-process benchmarks of start-up and of convert in a pipe, each beside
its plain reference in the same run (pairs interleaved, median of RUNS):

  convert      `resitab convert P1 100C`   vs  ref_convert (reads the same
               catalogue, prints one value)           target: within 3x
  first screen `resitab --no-title` on a pseudo-terminal, from the start to
               the menu bar                vs  ref_screen (ncurses, one line)
                                                      target: within 3x
  pipe         `convert P1` reading 100,000 values from a pipe
                                           vs  ref_pipe (a plain C++ loop)
                                                      target: within 2x
  fit plot     `fit POINTS --plot F.png` of 100,000 points
                                           vs  the same fit without the plot
                                                      target: within 4x, and
               its peak memory (maximum resident set) under 64 MiB

Usage: bench/processes.py [BUILD_DIR] (default build/); RUNS=n to change the
count (at least 5).  Prints the machine, each median and each ratio.
"""
import fcntl
import os
import pty
import random
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

from benchlib import machine, median

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
runs = max(5, int(os.environ.get("RUNS", "11")))
resitab = os.path.join(build, "resitab")
ref = {name: os.path.join(build, "bench_" + name) for name in ("ref_convert", "ref_screen", "ref_pipe")}
for path in [resitab] + list(ref.values()):
    if not os.access(path, os.X_OK):
        sys.exit(f"{path} is missing: build with -DRESITAB_BENCH=ON first")


def timed(argv, stdin=None):
    start = time.perf_counter()
    subprocess.run(argv, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=build, check=False)
    return time.perf_counter() - start


def timed_rss(argv):
    """Seconds and peak resident kilobytes of one run of argv."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=build)
    _, _, usage = os.wait4(child.pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss


def first_screen(argv, marker=b"ustom table"):
    """Seconds from the start of argv on an 80x25 pseudo-terminal until
    marker has been written to it."""
    env = dict(os.environ, TERM="xterm-256color", NO_COLOR="")
    env.pop("NO_COLOR")
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(build)
        os.execve(argv[0], argv, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    seen = b""
    took = None
    # Waits for the marker or for the program's end (the terminal's EOF or
    # EIO), never for a time: a busy machine only makes the figure larger.
    while True:
        select.select([fd], [], [])
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
        if marker in seen:
            took = time.perf_counter() - start
            break
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    os.close(fd)
    if took is None:
        sys.exit(f"{argv[0]}: ended without writing {marker!r} to the terminal")
    return took


def pair(name, ours, theirs, target):
    a, b = [], []
    for _ in range(runs):
        a.append(ours())
        b.append(theirs())
    ma, mb = median(a), median(b)
    report(name, ma, mb, target)


def report(name, ma, mb, target):
    ratio = ma / mb
    verdict = "ok" if ratio <= target else "OVER"
    print(f"{name:<14} resitab {ma * 1e3:8.2f} ms   reference {mb * 1e3:8.2f} ms   "
          f"ratio {ratio:5.2f} (target {target}x: {verdict})")


print(f"machine: {machine()}; medians of {runs} interleaved runs")
with tempfile.TemporaryDirectory() as tmp:
    random.seed(1)
    values = os.path.join(tmp, "values")
    with open(values, "w") as f:
        f.write("".join(f"{random.uniform(-200, 850):.3f}C\n" for _ in range(100_000)))

    # Each value through a pipe, as a user's pipeline feeds it.
    def through_pipe(argv):
        def run():
            start = time.perf_counter()
            feeder = subprocess.Popen(["cat", values], stdout=subprocess.PIPE)
            subprocess.run(argv, stdin=feeder.stdout, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=build)
            feeder.stdout.close()
            feeder.wait()
            return time.perf_counter() - start
        return run

    pair("convert", lambda: timed([resitab, "convert", "P1", "100C"]),
         lambda: timed([ref["ref_convert"], "P1", "100"]), 3)
    pair("first screen", lambda: first_screen([resitab, "--no-title"]),
         lambda: first_screen([ref["ref_screen"]]), 3)
    pair("pipe 100,000", through_pipe([resitab, "convert", "P1"]), through_pipe([ref["ref_pipe"]]), 2)

    # A fit of 100,000 points (a Pt100 curve with 2 mOhm of noise).
    points = os.path.join(tmp, "points.txt")
    with open(points, "w") as f:
        a, b, c = 3.9083e-3, -5.775e-7, -4.183e-12
        for _ in range(100_000):
            t = random.uniform(-190, 840)
            r = 100 * (1 + a * t + b * t * t + (c * (t - 100) * t ** 3 if t < 0 else 0)) + random.gauss(0, 0.002)
            f.write(f"{t:.4f} {r:.6f}\n")
    picture = os.path.join(tmp, "fit.png")
    with_plot, without, peak = [], [], []
    for _ in range(runs):
        took, rss = timed_rss([resitab, "fit", points, "--plot", picture])
        with_plot.append(took)
        peak.append(rss)
        without.append(timed_rss([resitab, "fit", points])[0])
    report("fit plot PNG", median(with_plot), median(without), 4)
    top = max(peak) / 1024
    print(f"{'':<14} peak memory with the plot {top:.1f} MiB (target under 64 MiB: {'ok' if top < 64 else 'OVER'})")
