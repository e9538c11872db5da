#!/usr/bin/env python3
"""Whole-process benchmark of tkv against the tools people use instead.

    python3 bench/run.py                 # after building (cmake --preset bench ...)

Generates the test texts (bench/gen_text.py, deterministic, 64 MiB each) into
bench/work/, then times whole processes, several runs each:

  judging     tkv FILE, tkv -l FILE, uchardet FILE, nkf --guess FILE
  conversion  tkv -s SRC -f -d DST FILE, iconv, uconv --callback substitute,
              nkf -x -m0, and cat FILE as the bandwidth reference; tkv once
              more with glibc's heap in transparent huge pages (--no-thp
              leaves that out)

Every timed run writes to /dev/null.  One extra run per tool writes into a
pipe that is hashed, and the hash is compared with the output Python's own
codecs give for the same conversion, so that no row compares unequal work.
Wall time is taken around each child; its CPU time, peak resident memory
and minor page faults come from GNU time (/usr/bin/time).  The result is one Markdown table, printed and written to
bench/work/results.md (and results.json); --readme puts it into
bench/README.md.

Benchmarks are never tests: this script exits 0 whatever it measures,
unless it cannot run at all.
"""

import argparse
import codecs
import datetime
import hashlib
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import gen_text  # noqa: E402

MiB = 1024 * 1024

# Debian packages that provide the peers.
PEER_PACKAGES = {
    "iconv": "libc-bin",
    "uconv": "icu-devtools",
    "nkf": "nkf",
    "uchardet": "uchardet",
    "cat": "coreutils",
    "/usr/bin/time": "time",
}

# Conversion rows: label, input file, tkv source and target type,
# iconv names, uconv names, nkf options, Python codecs (decode, encode).
CONVERSIONS = [
    ("Shift_JIS → UTF-8", "sjis.txt", "s", "u8", ("SHIFT_JIS", "UTF-8"), ("shift_jis", "UTF-8"),
     ["-S", "-w"], ("shift_jis", "utf-8")),
    ("CP932 → UTF-8", "cp932.txt", "s1", "u8", ("CP932", "UTF-8"), ("windows-31j", "UTF-8"),
     ["--ic=CP932", "--oc=UTF-8"], ("cp932", "utf-8")),
    ("EUC-JP → UTF-8", "eucjp.txt", "e", "u8", ("EUC-JP", "UTF-8"), ("EUC-JP", "UTF-8"),
     ["-E", "-w"], ("euc_jp", "utf-8")),
    ("ISO-2022-JP → UTF-8", "jis.txt", "j", "u8", ("ISO-2022-JP", "UTF-8"), ("ISO-2022-JP", "UTF-8"),
     ["-J", "-w"], ("iso2022_jp", "utf-8")),
    ("UTF-8 → Shift_JIS", "utf8.txt", "u8", "s", ("UTF-8", "SHIFT_JIS"), ("UTF-8", "shift_jis"),
     ["-W", "-s"], ("utf-8", "shift_jis")),
    ("UTF-8 → EUC-JP", "utf8.txt", "u8", "e", ("UTF-8", "EUC-JP"), ("UTF-8", "EUC-JP"),
     ["-W", "-e"], ("utf-8", "euc_jp")),
    ("Shift_JIS → EUC-JP", "sjis.txt", "s", "e", ("SHIFT_JIS", "EUC-JP"), ("shift_jis", "EUC-JP"),
     ["-S", "-e"], ("shift_jis", "euc_jp")),
    ("UTF-16LE → UTF-8", "utf16le.txt", "ul", "u8", ("UTF-16LE", "UTF-8"), ("UTF-16LE", "UTF-8"),
     ["-W16L", "-w"], ("utf-16-le", "utf-8")),
    ("UTF-8 → UTF-16LE", "utf8.txt", "u8", "ul", ("UTF-8", "UTF-16LE"), ("UTF-8", "UTF-16LE"),
     ["-W", "-w16L0"], ("utf-8", "utf-16-le")),
    ("UTF-32LE → UTF-8", "utf32le.txt", "u32l", "u8", ("UTF-32LE", "UTF-8"), ("UTF-32LE", "UTF-8"),
     ["-W32L", "-w"], ("utf-32-le", "utf-8")),
    ("UTF-8 → UTF-8 (copy)", "utf8.txt", "u8", "u8", ("UTF-8", "UTF-8"), ("UTF-8", "UTF-8"),
     ["-W", "-w"], ("utf-8", "utf-8")),
    ("ASCII text → UTF-8", "ascii.txt", "s", "u8", ("SHIFT_JIS", "UTF-8"), ("shift_jis", "UTF-8"),
     ["-S", "-w"], ("shift_jis", "utf-8")),
    # Source type None: tkv judges the input first (`tkv -d u8 FILE`); the
    # peers are told the encoding.
    ("CP932 → UTF-8, input judged", "cp932.txt", None, "u8", ("CP932", "UTF-8"), ("windows-31j", "UTF-8"),
     ["--ic=CP932", "--oc=UTF-8"], ("cp932", "utf-8")),
    ("EUC-JP → UTF-8, input judged", "eucjp.txt", None, "u8", ("EUC-JP", "UTF-8"), ("EUC-JP", "UTF-8"),
     ["-E", "-w"], ("euc_jp", "utf-8")),
]

