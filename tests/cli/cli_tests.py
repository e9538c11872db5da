#!/usr/bin/env python3
"""Tests of the tkv command-line tool.

Runs the real program on temporary files and checks its standard output, its
standard error and its exit status.  Expected messages are built from the
reference copy of the tool's texts in expected_texts.py, so every check of a
message is a check of its text character for character; expected encodings
come from Python's codecs.

    cli_tests.py --tkv PATH --samples DIR GROUP...
"""
import argparse
import errno
import os
import re
import resource
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import expected_texts as T  # noqa: E402

TKV = None
SAMPLES = None
EMULATED = False  # the tool runs under qemu-user
PNAME = "tkv"
DASHES = "-" * 80 + "\n"
VERSION = 3.0

FAILURES = []


def fail(where, what):
    FAILURES.append(f"{where}: {what}")


def expect(where, got, want):
    if got != want:
        fail(where, f"\n   got: {got!r}\n  want: {want!r}")


def base_env(**extra):
    """An environment without any locale or temporary-directory variable."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("LANG", "LANGUAGE", "TEMP", "TMP") and not k.startswith("LC_")}
    env.update(extra)
    return env


def run(args, stdin=b"", env=None, stdout=subprocess.PIPE, preexec_fn=None, prog=None):
    p = subprocess.run([prog or TKV] + list(args), input=stdin, stdout=stdout,
                       stderr=subprocess.PIPE, env=env if env is not None else base_env(),
                       preexec_fn=preexec_fn, timeout=600)
    out = p.stdout if p.stdout is not None else b""
    return p.returncode, out, p.stderr


def M(n, *args, en=True):
    """Message n of the tool filled in, as text."""
    return (T.MESSAGES_EN if en else T.MESSAGES_JP)[n] % args


def usage(en=True, pname=PNAME):
    return (T.USAGE_EN if en else T.USAGE_JP) % ((pname,) * 6 + (VERSION,))


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


BOM8 = b"\xef\xbb\xbf"
JTEXT = "日本語のテキストです。漢字とかなとカナ。\n吾輩は猫である。名前はまだ無い。\n"


# ---------------------------------------------------------------------------
# Argument errors: help text, the error list, exit status 2, nothing on stdout.
# ---------------------------------------------------------------------------
def group_arguments(tmp):
    a = write(os.path.join(tmp, "a.txt"), BOM8 + "あ\n".encode())
    b = write(os.path.join(tmp, "b.txt"), BOM8 + "い\n".encode())
    out = os.path.join(tmp, "out.txt")
    missing = os.path.join(tmp, "missing")
    cases = [
        (["--bogus"], [M(1, PNAME, "--bogus")]),
        (["-x"], [M(2, PNAME, "x")]),
        (["-Alx", "-h"], [M(2, PNAME, "x")]),
        (["-d"], [M(3, PNAME, "output", "d")]),
        # A missing -d value still makes a conversion run: -o is no error.
        (["-d", "-o", out], [M(3, PNAME, "output", "d")]),
        (["-s"], [M(3, PNAME, "input", "s")]),
        (["-s", "-", a], [M(3, PNAME, "input", "s")]),
        (["-C"], [M(3, PNAME, "view", "C")]),
        (["-s", "S"], [M(4, PNAME, "s", "S")]),
        (["-dfoo", "-o", out], [M(4, PNAME, "d", "foo")]),
        (["-C", "utf8"], [M(4, PNAME, "C", "utf8")]),
        (["-du8", "-o"], [M(8, PNAME, "o")]),
        (["-du8", "-L"], [M(30, PNAME)]),
        (["-du8", "-Lxyxa"], [M(31, PNAME, "x"), M(31, PNAME, "y")]),
        (["-du8", "-LXx"], [M(31, PNAME, "X")]),
        (["-o", out], [M(7, PNAME)]),
        (["-La"], [M(7, PNAME)]),
        (["-o", out, "-L", "a"], [M(7, PNAME)]),
        (["-du8", "-o", a, a, b], [M(11, PNAME, a)]),
        (["-du8", "-o", missing, a, b], [M(12, PNAME, missing)]),
        (["--version", "-x"], [M(2, PNAME, "x")]),
        (["--help", "-y"], [M(2, PNAME, "y")]),
        # Every error is collected, in the order found.
        (["-x", "--nope", "-s", "S", "-qy", "-o", out],
         [M(2, PNAME, "x"), M(1, PNAME, "--nope"), M(4, PNAME, "s", "S"), M(2, PNAME, "y"),
          M(7, PNAME)]),
    ]
    for args, lines in cases:
        rc, so, se = run(["-E"] + args)
        where = f"arguments {args}"
        expect(where + " status", rc, 2)
        expect(where + " stdout", so, b"")
        expect(where + " stderr", se.decode("utf-8", "replace"),
               usage() + DASHES + "".join(lines))
    if os.path.exists(out):
        fail("arguments", "a run with argument errors created its output file")
    # The language holds for the whole line, whichever option comes first.
    rc, so, se = run(["-du8", "-Lx", "-E"])
    expect("-E after -L", (rc, se.decode("utf-8", "replace")),
           (2, usage() + DASHES + M(31, PNAME, "x")))

    # The same errors in Japanese (the default language; no LANG: UTF-8).
    jp_cases = [
        (["-x"], [M(2, PNAME, "x", en=False)]),
        (["-d"], [M(3, PNAME, "出力", "d", en=False)]),
        (["-C"], [M(3, PNAME, "表示", "C", en=False)]),
        (["-du8", "-L"], [M(30, PNAME, "L", en=False)]),
        (["-du8", "-Lxa"], [M(31, PNAME, "L", "x", en=False)]),
        (["-o", out], [M(7, PNAME, en=False)]),
        (["-du8", "-o", missing, a, b], [M(12, PNAME, missing, en=False)]),
        (["-du8", "-o", a, a, b], [M(11, PNAME, a, en=False)]),
    ]
    for args, lines in jp_cases:
        rc, so, se = run(args)
        where = f"arguments (Japanese) {args}"
        expect(where + " status", rc, 2)
        expect(where + " stderr", se.decode("utf-8", "replace"),
               usage(en=False) + DASHES + "".join(lines))

    # Type names: short names exactly, formal names in any letter case.  The
    # type chosen shows in the report of a test conversion (-t -v).
    src = write(os.path.join(tmp, "src.txt"), BOM8 + "abc\n".encode())
    names = {
        "j": "iso-2022-jp", "j1": "cp50221", "j2": "iso-2022-jp-2004", "j3": "iso-2022-jp-3",
        "s": "shift_jis", "s1": "cp932", "s2": "shift_jis-2004", "e": "euc-jp",
        "e1": "cp20932", "e2": "cp51932", "e3": "eucJP-ms", "e4": "euc-jis-2004",
        "u8": "utf-8", "u8m": "utf-8_bom", "ub": "utf-16be", "u16b": "utf-16be",
        "ubm": "utf-16be_bom", "u16bm": "utf-16be_bom", "ul": "utf-16le", "u16l": "utf-16le",
        "ulm": "utf-16le_bom", "u16lm": "utf-16le_bom", "u32b": "utf-32be",
        "u32bm": "utf-32be_bom", "u32l": "utf-32le", "u32lm": "utf-32le_bom",
        "CP20932": "cp20932", "cp50221": "cp50221", "Cp51932": "cp51932", "cp932": "cp932",
        "euc-jis-2004": "euc-jis-2004", "EUC-JP": "euc-jp", "EUCJP-MS": "eucJP-ms",
        "iso-2022-jp": "iso-2022-jp", "ISO-2022-JP-2004": "iso-2022-jp-2004",
        "iso-2022-jp-3": "iso-2022-jp-3", "SHIFT_JIS": "shift_jis",
        "shift_jis-2004": "shift_jis-2004", "utf-16be": "utf-16be",
        "UTF-16BE-BOM": "utf-16be_bom", "utf-16le": "utf-16le", "utf-16le-bom": "utf-16le_bom",
        "UTF-32be": "utf-32be", "utf-32BE-bom": "utf-32be_bom", "utf-32le": "utf-32le",
        "UTF-32LE-BOM": "utf-32le_bom", "utf-8": "utf-8", "Utf-8-Bom": "utf-8_bom",
    }
    for name, shown in names.items():
        rc, so, se = run(["-E", "-t", "-v", "-d", name, src])
        where = f"type name {name}"
        expect(where + " status", rc, 0)
        text = se.decode("utf-8", "replace")
        m = re.search(r"\) -> STDOUT\((.*?)\) ", text)
        expect(where, m.group(1) if m else text, shown)
    for bad in ["S", "U8", "J", "sjis", "utf-8-", "shift_jis2004", "", "CP9320"]:
        rc, so, se = run(["-E", "-d", bad, src])
        expect(f"bad type name {bad!r} status", rc, 2)
        if M(4, PNAME, "d", bad) not in se.decode("utf-8", "replace"):
            fail(f"bad type name {bad!r}", se.decode("utf-8", "replace")[-200:])


# ---------------------------------------------------------------------------
# Help and version.
# ---------------------------------------------------------------------------
def group_help(tmp):
    for args, want in [
        (["--help", "-E"], usage()),
        (["--help"], usage(en=False)),
        (["--version"], "TKV バージョン：%.2f\n" % VERSION),
        (["-E", "--version"], "TKV version: %.2f\n" % VERSION),
        (["--help", "--version", "-E"], usage()),
    ]:
        rc, so, se = run(args)
        expect(f"help {args} status", rc, 0)
        expect(f"help {args} stderr", se, b"")
        expect(f"help {args} stdout", so.decode("utf-8", "replace"), want)

    # The help's names of s and s1 are the types the tool reads: 81 60 is
    # U+301C in plain Shift_JIS and U+FF5E in CP932 (Python's codecs).
    sample = write(os.path.join(tmp, "wave.txt"), b"\x81\x60\n")
    codec = {"Shift_JIS": "shift_jis", "CP932": "cp932"}
    for en in (True, False):
        rc, so, se = run((["-E"] if en else []) + ["--help"])
        named = dict(re.findall(r"^ +(s1?), +(\S+)", so.decode(), re.M))
        expect(f"help names of s and s1 en={en}", named, {"s": "Shift_JIS", "s1": "CP932"})
        for short, name in named.items():
            want = b"\x81\x60\n".decode(codec.get(name, "ascii"), "replace").encode()
            for given in (short, name):
                rc, so, se = run(["-s", given, "-f", "-d", "u8", sample])
                expect(f"help name {name} read as -s {given}", so, want)

    # The program name: the last path component without a final ".exe".
    for link_name, shown in [("My.Tool.EXE", "My.Tool"), ("tkv.exe.bak", "tkv.exe.bak")]:
        link = os.path.join(tmp, link_name)
        os.symlink(TKV, link)
        rc, so, se = run(["-E", "-x"], prog=link)
        expect(f"program name {link_name}", se.decode("utf-8", "replace"),
               usage(pname=shown) + DASHES + M(2, shown, "x"))


# ---------------------------------------------------------------------------
# Judging runs.
# ---------------------------------------------------------------------------
def group_judging(tmp):
    u16 = write(os.path.join(tmp, "u16.txt"), b"\xff\xfe" + "日本語\r\n".encode("utf-16-le"))
    u8m = write(os.path.join(tmp, "u8m.txt"), BOM8 + "テキスト\nです\r\n".encode())
    crlf = write(os.path.join(tmp, "crlf.txt"),
                 b"\x00\x00\xfe\xff" + "a\r\nb\r\n".encode("utf-32-be"))
    cr = write(os.path.join(tmp, "cr.txt"), b"\xfe\xff" + "a\rb\r".encode("utf-16-be"))
    lfcr = write(os.path.join(tmp, "lfcr.txt"), b"\xfe\xff" + "a\rb\nc".encode("utf-16-be"))
    none = write(os.path.join(tmp, "none.txt"), BOM8 + "abc".encode())
    empty = write(os.path.join(tmp, "empty.txt"), b"")
    u8 = write(os.path.join(tmp, "u8.txt"), (JTEXT * 4).encode())
    missing = os.path.join(tmp, "missing.txt")

    cases = [
        # (args, stdin, stdout, stderr, status)
        ([u16], b"", "utf-16le_bom\n", "", 1),
        ([u8], b"", "utf-8\n", "", 1),
        ([empty], b"", "Empty\n", "", 1),
        ([u16, u8m], b"", f"{u16}: utf-16le_bom\n{u8m}: utf-8_bom\n", "", 1),
        (["-h", u16, u8m], b"", "utf-16le_bom\nutf-8_bom\n", "", 1),
        (["-H", u16], b"", f"{u16}: utf-16le_bom\n", "", 1),
        (["-Hh", u16, u8m], b"", f"{u16}: utf-16le_bom\n{u8m}: utf-8_bom\n", "", 1),
        (["-l", crlf], b"", "utf-32be_bom CR/LF\n", "", 1),
        (["-l", cr], b"", "utf-16be_bom CR\n", "", 1),
        (["-l", lfcr], b"", "utf-16be_bom LF,CR\n", "", 1),
        (["-l", u8m], b"", "utf-8_bom LF,CR/LF\n", "", 1),
        (["-l", "-v", u8m], b"", M(32, u8m, " LF,CR/LF") + "utf-8_bom LF,CR/LF\n", "", 1),
        (["-l", none], b"", "utf-8_bom LF,CR-nothing\n", "", 1),
        (["-l", empty], b"", "Empty LF,CR-nothing\n", "", 1),
        (["-A", "-l", u16], b"", M(34, PNAME) + "utf-16le_bom\n", "", 1),
        ([], read(u16), "utf-16le_bom\n", "", 1),
        (["-H"], read(u16), "STDIN(-): utf-16le_bom\n", "", 1),
        (["-", u8m], read(u16), "STDIN(-): utf-16le_bom\n" + f"{u8m}: utf-8_bom\n", "", 1),
        ([missing], b"", "", M(5, PNAME, missing), 2),
        ([tmp], b"", "", M(6, PNAME, tmp), 2),
        ([missing, u16], b"", f"{u16}: utf-16le_bom\n", M(5, PNAME, missing), 2),
        (["--", "-H"], b"", "", M(5, PNAME, "-H"), 2),
    ]
    for args, stdin, want_out, want_err, status in cases:
        rc, so, se = run(["-E"] + args, stdin=stdin)
        where = f"judging {args}"
        expect(where + " status", rc, status)
        expect(where + " stdout", so.decode("utf-8", "replace"), want_out)
        expect(where + " stderr", se.decode("utf-8", "replace"), want_err)

    # Undecided inputs: the candidates, "?" for a single one unless -q.
    und = undecided_input(tmp)
    if und is None:
        fail("judging", "no undecided fixture found (see undecided_input)")
        return
    path, names = und
    rc, so, se = run(["-E", path])
    expect("undecided status", rc, 1)
    expect("undecided stdout", so.decode(), ", ".join(names) + "\n")
    rc, so, se = run(["-E", "-v", "-l", path])
    expect("undecided -v -l stdout", so.decode(),
           M(21, ", ".join(names), path) + M(33, path) + ", ".join(names) + " CR,LF-unknown\n")
    single = single_candidate_input(tmp)
    if single is None:
        fail("judging", "no single-candidate fixture found")
        return
    spath, sname = single
    for q, want in [([], sname + "?\n"), (["-q"], sname + "\n")]:
        rc, so, se = run(["-E"] + q + [spath])
        expect(f"single candidate {q}", so.decode(), want)
        expect(f"single candidate {q} status", rc, 1)


# Fixtures whose judgement stays undecided: bytes that read equally well in
# several encodings.  The first one the judging leaves undecided is used; the
# first fixture is あい in Shift_JIS, which is also two UTF-16BE characters.
def undecided_input(tmp):
    for i, data in enumerate([bytes.fromhex("82a082a2"), bytes.fromhex("81400a"),
                              bytes.fromhex("889f0a")]):
        path = write(os.path.join(tmp, f"und{i}.txt"), data)
        rc, so, se = run(["-E", "-q", path])
        text = so.decode("utf-8", "replace").strip()
        if "," in text:
            return path, text.split(", ")
    return None


# Fixtures whose judgement ends with a single candidate that is not decided.
def single_candidate_input(tmp):
    for i, data in enumerate([bytes.fromhex("fc83c4fa30f0"), bytes.fromhex("e030ef40dff0"),
                              bytes.fromhex("8fe0a5f030bd0a5c4088")]):
        path = write(os.path.join(tmp, f"single{i}.txt"), data)
        rc, so, se = run(["-E", path])
        text = so.decode("utf-8", "replace").strip()
        if text.endswith("?"):
            return path, text[:-1]
    return None


# ---------------------------------------------------------------------------
# Conversion runs to standard output or a file.
# ---------------------------------------------------------------------------
def group_convert(tmp):
    src = write(os.path.join(tmp, "src.txt"), BOM8 + JTEXT.encode())
    for dtype, codec, bom in [
        ("s", "shift_jis", b""), ("e", "euc_jp", b""), ("j", "iso2022_jp", b""),
        ("u8", "utf-8", b""), ("u16lm", "utf-16-le", b"\xff\xfe"),
        ("u32b", "utf-32-be", b""),
    ]:
        rc, so, se = run(["-E", "-d", dtype, src])
        expect(f"convert to {dtype} status", rc, 0)
        expect(f"convert to {dtype} stderr", se, b"")
        expect(f"convert to {dtype} stdout", so, bom + JTEXT.encode(codec))

    # Line endings: a gives LF, d CR, both CR LF, letters in any case.
    lf = write(os.path.join(tmp, "lf.txt"), BOM8 + "一\n二\n三\n".encode())
    for letters, nl in [("a", "\n"), ("d", "\r"), ("ad", "\r\n"), ("da", "\r\n"),
                        ("DA", "\r\n"), ("aa", "\n")]:
        rc, so, se = run(["-E", "-d", "u8", "-L", letters, lf])
        expect(f"-L {letters}", so, nl.join(["一", "二", "三", ""]).encode())
        expect(f"-L {letters} status", rc, 0)

    # -o: the file is created or truncated; nothing on standard output; the
    # informative messages go to standard output then.
    out = write(os.path.join(tmp, "out.txt"), b"x" * 10000)
    rc, so, se = run(["-E", "-v", "-d", "s", "-o", out, src])
    expect("-o status", rc, 0)
    expect("-o file", read(out), JTEXT.encode("shift_jis"))
    expect("-o stdout", so.decode(), M(24, src, "utf-8_bom", out, "shift_jis", T.OPE_EN[3]))
    expect("-o stderr", se, b"")

    # -t: nothing written, the report still made.
    tout = os.path.join(tmp, "test-out.txt")
    rc, so, se = run(["-E", "-t", "-v", "-d", "s", "-o", tout, src])
    expect("-t status", rc, 0)
    if os.path.exists(tout):
        fail("-t", "the output file was created")
    expect("-t stdout", so.decode(),
           M(13) + M(24, src, "utf-8_bom", tout, "shift_jis", T.OPE_EN[3]))
    rc, so, se = run(["-t", "-v", "-d", "s", src])
    expect("-t without -o stdout", so, b"")
    expect("-t without -o stderr", se.decode(),
           M(13, en=False) + M(24, src, "utf-8_bom", "STDOUT", "shift_jis", T.OPE_JP[3], en=False))

    # The operation words of -v.
    u8 = write(os.path.join(tmp, "plain8.txt"), (JTEXT * 3).encode())
    for path, judged, dtype, dname, op in [
        (u8, "utf-8", "u8m", "utf-8_bom", 1), (src, "utf-8_bom", "u8", "utf-8", 2),
        (u8, "utf-8", "u8", "utf-8", 0), (src, "utf-8_bom", "e", "euc-jp", 3),
    ]:
        for en in (True, False):
            rc, so, se = run((["-E"] if en else []) + ["-v", "-d", dtype, path])
            ope = T.OPE_EN if en else T.OPE_JP
            expect(f"-v {judged}->{dtype} en={en}", se.decode(),
                   M(24, path, judged, "STDOUT", dname, ope[op], en=en))
    # "Copy" only when the input is copied byte for byte: between two EUC-JP
    # variants, or with the line endings changed, the text is converted.
    euc = write(os.path.join(tmp, "euc.txt"), (JTEXT * 3).encode("euc_jp"))
    for args, dname, op in [(["-d", "e"], "euc-jp", 0), (["-d", "e2"], "cp51932", 3),
                            (["-d", "e", "-L", "a"], "euc-jp", 3)]:
        rc, so, se = run(["-E", "-v", "-s", "e", "-f"] + args + [euc])
        expect(f"-v euc {args}", se.decode(), M(24, euc, "euc-jp", "STDOUT", dname, T.OPE_EN[op]))
        expect(f"-v euc {args} output", so, read(euc))

    # A forced conversion of a file of 1 MiB or more reads it through a
    # 1 MiB window moved along the file: characters cut by the window's edge
    # (a Shift_JIS pair, a UTF-16 surrogate pair), the last, partial window,
    # and the positions of an unconvertible character beyond the first.
    mib = 1 << 20
    for stype, codec, text in [("s", "shift_jis", "a" * (mib - 1) + "日本\n" + "x" * 5000 + "\n"),
                               ("ul", "utf-16-le", "a" * (mib // 2 - 1) + "\U0001F600\n" + "x" * 5000 + "\n")]:
        big = write(os.path.join(tmp, f"big-{stype}.txt"), text.encode(codec))
        rc, so, se = run(["-E", "-s", stype, "-f", "-d", "u8", big])
        expect(f"forced {stype} of {len(text.encode(codec))} bytes", (rc, se, so == text.encode()), (0, b"", True))
    text = "a" * (mib + 5) + "\u00e9b\n"
    big = write(os.path.join(tmp, "big-nochar.txt"), text.encode())
    rc, so, se = run(["-E", "-v", "-s", "u8", "-f", "-d", "s", big])
    expect("forced nochar beyond the first window", (rc, se.decode(), so == text.replace("\u00e9", "?").encode()),
           (1, M(24, big, "utf-8", "STDOUT", "shift_jis", T.OPE_EN[3])
            + M(29, 1, mib + 6, 0xE9, mib + 6, 0xE9, "utf-8", big, "shift_jis", "STDOUT"), True))

    # -A in a conversion run: message 28, then the conversion.
    rc, so, se = run(["-E", "-A", "-d", "s", src])
    expect("-A -d stderr", se.decode(), M(28, PNAME))
    expect("-A -d stdout", so, JTEXT.encode("shift_jis"))
    expect("-A -d status", rc, 0)

    # Unconvertible characters: status 1 and, under -v, message 29 with
    # 1-based input positions.  é has no Shift_JIS code, U+1F600 neither;
    # both are recorded with their code points, with -Q too.
    head = "日本語のテキスト\n"
    text = head + "x\u00e9y\U0001F600z\n"
    nc = write(os.path.join(tmp, "nochar.txt"), text.encode())
    first = len((head + "x").encode()) + 1
    last = len((head + "x\u00e9y").encode()) + 1
    report = M(24, nc, "utf-8", "STDOUT", "shift_jis", T.OPE_EN[3])
    rc, so, se = run(["-E", "-v", "-s", "u8", "-d", "s", nc])
    expect("nochar status", rc, 1)
    expect("nochar message 29", se.decode(),
           report + M(29, 2, first, 0xE9, last, 0x1F600, "utf-8", nc, "shift_jis", "STDOUT"))
    expect("nochar output", so, (head + "x?y?z\n").encode("shift_jis"))
    rc, so, se = run(["-E", "-v", "-Q", "-s", "u8", "-d", "s", nc])
    expect("nochar -Q output", so, (head + "xyz\n").encode("shift_jis"))
    expect("nochar -Q message 29", se.decode(),
           report + M(29, 2, first, 0xE9, last, 0x1F600, "utf-8", nc, "shift_jis", "STDOUT"))
    expect("nochar -Q status", rc, 1)
    rc, so, se = run(["-E", "-s", "u8", "-d", "s", nc])
    expect("nochar without -v stderr", se, b"")
    expect("nochar without -v status", rc, 1)
    # -t still reports them.
    rc, so, se = run(["-E", "-t", "-v", "-s", "u8", "-d", "s", nc])
    expect("nochar -t stdout", so, b"")
    expect("nochar -t message 29", se.decode(),
           M(13) + report + M(29, 2, first, 0xE9, last, 0x1F600, "utf-8", nc, "shift_jis", "STDOUT"))
    expect("nochar -t status", rc, 1)
    # An input after one with unconvertible characters starts afresh.
    dd = os.path.join(tmp, "dest")
    os.mkdir(dd)
    rc, so, se = run(["-E", "-v", "-s", "u8", "-d", "s", "-o", dd, nc, src])
    expect("nochar then clean status", rc, 1)
    if se.decode().count("Some characters") or so.decode().count("Some characters") != 1:
        fail("nochar then clean", so.decode() + se.decode())

    # Standard output streams: with the input type given, converted text
    # comes out while the input is still open.  A thread feeds the input so
    # that neither side blocks the other on a full pipe.
    p = subprocess.Popen([TKV, "-E", "-s", "s", "-f", "-d", "u8"], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=base_env())
    chunk = (JTEXT * 300).encode("shift_jis")
    second = threading.Event()

    def feed():
        try:
            p.stdin.write(chunk)
            p.stdin.flush()
            second.wait(600)  # set by the reader, also when it gives up
            p.stdin.write(chunk)
        finally:
            p.stdin.close()

    feeder = threading.Thread(target=feed)
    feeder.start()
    try:
        ready, _, _ = select.select([p.stdout], [], [], 30)
        first = os.read(p.stdout.fileno(), 65536) if ready else b""
        expect("streamed output before the end of the input", bool(first), True)
        second.set()
        rest = p.stdout.read()
        p.wait(timeout=60)
        expect("streamed output", first + rest, (JTEXT * 600).encode())
        expect("streamed status", p.returncode, 0)
    finally:
        second.set()
        if p.poll() is None:
            p.kill()
            p.wait()
        feeder.join()
        p.stdout.close()

    # Half-width katakana widening (-k) and UTF-8-MAC composition (-m).
    hk = write(os.path.join(tmp, "hankana.txt"), BOM8 + "ｶﾞｷﾞｱｲｳ\n".encode())
    rc, so, se = run(["-E", "-k", "-d", "u8", hk])
    expect("-k", so, "ガギアイウ\n".encode())
    mac = write(os.path.join(tmp, "mac.txt"), ("か\u3099き\u3099" + JTEXT).encode())
    rc, so, se = run(["-E", "-m", "-d", "u16l", mac])
    expect("-m", so, ("がぎ" + JTEXT).encode("utf-16-le"))

    # Undecided input in a conversion run: message 22, nothing written,
    # status 2; -s with -f converts it.
    und = undecided_input(tmp)
    if und is None:
        fail("convert", "no undecided fixture found")
        return
    path, names = und
    uout = os.path.join(tmp, "und-out.txt")
    rc, so, se = run(["-E", "-d", "u8", "-o", uout, path])
    expect("undecided conversion status", rc, 2)
    expect("undecided conversion stdout", so.decode(), M(22, PNAME, ", ".join(names), path))
    if os.path.exists(uout):
        fail("undecided conversion", "an output file was opened")
    rc, so, se = run(["-E", "-d", "u8", path])
    expect("undecided conversion to stdout", (rc, so, se.decode()),
           (2, b"", M(22, PNAME, ", ".join(names), path)))
    rc, so, se = run(["-E", "-s", "s", "-f", "-d", "u8", path])
    expect("forced conversion status", rc, 0)
    expect("forced conversion", so, read(path).decode("shift_jis").encode())
    # A skipped input after one with unconvertible characters: status 2 and
    # no message 29 for it.
    rc, so, se = run(["-E", "-v", "-d", "s", "-o", dd, nc, path])
    text = so.decode("utf-8", "replace")
    expect("skip after nochar status", rc, 2)
    expect("skip after nochar message 29 count", text.count("Some characters"), 1)
    if M(22, PNAME, ", ".join(names), path) not in text:
        fail("skip after nochar", text)


# ---------------------------------------------------------------------------
# Conversion into a directory, standard input included.
# ---------------------------------------------------------------------------
def group_directory(tmp):
    os.mkdir(os.path.join(tmp, "a"))
    os.mkdir(os.path.join(tmp, "b"))
    d = os.path.join(tmp, "dest")
    os.mkdir(d)
    x = write(os.path.join(tmp, "a", "x.txt"), BOM8 + "エックス\n".encode())
    y = write(os.path.join(tmp, "b", "y.txt"), (JTEXT * 2).encode("utf-16-be"))
    stdin = BOM8 + "標準入力\n".encode()
    rc, so, se = run(["-E", "-d", "e", "-s", "ub", "-o", d, x, y, "-"], stdin=stdin)
    expect("directory status", rc, 0)
    expect("directory stdout", so, b"")
    expect("directory stderr", se, b"")
    expect("directory x", read(os.path.join(d, "x.txt")), "エックス\n".encode("euc_jp"))
    expect("directory y", read(os.path.join(d, "y.txt")), (JTEXT * 2).encode("euc_jp"))
    expect("directory stdin", read(os.path.join(d, "STDIN(-)")), "標準入力\n".encode("euc_jp"))
    # -v reports to standard output when -o is given.
    rc, so, se = run(["-E", "-v", "-d", "u8", "-o", d, x])
    expect("directory -v", so.decode(), M(24, x, "utf-8_bom", d, "utf-8", T.OPE_EN[2]))
    expect("directory -v output", read(os.path.join(d, "x.txt")), "エックス\n".encode())
    # One name that cannot be opened does not stop the others.
    os.mkdir(os.path.join(d, "blocked.txt"))
    blocked = write(os.path.join(tmp, "a", "blocked.txt"), BOM8 + b"abc\n")
    rc, so, se = run(["-E", "-d", "u8", "-o", d, blocked, x])
    oname = os.path.join(d, "blocked.txt")
    e = errno.EISDIR
    expect("directory blocked stderr", se.decode(), M(16, PNAME, e, os.strerror(e), oname))
    expect("directory blocked status", rc, 2)
    expect("directory after blocked", read(os.path.join(d, "x.txt")), "エックス\n".encode())
    # Two inputs with one name: the second would replace what the first
    # wrote in this run, and is refused instead; a third still converts.
    x2 = write(os.path.join(tmp, "b", "x.txt"), BOM8 + "別のエックス\n".encode())
    rc, so, se = run(["-E", "-d", "u8", "-o", d, x, x2, y])
    expect("same name twice", (rc, se.decode()), (2, M(35, PNAME, os.path.join(d, "x.txt"))))
    expect("same name twice: the first output stays", read(os.path.join(d, "x.txt")), "エックス\n".encode())
    expect("same name twice: later inputs go on", read(os.path.join(d, "y.txt")), (JTEXT * 2).encode())


def group_many(tmp):
    """3,000 inputs into one directory with at most 256 open descriptors."""
    n = 3000
    src = os.path.join(tmp, "src")
    d = os.path.join(tmp, "dest")
    os.mkdir(src)
    os.mkdir(d)
    paths = []
    for i in range(n):
        paths.append(write(os.path.join(src, f"f{i:04d}.txt"),
                           BOM8 + f"ファイル {i} の中身。\n".encode() * (1 + i % 7)))

    def limit():
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(256, hard), hard))

    rc, so, se = run(["-E", "-d", "s", "-o", d] + paths, preexec_fn=limit)
    expect("many status", rc, 0)
    expect("many stderr", se.decode("utf-8", "replace")[:500], "")
    bad = [i for i in range(n)
           if not os.path.exists(os.path.join(d, f"f{i:04d}.txt"))
           or read(os.path.join(d, f"f{i:04d}.txt"))
           != (f"ファイル {i} の中身。\n" * (1 + i % 7)).encode("shift_jis")]
    expect("many incomplete outputs", bad[:10], [])


# ---------------------------------------------------------------------------
# Failures: unwritable outputs, unreadable inputs, broken input.
# ---------------------------------------------------------------------------
def group_failures(tmp):
    small = write(os.path.join(tmp, "small.txt"), BOM8 + JTEXT.encode())
    big = write(os.path.join(tmp, "big.txt"), BOM8 + (JTEXT * 2000).encode())
    e = errno.ENOSPC
    for path in (small, big):
        for args, dname in [(["-o", "/dev/full"], "/dev/full")]:
            rc, so, se = run(["-E", "-d", "s"] + args + [path])
            expect(f"/dev/full {os.path.basename(path)} stderr", se.decode(),
                   M(18, PNAME, e, os.strerror(e), dname))
            expect(f"/dev/full {os.path.basename(path)} status", rc, 2)
        with open("/dev/full", "wb") as full:
            rc, so, se = run(["-E", "-d", "s", path], stdout=full)
        expect(f"stdout /dev/full {os.path.basename(path)} stderr", se.decode(),
               M(18, PNAME, e, os.strerror(e), "STDOUT"))
        expect(f"stdout /dev/full {os.path.basename(path)} status", rc, 2)
    # Judging and help output that cannot be written is no success either.
    with open("/dev/full", "wb") as full:
        rc, so, se = run(["-E", small], stdout=full)
    expect("judging to /dev/full status", rc, 2)
    expect("judging to /dev/full stderr", se.decode(), M(18, PNAME, e, os.strerror(e), "STDOUT"))
    with open("/dev/full", "wb") as full:
        rc, so, se = run(["-E", "--help"], stdout=full)
    expect("help to /dev/full status", rc, 2)

    # An output file that cannot be opened: message 16 once.
    bad = os.path.join(tmp, "no-such-dir", "out.txt")
    rc, so, se = run(["-E", "-d", "s", "-o", bad, small])
    e = errno.ENOENT
    expect("open failure stderr", se.decode(), M(16, PNAME, e, os.strerror(e), bad))
    expect("open failure status", rc, 2)

    # Input judged from a pipe beyond the memory kept for it goes to a
    # temporary file; under a file-size limit (SIGXFSZ at its default) that
    # write fails like any other, naming the file, instead of the signal
    # ending the tool.
    e = errno.EFBIG
    spill_text = ("日本語のテキストです。\n" * 400000).encode("cp932")  # judged to its end, beyond 4 MiB

    def fsize_1m():
        resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))
    rc, so, se = run(["-E", "-d", "u8"], stdin=spill_text, env=base_env(TMPDIR=tmp), preexec_fn=fsize_1m)
    expect("spill past a file-size limit", (rc, so, se.decode()),
           (2, b"", M(18, PNAME, e, os.strerror(e), os.path.join(tmp, "tkv-spill-XXXXXX"))))
    rc, so, se = run(["-E", "-d", "u8"], stdin=spill_text, env=base_env(TMPDIR=os.path.join(tmp, "none")))
    e = errno.ENOENT
    expect("spill file that cannot be made", (rc, so, se.decode()),
           (2, b"", M(16, PNAME, e, os.strerror(e), os.path.join(tmp, "none", "tkv-spill-XXXXXX"))))

    # An input that shrinks while it is converted (after it was judged, or
    # read through a mapped window when the type is forced): a read error,
    # not a short output that looks complete, nor a crash.  The first output
    # byte shows that judging is over; the tool cannot be far ahead of the
    # reader then (the pipe and the output buffer hold under 2 MiB, the
    # half that goes is over 3 MiB).
    shrink_text = (JTEXT * 100000).encode("euc_jp")
    for args in (["-d", "u8"], ["-s", "e", "-f", "-d", "u8"]):
        shrinking = write(os.path.join(tmp, "shrinking.txt"), shrink_text)
        p = subprocess.Popen([TKV, "-E"] + args + [shrinking], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=base_env())
        first = p.stdout.read(1)
        os.truncate(shrinking, len(shrink_text) // 2)
        rest, err = p.communicate(timeout=300)
        e = errno.ENODATA
        expect(f"shrinking input {args}", (p.returncode, err.decode()),
               (2, M(17, PNAME, e, os.strerror(e), shrinking)))
        expect(f"shrinking input {args}: output began", len(first), 1)

    # Standard output into a pipe whose reader goes away, SIGPIPE ignored: a
    # failed write like any other, reported once, whether the reader left
    # at once or after the output had grown large (and the pipe wider).
    e = errno.EPIPE
    gone_text = (JTEXT * 100000).encode()
    gone = write(os.path.join(tmp, "gone.txt"), gone_text)
    for read_first in (0, 600000):
        p = subprocess.Popen([TKV, "-E", "-s", "u8", "-f", "-d", "s", gone], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=base_env(),
                             preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
        got = p.stdout.read(read_first) if read_first else b""
        p.stdout.close()
        err = p.stderr.read()
        p.wait(timeout=300)
        expect(f"reader gone after {read_first} bytes", (p.returncode, err.decode(), len(got)),
               (2, M(18, PNAME, e, os.strerror(e), "STDOUT"), read_first))

    # Input that ends inside a character.
    cut = write(os.path.join(tmp, "cut.txt"), b"\xff\xfe" + "あい".encode("utf-16-le") + b"\x42")
    rc, so, se = run(["-E", "-d", "u8", cut])
    expect("cut input stderr", se.decode(), M(26, PNAME, cut))
    expect("cut input status", rc, 2)


# ---------------------------------------------------------------------------
# Output files replace their destination only when the conversion succeeded.
# ---------------------------------------------------------------------------
def listing(d):
    return sorted(os.listdir(d))


def group_replace(tmp):
    old = b"the old contents\n" * 100
    big_text = JTEXT * 2000
    big = write(os.path.join(tmp, "big.txt"), big_text.encode("shift_jis"))
    limit = 16384

    def fsize_limit(ignore_signal):
        def preexec():
            if ignore_signal:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        return preexec

    # A write past a file-size limit: the error reported as today, the old
    # destination unchanged, no temporary file left; with SIGXFSZ ignored by
    # the caller, and left at its default (the tool then takes the failed
    # write itself instead of being killed with the file half-written).
    e = errno.EFBIG
    out_dir = os.path.join(tmp, "into")
    os.mkdir(out_dir)
    for ignore in (True, False):
        for dest, written in [(os.path.join(tmp, "out.txt"), None),
                              (out_dir, os.path.join(out_dir, "big.txt"))]:
            target = written or dest
            write(target, old)
            before = listing(os.path.dirname(target))
            rc, so, se = run(["-E", "-d", "u8", "-o", dest, big],
                             preexec_fn=fsize_limit(ignore))
            where = f"file-size limit (SIGXFSZ ignored: {ignore}, -o {os.path.basename(dest)})"
            expect(where + " status", rc, 2)
            expect(where + " stderr", se.decode(), M(18, PNAME, e, os.strerror(e), target))
            expect(where + " old destination", read(target), old)
            expect(where + " directory", listing(os.path.dirname(target)), before)
    # A new destination is not created at all.
    new = os.path.join(tmp, "new.txt")
    rc, so, se = run(["-E", "-d", "u8", "-o", new, big], preexec_fn=fsize_limit(True))
    expect("file-size limit, new destination status", rc, 2)
    if os.path.exists(new):
        fail("file-size limit, new destination", "a partial output was left")
    # Within the limit the same conversion succeeds.
    small = write(os.path.join(tmp, "small.txt"), JTEXT.encode("shift_jis"))
    dest = write(os.path.join(tmp, "out.txt"), old)
    rc, so, se = run(["-E", "-d", "u8", "-o", dest, small], preexec_fn=fsize_limit(True))
    expect("within the file-size limit", (rc, se, read(dest)), (0, b"", JTEXT.encode()))

    # A conversion that fails on its input keeps the old destination too.
    cut = write(os.path.join(tmp, "cut.txt"), b"\xff\xfe" + ("あい" * 5000).encode("utf-16-le") + b"\x42")
    dest = write(os.path.join(tmp, "out.txt"), old)
    rc, so, se = run(["-E", "-d", "u8", "-o", dest, cut])
    expect("failed conversion", (rc, se.decode()), (2, M(26, PNAME, cut)))
    expect("failed conversion keeps the destination", read(dest), old)
    expect("failed conversion leaves no temporary file", listing(tmp),
           sorted(["big.txt", "into", "small.txt", "cut.txt", "out.txt"]))
    # Unconvertible characters are no failure: the output replaces the file.
    nc = write(os.path.join(tmp, "nochar.txt"), "x\u00e9y\n".encode())
    rc, so, se = run(["-E", "-s", "u8", "-d", "s", "-o", dest, nc])
    expect("unconvertible characters", (rc, read(dest)), (1, b"x?y\n"))
    os.remove(nc)

    # A run ended by a signal while it writes leaves the old destination and
    # removes its temporary file: every signal that ends a process by
    # default.  The input comes from a pipe that the test feeds slowly (the
    # forced type makes output start before the input ends); with `moved`,
    # the output directory is renamed while the tool writes into it, and
    # the temporary file goes from the moved directory.
    def start_writing(sd, dest):
        p = subprocess.Popen([TKV, "-E", "-s", "s", "-f", "-d", "u8", "-o", dest, "-"],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             env=base_env(), preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)))
        p.stdin.write(big_text.encode("shift_jis")[:100000])
        p.stdin.flush()
        for _ in range(600):
            if len(listing(sd)) > 1:
                break
            time.sleep(0.05)
        return p

    ending = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGPIPE, signal.SIGQUIT, signal.SIGXCPU,
              signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF,
              signal.SIGRTMIN]
    if EMULATED:
        # qemu-user keeps the host's first real-time signals for itself (the
        # program's SIGRTMIN is another host signal): none reaches the tool.
        print("note: SIGRTMIN left out under the emulator, which takes it for itself")
        ending.remove(signal.SIGRTMIN)
    for sig, moved in [(s, False) for s in ending] + [(signal.SIGTERM, True)]:
        sd = os.path.join(tmp, f"signal{int(sig)}{'-moved' if moved else ''}")
        os.mkdir(sd)
        dest = write(os.path.join(sd, "out.txt"), old)
        p = start_writing(sd, dest)
        try:
            expect(f"signal {sig.name}: temporary file while writing", len(listing(sd)), 2)
            if moved:
                os.rename(sd, sd + "-to")
                sd += "-to"
            p.send_signal(sig)
            p.wait(timeout=60)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            p.stdin.close()
        expect(f"signal {sig.name} (moved: {moved}): status", p.returncode, -sig)
        expect(f"signal {sig.name} (moved: {moved}): directory", listing(sd), ["out.txt"])
        expect(f"signal {sig.name} (moved: {moved}): old destination", read(os.path.join(sd, "out.txt")), old)

    # A directory moved while the output is written: the finished output
    # replaces the destination in the moved directory, nothing is left.
    sd = os.path.join(tmp, "moving")
    os.mkdir(sd)
    dest = write(os.path.join(sd, "out.txt"), old)
    p = start_writing(sd, dest)
    os.rename(sd, sd + "-moved")
    p.stdin.write(big_text.encode("shift_jis")[100000:])
    p.stdin.close()
    p.wait(timeout=300)
    expect("moved directory: status", p.returncode, 0)
    expect("moved directory: listing", listing(sd + "-moved"), ["out.txt"])
    expect("moved directory: output", read(os.path.join(sd + "-moved", "out.txt")), big_text.encode())

    # In place: the input is the destination, alone or in its own directory,
    # large enough to span many input blocks.
    inplace = write(os.path.join(tmp, "inplace.txt"), big_text.encode("euc_jp"))
    rc, so, se = run(["-E", "-d", "u8", "-o", inplace, inplace])
    expect("in place", (rc, se), (0, b""))
    expect("in place output", read(inplace), big_text.encode())
    rc, so, se = run(["-E", "-s", "u8", "-f", "-d", "u16lm", "-L", "ad", "-o", inplace, inplace])
    expect("in place, forced", (rc, se), (0, b""))
    expect("in place, forced output", read(inplace),
           b"\xff\xfe" + big_text.replace("\n", "\r\n").encode("utf-16-le"))
    d = os.path.join(tmp, "same")
    os.mkdir(d)
    a = write(os.path.join(d, "a.txt"), big_text.encode("shift_jis"))
    b = write(os.path.join(d, "b.txt"), JTEXT.encode("iso2022_jp"))
    rc, so, se = run(["-E", "-d", "e", "-o", d, a, b])
    expect("in place into the directory", (rc, se), (0, b""))
    expect("in place into the directory a", read(a), big_text.encode("euc_jp"))
    expect("in place into the directory b", read(b), JTEXT.encode("euc_jp"))
    expect("in place into the directory listing", listing(d), ["a.txt", "b.txt"])

    # The replacement keeps the destination's permission bits; a new file
    # gets them from the umask as any new file.
    src = write(os.path.join(tmp, "src.txt"), JTEXT.encode("shift_jis"))
    for mode in (0o600, 0o640, 0o755, 0o604):
        dest = write(os.path.join(tmp, f"mode{mode:o}.txt"), old)
        os.chmod(dest, mode)
        rc, so, se = run(["-E", "-d", "u8", "-o", dest, src])
        expect(f"mode {mode:o} status", rc, 0)
        expect(f"mode {mode:o} kept", stat.S_IMODE(os.stat(dest).st_mode), mode)
        expect(f"mode {mode:o} output", read(dest), JTEXT.encode())
    for mask, mode in ((0o022, 0o644), (0o027, 0o640), (0o077, 0o600)):
        dest = os.path.join(tmp, f"umask{mask:o}.txt")
        rc, so, se = run(["-E", "-d", "u8", "-o", dest, src],
                         preexec_fn=lambda mask=mask: os.umask(mask))
        expect(f"umask {mask:o} status", rc, 0)
        expect(f"umask {mask:o} mode", stat.S_IMODE(os.stat(dest).st_mode), mode)

    # A symbolic link stays a link; the file it points to is replaced.
    target = write(os.path.join(tmp, "target.txt"), old)
    os.chmod(target, 0o640)
    link = os.path.join(tmp, "link.txt")
    os.symlink("target.txt", link)
    rc, so, se = run(["-E", "-d", "u8", "-o", link, src])
    expect("symbolic link status", (rc, se), (0, b""))
    expect("symbolic link kept", os.path.islink(link), True)
    expect("symbolic link target", (read(target), stat.S_IMODE(os.stat(target).st_mode)),
           (JTEXT.encode(), 0o640))


# ---------------------------------------------------------------------------
# Messages in the console's encoding: LANG, TEMP/TMP and -C.
# ---------------------------------------------------------------------------
def encode_message(fmt, args, codec):
    """A format whose literal pieces are re-encoded and whose values are not."""
    out = b""
    pieces = re.split(r"(%[-+ #0]*\d*(?:\.\d+)?[sdcxf])", fmt)
    values = list(args)
    for i, piece in enumerate(pieces):
        if i % 2 == 0:
            out += piece.encode(codec)
        else:
            v = values.pop(0)
            out += (piece % v).encode("utf-8") if not isinstance(v, bytes) else v
    return out


def group_encoding(tmp):
    a = write(os.path.join(tmp, "a.txt"), BOM8 + "あ\n".encode())
    cases = [
        ({"LANG": "ja_JP.UTF-8"}, [], "utf-8"),
        ({"LANG": "ja_JP.eucJP"}, [], "euc_jp"),
        ({"LANG": "ja_JP.EUC-JP"}, [], "euc_jp"),
        ({"LANG": "ja_JP.ujis"}, [], "euc_jp"),
        ({"LANG": "ja_JP.MS932"}, [], "shift_jis"),
        ({"LANG": "Japanese_Japan.Windows-31J"}, [], "shift_jis"),
        ({"LANG": "ja_JP.ISO-2022-JP"}, [], "iso2022_jp"),
        ({"LANG": "en_US.ISO-8859-1"}, [], "shift_jis"),
        ({"LANG": "ja_JP.ISO-EUC"}, [], "utf-8"),
        ({"LANG": "C"}, [], "utf-8"),
        ({"LANG": "ja_JP.eucJP"}, ["-C", "s"], "shift_jis"),
        ({"LANG": "ja_JP.eucJP"}, ["-C", "u8"], "utf-8"),
        ({"LANG": "ja_JP.UTF-8"}, ["-Cj"], "iso2022_jp"),
        ({}, ["-C", "EUC-JP"], "euc_jp"),
        ({}, ["-C", "s1"], "utf-8"),
        ({}, [], "utf-8"),
        ({"TEMP": "C:\\Temp"}, [], "shift_jis"),
        ({"TMP": "d:\\tmp"}, [], "shift_jis"),
        ({"TEMP": "/tmp", "TMP": "C:\\Temp"}, [], "utf-8"),
        ({"LANG": "", "TEMP": "C:\\Temp"}, [], "utf-8"),
    ]
    for env, cargs, codec in cases:
        where = f"encoding {env} {cargs}"
        # Argument errors: the help and the error list, all re-encoded.
        rc, so, se = run(cargs + ["-x", "-d", "-Lq"], env=base_env(**env))
        want = (encode_message(T.USAGE_JP, (PNAME,) * 6 + (VERSION,), codec)
                + DASHES.encode()
                + encode_message(T.MESSAGES_JP[2], (PNAME, "x"), codec)
                + encode_message(T.MESSAGES_JP[3], (PNAME, "出力".encode(codec), "d"), codec)
                + encode_message(T.MESSAGES_JP[31], (PNAME, "L", "q"), codec))
        expect(where + " errors", se, want)
        expect(where + " status", rc, 2)
        # Version and a conversion report: the values stay as they are.
        rc, so, se = run(cargs + ["--version"], env=base_env(**env))
        expect(where + " version", so, encode_message("TKV バージョン：%.2f\n", (VERSION,), codec))
        rc, so, se = run(cargs + ["-v", "-d", "e", a], env=base_env(**env))
        expect(where + " report", se,
               encode_message(T.MESSAGES_JP[24], (a, "utf-8_bom", "STDOUT", "euc-jp",
                                                  T.OPE_JP[3].encode(codec)), codec))
        expect(where + " converted", so, "あ\n".encode("euc_jp"))

    # Every other message of the tool, re-encoded the same way.
    und = undecided_input(tmp)
    mixed = write(os.path.join(tmp, "mixed.txt"), BOM8 + "一\r\n二\n".encode())
    nc = write(os.path.join(tmp, "nochar.txt"), "日本語\nx\u00e9y\n".encode())
    cut = write(os.path.join(tmp, "cut.txt"), b"\xff\xfe" + "あ".encode("utf-16-le") + b"\x42")
    missing = os.path.join(tmp, "missing")
    bad = os.path.join(tmp, "missing", "out.txt")
    enoent = os.strerror(errno.ENOENT)
    if und is None:
        fail("encoding", "no undecided fixture found")
        return
    upath, unames = und
    uname = ", ".join(unames)
    pos = len("日本語\nx".encode()) + 1
    scenarios = [
        # (arguments, status, [(stream, message, values)]); stream 1 or 2;
        # message None is the bare judging line given as the value.
        ([missing, tmp], 2, [(2, 5, (PNAME, missing)), (2, 6, (PNAME, tmp))]),
        (["-t", "-v", "-d", "s", a], 0,
         [(2, 13, ()), (2, 24, (a, "utf-8_bom", "STDOUT", "shift_jis", 3))]),
        (["-v", "-l", upath], 1,
         [(1, 21, (uname, upath)), (1, 33, (upath,)), (1, None, uname + " CR,LF-unknown\n")]),
        (["-v", "-l", mixed], 1,
         [(1, 32, (mixed, " LF,CR/LF")), (1, None, "utf-8_bom LF,CR/LF\n")]),
        (["-A", "-l", a], 1, [(1, 34, (PNAME,)), (1, None, "utf-8_bom\n")]),
        (["-A", "-d", "s", a], 0, [(2, 28, (PNAME,))]),
        (["-d", "u8", upath], 2, [(2, 22, (PNAME, uname, upath))]),
        (["-v", "-s", "u8", "-d", "s", nc], 1,
         [(2, 24, (nc, "utf-8", "STDOUT", "shift_jis", 3)),
          (2, 29, (1, pos, 0xE9, pos, 0xE9, "utf-8", nc, "shift_jis", "STDOUT"))]),
        (["-d", "s", "-o", bad, a], 2,
         [(2, 16, (PNAME, errno.ENOENT, enoent, bad))]),
        (["-d", "u8", cut], 2, [(2, 26, (PNAME, cut))]),
    ]
    for env, cargs, codec in [({"LANG": "ja_JP.eucJP"}, [], "euc_jp"),
                              ({}, ["-C", "s"], "shift_jis"),
                              ({}, ["-C", "j"], "iso2022_jp")]:
        for args, status, lines in scenarios:
            want = {1: b"", 2: b""}
            for stream, n, values in lines:
                if n is None:
                    want[stream] += values.encode()
                    continue
                if n == 24:
                    values = values[:4] + (T.OPE_JP[values[4]].encode(codec),)
                want[stream] += encode_message(T.MESSAGES_JP[n], values, codec)
            rc, so, se = run(cargs + args, env=base_env(**env))
            where = f"re-encoded messages {codec} {args}"
            expect(where + " status", rc, status)
            expect(where + " stderr", se, want[2])
            if not (args[0] == "-t" or "-d" in args):
                expect(where + " stdout", so, want[1])
        # Argument errors not met above.
        for args, lines in [
            (["--nope", "-s", "S", "-o"], [(1, (PNAME, "--nope")), (4, (PNAME, "s", "S")),
                                           (8, (PNAME, "o"))]),
            (["-La"], [(7, (PNAME,))]),
            (["-du8", "-L"], [(30, (PNAME, "L"))]),
            (["-du8", "-o", missing, a, a], [(12, (PNAME, missing))]),
            (["-du8", "-o", a, a, a], [(11, (PNAME, a))]),
        ]:
            rc, so, se = run(cargs + args, env=base_env(**env))
            want = (encode_message(T.USAGE_JP, (PNAME,) * 6 + (VERSION,), codec) + DASHES.encode()
                    + b"".join(encode_message(T.MESSAGES_JP[n], v, codec) for n, v in lines))
            expect(f"re-encoded argument errors {codec} {args}", se, want)

    # Messages written while a conversion runs (the observer's report, the
    # writer's failure) leave that conversion alone: a large input converted
    # with line-ending and widening options still comes out whole.
    big_text = ("ﾃｷｽﾄ " + JTEXT) * 400
    big = write(os.path.join(tmp, "big.txt"), BOM8 + big_text.encode())
    rc, so, se = run(["-C", "e", "-v", "-k", "-L", "ad", "-d", "s", big])
    want = big_text.replace("ﾃｷｽﾄ", "テキスト").replace("\n", "\r\n").encode("shift_jis")
    expect("re-encoding during a conversion: output", so, want)
    expect("re-encoding during a conversion: report", se,
           encode_message(T.MESSAGES_JP[24], (big, "utf-8_bom", "STDOUT", "shift_jis",
                                              T.OPE_JP[3].encode("euc_jp")), "euc_jp"))
    e = errno.ENOSPC
    rc, so, se = run(["-C", "s", "-L", "d", "-d", "e", "-o", "/dev/full", big])
    expect("re-encoding after a failed write", se,
           encode_message(T.MESSAGES_JP[18], (PNAME, e, os.strerror(e), "/dev/full"), "shift_jis"))


# ---------------------------------------------------------------------------
# The sample texts shipped with the sources (what the README runs).
# ---------------------------------------------------------------------------
def group_samples(tmp):
    names = sorted(os.listdir(SAMPLES))
    paths = [os.path.join(SAMPLES, n) for n in names if n.startswith("sample.")]
    rc, so, se = run(["-E", "-l", "-H"] + paths)
    expect("samples status", rc, 1)
    expect("samples stderr", se, b"")
    want = {
        "sample.eucjp.txt": r"(euc-jp|cp20932|cp51932|eucJP-ms|euc-jis-2004) LF",
        "sample.jis.txt": r"(iso-2022-jp|cp50221|iso-2022-jp-2004|iso-2022-jp-3) LF",
        "sample.sjis.txt": r"(shift_jis|cp932|shift_jis-2004) LF",
        "sample.utf16le.txt": r"utf-16le_bom CR/LF",
        "sample.utf8.txt": r"utf-8 LF",
    }
    lines = so.decode("utf-8", "replace").splitlines()
    expect("samples line count", len(lines), len(paths))
    for path, line in zip(paths, lines):
        name = os.path.basename(path)
        if not re.fullmatch(re.escape(path + ": ") + want.get(name, ".*"), line):
            fail("samples", f"{line!r}")
    # Read as CP932 (髙 and 﨑 carry their IBM codes there), the Shift_JIS
    # copy converts back to the UTF-8 text exactly; read as plain Shift_JIS
    # the CP932-only characters become "?" and make the status 1 (①②③ are
    # 87 40, 87 41, 87 42: the lead byte alone is the "?", and the ASCII
    # second byte is read again, as Python's shift_jis codec reads it).
    utf8 = read(os.path.join(SAMPLES, "sample.utf8.txt")).decode()
    sjis = os.path.join(SAMPLES, "sample.sjis.txt")
    rc, so, se = run(["-E", "-s", "s1", "-f", "-d", "u8", "-L", "da", sjis])
    expect("sample conversion status", rc, 0)
    expect("sample conversion", so.decode("utf-8", "replace"), utf8.replace("\n", "\r\n"))
    rc, so, se = run(["-E", "-s", "s", "-f", "-d", "u8", sjis])
    expect("sample as plain Shift_JIS status", rc, 1)
    plain = utf8
    for ch, sub in zip("髙﨑①②③㈱", ["?", "?", "?@", "?A", "?B", "?"]):
        plain = plain.replace(ch, sub)
    expect("sample as plain Shift_JIS", so.decode("utf-8", "replace"), plain)


def group_conformance(tmp):
    """The conversions of the table shared by every front end, through the tool
    (the tool has no strict mode: those cases are the library's)."""
    import json
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "conformance", "cases.json"),
              encoding="utf-8") as f:
        cases = json.load(f)["conversions"]
    newline = {"keep": [], "lf": ["-L", "a"], "cr": ["-L", "d"], "crlf": ["-L", "da"]}
    for c in cases:
        if c["errors"] == "strict":
            continue
        args = ["-d", c["to"]] + newline[c["newline"]]
        if c["from"]:
            args += ["-s", c["from"], "-f"]
        elif c.get("hint"):
            args += ["-s", c["hint"]]
        args += ["-Q"] * (c["errors"] == "ignore") + ["-k"] * c["widen"] + ["-m"] * c["compose"]
        code, out, _ = run(args, stdin=bytes.fromhex(c["input"]))
        expect(c["name"], out.hex(), c["output"])
        expect(c["name"] + " (failed)", code != 0, c["result"] != 0 or c["record"]["count"] != 0)


GROUPS = {
    "conformance": group_conformance,
    "arguments": group_arguments,
    "help": group_help,
    "judging": group_judging,
    "convert": group_convert,
    "directory": group_directory,
    "many": group_many,
    "failures": group_failures,
    "replace": group_replace,
    "encoding": group_encoding,
    "samples": group_samples,
}


def main():
    global TKV, SAMPLES, EMULATED
    ap = argparse.ArgumentParser()
    ap.add_argument("--tkv", required=True)
    ap.add_argument("--samples", required=True)
    ap.add_argument("--emulated", action="store_true", help="the tool runs under qemu-user")
    ap.add_argument("groups", nargs="*", default=list(GROUPS))
    opts = ap.parse_args()
    TKV = os.path.abspath(opts.tkv)
    SAMPLES = os.path.abspath(opts.samples)
    EMULATED = opts.emulated
    for g in opts.groups:
        tmp = tempfile.mkdtemp(prefix=f"tkv-cli-{g}-")
        try:
            GROUPS[g](tmp)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
    for f in FAILURES:
        print("FAIL", f)
    print(f"{len(FAILURES)} failure(s) in {', '.join(opts.groups)}")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
