#!/usr/bin/env python3
"""Writes cases.json: the table of cases that every front end runs.

The C library's tests, the tool's tests, pytest, JUnit and node:test all read
the same table, so the front ends give the same answers.  Expected bytes come
from Python's codecs wherever a codec of the same repertoire exists; the
substitutes and records are the library's own rules (a substitute "?" for
every character the target cannot hold, counted, with the input position and
code of the first and the last).

    make_cases.py > cases.json
"""
import json
import sys

CONVERSIONS = []
DETECTIONS = []

# Python codecs with the same repertoire as a code type (by formal name).
PY = {
    "Shift_JIS": "shift_jis", "CP932": "cp932", "Shift_JIS-2004": "shift_jis_2004",
    "EUC-JP": "euc_jp", "EUC-JIS-2004": "euc_jis_2004", "ISO-2022-JP": "iso2022_jp",
    "ISO-2022-JP-2004": "iso2022_jp_2004", "UTF-8": "utf-8", "UTF-16LE": "utf-16-le",
    "UTF-16BE": "utf-16-be", "UTF-32LE": "utf-32-le", "UTF-32BE": "utf-32-be",
}
BOMS = {"UTF-8-BOM": ("UTF-8", b"\xef\xbb\xbf"), "UTF-16LE-BOM": ("UTF-16LE", b"\xff\xfe"),
        "UTF-16BE-BOM": ("UTF-16BE", b"\xfe\xff"), "UTF-32LE-BOM": ("UTF-32LE", b"\xff\xfe\x00\x00"),
        "UTF-32BE-BOM": ("UTF-32BE", b"\x00\x00\xfe\xff")}


def enc(text, name):
    if name in BOMS:
        base, mark = BOMS[name]
        return mark + text.encode(PY[base])
    return text.encode(PY[name])


def record(count=0, first=None, last=None):
    """first/last: (input offset, code)."""
    if count == 0:
        return {"count": 0}
    last = last or first
    return {"count": count, "first_index": first[0], "first_code": first[1],
            "last_index": last[0], "last_code": last[1]}


def conv(name, data, to, out, *, frm=None, type_=None, result=0, rec=None, errors="replace",
         newline="keep", widen=False, compose=False, hint=None):
    case = {"name": name, "input": data.hex(), "from": frm, "to": to, "errors": errors,
            "newline": newline, "widen": widen, "compose": compose, "output": out.hex(),
            "result": result, "type": type_ or frm, "record": rec or record()}
    if hint:
        case["hint"] = hint
    CONVERSIONS.append(case)


def detect(name, data, type_, candidates, newlines=(), hint=None):
    case = {"name": name, "input": data.hex(), "type": type_, "candidates": list(candidates),
            "newlines": list(newlines)}
    if hint:
        case["hint"] = hint
    DETECTIONS.append(case)


JA = "日本語のテキストです。\n"

# --- Every family, forced, both ways through UTF-8 ---------------------------
for src in ["Shift_JIS", "CP932", "Shift_JIS-2004", "EUC-JP", "EUC-JIS-2004", "ISO-2022-JP",
            "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"]:
    conv(f"{src} to UTF-8", enc(JA, src), "UTF-8", enc(JA, "UTF-8"), frm=src)
    conv(f"UTF-8 to {src}", enc(JA, "UTF-8"), src, enc(JA, src), frm="UTF-8")
for marked in BOMS:
    conv(f"UTF-8 to {marked}", enc(JA, "UTF-8"), marked, enc(JA, marked), frm="UTF-8")
    conv(f"{marked} to UTF-8", enc(JA, marked), "UTF-8", enc(JA, "UTF-8"), frm=marked)

# The members of a family differ where their repertoires do.
WAVE = "\u301c"  # 0x8160 in Shift_JIS, U+FF5E in CP932
conv("Shift_JIS 8160 is the wave dash", b"\x81\x60", "UTF-8", WAVE.encode(), frm="Shift_JIS")
conv("CP932 8160 is the full-width tilde", b"\x81\x60", "UTF-8", "\uff5e".encode(), frm="CP932")
NEC_IBM = "①髙﨑"
# The codes Windows writes: NEC row 13 and the IBM extensions (FA40..FC4B).
conv("CP932 NEC and IBM rows", bytes.fromhex("8740fbfcfab1"), "UTF-8", NEC_IBM.encode(), frm="CP932")
conv("UTF-8 to CP51932 NEC row", "①".encode(), "CP51932", b"\xad\xa1", frm="UTF-8")

# --- Judged input --------------------------------------------------------------
conv("judged Shift_JIS", enc(JA * 4, "CP932"), "UTF-8", enc(JA * 4, "UTF-8"), type_="CP932",
     hint="CP932")