JUDGE_FILES = ["sjis.txt", "cp932.txt", "eucjp.txt", "jis.txt", "utf8.txt",
               "utf16le.txt", "utf32le.txt", "ascii.txt"]


# ---------------------------------------------------------------------------
# Running one child.
# ---------------------------------------------------------------------------

class Run:
    __slots__ = ("wall", "user", "sys", "maxrss_kib", "minflt", "status")


RUSAGE_FILE = None  # set in main(): where GNU time writes its numbers
THP = True  # also run tkv with glibc's heap in transparent huge pages


def run_once(argv, stdout=subprocess.DEVNULL):
    """Runs argv once under GNU time; returns a Run with the wall time and
    the child's user and system time, peak resident set and minor faults.

    GNU time is used because the peak resident set of a child that Python
    forks includes Python's own memory from before the exec."""
    t0 = time.perf_counter()
    p = subprocess.Popen(["/usr/bin/time", "-q", "-f", "%U %S %M %R", "-o", RUSAGE_FILE] + argv,
                         stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.DEVNULL)
    status = p.wait()
    t1 = time.perf_counter()
    with open(RUSAGE_FILE) as f:
        fields = f.read().split()[-4:]
    r = Run()
    r.wall = t1 - t0
    r.user = float(fields[0])
    r.sys = float(fields[1])
    r.maxrss_kib = int(fields[2])
    r.minflt = int(fields[3])
    r.status = status
    return r


def run_capture(argv):
    """Runs argv once with stdout in a pipe; returns (sha256, byte count, head, exit status)."""
    h = hashlib.sha256()
    n = 0
    head = b""
    p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    while True:
        b = p.stdout.read(1 << 20)
        if not b:
            break
        h.update(b)
        if len(head) < 4096:
            head += b[:4096 - len(head)]
        n += len(b)
    p.stdout.close()
    return h.hexdigest(), n, head, p.wait()


def reference_digest(path, dec, enc):
    """sha256 and length of the file converted by Python's codecs."""
    with open(path, "rb") as f:
        data = f.read()
    if dec == "cp932":
        text = data.decode(dec)
    else:
        text = codecs.decode(data, dec)
    out = text.encode(enc)
    return hashlib.sha256(out).hexdigest(), len(out)


# ---------------------------------------------------------------------------
# Environment.
# ---------------------------------------------------------------------------

def find_peers(install):
    missing = [t for t in PEER_PACKAGES if shutil.which(t) is None]
    if missing and install and os.geteuid() == 0 and shutil.which("apt-get"):
        pkgs = sorted({PEER_PACKAGES[t] for t in missing})
        print("installing", " ".join(pkgs), "with apt-get ...", flush=True)
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(["apt-get", "update", "-qq"], env=env)
        subprocess.run(["apt-get", "install", "-y", "-qq"] + pkgs, env=env)
        missing = [t for t in PEER_PACKAGES if shutil.which(t) is None]
    if missing:
        pkgs = sorted({PEER_PACKAGES[t] for t in missing})
        print("missing peers: %s; install them with: apt-get install %s"
              % (", ".join(missing), " ".join(pkgs)), flush=True)
        print("the rows go on without them", flush=True)
    return {t: shutil.which(t) for t in PEER_PACKAGES if shutil.which(t)}


