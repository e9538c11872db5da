#!/usr/bin/env python3
"""Benchmark of the Python package against what Python users have instead:
the built-in codecs (decoding, encoding and converting the texts of
bench/gen_text.py, the same pairs as run.py), and charset-normalizer and
chardet for judging (speed, and how often each names the encoding right, on
samples of those texts of several lengths).  Conversion rows also time the
tkv tool on the same file (`tkv -s SRC -f -d DST FILE`, its output read
through a pipe, CPU time of the child process) in the same rounds, to show
what the binding adds to the library.

    python3 bench/python_bench.py [--size BYTES] [--runs N] [--tool PATH] [--only TEXT] [--readme]

Without tkv, charset-normalizer and chardet importable, the script makes a
virtual environment in build/python-bench-venv (pip install ./python and the
pinned peers) and runs itself there.  Not a test: nothing fails on a figure.
"""

import argparse
import datetime
import os
import random
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MiB = 1024 * 1024
PEERS = ["charset-normalizer==3.5.2", "chardet==7.7.0"]

# (label, text file, tkv source type, tkv target type, Python decode codec,
# Python encode codec): the conversion rows of run.py.
PAIRS = [
    ("Shift_JIS → UTF-8", "sjis.txt", "s", "u8", "shift_jis", "utf-8"),
    ("CP932 → UTF-8", "cp932.txt", "s1", "u8", "cp932", "utf-8"),
    ("EUC-JP → UTF-8", "eucjp.txt", "e", "u8", "euc_jp", "utf-8"),
    ("ISO-2022-JP → UTF-8", "jis.txt", "j", "u8", "iso2022_jp", "utf-8"),
    ("UTF-8 → Shift_JIS", "utf8.txt", "u8", "s", "utf-8", "shift_jis"),
    ("UTF-8 → EUC-JP", "utf8.txt", "u8", "e", "utf-8", "euc_jp"),
    ("Shift_JIS → EUC-JP", "sjis.txt", "s", "e", "shift_jis", "euc_jp"),
    ("UTF-16LE → UTF-8", "utf16le.txt", "ul", "u8", "utf-16-le", "utf-8"),
    ("UTF-8 → UTF-16LE", "utf8.txt", "u8", "ul", "utf-8", "utf-16-le"),
    ("UTF-32LE → UTF-8", "utf32le.txt", "u32l", "u8", "utf-32-le", "utf-8"),
    ("UTF-8 → UTF-8 (copy)", "utf8.txt", "u8", "u8", "utf-8", "utf-8"),
]

# Decoding rows: (label, file, tkv type, Python codec); encoding rows:
# (label, text file to take the str from, tkv codec, Python codec).
DECODES = [
    ("Shift_JIS", "sjis.txt", "s", "shift_jis"), ("CP932", "cp932.txt", "s1", "cp932"),
    ("EUC-JP", "eucjp.txt", "e", "euc_jp"), ("ISO-2022-JP", "jis.txt", "j", "iso2022_jp"),
    ("UTF-8", "utf8.txt", "u8", "utf-8"), ("UTF-16LE", "utf16le.txt", "ul", "utf-16-le"),
    ("UTF-32LE", "utf32le.txt", "u32l", "utf-32-le"),
]
ENCODES = [
    ("Shift_JIS", "sjis.txt", "tkv-shift-jis", "shift_jis"), ("CP932", "cp932.txt", "tkv-cp932", "cp932"),
    ("EUC-JP", "eucjp.txt", "tkv-euc-jp", "euc_jp"), ("ISO-2022-JP", "jis.txt", "tkv-iso-2022-jp", "iso2022_jp"),
    ("UTF-8", "utf8.txt", "tkv-utf-8", "utf-8"), ("UTF-16LE", "utf16le.txt", "tkv-utf-16le", "utf-16-le"),
]

# Judging samples: file, Python codec of the truth, family.
JUDGE_FILES = [
    ("sjis.txt", "shift_jis", "Shift_JIS"), ("cp932.txt", "cp932", "Shift_JIS"),
    ("eucjp.txt", "euc_jp", "EUC-JP"), ("jis.txt", "iso2022_jp", "ISO-2022-JP"), ("utf8.txt", "utf-8", "UTF-8"),
    ("utf16le.txt", "utf-16-le", "UTF-16"), ("utf32le.txt", "utf-32-le", "UTF-32"),
]
SAMPLE_SIZES = [256, 4096, 65536]
PASSES = 5


