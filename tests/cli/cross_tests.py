#!/usr/bin/env python3
"""The tool of a cross build (Windows under Wine, Linux arm64 under qemu),
run through its emulator.

    cross_tests.py --tkv PATH [--emulator CMD] [--reference PATH] --source DIR GROUP...

Groups:
  same     every sample and test text converted to every family (with a few
           options) gives the bytes that the reference tool (the build
           machine's own) gives, and judges the same
  names    (Windows) file names with Japanese characters, in and out
  replace  (Windows) -o replaces its destination only when complete
  streams  (Windows) standard input and output carry bytes unchanged
  messages (Windows) messages in the console's encoding that -C names
"""
import argparse
import os
import shlex
import subprocess
import sys
import tempfile

TKV = None
EMULATOR = []
REFERENCE = None
SOURCE = None
FAILURES = []


def fail(where, what):
    FAILURES.append(f"{where}: {what}")


def expect(where, got, want):
    if got != want:
        shown = lambda b: b[:200] + (b"..." if len(b) > 200 else b"") if isinstance(b, bytes) else b
        fail(where, f"\n   got: {shown(got)!r}\n  want: {shown(want)!r}")


def env():
    e = {k: v for k, v in os.environ.items() if k not in ("LANG", "LANGUAGE") and not k.startswith("LC_")}
    # Wine reads the Unix command line in the locale's encoding.
    e["LANG"] = "C.UTF-8"
    e.setdefault("WINEDEBUG", "-all")
    return e


def run(args, stdin=b"", cwd=None, tool=None):
    cmd = [tool] if tool else EMULATOR + [TKV]
    p = subprocess.run(cmd + list(args), input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       cwd=cwd, env=env(), timeout=600)
    return p.returncode, p.stdout, p.stderr


def texts():
    samples = os.path.join(SOURCE, "data", "samples")
    corpus = os.path.join(SOURCE, "tests", "data", "convert")
    files = [os.path.join(samples, f) for f in sorted(os.listdir(samples)) if f.startswith("sample.")]
    files += [os.path.join(corpus, f) for f in sorted(os.listdir(corpus)) if f.startswith("corpus")]
    return files


def group_same(tmp):
    if not REFERENCE:
        fail("same", "no reference tool given")
        return
    # One target per family and a few options that take other paths.
    targets = [["-d", "u8"], ["-d", "s1"], ["-d", "e"], ["-d", "j"], ["-d", "ulm"], ["-d", "u32b"],
               ["-d", "s", "-k", "-L", "da"], ["-d", "u8", "-m"], ["-d", "e", "-Q"]]
    inputs = texts()
    # Judging: every input in one call, compared line for line.
    got = run(["-E", "-h", "-q", "-l"] + inputs)
    want = run(["-E", "-h", "-q", "-l"] + inputs, tool=REFERENCE)
    expect("same judging", got, want)
    # Conversions: every input in one call per target (a process start under
    # an emulator costs more than the conversion); file by file only to say
    # which input differs.
    for t in targets:
        if run(["-E"] + t + inputs) == run(["-E"] + t + inputs, tool=REFERENCE):
            continue
        for path in inputs:
            where = f"same {os.path.basename(path)} {' '.join(t)}"
            expect(where, run(["-E"] + t + [path]), run(["-E"] + t + [path], tool=REFERENCE))


def group_names(tmp):
    sample = open(os.path.join(SOURCE, "data", "samples", "sample.sjis.txt"), "rb").read()
    utf8 = open(os.path.join(SOURCE, "data", "samples", "sample.utf8.txt"), "rb").read()
    name = "吾輩の手紙.txt"
    with open(os.path.join(tmp, name), "wb") as f:
        f.write(sample)
    rc, out, err = run(["-E", "-d", "u8", name], cwd=tmp)
    expect("names read: status", (rc, err), (0, b""))
    expect("names read: output", out, utf8)
    out_name = "出力ｶﾅ.txt"
    rc, out, err = run(["-E", "-d", "u8", "-o", out_name, name], cwd=tmp)
    expect("names write: status", (rc, err), (0, b""))
    path = os.path.join(tmp, out_name)
    expect("names write: output", open(path, "rb").read() if os.path.exists(path) else None, utf8)
    rc, _, err = run(["-E", "-d", "u8", "存在しない.txt"], cwd=tmp)
    expect("names missing: status", rc, 2)
    if "存在しない.txt".encode() not in err:
        fail("names missing", f"message does not name the file: {err!r}")


