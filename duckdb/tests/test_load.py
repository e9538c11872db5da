def test_loads(con):
    assert con.execute("select tkv_decode('abc'::blob)").fetchone()[0] == "abc"