def ensure_environment():
    try:
        import chardet  # noqa: F401
        import charset_normalizer  # noqa: F401
        import tkv  # noqa: F401
        return
    except ImportError:
        pass
    venv = os.path.join(ROOT, "build", "python-bench-venv")
    python = os.path.join(venv, "bin", "python")
    if os.path.abspath(sys.prefix) == os.path.abspath(venv):
        sys.exit("the benchmark environment lacks a package even after setting it up")
    if not os.path.exists(python):
        subprocess.run([sys.executable, "-m", "venv", venv], check=True)
    env = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL="2")
    subprocess.run([python, "-m", "pip", "install", "-q"] + PEERS, check=True)
    subprocess.run([python, "-m", "pip", "install", "-q", "-C", "build-dir=" + os.path.join(ROOT, "build", "python-ext"),
                    os.path.join(ROOT, "python")], check=True, env=env)
    os.execv(python, [python] + sys.argv)


def timed_pair(mine, theirs, runs, tool=None):
    """Runs the two alternately (so that a change of load on the shared
    machine hits both alike), and the tool (a function that runs it and
    gives its CPU time) third in each round; returns, for each of the two,
    the median wall time, the median CPU time of this process, and its
    result; the median of the per-round ratios of their CPU time to mine's;
    and for the tool its median CPU time and the median of the per-round
    ratios of its CPU time to mine's, and the same two of wall time (None
    without a tool)."""
    results = (mine(), theirs())
    if tool:
        tool()
    walls = ([], [])
    cpus = ([], [])
    tool_cpus, tool_ratios, tool_walls, tool_wall_ratios = [], [], [], []
    for _ in range(runs):
        for i, fn in enumerate((mine, theirs)):
            c0, t0 = time.process_time(), time.perf_counter()
            fn()
            walls[i].append(time.perf_counter() - t0)
            cpus[i].append(time.process_time() - c0)
        if tool:
            cpu, wall = tool()
            tool_cpus.append(cpu)
            tool_walls.append(wall)
            tool_ratios.append(cpu / cpus[0][-1] if cpus[0][-1] > 0 else float("inf"))
            tool_wall_ratios.append(wall / walls[0][-1] if walls[0][-1] > 0 else float("inf"))
    timed = [(statistics.median(walls[i]), statistics.median(cpus[i]), results[i]) for i in (0, 1)]
    ratio = statistics.median(t / m if m > 0 else float("inf") for m, t in zip(*cpus))
    med = statistics.median
    return timed, ratio, (med(tool_cpus), med(tool_ratios), med(tool_walls), med(tool_wall_ratios)) if tool else None


def tool_run(tool, path, src, dst):
    """A function that runs the tool converting the file (whole process,
    file reading included) and gives its CPU time and wall time.  Its output is read
    through a pipe and thrown away, as bench/pair.py does: tkv.convert's
    result is memory written, and output to /dev/null would leave the tool
    without that cost (its buffer stays in cache)."""
    cmd = [tool, "-s", src, "-f", "-d", dst, path]

    def run():
        t0 = time.perf_counter()
        p = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        while p.stdout.read1(1 << 20):
            pass
        p.stdout.close()
        _, status, ru = os.wait4(p.pid, 0)
        wall = time.perf_counter() - t0
        p.returncode = os.waitstatus_to_exitcode(status)
        if p.returncode != 0:
            raise subprocess.CalledProcessError(p.returncode, cmd)
        return ru.ru_utime + ru.ru_stime, wall
    return run


def rate(size, seconds):
    return size / MiB / seconds if seconds > 0 else float("inf")


def fmt(x):
    return "%.0f" % x if x >= 100 else "%.1f" % x if x >= 1 else "%.2f" % x


# ---------------------------------------------------------------------------
# Judging.
# ---------------------------------------------------------------------------

