#!/usr/bin/env python3
"""Reading a large CP932 text file line by line through a text-mode file:
``open(path, encoding="tkv-cp932")`` against Python's own ``cp932``.

The file is bench/gen_text.py's cp932.txt repeated to --size bytes (whole
lines), made under --work and removed afterwards unless --keep.  Each run is
a fresh interpreter under GNU time (peak RSS, user and system CPU, wall
time) that reads every line and prints how long the first readline() took;
the two codecs run alternately, --runs times each, and the medians are
printed.

    python3 bench/python_lines.py [--size 1G] [--runs 3] [--work /tmp/tkv-lines]

The interpreter must import tkv (tools/test-python.sh installs it into
build/python-venv: run this script with that interpreter).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

READER = r"""
import sys, time
enc, path = sys.argv[1], sys.argv[2]
if enc.startswith("tkv"):
    import tkv  # registers the codecs
t0 = time.perf_counter()
with open(path, encoding=enc, newline="") as f:
    f.readline()
    first = time.perf_counter() - t0
    n = 1
    for _ in f:
        n += 1
print(n, first)
"""


def parse_size(s):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    return int(s[:-1]) * units[s[-1].upper()] if s[-1].upper() in units else int(s)


def make_input(work, size):
    base_dir = os.path.join(work, "base")
    subprocess.run([sys.executable, os.path.join(HERE, "gen_text.py"), "--out", base_dir, "--size", str(16 << 20)],
                   check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(base_dir, "cp932.txt"), "rb") as f:
        base = f.read()
    path = os.path.join(work, "lines.cp932.txt")
    written = 0
    with open(path, "wb") as out:
        while written + len(base) <= size:
            out.write(base)
            written += len(base)
        rest = base[:size - written]
        rest = rest[:rest.rfind(b"\n") + 1]
        out.write(rest)
    return path


def run(enc, path):
    r = subprocess.run(["/usr/bin/time", "-f", "%M %U %S %e", sys.executable, "-c", READER, enc, path],
                       capture_output=True, text=True, check=True)
    lines, first = r.stdout.split()
    rss, user, system, wall = r.stderr.strip().splitlines()[-1].split()
    return dict(lines=int(lines), first=float(first), rss=int(rss) / 1024, cpu=float(user) + float(system),
                wall=float(wall))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--size", default="1G", help="bytes of the file (K, M, G; default 1G)")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--work", default=None, help="directory for the file (default: a new one under /tmp)")
    ap.add_argument("--keep", action="store_true", help="keep the file")
    args = ap.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="tkv-lines-")
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "lines.cp932.txt")
    try:
        path = make_input(work, parse_size(args.size))
        size = os.path.getsize(path)
        load = os.getloadavg()[0]
        results = {"tkv-cp932": [], "cp932": []}
        for _ in range(args.runs):
            for enc in results:
                results[enc].append(run(enc, path))
        print("%d bytes, %d lines; %d runs each, alternately; load average %.2f before, %.2f after"
              % (size, results["cp932"][0]["lines"], args.runs, load, os.getloadavg()[0]))
        print("| codec | peak RSS MiB | CPU s | wall s | first readline() ms |")
        print("|---|---:|---:|---:|---:|")
        for enc, rs in results.items():
            assert all(r["lines"] == results["cp932"][0]["lines"] for r in rs)
            med = {k: statistics.median(r[k] for r in rs) for k in ("rss", "cpu", "wall", "first")}
            print("| `%s` | %.1f | %.2f | %.2f | %.2f |"
                  % (enc, med["rss"], med["cpu"], med["wall"], med["first"] * 1e3))
    finally:
        if args.keep:
            print("kept", work)
        elif args.work:
            # Only what this script made in a directory it was given.
            shutil.rmtree(os.path.join(work, "base"), ignore_errors=True)
            if os.path.exists(path):
                os.unlink(path)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
