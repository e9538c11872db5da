"""The functions: names, judging, conversion, errors, buffers, files, threads."""

import array
import errno
import importlib.metadata
import io
import mmap
import os
import signal
import stat
import subprocess
import sys
import threading
import time

import pytest

import tkv
from tkv import Type

from conftest import ROOT

TEXT = "日本語のテキスト、ｶﾀｶﾅと ABC\n"
UNDECIDED = b"\x82\xa0"  # Shift_JIS あ or UTF-16BE 舠


@pytest.mark.parametrize("name,index", [
    ("s", 6), ("S1", 7), ("s2", 8), ("j", 2), ("j1", 3), ("j2", 4), ("j3", 5), ("e", 9), ("e1", 10), ("e2", 11),
    ("e3", 12), ("e4", 13), ("u8", 20), ("u8m", 21), ("ub", 22), ("u16bm", 23), ("UL", 24), ("ulm", 25),
    ("u32b", 26), ("u32bm", 27), ("u32l", 28), ("u32lm", 29),
    ("Shift_JIS", 6), ("cp932", 7), ("SHIFT_JIS-2004", 8), ("iso-2022-jp", 2), ("CP50221", 3),
    ("ISO-2022-JP-2004", 4), ("ISO-2022-JP-3", 5), ("EUC-JP", 9), ("cp20932", 10), ("CP51932", 11),
    ("EUCJP-MS", 12), ("euc-jis-2004", 13), ("utf-8", 20), ("UTF-8-BOM", 21), ("UTF-16BE", 22),
    ("utf-16le-bom", 25), ("UTF-32LE", 28), ("ascii", 1),
    (6, 6), (Type.EUC_MS, 12), (29, 29),
])
def test_type_names_and_indexes(name, index):
    assert tkv.type_index(name) == index
    # Every name detect() reports is accepted back.
    assert tkv.type_index(tkv.type_name(index)) == index


@pytest.mark.parametrize("bad,error", [
    ("", ValueError), ("Empty", ValueError), ("sjis", ValueError), ("u16", ValueError),
    (0, ValueError), (14, ValueError), (19, ValueError), (30, ValueError), (-1, ValueError), (64, ValueError),
    (1.5, TypeError), (True, TypeError), (None, TypeError), (b"s", TypeError),
])
def test_bad_types_are_refused_everywhere(bad, error):
    with pytest.raises(error):
        tkv.convert(b"a", bad)
    if bad is not None:  # None reads: judge it
        with pytest.raises(error):
            tkv.convert(b"a", "u8", from_=bad)
        with pytest.raises(error):
            tkv.decode(b"a", bad)
        with pytest.raises(error):
            tkv.detect(b"a", hint=bad)


def test_bad_options_are_refused():
    with pytest.raises(ValueError):
        tkv.convert(b"a", "u8", errors="backslashreplace")
    with pytest.raises(ValueError):
        tkv.convert(b"a", "u8", line_endings="LFCR")
    with pytest.raises(TypeError):
        tkv.convert(b"a", "u8", line_endings=1)
    with pytest.raises(TypeError):
        tkv.convert(b"a", "u8", "s")  # from_ is keyword-only


@pytest.mark.parametrize("data,type_,name,endings", [
    (b"", 0, None, set()),
    (b"plain ascii\r\n", 1, "ASCII", {"CRLF"}),
    (TEXT.encode("cp932"), 6, "Shift_JIS", {"LF"}),
    (("①" + TEXT).encode("cp932"), 7, "CP932", {"LF"}),
    ("日本語\rです\n".encode("euc_jp"), 9, "EUC-JP", {"LF", "CR"}),
    ("日本語".encode("iso2022_jp"), 2, "ISO-2022-JP", set()),
    (b"\xef\xbb\xbf" + "日本".encode(), 21, "UTF-8-BOM", set()),
    ("\ufeff日本語\r\n".encode("utf-16-le"), 25, "UTF-16LE-BOM", {"CRLF"}),
    ("\ufeff日本語".encode("utf-32-be"), 27, "UTF-32BE-BOM", set()),
])
def test_detect(data, type_, name, endings):
    d = tkv.detect(data)
    assert (d.type, d.name, d.line_endings) == (type_, name, endings)
    assert d.candidates == ((Type(type_),) if type_ else ())
    assert d.decided == (type_ != 0)