def family_of_name(name):
    """The family a peer's (or tkv's) encoding name belongs to."""
    if not name:
        return None
    n = name.lower().replace("_", "-")
    if n.startswith(("iso-2022-jp", "iso2022-jp", "cp50221", "csiso2022jp")):
        return "ISO-2022-JP"
    if n in ("shift-jis", "shift-jis-2004", "shift-jisx0213", "cp932", "ms932", "windows-31j", "sjis", "mskanji"):
        return "Shift_JIS"
    if n in ("euc-jp", "euc-jis-2004", "euc-jisx0213", "cp20932", "cp51932", "eucjp-ms", "eucjp"):
        return "EUC-JP"
    if n in ("utf-8", "utf-8-sig", "utf-8-bom", "ascii"):
        return "UTF-8" if n != "ascii" else "ASCII"
    if n.startswith("utf-16"):
        return "UTF-16"
    if n.startswith("utf-32"):
        return "UTF-32"
    return "other"


def samples(work, size, count, rng):
    """count samples of about size bytes of each judging file, cut at line
    ends (for UTF-16/32 at a code-unit-aligned line end)."""
    out = []
    for fname, truth, family in JUDGE_FILES:
        with open(os.path.join(work, fname), "rb") as f:
            data = f.read()
        unit = 4 if "32" in truth else 2 if "16" in truth else 1
        nl = "\n".encode(truth)
        for _ in range(count):
            start = line_end(data, nl, unit, rng.randrange(0, len(data) - 4 * size))
            end = line_end(data, nl, unit, start + size)
            out.append((fname, truth, family, data[start:end]))
    return out


def line_end(data, nl, unit, pos):
    """The position after the first line end at or after pos, on a code unit."""
    while True:
        pos = data.index(nl, pos)
        if pos % unit == 0:
            return pos + len(nl)
        pos += 1


# Each judge: (detect, the name it gave, the text that name decodes to or None).
def detect_tkv(sample):
    import tkv
    return tkv.detect(sample)


def read_tkv(sample, d):
    import tkv
    if not d.decided:
        return None, None
    return d.name, tkv.decode(sample, d.type)


def detect_charset_normalizer(sample):
    import charset_normalizer
    return charset_normalizer.from_bytes(sample).best()


def read_charset_normalizer(sample, best):
    if best is None:
        return None, None
    return best.encoding, str(best)


def detect_chardet(sample):
    import chardet
    return chardet.detect(sample)["encoding"]


def read_chardet(sample, enc):
    if enc is None:
        return None, None
    try:
        return enc, sample.decode(enc)
    except (LookupError, UnicodeDecodeError):
        return enc, None


JUDGES = [("tkv", detect_tkv, read_tkv), ("charset-normalizer", detect_charset_normalizer, read_charset_normalizer),
          ("chardet", detect_chardet, read_chardet)]


def bench_judging(work, per_size, rng):
    rows = []
    for size in SAMPLE_SIZES:
        ss = samples(work, size, per_size, rng)
        total = sum(len(s[3]) for s in ss)
        for tool, detect, read in JUDGES:
            right_family = right_text = 0
            detect(ss[0][3])  # imports, first allocations
            # Only the judging is timed, in PASSES passes over all samples; the
            # fastest pass counts (a pass lasts milliseconds, which a busy
            # machine's scheduling easily doubles).
            elapsed = float("inf")
            for _ in range(PASSES):
                t0 = time.perf_counter()
                found = [detect(s[3]) for s in ss]
                elapsed = min(elapsed, time.perf_counter() - t0)
            answers = [read(s[3], f) for s, f in zip(ss, found)]
            for (fname, truth, family, sample), (name, text) in zip(ss, answers):
                if family_of_name(name) == family:
                    right_family += 1
                if text is not None and text == sample.decode(truth):
                    right_text += 1
            rows.append(dict(size=size, tool=tool, n=len(ss), bytes=total, seconds=elapsed,
                             family=right_family, text=right_text))
            print("judge %6d B x %3d  %-18s %8.1f MB/s  family %3d/%d  text %3d/%d" % (
                size, len(ss), tool, rate(total, elapsed), right_family, len(ss), right_text, len(ss)), flush=True)
    return rows


# ---------------------------------------------------------------------------
# Converting.
# ---------------------------------------------------------------------------

