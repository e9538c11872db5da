#!/usr/bin/env python3
"""Writes the conversion corpus in UTF-8, UTF-16BE/LE and UTF-32BE/LE, each
with and without a byte-order mark, using Python's own codecs.  The tests
convert every form into every other and compare byte for byte.

Run from anywhere:  python3 tests/data/convert/make_corpus.py
"""
import codecs
import os

HERE = os.path.dirname(os.path.abspath(__file__))

PARAGRAPHS = [
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。",
    "何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。",
    "東京都千代田区丸の内１－１－１　ＡＢＣビル３階（〒１００－０００５）",
    "ｶﾀｶﾅ ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ ｶﾞｷﾞｸﾞｹﾞｺﾞ ｳﾞ ﾜﾞ ｦﾞ ｰ｡｢｣､･ｧｨｩｪｫｬｭｮｯ",
    "記号：※〒→←↑↓〓∈∋⊆⊇∪∩∧∨￢⇒⇔∀∃∠⊥⌒∂∇≡≒≪≫√∽∝∵∫∬Å‰♯♭♪†‡¶◯",
    "ギリシャ文字 αβγδ ΑΒΓΔ、キリル文字 абвгд АБВГД ёЁ йЙ",
    "補助面の文字：𠀋𠂉𡈽𡌛𡑮𡢽𠮟𩸽𪚲 と絵文字 😀🍣🗾 と 𝄞",
    "半角英数 ABC abc 0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~ と ¥ ‾ ￥ ～ ∥ －",
    "旧字体：國學院　髙橋　﨑　德　彅　濵　德川　と 1/2 ½ ① ② Ⅲ ㈱ ㍻",
    "長い行：" + "いろはにほへとちりぬるをわかよたれそつねならむうゐのおくやまけふこえてあさきゆめみしゑひもせすん" * 3,
    "タブ\tと\tスペース　全角スペース",
    "",
]
ENDINGS = ["\n", "\r\n", "\r"]


def corpus():
    lines = []
    n = 0
    # about 30 KB of UTF-8 (several input blocks), line endings mixed
    while sum(len(s.encode("utf-8")) for s in lines) < 30000:
        p = PARAGRAPHS[n % len(PARAGRAPHS)]
        lines.append(f"{n:04d} {p}" + ENDINGS[(n * 7 + n // 5) % 3])
        n += 1
    text = "".join(lines)
    # a CR that ends the text, after a CR LF and an LF
    return text + "終わり\r\n\n\r"


FORMS = {
    "utf8": ("utf-8", codecs.BOM_UTF8),
    "utf16be": ("utf-16-be", codecs.BOM_UTF16_BE),
    "utf16le": ("utf-16-le", codecs.BOM_UTF16_LE),
    "utf32be": ("utf-32-be", codecs.BOM_UTF32_BE),
    "utf32le": ("utf-32-le", codecs.BOM_UTF32_LE),
}


# The text with its line endings converted: every CR LF, CR and LF becomes
# the given string ("" removes them).
def with_endings(text, nl):
    return text.replace("\r\n", "\n").replace("\r", "\n").replace("\n", nl)


ENDING_VARIANTS = {"lf": "\n", "cr": "\r", "crlf": "\r\n", "none": ""}


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    text = corpus()
    for name, (codec, bom) in FORMS.items():
        data = text.encode(codec)
        write(f"corpus.{name}", data)
        write(f"corpus_bom.{name}", bom + data)
    for variant, nl in ENDING_VARIANTS.items():
        for name in ("utf8", "utf16le"):
            write(f"corpus_{variant}.{name}", with_endings(text, nl).encode(FORMS[name][0]))


if __name__ == "__main__":
    main()
