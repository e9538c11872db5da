#!/usr/bin/env python3
"""Hostile inputs for the tkv tool: awkward file names, inputs that are not
regular files or cannot be read, a closed standard input, very long paths and
a 1 GB input.  Each case checks the message, the exit status, and that no
output is reported as written when it was not.

    hostile_tests.py --tkv PATH [--big]
"""
import argparse
import errno
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
import expected_texts as T  # noqa: E402

TKV = None
FAILURES = []
SJIS_TEXT = "日本語のテキストです。半角ｶﾀｶﾅも少し。\r\n".encode("cp932")
UTF8_TEXT = SJIS_TEXT.decode("cp932").encode("utf-8")


def expect(where, got, want):
    if got != want:
        FAILURES.append(f"{where}:\n   got: {got!r}\n  want: {want!r}")


def env():
    e = {k: v for k, v in os.environ.items() if k not in ("LANG", "TEMP", "TMP") and not k.startswith("LC_")}
    return e


def run(args, stdin=b"", prog=None, **kw):
    p = subprocess.run([prog or TKV] + args, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env=env(), timeout=900, **kw)
    return p.returncode, p.stdout, p.stderr


def msg(n, *args):
    return (T.MESSAGES_EN[n] % args).encode()


def names(tmp):
    """Names with blanks, a newline and bytes that are not UTF-8 are judged
    and converted into a directory under the same name."""
    out = os.path.join(tmp, "out dir")
    os.mkdir(out)
    for name in (b"with space.txt", b"new\nline.txt", b"latin1-\xe9\xff.txt", b"-dash.txt"):
        path = os.path.join(tmp.encode(), name)
        with open(path, "wb") as f:
            f.write(SJIS_TEXT)
        rc, so, se = run(["-E", "-H", "--", path])
        expect(f"judge {name!r}", (rc, so, se), (1, path + b": shift_jis\n", b""))
        rc, so, se = run(["-E", "-d", "u8", "-o", out, "--", path])
        expect(f"convert {name!r} status", (rc, se), (0, b""))
        with open(os.path.join(out.encode(), name), "rb") as f:
            expect(f"convert {name!r} output", f.read(), UTF8_TEXT)


def not_files(tmp):
    """A directory, a FIFO, a missing file and a loop of symbolic links are
    refused with their messages (the loop with its reason: it is no missing
    file); the other inputs of the run are still processed."""
    good = os.path.join(tmp, "good.txt")
    with open(good, "wb") as f:
        f.write(SJIS_TEXT)
    fifo = os.path.join(tmp, "fifo")
    os.mkfifo(fifo)
    missing = os.path.join(tmp, "missing.txt")
    loop = os.path.join(tmp, "loop.txt")
    os.symlink("loop.txt", loop)
    e = errno.ELOOP
    rc, so, se = run(["-E", tmp, fifo, missing, loop, good])
    expect("non-files stderr", se, msg(6, "tkv", tmp) + msg(6, "tkv", fifo) + msg(5, "tkv", missing)
           + msg(16, "tkv", e, os.strerror(e), loop))
    expect("non-files stdout", so, (good + ": shift_jis\n").encode())
    expect("non-files status", rc, 2)


def unreadable(tmp):
    """A regular file that cannot be opened: message 16 with the reason."""
    path = os.path.join(tmp, "secret.txt")
    with open(path, "wb") as f:
        f.write(SJIS_TEXT)
    os.chmod(path, 0)
    preexec = None
    prog = TKV
    if os.geteuid() == 0:
        # root reads everything: run the tool as an ordinary user instead,
        # from a copy that user can reach wherever the build lives.
        os.chmod(tmp, 0o755)
        prog = os.path.join(tmp, "tkv")
        shutil.copy(TKV, prog)
        os.chmod(prog, 0o755)

        def preexec():
            os.setgroups([])
            os.setgid(65534)
            os.setuid(65534)
    e = errno.EACCES
    for args in (["-E"], ["-E", "-d", "u8"]):
        rc, so, se = run(args + [path], preexec_fn=preexec, prog=prog)
        expect(f"unreadable {args}", (rc, so, se), (2, b"", msg(16, "tkv", e, os.strerror(e), path)))