def test_undecided_input():
    d = tkv.detect(UNDECIDED)
    assert d.type == Type.SJIS.flag | Type.UTF16BE.flag
    assert (d.name, d.candidates, d.decided) == (None, (Type.SJIS, Type.UTF16BE), False)
    assert tkv.detect(UNDECIDED, hint="s").type == Type.SJIS
    with pytest.raises(tkv.UndecidedError) as e:
        tkv.convert(UNDECIDED, "u8")
    assert e.value.candidates == (Type.SJIS, Type.UTF16BE)
    assert isinstance(e.value, ValueError)
    with pytest.raises(tkv.UndecidedError):
        tkv.decode(UNDECIDED)
    assert tkv.convert(UNDECIDED, "u8", from_="s") == "あ".encode()
    assert tkv.decode(UNDECIDED, "ub") == "\u82a0"


@pytest.mark.parametrize("codec,to", [
    ("shift_jis", "Shift_JIS"), ("cp932", "CP932"), ("shift_jis_2004", "Shift_JIS-2004"), ("euc_jp", "EUC-JP"),
    ("euc_jis_2004", "EUC-JIS-2004"), ("iso2022_jp", "ISO-2022-JP"),
    ("utf-8", "UTF-8"), ("utf-16-be", "UTF-16BE"), ("utf-16-le", "UTF-16LE"), ("utf-32-be", "UTF-32BE"),
    ("utf-32-le", "UTF-32LE"),
])
def test_convert_agrees_with_pythons_codecs_where_they_agree(codec, to):
    text = "日本語のテキストと、カタカナ。漢字：亜唖娃阿\n"
    data = text.encode(codec)
    for source, type_ in ((text.encode("utf-8"), "u8"), (text.encode("cp932"), "s1"), (text.encode("euc_jp"), "e")):
        assert tkv.convert(source, to, from_=type_) == data
    assert tkv.decode(data, to) == text
    assert tkv.decode(data) == text  # judged


@pytest.mark.parametrize("to,text,encoded", [
    # The variants Python has no codec for, with characters only some hold.
    ("CP51932", "①Ⅰ", b"\xad\xa1\xad\xb5"),       # NEC row 13
    ("eucJP-ms", "①Ⅰ", b"\xad\xa1\xad\xb5"),
    ("eucJP-ms", "丂", b"\x8f\xb0\xa1"),                  # JIS X 0212
    ("CP20932", "丂", b"\x8f\xb0\xa1"),
    ("CP51932", "丂", b"?"),
    ("CP50221", "①Ⅰ", b"\x1b$B-!-5\x1b(B"),
])
def test_variants_without_python_codecs(to, text, encoded):
    assert tkv.convert(text.encode(), to, from_="u8") == encoded
    if b"?" not in encoded:
        assert tkv.decode(encoded, to) == text


def test_half_width_katakana_in_cp50221_and_widening():
    assert tkv.convert("ｶﾀｶﾅ".encode(), "CP50221", from_="u8") == b"\x1b(I6@6E\x1b(B"
    assert tkv.convert("ｶﾞｶﾅ".encode(), "u8", from_="u8", widen_katakana=True) == "ガカナ".encode()
    # Composition applies where judging found decomposed kana.
    decomposed = "テキストか\u3099です。\n".encode()
    assert tkv.convert(decomposed, "u8", compose=True) == "テキストがです。\n".encode()
    assert tkv.convert(decomposed, "u8") == decomposed


def test_line_endings():
    data = "a\r\nb\rc\nd".encode("utf-16-le")
    for value, nl in [("LF", "\n"), ("cr", "\r"), ("CRLF", "\r\n")]:
        assert tkv.convert(data, "u8", from_="ul", line_endings=value) == ("a%sb%sc%sd" % (nl, nl, nl)).encode()
    assert tkv.convert(data, "u8", from_="ul") == b"a\r\nb\rc\nd"


def test_errors_modes_and_record():
    data = "a😀b♥c😀".encode()  # no Japanese encoding has 😀, EUC-JP has no ♥
    assert tkv.convert(data, "EUC-JP", from_="u8") == b"a?b?c?"
    assert tkv.convert(data, "EUC-JP", from_="u8", errors="ignore") == b"abc"
    with pytest.raises(tkv.UnconvertibleError) as e:
        tkv.convert(data, "EUC-JP", from_="u8", errors="strict")
    # Strict stops at the first: everything before it is the output.
    err = e.value
    assert err.record == tkv.Record(1, 1, 1, 0x1F600, 0x1F600)
    assert err.output == b"a"
    assert isinstance(err, ValueError)
    assert tkv.convert(data, "u8", from_="u8", errors="strict") == data


