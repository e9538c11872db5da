"""read_csv through the "tkv-<name>" encodings."""
import csv
import io
import random

import duckdb
import pytest

from conftest import tool_convert, tool_type_names

# A CP932 CSV: NEC row 13 (① at 0x8740, Ⅰ at 0x8754, № at 0x8782), IBM
# extensions (髙 at 0xFBFC, 﨑 at 0xFAB1), half-width katakana, quoted fields
# with commas, quotes and CRLF line breaks inside.
CP932_CSV = (
    "id,name,note\r\n".encode("cp932")
    + b"1,\x87\x40\x87\x54\x87\x82," + '"髙﨑さん\r\nの住所, 東京"'.replace("髙", "\x00").replace("﨑", "\x01")
    .encode("cp932").replace(b"\x00", b"\xfb\xfc").replace(b"\x01", b"\xfa\xb1")
    + b"\r\n"
    + '2,ｶﾀｶﾅﾃｽﾄ,"ﾊﾝｶｸ ""引用"" 付き"\r\n'.encode("cp932")
    + '3,表示,"三行の\r\nフィールド\r\nです"\r\n'.encode("cp932")
)


def csv_rows(text: str):
    return [tuple(r) for r in csv.reader(io.StringIO(text, newline=""))][1:]


def read(con, path, encoding, **options):
    opts = "".join(", %s=%s" % (k, v) for k, v in options.items())
    return con.execute(
        "select * from read_csv(?, encoding=?, header=true, all_varchar=true, delim=',', quote='\"'%s)" % opts,
        [path, encoding],
    ).fetchall()


def test_cp932_csv_with_nec_ibm_characters_katakana_and_multiline_fields(con, tmp_path):
    path = tmp_path / "cp932.csv"
    path.write_bytes(CP932_CSV)
    expected = csv_rows(CP932_CSV.decode("cp932"))
    assert expected[0] == ("1", "①Ⅰ№", "髙﨑さん\r\nの住所, 東京")
    assert read(con, str(path), "tkv-cp932") == expected
    # Reading stopped early, then again; two files at once.
    assert con.execute("select * from read_csv(?, encoding='tkv-cp932', all_varchar=true) limit 1",
                       [str(path)]).fetchall() == expected[:1]
    assert read(con, str(path), "tkv-CP932") == expected
    other = tmp_path / "other.csv"
    other.write_bytes(CP932_CSV)
    both = con.execute("select * from read_csv([?, ?], encoding='tkv-s1', all_varchar=true)",
                       [str(path), str(other)]).fetchall()
    assert sorted(both) == sorted(expected * 2)
    # COPY FROM reads through the same encodings.
    con.execute("create table t (id varchar, name varchar, note varchar)")
    con.execute("copy t from '%s' (encoding 'tkv-cp932', header)" % str(path).replace("'", "''"))
    assert con.execute("select * from t").fetchall() == expected


def test_every_name_of_the_tool_is_an_encoding(con, tmp_path):
    # DuckDB lists the encodings it knows when it is given one it does not.
    (tmp_path / "x.csv").write_bytes(b"a\n")
    with pytest.raises(duckdb.InvalidInputException) as error:
        con.execute("select * from read_csv(?, encoding='tkv-no-such')", [str(tmp_path / "x.csv")])
    listed = {line[3:].lower() for line in str(error.value).splitlines() if line.startswith("*  tkv-")}
    for shorts, formal in tool_type_names():
        for name in [*shorts, formal]:
            assert "tkv-" + name.lower() in listed


CSV_TEXT = 'id,text\n1,"日本語, ｶﾀｶﾅ ①"\n2,"二行の\nフィールド"\n3,plain ASCII\n4,"¥〜—髙"\n'.encode("utf-8")


@pytest.mark.parametrize("formal", [formal for _, formal in tool_type_names()])
def test_each_type_through_read_csv_like_the_tool(con, tmp_path, formal):
    encoded = tool_convert(CSV_TEXT, "u8", formal)
    path = tmp_path / "data.csv"
    path.write_bytes(encoded)
    expected = csv_rows(tool_convert(encoded, formal, "u8").decode("utf-8"))
    assert len(expected) == 4
    assert read(con, str(path), "tkv-" + formal) == expected