def bench_conversion(work, runs, tool, only=None):
    import tkv
    rows = []
    for label, fname, dec_type, py in DECODES:
        if only and only not in label:
            continue
        data = open(os.path.join(work, fname), "rb").read()
        ((tt, tc, mine), (pt, pc, theirs)), ratio, _ = timed_pair(lambda: tkv.decode(data, dec_type),
                                                                  lambda: data.decode(py), runs)
        rows.append(dict(kind="decode", label=label + " → str", size=len(data), tkv=tt, python=pt, tkv_cpu=tc,
                         python_cpu=pc, cpu_ratio=ratio, same=mine == theirs))
        print("decode %-22s tkv %7s MB/s  python %7s MB/s  %s" % (
            label, fmt(rate(len(data), tt)), fmt(rate(len(data), pt)), "same" if mine == theirs else "DIFFERS"),
            flush=True)
    for label, fname, codec, py in ENCODES:
        if only and only not in label:
            continue
        raw = open(os.path.join(work, fname), "rb").read()
        text = raw.decode(dict((d[1], d[3]) for d in DECODES)[fname])
        ((tt, tc, mine), (pt, pc, theirs)), ratio, _ = timed_pair(lambda: text.encode(codec),
                                                                  lambda: text.encode(py), runs)
        size = len(theirs)
        rows.append(dict(kind="encode", label="str → " + label, size=size, tkv=tt, python=pt, tkv_cpu=tc,
                         python_cpu=pc, cpu_ratio=ratio, same=mine == theirs))
        print("encode %-22s tkv %7s MB/s  python %7s MB/s  %s" % (
            label, fmt(rate(size, tt)), fmt(rate(size, pt)), "same" if mine == theirs else "DIFFERS"), flush=True)
    for label, fname, src, dst, dec, enc in PAIRS:
        if only and only not in label:
            continue
        data = open(os.path.join(work, fname), "rb").read()
        ((tt, tc, mine), (pt, pc, theirs)), ratio, by_tool = timed_pair(
            lambda: tkv.convert(data, dst, from_=src), lambda: data.decode(dec).encode(enc), runs,
            tool_run(tool, os.path.join(work, fname), src, dst) if tool else None)
        tool_c, tool_ratio, tool_w, tool_wall_ratio = by_tool or (None, None, None, None)
        rows.append(dict(kind="convert", label=label, size=len(data), tkv=tt, python=pt, tkv_cpu=tc,
                         python_cpu=pc, cpu_ratio=ratio, same=mine == theirs, tool_cpu=tool_c,
                         tool_ratio=tool_ratio, tool_wall=tool_w, tool_wall_ratio=tool_wall_ratio))
        print("convert %-22s tkv %7s MB/s  python %7s MB/s  %s%s" % (
            label, fmt(rate(len(data), tt)), fmt(rate(len(data), pt)), "same" if mine == theirs else "DIFFERS",
            "  tool %s MB/s (CPU), tkv.convert %s MB/s (CPU), tkv ÷ tool %.2f CPU, %.2f wall" % (
                fmt(rate(len(data), tool_c)), fmt(rate(len(data), tc)), tool_ratio, tool_wall_ratio)
            if tool_c else ""), flush=True)
    return rows


# ---------------------------------------------------------------------------
# Report.
# ---------------------------------------------------------------------------