def test_undecodable_input_and_iso_2022_jp_substitute():
    data = b"ab\xff\xfecd\xff\xfe" + "日本".encode("cp932")
    assert tkv.convert(data, "u8", from_="s") == "ab?cd?日本".encode()
    with pytest.raises(tkv.UnconvertibleError) as e:
        tkv.decode(data, "s", errors="strict")
    assert (e.value.count, e.value.first_index, e.value.last_index) == (1, 2, 2)
    assert e.value.output == "ab"
    assert tkv.decode(data, "s", errors="ignore") == "abcd日本"
    # ISO-2022-JP writes the full-width question mark.
    assert tkv.convert("a😀".encode(), "j", from_="u8") == b"a\x1b$B!)\x1b(B"


def test_input_ending_inside_a_character():
    with pytest.raises(tkv.TruncatedInputError) as e:
        tkv.convert(b"ab\x82", "u8", from_="s")
    assert e.value.output == b"ab"
    with pytest.raises(tkv.TruncatedInputError) as e:
        tkv.decode(b"a\x00b", "ul")
    assert e.value.output == "a"
    # A copy to the same type keeps every whole unit before the cut one.
    data = "あい".encode("utf-16-le") * 5000 + b"x"
    with pytest.raises(tkv.TruncatedInputError) as e:
        tkv.convert(data, "ul", from_="ul")
    assert e.value.output == data[:-1]


# A character cut off by the end of the input fails alike in every family and
# under every error mode: TruncatedInputError, holding what came before it.
@pytest.mark.parametrize("data, from_, before", [
    (b"ab\x82", "s", "ab"), (b"ab\x81", "s1", "ab"),
    (b"ab\xf0", "s2", "ab"), (b"ab\xa4", "e", "ab"), (b"ab\x8f\xa1", "e1", "ab"), (b"ab\x8e", "e4", "ab"),
    (b"\x1b$B$\"$", "j", "あ"), (b"\x1b$(D0!0", "j1", "丂"), (b"a\x00b", "ul", "a"), (b"\x00a\x00", "ub", "a"),
    (b"a\x00\x00\x00b\x00", "u32l", "a"),
], ids=lambda v: v if isinstance(v, str) else None)
@pytest.mark.parametrize("errors", ["strict", "replace", "ignore"])
def test_cut_character_fails_alike_in_every_family(data, from_, before, errors):
    with pytest.raises(tkv.TruncatedInputError) as e:
        tkv.convert(data, "u32b", from_=from_, errors=errors)
    assert e.value.output == before.encode("utf-32-be")
    with pytest.raises(tkv.TruncatedInputError) as e:
        tkv.decode(data, from_, errors=errors)
    assert e.value.output == before


def test_empty_input():
    assert tkv.convert(b"", "u8m") == b""
    assert tkv.convert(b"", "s", from_="e") == b""
    assert tkv.decode(b"") == ""


@pytest.mark.parametrize("make", [
    bytes, bytearray, memoryview, lambda b: memoryview(b"xx" + b + b"yy")[2:-2], lambda b: array.array("B", b),
    lambda b: memoryview(bytearray(b)).cast("B", (len(b),)),
], ids=["bytes", "bytearray", "memoryview", "slice", "array", "cast"])
def test_buffers(make):
    data = TEXT.encode("cp932")
    buf = make(data)
    assert tkv.detect(buf).type == Type.SJIS
    assert tkv.convert(buf, "u8") == TEXT.encode()
    assert tkv.decode(buf) == TEXT


def test_non_contiguous_and_mapped_buffers(tmp_path):
    data = TEXT.encode("euc_jp")
    spread = bytearray(2 * len(data))
    spread[::2] = data
    assert tkv.decode(memoryview(spread)[::2]) == TEXT
    path = tmp_path / "mapped"
    path.write_bytes(data)
    with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as m:
        assert tkv.decode(m, "e") == TEXT


def test_strings_are_not_buffers():
    for f in (tkv.detect, tkv.decode, lambda d: tkv.convert(d, "u8")):
        with pytest.raises(TypeError):
            f("text")