def first_line(argv):
    try:
        out = subprocess.run(argv, capture_output=True, text=True, timeout=10)
        s = (out.stdout or out.stderr).strip().splitlines()
        return s[0].strip() if s else "?"
    except Exception:
        return "?"


def machine_info():
    cpu = "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem = "?"
    try:
        with open("/proc/meminfo") as f:
            kib = int(f.readline().split()[1])
            mem = "%.0f GiB" % (kib / MiB)
    except (OSError, ValueError, IndexError):
        pass
    return {
        "cpu": cpu,
        "cores": os.cpu_count(),
        "memory": mem,
        "kernel": platform.release(),
        "os": first_line(["sh", "-c", ". /etc/os-release && echo $PRETTY_NAME"]),
    }


def tool_versions(peers, tkv):
    v = {}
    if "iconv" in peers:
        v["iconv"] = first_line(["iconv", "--version"])
    if "uconv" in peers:
        v["uconv"] = first_line(["uconv", "--version"])
    if "nkf" in peers:
        v["nkf"] = first_line(["nkf", "--version"])
    if "uchardet" in peers:
        v["uchardet"] = first_line(["uchardet", "--version"])
    v["tkv"] = first_line([tkv, "--version"])
    return v


# ---------------------------------------------------------------------------
# Measuring a row.
# ---------------------------------------------------------------------------

def measure(commands, runs):
    """commands: list of (tool, argv).  Runs them round-robin, so that a
    change of load on the shared machine hits every tool alike."""
    res = {tool: [] for tool, _ in commands}
    for _ in range(runs):
        for tool, argv in commands:
            res[tool].append(run_once(argv))
    return res


def summarise(rs, size):
    walls = [r.wall for r in rs]
    med = statistics.median(walls)
    return {
        "median_s": med,
        "min_s": min(walls),
        "max_s": max(walls),
        "spread_pct": 100.0 * (max(walls) - min(walls)) / med / 2 if med > 0 else 0.0,
        "mb_s": size / MiB / med if med > 0 else 0.0,
        "cpu_s": statistics.median(r.user + r.sys for r in rs),
        "user_s": statistics.median(r.user for r in rs),
        "sys_s": statistics.median(r.sys for r in rs),
        "maxrss_mib": max(r.maxrss_kib for r in rs) / 1024.0,
        "minflt": int(statistics.median(r.minflt for r in rs)),
        "status": sorted({r.status for r in rs}),
    }


def conversion_commands(row, path, tkv, peers):
    label, fname, st, dt, icv, ucv, nkfo, _ = row
    tkv_args = ["-s", st, "-f", "-d", dt, path] if st else ["-d", dt, path]
    cmds = [("tkv", [tkv] + tkv_args)]
    if THP:
        cmds.append(("tkv, THP heap", ["env", "GLIBC_TUNABLES=glibc.malloc.hugetlb=1", tkv] + tkv_args))
    if "iconv" in peers:
        cmds.append(("iconv", ["iconv", "-f", icv[0], "-t", icv[1], path]))
    if "uconv" in peers:
        cmds.append(("uconv", ["uconv", "--callback", "substitute", "-f", ucv[0], "-t", ucv[1], path]))
    if "nkf" in peers:
        cmds.append(("nkf", ["nkf", "-x", "-m0"] + nkfo + [path]))
    return cmds


def judging_commands(path, tkv, peers):
    cmds = [("tkv", [tkv, path]), ("tkv -l", [tkv, "-l", path])]
    if "uchardet" in peers:
        cmds.append(("uchardet", ["uchardet", path]))
    if "nkf" in peers:
        cmds.append(("nkf --guess", ["nkf", "--guess", path]))
    return cmds


def fmt_rate(x):
    return "%.0f" % x if x >= 100 else "%.1f" % x


