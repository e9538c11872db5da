"""tkv_detect, tkv_decode and tkv_encode against the tkv tool."""
import duckdb
import pytest

from conftest import run_tool, tool_convert, tool_type_names

TEXT = "日本語のテキスト、ｶﾀｶﾅ、①②髙﨑∵\r\nSecond line: ¥100 — 〜\n".encode("utf-8")


def test_detect_a_folder_of_mixed_files_like_the_tool(con, tmp_path):
    # One file per encoding (and an empty and an ASCII one), judged in one
    # query with read_blob.
    files = {"empty.txt": b"", "ascii.txt": b"plain ascii\r\n"}
    for _, formal in tool_type_names():
        files["f_%s.txt" % formal] = tool_convert(TEXT, "u8", formal)
    for name, data in files.items():
        (tmp_path / name).write_bytes(data)
    rows = con.execute(
        "select parse_filename(filename), d.type, d.name, d.candidates, d.line_endings "
        "from (select filename, tkv_detect(content) as d from read_blob(?))",
        [str(tmp_path / "*")],
    ).fetchall()
    assert len(rows) == len(files)
    norm = lambda n: n.lower().replace("_", "-")
    decided = 0
    for name, judged, formal, candidates, line_endings in rows:
        # The tool prints the type, or with -A every candidate.
        tool = run_tool("-A", "-h", str(tmp_path / name), ok=(0, 1)).decode().strip()
        # The tool names empty input "empty", which is no type.
        assert [norm(c) for c in candidates] == [norm(c) for c in tool.split(", ") if norm(c) != "empty"], name
        assert (formal is not None) == (0 < judged < 64), name
        if formal is not None:
            decided += 1
            assert candidates == [formal]
            assert line_endings == (["CRLF"] if name == "ascii.txt" else ["LF", "CRLF"]), name
        else:
            assert line_endings == []
    assert decided >= len(files) // 2
    empty = [r for r in rows if r[0] == "empty.txt"][0]
    assert empty[1:] == (0, None, [], [])


ALL_NAMES = [name for shorts, formal in tool_type_names() for name in [*shorts, formal]]


@pytest.mark.parametrize("name", ALL_NAMES)
def test_decode_and_encode_each_type_like_the_tool(con, name):
    # Every name the tool accepts, short or formal, means the same type here.
    encoded = tool_convert(TEXT, "u8", name)
    expected = tool_convert(encoded, name, "u8").decode("utf-8")
    assert con.execute("select tkv_decode(?, ?)", [encoded, name]).fetchone()[0] == expected
    assert con.execute("select tkv_decode(?, ?)", [encoded, name.upper()]).fetchone()[0] == expected
    assert con.execute("select tkv_encode(?, ?)", [TEXT.decode(), name]).fetchone()[0] == encoded


def test_decode_judges_when_no_type_is_given(con):
    sjis = tool_convert(TEXT, "u8", "CP932")
    assert con.execute("select tkv_decode(?)", [sjis]).fetchone()[0] == tool_convert(sjis, "CP932", "u8").decode()
    assert con.execute("select tkv_decode(''::blob)").fetchone()[0] == ""


def test_bad_bytes_become_the_substitute(con):
    # 0x81 0x20: a lead byte without its trail; 0xED 0x95: an NEC-selected
    # IBM code CP932 decodes to nothing here.
    data = b"ok\x81 x\xed\x95y\n"
    out = con.execute("select tkv_decode(?, 'CP932')", [data]).fetchone()[0]
    assert out == tool_convert(data, "CP932", "u8").decode()
    assert "?" in out and out.startswith("ok") and out.endswith("y\n")


def test_errors_and_nulls(con):
    with pytest.raises(duckdb.InvalidInputException, match="no code type is named"):
        con.execute("select tkv_decode('abc'::blob, 'latin-9')").fetchall()
    with pytest.raises(duckdb.InvalidInputException, match="no code type is named"):
        con.execute("select tkv_encode('abc', 'nope')").fetchall()
    # Bytes that read as Shift_JIS and as UTF-16BE alike: undecided.
    undecided = b"\x82\xa0\x82\xa0"
    assert run_tool("-A", data=undecided, ok=(0, 1)).decode().strip().lower() == "shift_jis, utf-16be"
    with pytest.raises(duckdb.InvalidInputException, match="could be any of Shift_JIS, UTF-16BE;"):
        con.execute("select tkv_decode(?)", [undecided]).fetchall()
    # A character cut at the end.
    with pytest.raises(duckdb.InvalidInputException, match="ends inside a character"):
        con.execute("select tkv_decode('\\x82'::blob, 'CP932')").fetchall()
    assert con.execute("select tkv_decode(NULL::blob), tkv_decode('a'::blob, NULL), tkv_encode(NULL, 'CP932'), "
                       "tkv_detect(NULL)").fetchone() == (None, None, None, None)
