#!/usr/bin/env python3
"""Start-up of the tkv program against nkf and uchardet on a tiny input.

    python3 bench/startup.py [--tkv PATH]... [--runs N]

Times whole processes with hyperfine (Debian package `hyperfine`, no shell
in between): `tkv --version`, `tkv FILE` judging a 40-byte Shift_JIS file,
and `nkf --guess FILE` and `uchardet FILE` on the same file.  Give --tkv more
than once to compare builds (say, before and after a change).  Prints one
Markdown table: median and fastest wall time, mean CPU time (user + system),
and the minor page faults of one run (GNU time), which say how much memory
the process touched and are not disturbed by other load.

A benchmark, not a test: exits 0 whatever it measures.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def minor_faults(cmd):
    if not os.path.exists("/usr/bin/time"):
        return None
    p = subprocess.run(["/usr/bin/time", "-f", "%R"] + cmd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    try:
        return int(p.stderr.strip().splitlines()[-1])
    except (ValueError, IndexError):
        return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tkv", action="append",
                    help="a tkv program (default build/bench/cli/tkv, else build/default/cli/tkv)")
    ap.add_argument("--runs", type=int, default=300)
    opts = ap.parse_args()
    if shutil.which("hyperfine") is None:
        print("hyperfine is missing (apt-get install hyperfine)", file=sys.stderr)
        return 0
    tkvs = opts.tkv or [p for p in (os.path.join(ROOT, "build/bench/cli/tkv"),
                                    os.path.join(ROOT, "build/default/cli/tkv"))
                        if os.path.exists(p)][:1]
    tmp = tempfile.mkdtemp(prefix="tkv-startup-")
    try:
        sample = os.path.join(tmp, "f40.txt")
        with open(sample, "wb") as f:
            f.write("日本語のテキストです。漢字".encode("shift_jis") + b"abcdefghijklm\n")
        commands = []
        for t in tkvs:
            commands += [[t, "--version"], [t, sample]]
        for peer in (["nkf", "--guess"], ["uchardet"]):
            if shutil.which(peer[0]):
                commands.append(peer + [sample])
        out = os.path.join(tmp, "hyperfine.json")
        subprocess.run(["hyperfine", "-N", "-i", "-w", "20", "-r", str(opts.runs),
                        "--export-json", out] + [" ".join(c) for c in commands],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        with open(out) as f:
            results = json.load(f)["results"]
        print("| command | median ms | fastest ms | CPU ms (mean) | minor faults |")
        print("|---|---:|---:|---:|---:|")
        for cmd, r in zip(commands, results):
            shown = " ".join(c.replace(tmp + "/", "").replace(ROOT + "/", "") for c in cmd)
            faults = minor_faults(cmd)
            print(f"| `{shown}` | {statistics.median(r['times']) * 1e3:.2f} | {min(r['times']) * 1e3:.2f}"
                  f" | {(r['user'] + r['system']) * 1e3:.2f} | {faults if faults is not None else '-'} |")
        with open("/proc/loadavg") as f:
            print(f"\nload average after the runs: {' '.join(f.read().split()[:3])}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