def table(meta, conv, judge):
    lines = []
    lines.append("Measured %s on %s; %d timed runs per row (median), texts of %s MiB; load average %s before, "
                 "%s after." % (meta["date"], meta["machine"], meta["runs"], fmt(meta["size"] / MiB),
                                meta["load_before"], meta["load_after"]))
    lines.append("")
    lines.append("Versions: %s." % meta["versions"])
    lines.append("")
    lines.append("| task | tkv MB/s | Python MB/s | tkv ÷ Python | same, CPU time | output | tool MB/s (CPU) "
                 "| tkv ÷ tool (CPU) | tool MB/s (wall) | tkv ÷ tool (wall) |")
    lines.append("|---|---:|---:|---:|---:|---|---:|---:|---:|---:|")
    for r in conv:
        tool_c, tool_w = r.get("tool_cpu"), r.get("tool_wall")
        lines.append("| %s %s | %s | %s | %.2f× | %.2f× | %s | %s | %s | %s | %s |" % (
            r["kind"], r["label"], fmt(rate(r["size"], r["tkv"])), fmt(rate(r["size"], r["python"])),
            r["python"] / r["tkv"], r["cpu_ratio"],
            "same" if r["same"] else "differs", fmt(rate(r["size"], tool_c)) if tool_c else "",
            "%.2f×" % r["tool_ratio"] if tool_c else "", fmt(rate(r["size"], tool_w)) if tool_w else "",
            "%.2f×" % r["tool_wall_ratio"] if tool_w else ""))
    if not judge:
        return "\n".join(lines)
    lines.append("")
    lines.append("| judging | sample size | samples | MB/s | family right | text right | tkv ÷ this (speed) |")
    lines.append("|---|---:|---:|---:|---:|---:|---:|")
    by = {(r["size"], r["tool"]): r for r in judge}
    for size in SAMPLE_SIZES:
        mine = by[(size, "tkv")]
        for tool, _, _ in JUDGES:
            r = by[(size, tool)]
            ratio = "" if tool == "tkv" else "%.0f×" % (r["seconds"] / mine["seconds"])
            lines.append("| %s | %d B | %d | %s | %d %% | %d %% | %s |" % (
                tool, size, r["n"], fmt(rate(r["bytes"], r["seconds"])), round(100 * r["family"] / r["n"]),
                round(100 * r["text"] / r["n"]), ratio))
    return "\n".join(lines)


def machine():
    cpu = "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d cores, Python %s" % (cpu, os.cpu_count(), sys.version.split()[0])


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--work", default=os.path.join(HERE, "work"), help="directory of the texts (bench/work)")
    ap.add_argument("--size", type=int, default=16 * MiB, help="bytes per text file (default 16 MiB)")
    ap.add_argument("--runs", type=int, default=5, help="timed runs per conversion row (default 5)")
    ap.add_argument("--samples", type=int, default=20, help="judging samples per file and size (default 20)")
    ap.add_argument("--tool", default=os.environ.get("TKV_TOOL", os.path.join(ROOT, "build", "default", "cli", "tkv")),
                    help="the tkv tool for the conversion rows (default build/default/cli/tkv; skipped when missing)")
    ap.add_argument("--only", help="only the decoding, encoding and conversion rows whose label contains ONLY "
                    "(no judging rows)")
    ap.add_argument("--readme", action="store_true", help="put the table into bench/README.md")
    args = ap.parse_args()
    if args.only and args.readme:
        ap.error("--readme takes the whole table, not --only rows")
    ensure_environment()
    import chardet
    import charset_normalizer
    import tkv

    work = os.path.join(args.work, "py%d" % args.size) if args.size != 64 * MiB else args.work
    subprocess.run([sys.executable, os.path.join(HERE, "gen_text.py"), "--out", work, "--size", str(args.size)],
                   check=True, stdout=subprocess.DEVNULL)
    load_before = "%.2f" % os.getloadavg()[0]
    started = datetime.datetime.now(datetime.timezone.utc)
    tool = args.tool if os.access(args.tool, os.X_OK) else None
    conv = bench_conversion(work, args.runs, tool, args.only)
    judge = [] if args.only else bench_judging(work, args.samples, random.Random(20261215))
    meta = dict(date=started.strftime("%Y-%m-%d %H:%M UTC"), machine=machine(), runs=args.runs, size=args.size,
                load_before=load_before, load_after="%.2f" % os.getloadavg()[0],
                versions="tkv %s, charset-normalizer %s, chardet %s" % (
                    tkv.__version__, charset_normalizer.__version__, chardet.__version__))
    text = table(meta, conv, judge)
    print()
    print(text)
    if args.readme:
        path = os.path.join(HERE, "README.md")
        with open(path, encoding="utf-8") as f:
            readme = f.read()
        start, end = "<!-- python results start -->", "<!-- python results end -->"
        if start not in readme:
            sys.exit("bench/README.md has no Python section markers")
        head, rest = readme.split(start, 1)
        _, tail = rest.split(end, 1)
        with open(path, "w", encoding="utf-8") as f:
            f.write(head + start + "\n" + text + "\n" + end + tail)
    return 0


if __name__ == "__main__":
    sys.exit(main())
