#!/usr/bin/env python3
"""Times two commands against each other as whole processes, in pairs.

    python3 bench/pair.py [-n RUNS] [--shell] -- 'COMMAND A' 'COMMAND B'

One warm-up of each, then A B A B ... RUNS times.  Every run is timed from
outside (wall clock around the child, user and system time, peak resident
memory), its output read through a pipe and thrown away.  Prints the median, minimum and maximum of each figure and the
median of the per-pair ratios A/B, so that a drift of the shared machine's
load hits both sides of a pair alike.  With --shell each command runs under
`sh -c` (for pipes such as `cat big | tkv -d u8`); the shell's own time is
then included on both sides.  Benchmarks are never tests: this exits 0
whatever it measures.
"""

import argparse
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(argv, rusage_file):
    """One run: wall time around the child, its user and system time from
    wait4 (microseconds), its peak resident memory from GNU time (a child
    forked by Python would count Python's own memory from before the exec).
    The output goes through a pipe that is read and thrown away, so a tool
    cannot take a shortcut to /dev/null."""
    t0 = time.perf_counter()
    p = subprocess.Popen(["/usr/bin/time", "-q", "-f", "%M", "-o", rusage_file] + argv,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    while p.stdout.read1(1 << 20):
        pass
    _, _, ru = os.wait4(p.pid, 0)
    t1 = time.perf_counter()
    p.returncode = 0
    with open(rusage_file) as f:
        peak_kib = int(f.read().split()[-1])
    return {"wall s": t1 - t0, "cpu s": ru.ru_utime + ru.ru_stime, "user s": ru.ru_utime,
            "sys s": ru.ru_stime, "peak MiB": peak_kib / 1024.0}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("-n", "--runs", type=int, default=5)
    ap.add_argument("--shell", action="store_true", help="run each command under sh -c")
    ap.add_argument("a")
    ap.add_argument("b")
    args = ap.parse_args()

    def argv(cmd):
        return ["sh", "-c", cmd] if args.shell else shlex.split(cmd)

    fd, rusage_file = tempfile.mkstemp(prefix="pair-rusage-")
    os.close(fd)
    try:
        a, b = argv(args.a), argv(args.b)
        run_once(a, rusage_file)
        run_once(b, rusage_file)
        pairs = [(run_once(a, rusage_file), run_once(b, rusage_file)) for _ in range(args.runs)]
    finally:
        os.unlink(rusage_file)

    print(f"load average {' '.join(f'{x:.2f}' for x in os.getloadavg())}; {args.runs} pairs")
    print(f"A: {args.a}\nB: {args.b}")
    print(f"{'figure':<10} {'A median':>10} {'A min':>9} {'A max':>9} {'B median':>10} "
          f"{'B min':>9} {'B max':>9} {'A/B median':>11}")
    for key in pairs[0][0]:
        xa = [p[0][key] for p in pairs]
        xb = [p[1][key] for p in pairs]
        ratios = [x / y for x, y in zip(xa, xb) if y > 0]
        ratio = f"{statistics.median(ratios):.3f}" if ratios else "-"
        print(f"{key:<10} {statistics.median(xa):>10.3f} {min(xa):>9.3f} {max(xa):>9.3f} "
              f"{statistics.median(xb):>10.3f} {min(xb):>9.3f} {max(xb):>9.3f} {ratio:>11}")


if __name__ == "__main__":
    main()
