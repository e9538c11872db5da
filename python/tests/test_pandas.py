"""pandas reads through the codecs unchanged."""

import io

import pytest

pd = pytest.importorskip("pandas", reason="pandas is not installed")


@pytest.mark.parametrize("encoding", ["tkv-cp932", "tkv"])
def test_read_csv(tmp_path, encoding):
    # Quoted fields over several lines, and more rows than the parser reads
    # in one piece, so that pieces end inside characters and inside fields.
    rows = ["番号,品名,備考"]
    for i in range(40000):
        note = '"①から⑳まで、\n㈱ﾃｽﾄの""見本"""' if i % 97 == 0 else "ｶﾀｶﾅと漢字%d" % i
        rows.append("%d,商品・%s,%s" % (i, "髙" * (i % 5), note))
    text = "\r\n".join(rows) + "\r\n"
    data = text.encode("tkv-cp932")
    assert len(data) > 1 << 20
    path = tmp_path / "sales.csv"
    path.write_bytes(data)
    got = pd.read_csv(path, encoding=encoding)
    want = pd.read_csv(io.StringIO(text))
    pd.testing.assert_frame_equal(got, want)
    assert got["備考"][97] == '①から⑳まで、\n㈱ﾃｽﾄの"見本"'
    # Read in pieces of rows, as for files larger than memory.
    pieces = pd.read_csv(path, encoding=encoding, chunksize=9000)
    pd.testing.assert_frame_equal(pd.concat(pieces), want)