def main():
    ap = argparse.ArgumentParser(description="Benchmark tkv against iconv, uconv, nkf and uchardet.")
    ap.add_argument("--tkv", default=os.path.join(ROOT, "build", "bench", "cli", "tkv"),
                    help="the tkv program (default build/bench/cli/tkv)")
    ap.add_argument("--work", default=os.path.join(HERE, "work"), help="directory of the texts and results")
    ap.add_argument("--runs", type=int, default=5, help="timed runs per tool and row (default 5)")
    ap.add_argument("--size", type=int, default=64 * MiB, help="bytes per text file (default 64 MiB)")
    ap.add_argument("--only", default="", help="run only rows whose label contains this text")
    ap.add_argument("--no-judge", action="store_true", help="leave out the judging rows")
    ap.add_argument("--no-convert", action="store_true", help="leave out the conversion rows")
    ap.add_argument("--no-install", action="store_true", help="do not apt-get install missing peers")
    ap.add_argument("--no-thp", action="store_true",
                    help="leave out the extra tkv run with glibc's heap in transparent huge pages")
    ap.add_argument("--readme", action="store_true", help="write the table into bench/README.md")
    args = ap.parse_args()

    tkv = os.path.abspath(args.tkv)
    if not os.access(tkv, os.X_OK):
        print("tkv not found at %s; build it first:\n"
              "  cmake --preset bench && cmake --build build/bench -j2" % tkv)
        return 2
    peers = find_peers(not args.no_install)
    if "/usr/bin/time" not in peers:
        print("GNU time (/usr/bin/time, Debian package time) is needed for the memory figures")
        return 2
    global RUSAGE_FILE, THP
    THP = not args.no_thp
    os.makedirs(args.work, exist_ok=True)
    RUSAGE_FILE = os.path.join(args.work, "rusage.txt")

    rc = subprocess.run([sys.executable, os.path.join(HERE, "gen_text.py"),
                         "--out", args.work, "--size", str(args.size)]).returncode
    if rc != 0:
        print("generating the texts failed")
        return 2

    load_before = os.getloadavg()
    started = datetime.datetime.now(datetime.timezone.utc)
    info = machine_info()
    versions = tool_versions(peers, tkv)
    rows = []  # dicts for the table and the json

    def add_row(kind, label, tool, size, s, best, output):
        ratio = cpu_ratio = None
        if best:
            ratio = best[0] / s["median_s"] if s["median_s"] > 0 else None
            cpu_ratio = best[1] / s["cpu_s"] if s["cpu_s"] > 0 else None
        rows.append(dict(kind=kind, label=label, tool=tool, size=size, ratio=ratio, cpu_ratio=cpu_ratio,
                         output=output, **s))

    def fastest(sums, tools):
        if not tools:
            return None
        return (min(sums[t]["median_s"] for t in tools), min(sums[t]["cpu_s"] for t in tools))

    # Bandwidth reference: cat of every file (also warms the page cache).
    cat_rate = {}
    for fname in JUDGE_FILES:
        path = os.path.join(args.work, fname)
        run_once(["cat", path])
        res = measure([("cat", ["cat", path])], args.runs)
        cat_rate[fname] = summarise(res["cat"], os.path.getsize(path))

    if not args.no_judge:
        for fname in JUDGE_FILES:
            label = "judge " + fname
            if args.only and args.only not in label:
                continue
            path = os.path.join(args.work, fname)
            size = os.path.getsize(path)
            cmds = judging_commands(path, tkv, peers)
            answers = {}
            for tool, argv in cmds:
                p = subprocess.run(argv, capture_output=True)
                answers[tool] = p.stdout.decode("utf-8", "replace").strip().replace("\n", " ")
            print("%-26s" % label, " | ".join("%s: %s" % (t, a) for t, a in answers.items()), flush=True)
            res = measure(cmds, args.runs)
            sums = {t: summarise(r, size) for t, r in res.items()}
            best = fastest(sums, [t for t in sums if not t.startswith("tkv")])
            for tool, _ in cmds:
                add_row("judge", label, tool, size, sums[tool], best if tool.startswith("tkv") else None,
                        answers[tool] or "(nothing)")

    if not args.no_convert:
        for row in CONVERSIONS:
            label, fname = row[0], row[1]
            if args.only and args.only not in label:
                continue
            path = os.path.join(args.work, fname)
            size = os.path.getsize(path)
            ref, ref_len = reference_digest(path, *row[7])
            cmds = conversion_commands(row, path, tkv, peers)
            outputs = {}
            for tool, argv in cmds:
                digest, n, head, status = run_capture(argv)
                if digest == ref:
                    outputs[tool] = "same" + (" (exit %d)" % status if status else "")
                else:
                    outputs[tool] = "DIFFERS: %d bytes, expected %d, exit %d" % (n, ref_len, status)
            print("%-26s" % label, " | ".join("%s: %s" % (t, o) for t, o in outputs.items()), flush=True)
            res = measure(cmds, args.runs)
            sums = {t: summarise(r, size) for t, r in res.items()}
            agreeing = [t for t in sums if not t.startswith("tkv") and outputs[t].startswith("same")]
            best = fastest(sums, agreeing)
            for tool, _ in cmds:
                add_row("convert", label, tool, size, sums[tool], best if tool.startswith("tkv") else None,
                        outputs[tool])
            add_row("convert", label, "cat", size, cat_rate[fname], None, "reference")

    load_after = os.getloadavg()
    meta = {
        "date": started.strftime("%Y-%m-%d %H:%M UTC"),
        "machine": info,
        "versions": versions,
        "runs": args.runs,
        "load_before": ["%.2f" % x for x in load_before],
        "load_after": ["%.2f" % x for x in load_after],
    }
    table = render(rows, meta)
    print()
    print(table)
    with open(os.path.join(args.work, "results.md"), "w") as f:
        f.write(table)
    with open(os.path.join(args.work, "results.json"), "w") as f:
        json.dump({"meta": meta, "rows": rows}, f, indent=1, ensure_ascii=False)
    if args.readme:
        put_into_readme(table)
    return 0


