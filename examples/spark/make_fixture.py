#!/usr/bin/env python3
"""Writes a small directory tree of Japanese text files in mixed encodings
(and a few awkward cases) for the Spark example's test.  Usage: make_fixture.py DIR"""
import os
import sys

LINES = [
    "日本語の文章を変換します。",
    "かなとカナ、漢字交じりのテキスト。",
    "東京と大阪、春夏秋冬。「括弧」と句読点、ABC abc 123。",
]


def text(n, newline="\n", extra=""):
    return "".join(f"第{i}行：{LINES[i % len(LINES)]}{extra}{newline}" for i in range(n))


def main(root):
    files = {
        "sjis/日記.txt": text(40, "\r\n", "①ｶﾀｶﾅ").encode("cp932"),
        "euc/nested/deep/notes.txt": text(60).encode("euc_jp"),
        "jis/mail.eml": ("Subject: test\n\n" + text(30)).encode("iso2022_jp"),
        "utf8/readme.md": ("# 説明\n" + text(25, extra=" ✓")).encode("utf-8"),
        "utf8/bom.txt": b"\xef\xbb\xbf" + text(10).encode("utf-8"),
        "utf16/le_bom.txt": b"\xff\xfe" + text(20, "\r\n").encode("utf-16-le"),
        "utf16/be.txt": text(20).encode("utf-16-be"),
        "utf32/le.txt": text(5).encode("utf-32-le"),
        "ascii.txt": b"plain ASCII text, nothing else.\n",
        "empty.txt": b"",
        "undecided.bin": b"\x82\xa0",
        # EUC-JP with bytes that decode to nothing: substitutes and a record.
        "broken/euc_bad.txt": text(3).encode("euc_jp") + b"\xff\xfe\xa1\xa2\n",
        # UTF-8 with characters Shift_JIS has no code for does not matter for
        # UTF-8 output, but half-width katakana and CR LF pass through.
        "with space/ファイル 1.txt": text(8, "\r\n", "ﾃｽﾄ").encode("utf-8"),
        # Several input blocks long.
        "big/large_sjis.txt": text(6000).encode("shift_jis"),
    }
    for rel, data in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
