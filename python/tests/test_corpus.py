"""The package gives the library's results: every test text, judged and
converted to every type, against the tkv tool driving the same library."""

import codecs

import pytest

import tkv
from conftest import ROOT, TOOL_NAMES, data_files

# Characters that separate the variants (NEC and IBM extensions, JIS X 0213,
# mappings that differ between variants), some no Japanese encoding has, and
# half-width and decomposed kana for the options.
SPECIALS = "①Ⅱ㈱№∵～－∥￢＼¦纊褜鍈 ｶﾞｷﾟ ｱｲｳ か\u3099は\u309a 𠀋𡈽 ♪é😀\r\n\r"

VARIANTS = [2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29]


@pytest.fixture(scope="module")
def variant_texts(tool, tmp_path_factory):
    """The same text written in every type by the tool."""
    d = tmp_path_factory.mktemp("variants")
    src = d / "source.utf8"
    src.write_bytes(((ROOT / "tests" / "data" / "legacy" / "ja_text.txt").read_text("utf-8") + SPECIALS).encode())
    paths = {}
    for t in VARIANTS:
        status, out, _, err = tool.convert(src, t, from_=20)
        assert status in (0, 1), err
        p = d / ("variant." + TOOL_NAMES[t])
        p.write_bytes(out)
        paths[t] = p
    return paths


def _compare(tool, path, to, from_=None, options=(), **kwargs):
    """A description of how the package's conversion differs from the
    tool's, or None."""
    data = path.read_bytes()
    status, expected, record, err = tool.convert(path, to, from_, options)
    try:
        got = tkv.convert(data, to, from_=from_, **kwargs)
    except tkv.UndecidedError:
        return None if status == 2 and "cannot be determined" in err else "undecided, tool: %r" % err
    except tkv.TruncatedInputError as e:
        if status == 2 and "Unexpected EOF" in err and e.output == expected:
            return None
        return "truncated, tool: %r" % err
    if status not in (0, 1):
        return "converted, tool failed: %r" % err
    if got != expected:
        return "output differs (%d bytes, tool %d)" % (len(got), len(expected))
    # Strict stops at the first unconvertible character, which the tool's
    # record names too, with everything before it converted.
    try:
        tkv.convert(data, to, from_=from_, errors="strict", **kwargs)
        first = None
    except tkv.UnconvertibleError as e:
        first = (e.record.first_index, e.record.first_code)
        # ISO-2022-JP output that stops returns to ASCII first.
        head = e.output[:-3] if 2 <= to <= 5 and e.output.endswith(b"\x1b(B") else e.output
        if not expected.startswith(head):
            return "strict output is not the start of the whole output"
    want = (record.first_index, record.first_code) if record and record.count else None
    if first != want:
        return "first unconvertible %r, tool %r" % (first, want)
    return None


@pytest.mark.parametrize("path", data_files(), ids=lambda p: p.parent.name + "/" + p.name)
def test_files_judged_and_converted_to_every_type(tool, path):
    data = path.read_bytes()
    d = tkv.detect(data)
    types, kinds = tool.judge(path)
    assert set(d.candidates) == types
    assert d.line_endings == (kinds or frozenset())

    diffs = {to: _compare(tool, path, to) for to in TOOL_NAMES}
    assert {to: why for to, why in diffs.items() if why} == {}


def _expected_text(tool, path, from_=None):
    """The text the library gives: UTF-16LE output, or UTF-8 for UTF-16 and
    UTF-32 input (the forms the package decodes through)."""
    source = from_ if from_ is not None else tkv.detect(path.read_bytes()).type
    utf = 22 <= source <= 29
    status, out, _, err = tool.convert(path, 20 if utf else 24, from_)
    if status not in (0, 1):
        return None
    return out.decode("utf-8" if utf else "utf-16-le", "surrogatepass")


@pytest.mark.parametrize("path", data_files(), ids=lambda p: p.parent.name + "/" + p.name)
def test_files_decoded(tool, path):
    expected = _expected_text(tool, path)
    if expected is None:
        with pytest.raises((tkv.UndecidedError, tkv.TruncatedInputError)):
            tkv.decode(path.read_bytes())
    else:
        assert tkv.decode(path.read_bytes()) == expected


@pytest.mark.parametrize("source", VARIANTS, ids=lambda t: TOOL_NAMES[t])
def test_every_variant_read_as_given_to_every_type(tool, variant_texts, source):
    path = variant_texts[source]
    diffs = {to: _compare(tool, path, to, from_=source) for to in TOOL_NAMES}
    assert {to: why for to, why in diffs.items() if why} == {}
    assert tkv.decode(path.read_bytes(), source) == _expected_text(tool, path, source)
    assert path.read_bytes().decode(tkv._codecs.CANONICAL[source], "replace") == _expected_text(tool, path, source)


OPTIONS = [
    (["-L", "a"], dict(line_endings="LF")),
    (["-L", "d"], dict(line_endings="CR")),
    (["-L", "ad"], dict(line_endings="CRLF")),
    (["-k"], dict(widen_katakana=True)),
    (["-m"], dict(compose=True)),
    (["-k", "-m", "-L", "ad"], dict(widen_katakana=True, compose=True, line_endings="crlf")),
]


@pytest.mark.parametrize("options,kwargs", OPTIONS, ids=lambda o: " ".join(o) if isinstance(o, list) else "")
@pytest.mark.parametrize("source", [6, 12, 2, 20, 25], ids=lambda t: TOOL_NAMES[t])
def test_options_as_the_tool(tool, variant_texts, source, options, kwargs):
    path = variant_texts[source]
    diffs = {to: _compare(tool, path, to, source, options, **kwargs) for to in (2, 7, 11, 20, 24, 29)}
    assert {to: why for to, why in diffs.items() if why} == {}


def test_ignore_as_the_tool_with_Q(tool, variant_texts):
    path = variant_texts[20]
    for to in (2, 6, 9, 12):
        _, expected, _, _ = tool.convert(path, to, 20, ["-Q"])
        assert tkv.convert(path.read_bytes(), to, from_=20, errors="ignore") == expected


@pytest.mark.parametrize("target", VARIANTS, ids=lambda t: TOOL_NAMES[t])
def test_codec_encoding_as_the_tool(tool, variant_texts, target):
    # str goes to the library in another form (or to Python's own encoder for
    # Unicode targets); the bytes must be those of a conversion from UTF-8.
    source = variant_texts[20]
    text = source.read_bytes().decode("utf-8")
    _, expected, record, _ = tool.convert(source, target, 20)
    assert text.encode(tkv._codecs.CANONICAL[target], "replace") == expected
    if record is None:
        assert text.encode(tkv._codecs.CANONICAL[target], "strict") == expected


@pytest.mark.parametrize("target", [20, 21, 22, 23, 24, 25, 26, 27, 28, 29], ids=lambda t: TOOL_NAMES[t])
def test_unicode_targets_written_by_python_as_by_the_library(tool, tmp_path, target):
    # Text for Unicode targets goes to Python's own encoders: every code
    # point must come out as the library writes it.
    text = "\ufeff" + "".join(chr(c) for c in range(0x110000) if not 0xD800 <= c < 0xE000)
    source = tmp_path / "every.utf8"
    source.write_bytes(codecs.BOM_UTF8 + text.encode())
    _, expected, record, _ = tool.convert(source, target, 21)
    assert record is None
    assert text.encode(tkv._codecs.CANONICAL[target]) == expected
