#!/usr/bin/env python3
"""Writes the judging fixtures of this directory from prose.txt (UTF-8, text
written for these tests): the same prose in Shift_JIS, EUC-JP, ISO-2022-JP
and UTF-16 in both byte orders without a byte-order mark.

    python3 tests/data/judge/make_fixtures.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ENCODINGS = {
    "prose.sjis": "shift_jis",
    "prose.eucjp": "euc_jp",
    "prose.jis": "iso2022_jp",
    "prose.utf16le": "utf-16-le",
    "prose.utf16be": "utf-16-be",
}

text = open(os.path.join(HERE, "prose.txt"), encoding="utf-8").read()
for name, codec in ENCODINGS.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(text.encode(codec))