def render(rows, meta):
    m = meta["machine"]
    out = []
    out.append("Measured %s on %s, %s cores, %s memory, %s, kernel %s; "
               "load average %s before and %s after (1, 5, 15 min); "
               "%d timed runs per tool and row, median shown."
               % (meta["date"], m["cpu"], m["cores"], m["memory"], m["os"], m["kernel"],
                  " ".join(meta["load_before"]), " ".join(meta["load_after"]), meta["runs"]))
    out.append("")
    out.append("Peers: " + "; ".join("%s: %s" % (k, v) for k, v in meta["versions"].items()) + ".")
    out.append("")
    out.append("| task | tool | MB/s | spread | time s | user s | sys s | peak RSS MiB | minor faults "
               "| tkv ÷ fastest peer | same, CPU time | output |")
    out.append("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    for r in rows:
        ratio = "%.2f×" % r["ratio"] if r["ratio"] else ""
        cpu_ratio = "%.2f×" % r["cpu_ratio"] if r["cpu_ratio"] else ""
        out.append("| %s | %s | %s | ±%.0f%% | %.3f | %.2f | %.2f | %.1f | %d | %s | %s | %s |" % (
            r["label"], r["tool"], fmt_rate(r["mb_s"]), r["spread_pct"], r["median_s"], r["user_s"],
            r["sys_s"], r["maxrss_mib"], r["minflt"], ratio, cpu_ratio, r["output"]))
    out.append("")
    out.append("MB/s is input MiB per second of wall time; spread is half the range of the runs "
               "relative to the median. \"tkv ÷ fastest peer\" is the speed of tkv divided by that of "
               "the fastest peer in the row (above 1: tkv is faster), by wall time and by CPU time (user + "
               "sys, which a busy machine disturbs less); in conversion rows only peers whose "
               "output was the same count. \"same\" means the output is byte for byte what Python's "
               "codecs give for the conversion. Judging rows show each tool's answer. \"tkv, THP heap\" "
               "is the same tkv run with GLIBC_TUNABLES=glibc.malloc.hugetlb=1, which puts glibc's heap, "
               "and with it the input chain, in transparent huge pages: it shows what the page faults "
               "of the chain cost; it is not a setting that tkv makes itself.")
    out.append("")
    return "\n".join(out)


def put_into_readme(table):
    path = os.path.join(HERE, "README.md")
    start, end = "<!-- results start -->", "<!-- results end -->"
    with open(path) as f:
        text = f.read()
    a = text.find(start)
    b = text.find(end)
    if a < 0 or b < a:
        print("README.md has no results markers; the table is in", path)
        return
    text = text[:a + len(start)] + "\n" + table + text[b:]
    with open(path, "w") as f:
        f.write(text)
    print("table written into", path)


if __name__ == "__main__":
    sys.exit(main())
