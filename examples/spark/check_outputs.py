#!/usr/bin/env python3
"""Compares the Spark example's output with the tool's own conversion of each
input (tkv -d u8): the same bytes, the same count of unconvertible
characters, and undecided files skipped by both.
Usage: check_outputs.py SRC DST TOOL"""
import os
import re
import subprocess
import sys


def main(src, dst, tool):
    with open(os.path.join(dst, "manifest.tsv"), encoding="utf-8") as f:
        header, *lines = f.read().splitlines()
    assert header == "path\ttype\tname\tnochar_count", header
    rows = {}
    for line in lines:
        path, type_, name, count = line.split("\t")
        rows[path] = (int(type_), name, int(count))

    inputs = sorted(os.path.relpath(os.path.join(d, f), src).replace(os.sep, "/")
                    for d, _, fs in os.walk(src) for f in fs)
    passed = failed = 0

    def check(ok, what):
        nonlocal passed, failed
        if ok:
            passed += 1
        else:
            failed += 1
            print("FAIL", what)

    check(sorted(rows) == inputs, f"manifest lists every input once: {sorted(rows)} vs {inputs}")
    for rel in inputs:
        if rel not in rows:
            continue
        type_, name, count = rows[rel]
        run = subprocess.run([tool, "-E", "-v", "-d", "u8", os.path.join(src, rel)], capture_output=True)
        stderr = run.stderr.decode("utf-8", "replace")
        out_path = os.path.join(dst, rel)
        if type_ >= 64:
            check("cannot be determined" in stderr and not run.stdout, f"{rel}: the tool skips it too ({stderr})")
            check(not os.path.exists(out_path), f"{rel}: undecided, not converted")
            check(";" in name and count == 0, f"{rel}: candidates named ({name}, {count})")
            continue
        check(run.returncode in (0, 1), f"{rel}: the tool converts it (exit {run.returncode}: {stderr})")
        with open(out_path, "rb") as f:
            check(f.read() == run.stdout, f"{rel}: output equals the tool's")
        if type_ > 1:  # the manifest's name is the tool's name of the type
            forced = subprocess.run([tool, "-s", name, "-f", "-d", "u8", os.path.join(src, rel)], capture_output=True)
            check(forced.stdout == run.stdout, f"{rel}: the tool reads it as {name} alike")
        m = re.search(r"\((\d+) characters", stderr)
        check(count == (int(m.group(1)) if m else 0), f"{rel}: nochar_count {count}, the tool says: {stderr}")
    print(f"spark: {passed} passed, {failed} failed")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