def protected_outputs(tmp):
    """Destinations the user may not replace: a read-only file, and a
    writable file in a directory where no new file may be made (the new
    contents are written beside the destination first).  Both are refused
    with message 16 and stay as they were."""
    src = os.path.join(tmp, "src.txt")
    with open(src, "wb") as f:
        f.write(SJIS_TEXT)
    work = os.path.join(tmp, "work")
    locked = os.path.join(tmp, "locked")
    os.mkdir(work)
    os.mkdir(locked)
    read_only = os.path.join(work, "read-only.txt")
    in_locked = os.path.join(locked, "writable.txt")
    old = b"old contents\n"
    for path, mode in ((read_only, 0o444), (in_locked, 0o666)):
        with open(path, "wb") as f:
            f.write(old)
        os.chmod(path, mode)
    preexec = None
    prog = TKV
    if os.geteuid() == 0:
        os.chmod(tmp, 0o755)
        prog = os.path.join(tmp, "tkv")
        shutil.copy(TKV, prog)
        os.chmod(prog, 0o755)
        for path in (work, locked, read_only, in_locked):
            os.chown(path, 65534, 65534)

        def preexec():
            os.setgroups([])
            os.setgid(65534)
            os.setuid(65534)
    os.chmod(locked, 0o555)
    e = errno.EACCES
    for dest in (read_only, in_locked):
        rc, so, se = run(["-E", "-d", "u8", "-o", dest, src], preexec_fn=preexec, prog=prog)
        expect(f"protected {os.path.basename(dest)}", (rc, so, se),
               (2, b"", msg(16, "tkv", e, os.strerror(e), dest)))
        with open(dest, "rb") as f:
            expect(f"protected {os.path.basename(dest)} contents", f.read(), old)
        expect(f"protected {os.path.basename(dest)} directory",
               sorted(os.listdir(os.path.dirname(dest))), [os.path.basename(dest)])


def closed_stdin(tmp):
    """Standard input closed: a read error, not an empty text, reported once
    (a failed judgement is no type to skip)."""
    e = errno.EBADF
    read_error = msg(17, "tkv", e, os.strerror(e), "STDIN(-)")
    for args, want in ((["-E"], read_error), (["-E", "-d", "u8"], read_error)):
        p = subprocess.run([TKV] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, env=env(), timeout=60,
                           preexec_fn=lambda: os.close(0))
        expect(f"closed stdin {args}", (p.returncode, p.stdout, p.stderr), (2, b"", want))


def long_paths(tmp):
    """Paths of about 2,000 characters, as input and as output directory."""
    d = tmp
    while len(d) < 2000:
        d = os.path.join(d, "d" * 200)
    os.makedirs(d)
    path = os.path.join(d, "input.txt")
    with open(path, "wb") as f:
        f.write(SJIS_TEXT)
    rc, so, se = run(["-E", "-H", path])
    expect("long path judge", (rc, so, se), (1, (path + ": shift_jis\n").encode(), b""))
    out = d + "-out"
    os.makedirs(out)
    rc, so, se = run(["-E", "-d", "u8", "-o", out, path])
    expect("long path convert", (rc, se), (0, b""))
    with open(os.path.join(out, "input.txt"), "rb") as f:
        expect("long path convert output", f.read(), UTF8_TEXT)
    rc, so, se = run(["-E", "-d", "u8", path])
    expect("long path to stdout", (rc, so, se), (0, UTF8_TEXT, b""))


def big_input(tmp):
    """A 1 GB Shift_JIS input is judged and converted completely."""
    path = os.path.join(tmp, "big.txt")
    line = SJIS_TEXT
    block = line * (1 << 20 // len(line) + 1)
    block = block[: (len(block) // len(line)) * len(line)]
    count = 0
    with open(path, "wb") as f:
        while count < 1 << 30:
            f.write(block)
            count += len(block)
    rc, so, se = run(["-E", path])
    expect("1 GB judge", (rc, so, se), (1, b"shift_jis\n", b""))
    out = os.path.join(tmp, "big.utf8")
    rc, so, se = run(["-E", "-d", "u8", "-o", out, path])
    expect("1 GB convert", (rc, se), (0, b""))
    lines = count // len(line)
    expect("1 GB output size", os.path.getsize(out), lines * len(UTF8_TEXT))
    with open(out, "rb") as f:
        f.seek(-len(UTF8_TEXT), 2)
        expect("1 GB output tail", f.read(), UTF8_TEXT)
    os.remove(path)
    os.remove(out)


def main():
    global TKV
    ap = argparse.ArgumentParser()
    ap.add_argument("--tkv", required=True)
    ap.add_argument("--big", action="store_true", help="include the 1 GB input")
    opts = ap.parse_args()
    TKV = os.path.abspath(opts.tkv)
    cases = [names, not_files, unreadable, protected_outputs, closed_stdin, long_paths]
    if opts.big:
        cases.append(big_input)
    for case in cases:
        tmp = tempfile.mkdtemp(prefix="tkv-hostile-")
        try:
            case(tmp)
        finally:
            for root, dirs, _ in os.walk(tmp):
                for d in dirs:
                    os.chmod(os.path.join(root, d), 0o755)
            shutil.rmtree(tmp, ignore_errors=True)
    for f in FAILURES:
        print("FAIL", f)
    print(f"{len(FAILURES)} failure(s)")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