def test_a_buffer_in_use_cannot_be_resized():
    # The library reads the bytearray in place while it works; Python keeps
    # it from moving meanwhile.  After the call it is free again.
    data = bytearray(TEXT.encode("cp932") * 1000)
    assert tkv.decode(data) == TEXT * 1000
    data += b"x"


@pytest.mark.parametrize("text,codec,from_,to,pycodec", [
    ("ｶﾀｶﾅ\n", "cp932", "CP932", "u8", "utf-8"),  # every byte grows to three: the whole room is used
    ("ABC\n", "utf-8", "u8", "u32l", "utf-32-le"),  # four
    ("日本語、ｶﾅ\n", "euc_jp", "EUC-JP", "ul", "utf-16-le"),
])
def test_large_results_are_exact(text, codec, from_, to, pycodec):
    # Results of several MiB, reserved at the library's bound and cut to
    # length; after a small result the first reservation is smaller and the
    # result grows, up to the bound.
    text *= (3 << 20) // len(text.encode(codec))
    data = text.encode(codec)
    for _ in range(2):
        assert tkv.convert(data, to, from_=from_) == text.encode(pycodec)
        assert tkv.convert(b"A", to, from_=from_) == "A".encode(pycodec)
    assert tkv.decode(data, from_) == text


def test_threads_convert_at_once_with_exact_results():
    text = "日本語のテキスト、カタカナと ABC\n"
    inputs = [(text * (200 + 37 * i)).encode(codec) for i, codec in
              enumerate(["cp932", "euc_jp", "iso2022_jp", "utf-16-le", "utf-8", "shift_jis_2004"] * 3)]
    expected = [tkv.convert(d, "UTF-16BE") for d in inputs]
    results = [None] * len(inputs)
    failures = []
    barrier = threading.Barrier(len(inputs))

    def work(i):
        try:
            barrier.wait()
            for _ in range(20):
                out = tkv.convert(inputs[i], "UTF-16BE")
                if out != expected[i] or tkv.decode(inputs[i]) != expected[i].decode("utf-16-be"):
                    failures.append(i)
            results[i] = out
        except Exception as e:  # noqa: BLE001 - reported below
            failures.append(e)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(inputs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
    assert results == expected


def test_convert_file(tmp_path):
    src = tmp_path / "in.txt"
    src.write_bytes(TEXT.encode("euc_jp") * 100)
    dst = tmp_path / "out.txt"
    r = tkv.convert_file(src, dst, "ulm", line_endings="CRLF")
    assert r == tkv.Result(Type.EUC, tkv.Record())
    assert dst.read_bytes() == b"\xff\xfe" + (TEXT.replace("\n", "\r\n") * 100).encode("utf-16-le")
    assert dst.stat().st_mode & 0o777 == 0o666 & ~_umask()
    # Paths as str and bytes, a forced type, a replaced file keeps its mode.
    os.chmod(dst, 0o640)
    r = tkv.convert_file(str(src), os.fsencode(dst), "s", from_="e3")
    assert r.type == Type.EUC_MS and dst.read_bytes() == TEXT.encode("cp932") * 100
    assert dst.stat().st_mode & 0o777 == 0o640
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.txt", "out.txt"]


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def test_convert_file_is_all_or_nothing(tmp_path):
    src = tmp_path / "in.txt"
    dst = tmp_path / "out.txt"
    dst.write_bytes(b"old")
    src.write_bytes("a😀b".encode())
    with pytest.raises(tkv.UnconvertibleError) as e:
        tkv.convert_file(src, dst, "s", from_="u8", errors="strict")
    assert (e.value.count, e.value.first_index) == (1, 1)
    src.write_bytes(UNDECIDED)
    with pytest.raises(tkv.UndecidedError):
        tkv.convert_file(src, dst, "u8")
    with pytest.raises(FileNotFoundError):
        tkv.convert_file(tmp_path / "missing", dst, "u8")
    with pytest.raises(FileNotFoundError):
        tkv.convert_file(src, tmp_path / "no" / "dir", "u8", from_="s")
    assert dst.read_bytes() == b"old"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.txt", "out.txt"]
    r = tkv.convert_file(src, dst, "u8", from_="s")
    assert r == tkv.Result(Type.SJIS, tkv.Record()) and dst.read_bytes() == "あ".encode()


LARGE = """
import resource, sys, tkv
src, dst = sys.argv[1], sys.argv[2]
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
r = tkv.convert_file(src, dst, "u8", from_="CP932")
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(r.type, r.record.count, (after - before) * 1024)
"""


def test_convert_file_larger_than_the_memory_budget(tmp_path):
    line = "日本語のテキストを変換する。ｶﾀｶﾅも①も\n"
    src = tmp_path / "large.sjis"
    chunk = (line * 4096).encode("cp932")
    size = 0
    with open(src, "wb") as f:
        while size < 24 * 1024 * 1024:
            f.write(chunk)
            size += len(chunk)
    dst = tmp_path / "large.utf8"
    out = subprocess.run([sys.executable, "-c", LARGE, str(src), str(dst)], capture_output=True, text=True,
                         check=True).stdout.split()
    assert out[:2] == ["7", "0"]
    converted = (line * 4096).encode()
    assert os.path.getsize(dst) == size // len(chunk) * len(converted)
    with open(dst, "rb") as f:
        assert f.read(len(converted)) == converted
        f.seek(-len(line.encode()), os.SEEK_END)
        assert f.read() == line.encode()
    # The library reads files in a window of blocks: the peak grows by far
    # less than the file.
    assert int(out[2]) < size // 4


class _FailingReader(io.RawIOBase):
    def readable(self):
        return True

    def readinto(self, b):
        raise OSError(5, "the source broke")


def test_convert_file_from_file_objects(tmp_path):
    dst = tmp_path / "out.txt"
    data = (TEXT * 50).encode("euc_jp")
    r = tkv.convert_file(io.BytesIO(data), dst, "s")
    assert r.type == Type.EUC and dst.read_bytes() == (TEXT * 50).encode("shift_jis")
    # A pipe is read once: input judged beyond the library's memory budget
    # goes to a temporary file and is read from there again.
    big = (TEXT * 300000).encode("cp932")
    assert len(big) > 8 * 1024 * 1024
    read_end, write_end = os.pipe()

    def feed():
        with open(write_end, "wb") as w:
            w.write(big)

    t = threading.Thread(target=feed)
    t.start()
    with open(read_end, "rb", buffering=0) as pipe:
        r = tkv.convert_file(pipe, dst, "u8")
    t.join()
    assert r.type == Type.SJIS and dst.read_bytes() == (TEXT * 300000).encode()
    dst.write_bytes(b"old")
    with pytest.raises(OSError, match="the source broke"):
        tkv.convert_file(_FailingReader(), dst, "u8", from_="s")
    assert dst.read_bytes() == b"old"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.txt"]


def _fifo_reader(path, into):
    with open(path, "rb") as f:
        into.append(f.read())


def test_convert_file_writes_devices_and_fifos_in_place(tmp_path):
    src = tmp_path / "in.txt"
    src.write_bytes((TEXT * 100).encode("euc_jp"))
    # A FIFO with a reader: the reader gets the whole output, the FIFO stays.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    got = []
    reader = threading.Thread(target=_fifo_reader, args=(fifo, got))
    reader.start()
    r = tkv.convert_file(src, fifo, "u8")
    reader.join()
    assert r.type == Type.EUC and got == [(TEXT * 100).encode()]
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)
    # A character device (a null device of our own): written, not replaced.
    if os.geteuid() != 0:
        pytest.skip("making a device node needs root")
    null = tmp_path / "null"
    os.mknod(null, stat.S_IFCHR | 0o666, os.makedev(1, 3))
    r = tkv.convert_file(src, null, "u8")
    assert r.type == Type.EUC
    st = os.lstat(null)
    assert stat.S_ISCHR(st.st_mode) and st.st_rdev == os.makedev(1, 3)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["fifo", "in.txt", "null"]


