"""The codecs registered with Python's codec registry."""

import codecs
import io

import pytest

import tkv
from tkv import Type

TEXT = "日本語のテキスト①と㈱、丂\r\nカタカナ ABC\n"

# Canonical codec name, type, and a text every variant of the type holds.
ALL = list(tkv.codec_names().items())


def _text_for(t):
    """A text the type holds whole: the NEC and JIS X 0212 characters only
    where they exist."""
    data = tkv.convert(TEXT.encode(), t, from_="u8")
    return tkv.decode(data, t)


def test_codec_names():
    names = tkv.codec_names()
    assert names["tkv"] is None
    assert names["tkv-eucjp-ms"] == Type.EUC_MS
    assert names["tkv-shift-jis"] == Type.SJIS and names["tkv-cp932"] == Type.SJIS_CP932
    assert set(names.values()) - {None} == set(Type) - {Type.EMPTY, Type.ASCII}


@pytest.mark.parametrize("alias,canonical", [
    ("tkv-eucJP-ms", "tkv-eucjp-ms"), ("TKV_EUCJP_MS", "tkv-eucjp-ms"), ("tkv-eucjpms", "tkv-eucjp-ms"),
    ("tkv-e3", "tkv-eucjp-ms"), ("tkv-s1", "tkv-cp932"), ("tkv-shift_jis", "tkv-shift-jis"),
    ("tkv-u16lm", "tkv-utf-16le-bom"), ("tkv-UTF-8", "tkv-utf-8"), ("tkv-auto", "tkv"), ("tkv", "tkv"),
])
def test_lookup_by_any_name(alias, canonical):
    assert codecs.lookup(alias).name == canonical


@pytest.mark.parametrize("name", ["tkv-ascii", "tkv-empty", "tkv-sjis", "tkvs", "eucjp-ms"])
def test_unknown_names(name):
    with pytest.raises(LookupError):
        codecs.lookup(name)


@pytest.mark.parametrize("name,t", ALL[1:], ids=[n for n, _ in ALL[1:]])
def test_each_codec_as_the_library(name, t):
    text = _text_for(t)
    data = text.encode(name)
    assert data == tkv.convert(text.encode(), t, from_="u8")
    assert data.decode(name) == text
    assert codecs.decode(memoryview(data), name) == text
    if tkv.detect(data).decided:
        assert data.decode("tkv") == tkv.decode(data)


@pytest.mark.parametrize("name,t", ALL[1:], ids=[n for n, _ in ALL[1:]])
def test_incremental_codecs_in_pieces(name, t):
    text = _text_for(t) * 3
    whole = text.encode(name)
    # Decoding byte by byte gives the text of the whole.
    decoder = codecs.getincrementaldecoder(name)()
    assert "".join(decoder.decode(whole[i:i + 1]) for i in range(len(whole))) + decoder.decode(b"", True) == text
    # Encoding piece by piece decodes to the same text; the mark comes once.
    encoder = codecs.getincrementalencoder(name)()
    pieces = b"".join(encoder.encode(text[i:i + 7]) for i in range(0, len(text), 7)) + encoder.encode("", True)
    assert pieces.decode(name) == text
    if t not in (Type.JIS, Type.JIS_CP50221, Type.JIS_2004, Type.JIS_3):
        assert pieces == whole  # only ISO-2022-JP repeats its escape sequences