conv("judged UTF-16LE with a mark", enc(JA, "UTF-16LE-BOM"), "UTF-8", enc(JA, "UTF-8"),
     type_="UTF-16LE-BOM")
# JIS X 0208 text written as ISO-2022-JP takes ESC $ B, which every decoder reads.
conv("judged UTF-8 to ISO-2022-JP", enc(JA, "UTF-8"), "ISO-2022-JP", enc(JA, "ISO-2022-JP"),
     type_="UTF-8")
conv("judged UTF-16LE to ISO-2022-JP", enc(JA, "UTF-16LE-BOM"), "ISO-2022-JP",
     enc(JA, "ISO-2022-JP"), type_="UTF-16LE-BOM")
conv("empty input", b"", "UTF-8", b"", type_="Empty")

# --- Substitutes and records ---------------------------------------------------
# A byte that makes no character with the byte after it does not take an ASCII
# byte with it.
conv("EUC-JP bad byte keeps the ASCII after it", bytes.fromhex("a4a2ff414243"), "UTF-8",
     "あ?ABC".encode(), frm="EUC-JP", rec=record(1, (2, 0xFF)))
conv("Shift_JIS bad byte keeps the ASCII after it", bytes.fromhex("616263804142"), "UTF-8",
     b"abc?AB", frm="Shift_JIS", rec=record(1, (3, 0x80)))
conv("CP932 lead byte keeps the line feed", bytes.fromhex("82a0880a4142"), "UTF-8",
     "あ?\nAB".encode(), frm="CP932", rec=record(1, (2, 0x88)))
conv("Shift_JIS two bad bytes are one substitute", bytes.fromhex("41ffff42"), "UTF-8", b"A?B",
     frm="Shift_JIS", rec=record(1, (1, 0xFFFF)))
conv("character the target lacks", "a①b髙c".encode(), "Shift_JIS", b"a?b?c", frm="UTF-8",
     rec=record(2, (1, 0x2460), (5, 0x9AD9)))
conv("ignore leaves substitutes out but counts", "a①b".encode(), "Shift_JIS", b"ab", frm="UTF-8",
     errors="ignore", rec=record(1, (1, 0x2460)))
conv("ISO-2022-JP output substitute", "a①".encode(), "ISO-2022-JP", b"a\x1b$B!)\x1b(B",
     frm="UTF-8", rec=record(1, (1, 0x2460)))
conv("ISO-2022-JP input 8-bit byte", b"a\xe3b", "UTF-8", b"a?b", frm="ISO-2022-JP",
     rec=record(1, (1, 0xE3)))
conv("EUC-JP C1 bytes to UTF-8", bytes.fromhex("616263808041"), "UTF-8", "abc\x80\x80A".encode(),
     frm="EUC-JP")
conv("EUC-JP C1 byte to Shift_JIS", bytes.fromhex("6180a4a2"), "Shift_JIS", b"a?\x82\xa0",
     frm="EUC-JP", rec=record(1, (1, 0x80)))
conv("EUC-JP C1 bytes stay in EUC-JP", bytes.fromhex("6180a4a2"), "eucJP-ms", bytes.fromhex("6180a4a2"),
     frm="EUC-JP")

# --- Every plane ----------------------------------------------------------------
PLANES = "a\U0001F600\U00020B9F\U00040000\U000E0100\U0010FFFDz"
for src in ["UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"]:
    for dst in ["UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE"]:
        if src != dst:
            conv(f"planes {src} to {dst}", enc(PLANES, src), dst, enc(PLANES, dst), frm=src)
conv("planes UTF-16LE to itself", enc(PLANES, "UTF-16LE"), "UTF-16LE", enc(PLANES, "UTF-16LE"),
     frm="UTF-16LE")
SMILE = "a\U0001F600b"
conv("supplementary character the target lacks", SMILE.encode(), "CP932", b"a?b", frm="UTF-8",
     rec=record(1, (1, 0x1F600)))
conv("supplementary character left out is counted", SMILE.encode(), "CP932", b"ab", frm="UTF-8",
     errors="ignore", rec=record(1, (1, 0x1F600)))
conv("supplementary character from UTF-16 recorded by code point", enc(SMILE, "UTF-16LE"), "EUC-JP",
     b"a?b", frm="UTF-16LE", rec=record(1, (2, 0x1F600)))
conv("plane 2 kanji in Shift_JIS-2004", "\U00020B9F".encode(), "Shift_JIS-2004",
     "\U00020B9F".encode("shift_jis_2004"), frm="UTF-8")