@pytest.mark.parametrize("formal", ["ISO-2022-JP", "EUC-JIS-2004", "UTF-16LE", "UTF-32BE-BOM"])
def test_shift_states_and_wide_units_across_small_buffers(con, tmp_path, formal):
    # About 1 MiB in buffers of 262146 bytes, a size that is no multiple of
    # four: escape sequences, three-byte EUC codes, UTF-16 and UTF-32 units
    # cut at the buffer ends.  Single-threaded: with such a buffer size
    # DuckDB's parallel reader misreads quoted line breaks in plain UTF-8
    # files too.
    body = "".join('%d,"日本語のテキスト%d、①②\n次の行、ｶﾀｶﾅ ¥〜"\n' % (i, i % 97) for i in range(20000))
    encoded = tool_convert(("id,text\n" + body).encode("utf-8"), "u8", formal)
    assert len(encoded) > 3 * 262146
    path = tmp_path / "data.csv"
    path.write_bytes(encoded)
    expected = csv_rows(tool_convert(encoded, formal, "u8").decode("utf-8"))
    assert read(con, str(path), "tkv-" + formal, buffer_size=262146, max_line_size=65536,
                parallel="false") == expected


def test_a_bad_byte_gives_the_substitute(con, tmp_path):
    # A lead byte before a line feed (which still ends the row), and a code
    # CP932 maps to nothing.
    data = b"a,b\n1,x\x81\n2,y\xed\x95z\n"
    path = tmp_path / "bad.csv"
    path.write_bytes(data)
    expected = csv_rows(tool_convert(data, "CP932", "u8").decode("utf-8"))
    assert expected == [("1", "x?"), ("2", "y?z")]
    assert read(con, str(path), "tkv-cp932") == expected
    # A file that ends inside a character is an error, and the next read of
    # a file goes on as usual.
    cut = tmp_path / "cut.csv"
    cut.write_bytes(b"a,b\n1,x\x82")
    with pytest.raises(duckdb.InvalidInputException, match="ends inside a character"):
        read(con, str(cut), "tkv-cp932")
    assert read(con, str(path), "tkv-cp932") == expected


def straddling_csv(size: int) -> bytes:
    """A CP932 file of about `size` bytes made, after a header of five bytes,
    of two-byte pieces only: every character is two bytes (kanji, NEC and
    IBM codes, a pair of half-width katakana) and so is every line break
    (CRLF) and the ASCII pair "ab".  Every even offset past the header
    therefore falls inside a character or a CRLF, and so does every
    boundary of DuckDB's encoded buffers, whose size is even."""
    units = [c.encode("cp932") for c in "日本語漢字表示能力ｶﾀﾊﾝab"]
    pairs = [units[i] + units[i + 1] for i in (9, 11)]  # ｶﾀ and ﾊﾝ; "ab" below
    pool = [u for u in units if len(u) == 2] + pairs + [b"ab", b"\x87\x40", b"\x87\x82", b"\xfb\xfc", b"\xfa\xb1"]
    rng = random.Random(7)
    lines = [b"".join(rng.choice(pool) for _ in range(rng.randrange(1, 200))) + b"\r\n" for _ in range(4099)]
    out = [b"abc\r\n"]
    total = 5
    i = 0
    while total < size:
        out.append(lines[i % len(lines)])
        total += len(out[-1])
        i += 1
    return b"".join(out)


@pytest.mark.parametrize("options", [{}, {"buffer_size": 262144, "max_line_size": 65536}],
                         ids=["default buffers", "256 KiB buffers"])
def test_64_mib_with_characters_across_every_buffer_boundary(con, tmp_path, options):
    data = straddling_csv(64 << 20)
    path = tmp_path / "big.csv"
    path.write_bytes(data)
    expected = data.decode("cp932").split("\r\n")[1:-1]
    del data
    opts = "".join(", %s=%s" % (k, v) for k, v in options.items())
    got = con.execute(
        "select abc from read_csv(?, encoding='tkv-cp932', header=true, delim='|', quote='', escape='', "
        "columns={'abc': 'VARCHAR'}%s)" % opts,
        [str(path)],
    ).fetchall()
    assert len(got) == len(expected)
    assert [r[0] for r in got] == expected
