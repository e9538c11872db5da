#!/usr/bin/env python3
"""Peak memory and wall time of whole conversions of large inputs.

For each size (64 MiB, 1 GiB, 5 GiB by default) an EUC-JP text is made by
repeating bench/gen_text.py's eucjp.txt, and converted to UTF-8 by

  tkv judged    tkv -s e -d u8 FILE           (judged; -s without -f is the
                                              hint that settles the tie among
                                              the EUC-JP variants, since the
                                              text uses only their common set)
  tkv forced    tkv -s e -f -d u8 FILE
  tkv piped     cat FILE | tkv -s e -d u8     (judged, input from a pipe)
  uconv         uconv -f EUC-JP -t UTF-8 FILE
  iconv         iconv -f EUC-JP -t UTF-8 FILE

and, with --baseline, the same three tkv rows with another build of the
tool (the whole-input engine of an earlier commit).  Output goes to
/dev/null; each row is one run under /usr/bin/time (peak RSS, wall time),
rows of one size run back to back.  Usage:

  bench/streaming.py --tkv build/default/cli/tkv [--baseline OLD_TKV] [--sizes 64M,1G,5G]
"""

import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def parse_size(s):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    return int(s[:-1]) * units[s[-1]] if s[-1] in units else int(s)


def make_input(work, size):
    base = os.path.join(work, "eucjp.txt")
    if not os.path.exists(base):
        subprocess.run([sys.executable, os.path.join(HERE, "gen_text.py"), "--out", work], check=True)
    path = os.path.join(work, f"big-{size}.eucjp")
    if os.path.exists(path) and size - 4096 < os.path.getsize(path) <= size:
        return path
    chunk = open(base, "rb").read()
    with open(path, "wb") as f:
        left = size
        while left > 0:
            piece = chunk[:left]
            if len(piece) < len(chunk):
                piece = piece[: piece.rfind(b"\n") + 1]  # whole lines only
                if not piece:
                    break
            f.write(piece)
            left -= len(piece)
    return path


def timed(cmd, shell=False):
    """Wall seconds and peak RSS (MiB) of one run of cmd, output to /dev/null."""
    fmt = "%e %M"
    if shell:
        full = f"/usr/bin/time -f '{fmt}' -o /dev/stderr sh -c '{cmd}' > /dev/null"
    else:
        full = "/usr/bin/time -f '%s' -o /dev/stderr %s > /dev/null" % (fmt, " ".join(cmd))
    r = subprocess.run(full, shell=True, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        sys.exit(f"failed ({r.returncode}): {cmd}\n{r.stderr}")
    last = r.stderr.strip().splitlines()[-1].split()
    return float(last[0]), int(last[1]) / 1024


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tkv", default=os.path.join(HERE, "..", "build", "default", "cli", "tkv"))
    ap.add_argument("--baseline")
    ap.add_argument("--sizes", default="64M,1G,5G")
    ap.add_argument("--work", default=os.path.join(HERE, "work"))
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    print("| input | row | wall s | peak RSS MiB |")
    print("|---|---|---|---|")
    for s in a.sizes.split(","):
        path = make_input(a.work, parse_size(s))
        rows = []
        for label, tool in [("tkv", a.tkv)] + ([("whole-input tkv", a.baseline)] if a.baseline else []):
            rows += [
                (f"{label} judged", [tool, "-s", "e", "-d", "u8", path], False),
                (f"{label} forced", [tool, "-s", "e", "-f", "-d", "u8", path], False),
                (f"{label} piped", f"cat {path} | {tool} -s e -d u8", True),
            ]
        rows += [
            ("uconv", ["uconv", "-f", "EUC-JP", "-t", "UTF-8", path], False),
            ("iconv", ["iconv", "-f", "EUC-JP", "-t", "UTF-8", path], False),
        ]
        for label, cmd, shell in rows:
            wall, rss = timed(cmd, shell)
            print(f"| {s} | {label} | {wall:.2f} | {rss:.1f} |", flush=True)


if __name__ == "__main__":
    main()
