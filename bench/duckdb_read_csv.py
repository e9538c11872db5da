#!/usr/bin/env python3
"""read_csv of a 200 MiB CP932 CSV through the DuckDB extension
(encoding='tkv-cp932') against DuckDB reading the same CSV already in UTF-8
(the floor: DuckDB's own reader with no decoding).

Run with the Python of the extension's build (it has the pinned DuckDB):

    cmake --workflow --preset duckdb
    build/duckdb/duckdb/venv/bin/python bench/duckdb_read_csv.py

The CSV (bench/work/duckdb/, git ignores it) has two columns, a number and
a quoted line of bench/gen_text.py's CP932 text (NEC row 13 and IBM
extension characters, half-width katakana), CRLF line ends; the UTF-8 copy
is Python's cp932 decoding of it.  Each query counts the rows and sums the
lengths of the text column; the time is the best of --runs.
"""
import argparse
import os
import subprocess
import sys
import time

import duckdb

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def make_files(work: str, size: int):
    cp932 = os.path.join(work, "cp932.csv")
    utf8 = os.path.join(work, "utf8.csv")
    if os.path.exists(cp932) and os.path.getsize(cp932) >= size and os.path.exists(utf8):
        return cp932, utf8
    subprocess.run([sys.executable, os.path.join(HERE, "gen_text.py")], check=True)
    with open(os.path.join(HERE, "work", "cp932.txt"), "rb") as f:
        lines = f.read().split(b"\n")[:-1]
    out = [b"id,text\r\n"]
    total = len(out[0])
    i = 0
    while total < size:
        line = lines[i % len(lines)]
        row = b'%d,"%s"\r\n' % (i, line.replace(b'"', b'""'))
        out.append(row)
        total += len(row)
        i += 1
    data = b"".join(out)
    os.makedirs(work, exist_ok=True)
    with open(cp932, "wb") as f:
        f.write(data)
    with open(utf8, "wb") as f:
        f.write(data.decode("cp932").encode("utf-8"))
    return cp932, utf8


def best(con, sql: str, args, runs: int):
    times = []
    result = None
    for _ in range(runs):
        start = time.perf_counter()
        result = con.execute(sql, args).fetchall()
        times.append(time.perf_counter() - start)
    return min(times), result


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--extension", default=os.path.join(ROOT, "build", "duckdb", "duckdb", "tkv.duckdb_extension"))
    ap.add_argument("--work", default=os.path.join(HERE, "work", "duckdb"))
    ap.add_argument("--size", type=int, default=200 << 20)
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()

    cp932, utf8 = make_files(args.work, args.size)
    con = duckdb.connect(config={"allow_unsigned_extensions": "true"})
    con.execute("LOAD '%s'" % args.extension.replace("'", "''"))
    query = ("select count(*), sum(length(text)) from read_csv(?, encoding=?, header=true, delim=',', quote='\"', "
             "columns={'id': 'BIGINT', 'text': 'VARCHAR'})")
    rows = []
    for label, path, encoding in [("UTF-8 file, DuckDB's reader (floor)", utf8, "utf-8"),
                                  ("CP932 file, encoding='tkv-cp932'", cp932, "tkv-cp932")]:
        seconds, result = best(con, query, [path, encoding], args.runs)
        rows.append((label, os.path.getsize(path), seconds, result))
    assert rows[0][3] == rows[1][3], rows
    print("DuckDB %s, %d rows, best of %d" % (duckdb.__version__, rows[0][3][0][0], args.runs))
    print("| read_csv of | MiB | s | MiB/s of the file |")
    print("|---|---|---|---|")
    for label, size, seconds, _ in rows:
        print("| %s | %.0f | %.2f | %.0f |" % (label, size / 2**20, seconds, size / 2**20 / seconds))
    print("ratio (tkv-cp932 / floor): %.2f" % (rows[1][2] / rows[0][2]))


if __name__ == "__main__":
    main()