def test_convert_file_through_symbolic_links(tmp_path):
    src = tmp_path / "in.txt"
    src.write_bytes(TEXT.encode("shift_jis"))
    target = tmp_path / "target.txt"
    target.write_bytes(b"old")
    os.chmod(target, 0o640)
    link = tmp_path / "link.txt"
    link.symlink_to("target.txt")
    tkv.convert_file(src, link, "u8")
    assert link.is_symlink() and target.read_bytes() == TEXT.encode()
    assert target.stat().st_mode & 0o777 == 0o640
    # A dangling link makes the file it points to.
    dangling = tmp_path / "dangling.txt"
    dangling.symlink_to("made.txt")
    tkv.convert_file(src, dangling, "u8")
    assert dangling.is_symlink() and (tmp_path / "made.txt").read_bytes() == TEXT.encode()
    loop = tmp_path / "loop.txt"
    loop.symlink_to("loop.txt")
    with pytest.raises(OSError) as e:
        tkv.convert_file(src, loop, "u8")
    assert e.value.errno == errno.ELOOP
    assert sorted(p.name for p in tmp_path.iterdir()) == ["dangling.txt", "in.txt", "link.txt", "loop.txt",
                                                          "made.txt", "target.txt"]


def test_convert_file_names_as_long_as_the_system_allows(tmp_path):
    src = tmp_path / "in.txt"
    src.write_bytes(TEXT.encode("shift_jis"))
    dst = tmp_path / ("n" * 250)
    for _ in range(2):  # made, then replaced
        tkv.convert_file(src, dst, "u8")
        assert dst.read_bytes() == TEXT.encode()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.txt", "n" * 250]


