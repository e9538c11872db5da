#!/usr/bin/env python3
"""Encodes the sample texts of this directory with Python's codecs.

Run once from this directory; the outputs are committed beside the texts and
read by tests/lib/codec/legacy_python_test.cpp.  For every text and codec it writes
<stem>.<codec> (the encoded bytes).  Characters that a codec cannot encode are
never silently dropped: the script stops, so the texts stay in the common
repertoire of the codecs they are used with.
"""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent

# text -> codecs it is encoded with
JOBS = {
    "ja_text.txt": ["shift_jis", "cp932", "shift_jis_2004", "euc_jp",
                    "euc_jis_2004", "iso2022_jp", "iso2022_jp_3",
                    "iso2022_jp_2004", "utf_16_le", "utf_16_be", "utf_32_le"],
    # half-width katakana: Python's ISO-2022-JP codecs cannot write them
    "ja_hankaku.txt": ["shift_jis", "cp932", "shift_jis_2004", "euc_jp",
                       "euc_jis_2004"],
    # JIS X 0213 planes 1 and 2 (the 2004 additions are not in -3)
    "ja_jisx0213.txt": ["shift_jis_2004", "euc_jis_2004", "iso2022_jp_2004"],
    # the 25 characters of a base and a combining mark, with and without
    # their marks
    "ja_pairs.txt": ["shift_jis_2004", "euc_jis_2004", "iso2022_jp_2004",
                     "iso2022_jp_3"],
}


def main():
    for name, codecs in JOBS.items():
        text = (HERE / name).read_text(encoding="utf-8")
        stem = name.rsplit(".", 1)[0]
        for codec in codecs:
            data = text.encode(codec)  # strict: raises on a foreign character
            assert data.decode(codec) == text, (name, codec)
            (HERE / f"{stem}.{codec}").write_bytes(data)
            print(f"{stem}.{codec}: {len(data)} bytes")


if __name__ == "__main__":
    main()