def test_errors():
    assert "a😀b".encode("tkv-euc-jp", "replace") == b"a?b"
    assert "a😀b".encode("tkv-euc-jp", "ignore") == b"ab"
    # Beyond the BMP, and a str of two-byte characters only (read in place).
    for text in ("日本😀b😀", "日本한b한"):
        with pytest.raises(UnicodeEncodeError) as e:
            text.encode("tkv-eucjp-ms")
        assert (e.value.start, e.value.end, e.value.encoding) == (2, 3, "tkv-eucjp-ms")
        assert text.encode("tkv-eucjp-ms", "replace") == "日本?b?".encode("euc_jp")
    # Lone surrogates fare as in the library's conversion of the UTF-8 or
    # UTF-16 forms that hold them; Python's codecs would refuse them.
    assert "a\ud800b".encode("tkv-utf-8", "replace") == b"a?b"
    # UTF-16 never holds a lone surrogate: it is unconvertible there too.
    assert "a\ud800b".encode("tkv-utf-16le", "replace") == b"a\x00?\x00b\x00"
    with pytest.raises(UnicodeEncodeError) as e:
        "a\ud800b".encode("tkv-utf-16le")
    assert e.value.start == 1
    with pytest.raises(UnicodeEncodeError) as e:
        "ab\ud800".encode("tkv-utf-8")
    assert e.value.start == 2
    assert "ab\ud800".encode("tkv-utf-8", "replace") == b"ab?"
    assert "ab\ud800".encode("tkv-iso-2022-jp", "replace") == b"ab\x1b$B!)\x1b(B"

    data = b"ab\xff\xfecd"
    assert data.decode("tkv-cp932", "replace") == "ab?cd"
    assert data.decode("tkv-cp932", "ignore") == "abcd"
    with pytest.raises(UnicodeDecodeError) as e:
        data.decode("tkv-cp932")
    assert (e.value.start, e.value.encoding) == (2, "tkv-cp932")
    with pytest.raises(UnicodeDecodeError):
        b"ab\x82".decode("tkv-shift-jis")
    assert b"ab\x82".decode("tkv-shift-jis", "replace") == "ab?"
    with pytest.raises(ValueError):
        b"ab".decode("tkv-cp932", "backslashreplace")


def test_mark_at_the_start_of_a_text_is_kept():
    assert "\ufeffa".encode("tkv-utf-8") == b"\xef\xbb\xbfa"
    assert "\ufeffa".encode("tkv-utf-8-bom") == b"\xef\xbb\xbf\xef\xbb\xbfa"
    assert "\ufeffa\ud800".encode("tkv-utf-8", "replace") == b"\xef\xbb\xbfa?"
    assert "\ufeffa".encode("tkv-euc-jp", "replace") == b"?a"


def test_judging_codec():
    text = "日本語のテキストです。漢字と仮名の文章。\n"
    for codec in ("cp932", "euc_jp", "iso2022_jp", "utf-16", "utf-8"):
        assert text.encode(codec).decode("tkv") == text
    with pytest.raises(UnicodeDecodeError):
        b"\x82\xa0".decode("tkv")  # Shift_JIS or UTF-16BE
    with pytest.raises(UnicodeError):
        "text".encode("tkv")


@pytest.mark.parametrize("name", ["tkv-eucjp-ms", "tkv-cp51932", "tkv-iso-2022-jp", "tkv-utf-16le-bom",
                                  "tkv-cp932"])
def test_open_reads_and_writes_text_files(tmp_path, name):
    t = tkv.codec_names()[name]
    text = _text_for(t) * 500
    path = tmp_path / "text"
    with open(path, "w", encoding=name, newline="") as f:
        for line in text.splitlines(keepends=True):
            f.write(line)
    data = path.read_bytes()
    assert tkv.decode(data, t) == text
    assert data == tkv.convert(text.encode(), t, from_="u8") or t == Type.JIS  # escapes repeat per write
    with open(path, encoding=name, newline="") as f:
        assert f.read() == text
    with open(path, encoding="tkv", newline="") as f:
        assert f.read() == text
    with open(path, encoding=name, newline="") as f:
        assert f.readline() == text.splitlines(keepends=True)[0]
    assert io.TextIOWrapper(io.BytesIO(data), encoding=name, newline="").read() == text


UNICODE_FORMS = [(20, "utf-8"), (21, "utf-8"), (22, "utf-16-be"), (23, "utf-16-be"), (24, "utf-16-le"),
                 (25, "utf-16-le"), (26, "utf-32-be"), (27, "utf-32-be"), (28, "utf-32-le"), (29, "utf-32-le")]