@pytest.mark.parametrize("which", ["src", "dst"])
def test_paths_with_a_nul_byte_are_refused(tmp_path, which):
    src = tmp_path / "in.txt"
    src.write_bytes(b"abc")
    paths = {"src": str(src), "dst": str(tmp_path / "out.txt")}
    paths[which] = paths[which][:-4] + "\0.txt"
    for form in (str, os.fsencode):
        with pytest.raises(ValueError, match="null byte"):
            tkv.convert_file(form(paths["src"]), form(paths["dst"]), "u8")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.txt"]


class _KeepingReader(io.RawIOBase):
    """A reader that keeps every buffer it was given and, on each read,
    writes into all the ones it kept before: none may be the library's."""

    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.kept = []

    def readable(self):
        return True

    def readinto(self, b):
        for old in self.kept:
            old[:] = b"\xff" * len(old)
        view = memoryview(b).cast("B")
        self.kept.append(view)
        n = min(len(view), len(self.data) - self.pos)
        view[:n] = self.data[self.pos:self.pos + n]
        self.pos += n
        return n


def test_a_reader_that_keeps_its_buffers_cannot_touch_the_library(tmp_path):
    text = TEXT * 3000  # many reads, across many blocks
    dst = tmp_path / "out.txt"
    readers = []
    for from_ in ("e", None, "e", None):
        reader = _KeepingReader(text.encode("euc_jp"))
        readers.append(reader)
        r = tkv.convert_file(reader, dst, "u8", from_=from_)
        assert r.type == Type.EUC and dst.read_bytes() == text.encode()
    # What they kept stays theirs to write after the calls, too.
    for reader in readers:
        for view in reader.kept:
            view[:] = b"\x00" * len(view)
    assert tkv.convert(text.encode("euc_jp"), "u8") == text.encode()


SIGNALLED = """
import sys, tkv
tkv.convert_file(sys.stdin.buffer, sys.argv[1], "u8", from_="s")
"""


def test_convert_file_removes_its_temporary_file_on_sigterm(tmp_path):
    dst = tmp_path / "out.txt"
    dst.write_bytes(b"old")
    p = subprocess.Popen([sys.executable, "-c", SIGNALLED, str(dst)], stdin=subprocess.PIPE)
    try:
        p.stdin.write((TEXT * 1000).encode("shift_jis"))  # and more to come: the pipe stays open
        p.stdin.flush()
        for _ in range(600):
            if len(list(tmp_path.iterdir())) > 1:
                break
            time.sleep(0.05)
        assert len(list(tmp_path.iterdir())) == 2, "a temporary file while converting"
        p.send_signal(signal.SIGTERM)
        p.wait(timeout=60)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
        p.stdin.close()
    assert p.returncode == -signal.SIGTERM
    assert [p.name for p in tmp_path.iterdir()] == ["out.txt"] and dst.read_bytes() == b"old"


def test_the_installed_package_carries_its_license():
    dist = importlib.metadata.distribution("tkv")
    carried = {f.name: f for f in dist.files if f.parent.name == "licenses"}
    for name in ("LICENSE", "NOTICE"):
        assert carried[name].read_text(encoding="utf-8") == (ROOT / name).read_text(encoding="utf-8")