def leftovers(tmp):
    return sorted(f for f in os.listdir(tmp) if f.startswith(".tkv-"))


def group_replace(tmp):
    sample = os.path.join(SOURCE, "data", "samples", "sample.sjis.txt")
    utf8 = open(os.path.join(SOURCE, "data", "samples", "sample.utf8.txt"), "rb").read()
    dest = os.path.join(tmp, "out.txt")
    with open(dest, "wb") as f:
        f.write(b"old contents\n")
    rc, _, err = run(["-E", "-d", "u8", "-o", "out.txt", sample], cwd=tmp)
    expect("replace existing: status", (rc, err), (0, b""))
    expect("replace existing: contents", open(dest, "rb").read(), utf8)
    # The input is the destination: read whole before it is replaced.
    same = os.path.join(tmp, "same.txt")
    with open(same, "wb") as f:
        f.write(open(sample, "rb").read())
    rc, _, err = run(["-E", "-d", "u8", "-o", "same.txt", "same.txt"], cwd=tmp)
    expect("replace itself: status", (rc, err), (0, b""))
    expect("replace itself: contents", open(same, "rb").read(), utf8)
    # A read-only destination stays as it was.
    locked = os.path.join(tmp, "locked.txt")
    with open(locked, "wb") as f:
        f.write(b"keep\n")
    os.chmod(locked, 0o444)
    rc, _, _ = run(["-E", "-d", "u8", "-o", "locked.txt", sample], cwd=tmp)
    expect("replace read-only: status", rc, 2)
    expect("replace read-only: contents", open(locked, "rb").read(), b"keep\n")
    os.chmod(locked, 0o644)
    # A run that fails (its input is missing) leaves the destination alone.
    rc, _, _ = run(["-E", "-d", "u8", "-o", "out.txt", "nothing-here.txt"], cwd=tmp)
    expect("replace failed: status", rc, 2)
    expect("replace failed: contents", open(dest, "rb").read(), utf8)
    expect("replace: temporary files left", leftovers(tmp), [])


def group_streams(tmp):
    # CR LF, a lone LF, Ctrl-Z and bytes above 0x7F pass unchanged when the
    # conversion changes nothing: text-mode streams would change them.
    data = "行1\r\n行2\nend\x1a after\r\n".encode("utf-8") * 1000
    rc, out, err = run(["-E", "-s", "u8", "-d", "u8", "-"], stdin=data)
    expect("streams copy: status", (rc, err), (0, b""))
    expect("streams copy: output", out, data)
    text = "あ\nい\n"
    rc, out, err = run(["-E", "-s", "u8", "-d", "ul", "-"], stdin=text.encode("utf-8"))
    expect("streams utf-16: output", (rc, out, err), (0, text.encode("utf-16-le"), b""))


def group_messages(tmp):
    for ctype, codec in (("s", "cp932"), ("e", "euc_jp"), ("j", "iso2022_jp"), ("u8", "utf-8")):
        rc, _, err = run(["-C", ctype, "-d", "u8", "missing.txt"], cwd=tmp)
        expect(f"messages -C {ctype}", (rc, err), (2, "tkv: 入力ファイルが存在しません - missing.txt\n".encode(codec)))


GROUPS = {"same": group_same, "names": group_names, "replace": group_replace, "streams": group_streams,
          "messages": group_messages}


def main():
    global TKV, EMULATOR, REFERENCE, SOURCE
    ap = argparse.ArgumentParser()
    ap.add_argument("--tkv", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--reference")
    ap.add_argument("--source", required=True)
    ap.add_argument("groups", nargs="+", choices=sorted(GROUPS))
    opts = ap.parse_args()
    TKV = os.path.abspath(opts.tkv)
    EMULATOR = shlex.split(opts.emulator)
    REFERENCE = opts.reference
    SOURCE = os.path.abspath(opts.source)
    for g in opts.groups:
        with tempfile.TemporaryDirectory() as tmp:
            GROUPS[g](tmp)
    for f in FAILURES:
        print(f)
    print(f"{len(FAILURES)} failures" if FAILURES else "all passed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