MARKS = [b"", codecs.BOM_UTF8, codecs.BOM_UTF16_BE, codecs.BOM_UTF16_LE, codecs.BOM_UTF32_BE, codecs.BOM_UTF32_LE]


@pytest.mark.parametrize("t,form", UNICODE_FORMS, ids=[n for _, n in UNICODE_FORMS])
def test_unicode_input_read_by_python_as_by_the_library(t, form):
    # Valid Unicode input given as such is decoded by Python's own decoder:
    # it must give what the library gives, whatever mark comes first.
    every = "".join(map(chr, range(0x10FFFF + 1))).encode(form, "surrogatepass").replace(
        "\ud800".encode(form, "surrogatepass"), b"")  # one lone surrogate kept out
    bodies = [every, "a\ud800b".encode(form, "surrogatepass"), "\ufeffa".encode(form), b"abc"]
    for mark in MARKS:
        for body in bodies:
            data = mark + body
            status, _, text, raw = tkv._native.decode(data, t, True, False)
            if status == 0:
                assert tkv.decode(data, t) == text
            else:
                with pytest.raises(tkv.TruncatedInputError):
                    tkv.decode(data, t)


@pytest.mark.parametrize("t", range(1, 14))
def test_ascii_read_and_written_by_python_as_by_the_library(t):
    # ASCII text in a legacy type is decoded and encoded by Python's ASCII
    # codec: it must give what the library gives (ISO-2022-JP's shift bytes
    # go to the library).
    for data in (bytes(range(128)) * 2, bytes(b for b in range(128) if b not in (0x1B, 0x0E, 0x0F)), b"a\r\nb"):
        status, _, text, _ = tkv._native.decode(data, t, True, False)
        assert status == 0 and tkv.decode(data, t) == text
        if t > 1:
            name = tkv._codecs.CANONICAL[t]
            assert text.encode(name) == tkv._native.convert(text.encode("utf-16-le"), 24, t, True, 0, False, False,
                                                             False)[2]


@pytest.mark.parametrize("name", ["tkv-cp932", "tkv-euc-jis-2004", "tkv-utf-16le", "tkv-utf-8", "tkv-iso-2022-jp", "tkv-cp50221"])
def test_tell_and_seek_return_to_each_line(tmp_path, name):
    # Lines of uneven length, so that TextIOWrapper's pieces end inside
    # characters; tell() after each line must bring seek() back there.
    t = tkv.codec_names()[name]
    line = _text_for(t).replace("\r\n", " ").replace("\n", " ")
    lines = [line * (i % 7 + 1) + "%d\n" % i for i in range(150)]
    path = tmp_path / "text"
    path.write_bytes(tkv.convert("".join(lines).encode(), t, from_="u8"))
    with open(path, encoding=name, newline="") as f:
        marks = []
        for _ in lines:
            marks.append(f.tell())
            assert f.readline()
        assert f.readline() == ""
        for i in (149, 0, 123, 7, 61):
            f.seek(marks[i])
            assert [f.readline(), f.readline()] == lines[i:i + 2] + [""] * (i == 149)


@pytest.mark.parametrize("name", ["tkv-iso-2022-jp", "tkv-cp50221", "tkv-iso-2022-jp-2004"])
def test_state_of_a_decoder_carries_the_shift_state(name):
    # Split anywhere, a fresh decoder given the first one's state decodes the
    # rest as the whole is decoded: designations, SO and SI included.
    data = (b"a\x1b$B$\"$$\x1b(Jb\x0e12\x0fc\x1b$B$\"\x0e1\x1b(B2\x0f3\x1b$B$\"\x1b(I12\x1b(B\n"
            + "日本語のｶﾀｶﾅ\n".encode(name, "replace"))
    whole = data.decode(name, "replace")
    for i in range(len(data) + 1):
        first = codecs.getincrementaldecoder(name)("replace")
        head = first.decode(data[:i])
        second = codecs.getincrementaldecoder(name)("replace")
        second.setstate(first.getstate())
        assert head + second.decode(data[i:], True) == whole, i