# --- JIS X 0213 characters of two code points -----------------------------------
KA_MARK = "か\u309aト\u309a"
for dst in ["Shift_JIS-2004", "EUC-JIS-2004", "ISO-2022-JP-2004"]:
    conv(f"two code points to {dst}", KA_MARK.encode(), dst, enc(KA_MARK, dst), frm="UTF-8")
    conv(f"two code points from {dst}", enc(KA_MARK, dst), "UTF-8", KA_MARK.encode(), frm=dst)

# --- Error policy strict ----------------------------------------------------------
conv("strict stops at the first unconvertible character", "ab①c".encode(), "Shift_JIS", b"ab",
     frm="UTF-8", errors="strict", result="ECHAR", rec=record(1, (2, 0x2460)))
conv("strict stops at undecodable input", bytes.fromhex("4142ff43"), "UTF-8", b"AB",
     frm="Shift_JIS", errors="strict", result="ECHAR", rec=record(1, (2, 0xFF)))

# --- Input cut inside a character -------------------------------------------------
for src, cut in [("UTF-8", b"ab\xe3\x81"), ("Shift_JIS", b"ab\x82"), ("EUC-JP", b"ab\xa4"),
                 ("UTF-16LE", b"a\x00b\x00c"), ("UTF-32LE", b"a\x00\x00\x00b\x00\x00\x00c\x00")]:
    conv(f"{src} cut at the end", cut, "UTF-16LE", b"a\x00b\x00", frm=src, result="EUEXPEOD")
conv("UTF-16LE cut copied to itself", b"a\x00b\x00c", "UTF-16LE", b"a\x00b\x00", frm="UTF-16LE",
     result="EUEXPEOD")
conv("UTF-16LE cut surrogate pair", enc("ab", "UTF-16LE") + b"\x3d\xd8", "UTF-8", b"ab",
     frm="UTF-16LE", result="EUEXPEOD")

# --- Options -------------------------------------------------------------------------
conv("line endings to LF", b"a\r\nb\rc\n", "UTF-8", b"a\nb\nc\n", frm="Shift_JIS", newline="lf")
conv("line endings to CRLF", b"a\nb\r\n", "UTF-8", b"a\r\nb\r\n", frm="Shift_JIS", newline="crlf")
conv("half-width katakana widened", enc("ｶﾞｷﾞｱ", "Shift_JIS"), "UTF-8", "ガギア".encode(),
     frm="Shift_JIS", widen=True)
conv("half-width katakana kept", enc("ｶﾞｱ", "Shift_JIS"), "UTF-8", "ｶﾞｱ".encode(), frm="Shift_JIS")
# Composition applies to judged input that holds decomposed characters.
conv("decomposed kana composed", "か\u3099は\u309a".encode(), "UTF-8", "がぱ".encode(),
     type_="UTF-8", compose=True)
conv("decomposed kana to Shift_JIS composed", "日本語のか\u3099".encode(), "Shift_JIS",
     enc("日本語のが", "Shift_JIS"),
     type_="UTF-8", compose=True)
conv("decomposed kana kept when forced", "か\u3099".encode(), "UTF-8", "か\u3099".encode(), frm="UTF-8",
     compose=True)

# --- Judging ---------------------------------------------------------------------------
detect("empty", b"", "Empty", [])
detect("ASCII", b"plain text\n", "ASCII", ["ASCII"], ["LF"])
detect("UTF-8", enc(JA * 3, "UTF-8"), "UTF-8", ["UTF-8"], ["LF"])
detect("UTF-8 with a mark", enc(JA, "UTF-8-BOM"), "UTF-8-BOM", ["UTF-8-BOM"], ["LF"])
detect("UTF-16LE with a mark", enc(JA, "UTF-16LE-BOM"), "UTF-16LE-BOM", ["UTF-16LE-BOM"], ["LF"])
detect("UTF-16BE with a mark", enc(JA, "UTF-16BE-BOM"), "UTF-16BE-BOM", ["UTF-16BE-BOM"], ["LF"])
detect("ISO-2022-JP", enc(JA, "ISO-2022-JP"), "ISO-2022-JP", ["ISO-2022-JP"], ["LF"])
detect("CP932 NEC row", enc("①②③の表です。\r\n" * 3, "CP932"), "CP932", ["CP932"], ["CRLF"])
detect("mixed line endings", b"a\r\nb\nc\rd", "ASCII", ["ASCII"], ["LF", "CR", "CRLF"])
detect("hint settles a tie", enc(JA * 3, "EUC-JP"), "EUC-JP", ["EUC-JP"], ["LF"], hint="EUC-JP")


def main():
    json.dump({"conversions": CONVERSIONS, "detections": DETECTIONS}, sys.stdout, indent=1,
              ensure_ascii=False)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
