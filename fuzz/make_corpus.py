#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: the sample texts in every
code type, plus short inputs at the edges of the readers (byte-order marks,
escape sequences, cut-off characters, lone surrogates, decomposed kana).

Each judge seed starts with two control bytes (hint, flags), each convert
seed with four (input type, output type, option bits low and high)."""
import pathlib
import sys

root = pathlib.Path(__file__).resolve().parent
text = (root.parent / "data" / "samples" / "sample.utf8.txt").read_text(encoding="utf-8")
short = text.splitlines()[0] + "\r\nｶﾞｷﾞ半角\rか\u3099う\u3099\n𠂉\n"
plain = short.replace("\u3099", "").replace("𠂉", "")

encodings = [
    (2, "iso2022_jp", plain.replace("ｶﾞｷﾞ", "")),
    (4, "iso2022_jp_2004", plain.replace("ｶﾞｷﾞ", "")),
    (6, "shift_jis", plain),
    (7, "cp932", plain + "①㈱"),
    (8, "shift_jis_2004", plain + "𠂉"),
    (9, "euc_jp", plain),
    (13, "euc_jis_2004", plain + "𠂉"),
    (20, "utf-8", short),
    (21, "utf-8-sig", short),
    (22, "utf-16-be", short),
    (24, "utf-16-le", short),
    (25, "utf-16", short),
    (26, "utf-32-be", short),
    (28, "utf-32-le", short),
]
edges = [
    b"", b"\xef\xbb\xbf", b"\xfe\xff", b"\xff\xfe", b"\xff\xfeA\x00", b"\xff\xfe\x00\x00",
    b"\x00\x00\xfe\xff", b"\x1b", b"\x1b$", b"\x1b$(", b"\x1b$(Q\x2e\x21", b"\x1b(I\x36\x5e",
    b"a\x0e12\x0fb", b"\x82", b"\x8f\xa1", b"\xe3\x81", b"\x80\x80\x80A", b"\xd8\x40\x00A",
    b"\x00\x0d\x00\x0a", b"\x81\x0a", b"\x8e\xb6\x8e\xde", b"\xb6\xde\xca\xdf\xdc\xde",
    b"\xc1\x9c", b"\xf0\xa0\x82\x89", b"\x00\x0e\x01\x00",
]

def write(target, name, data):
    d = root / "corpus" / target
    d.mkdir(parents=True, exist_ok=True)
    (d / name).write_bytes(data)

for type_, codec, t in encodings:
    data = t.encode(codec)
    write("judge", f"{codec}", bytes([0, 1]) + data)
    write("judge", f"{codec}-hint", bytes([type_, 3]) + data)
    for out_type, opts in ((20, 0), (6, 0x11), (2, 0x0c), (13, 0x24), (29, 0x41), (type_, 0x01)):
        write("convert", f"{codec}-to-{out_type}-{opts:x}", bytes([type_, out_type, opts, 0]) + data)
# Texts longer than one input block, so that characters straddle a block
# boundary from the first run on.
long_text = (text * 12)[:4200]
for type_, codec, out_type in ((6, "cp932", 20), (9, "euc_jp", 2), (20, "utf-8", 24), (24, "utf-16-le", 8),
                               (2, "iso2022_jp", 13)):
    data = long_text.replace("髙", "高").replace("﨑", "崎").replace("①②③", "一二三").replace("㈱", "株").encode(codec, errors="replace")
    write("convert", f"long-{codec}-to-{out_type}", bytes([type_, out_type, 0x11, 0]) + data)
    write("judge", f"long-{codec}", bytes([0, 1]) + data)
for i, e in enumerate(edges):
    write("judge", f"edge{i:02}", bytes([0, 1]) + e)
    for src in (6, 9, 2, 20, 22, 28):
        write("convert", f"edge{i:02}-{src}", bytes([src, 20, 0x40, 0]) + e)
        write("convert", f"edge{i:02}-{src}-jis", bytes([src, 2, 0x50, 0]) + e)
print("corpus written", file=sys.stderr)
