#!/usr/bin/env python3
"""Deterministic Japanese test text for the benchmarks.

Writes into a work directory (default bench/work/) one file per encoding:

    sjis.txt     Shift_JIS (JIS X 0208 characters, half-width katakana)
    cp932.txt    CP932 (the same prose plus NEC row 13 and IBM extension
                 characters: circled numbers, Roman numerals, IBM kanji)
    eucjp.txt    EUC-JP
    jis.txt      ISO-2022-JP (half-width katakana written full width,
                 since plain ISO-2022-JP has no place for them)
    utf8.txt     UTF-8
    utf16le.txt  UTF-16LE, no byte-order mark
    utf32le.txt  UTF-32LE, no byte-order mark
    ascii.txt    pure ASCII prose

Each file is cut at a line end so that it holds at most --size bytes
(64 MiB by default).  The text is drawn from a fixed seed, so two runs of
this script on any machine write identical files.

Only characters that every converter compared in run.py maps the same way
are used.  Left out on purpose: the backslash and the tilde (0x5C and 0x7E
are the yen sign and the overline in some Shift_JIS mappings), and the
JIS X 0208 codes whose Unicode value differs between mappings (wave dash,
em dash, double vertical line, minus sign, cent, pound, not sign, overline,
yen sign, full-width backslash).  Lines end in LF.
"""

import argparse
import hashlib
import os
import random
import re
import sys

GENERATOR_VERSION = "2"

# ---------------------------------------------------------------------------
# Vocabulary.
# ---------------------------------------------------------------------------

NOUNS = """
日本 東京 大阪 京都 北海道 沖縄 世界 社会 経済 政治 文化 歴史 科学 技術 情報
文字 漢字 言語 辞書 文章 小説 新聞 雑誌 記事 会議 会社 社員 部長 課長 学生
先生 学校 大学 研究 研究者 論文 資料 結果 目的 方法 問題 課題 解決 理由 原因
影響 関係 環境 自然 季節 春 夏 秋 冬 天気 雨 雪 風 空 海 山 川 森 島 町 村
都市 駅 電車 道路 空港 病院 図書館 公園 家族 子供 友人 仲間 人間 生活 時間
時代 未来 過去 現在 毎日 今日 明日 昨日 朝 昼 夜 午前 午後 番号 住所 名前
計算 機械 装置 部品 製品 品質 価格 費用 予算 売上 利益 市場 顧客 注文 契約
変換 符号 判定 入力 出力 処理 記録 保存 削除 追加 変更 確認 設定 選択 表示
画面 文書 書類 手紙 写真 映画 音楽 絵画 料理 食事 野菜 果物 魚 肉 米 茶
気持 心 頭 手 足 目 耳 声 顔 体 健康 病気 医者 薬 運動 試合 選手 練習
鉄道 地図 旅行 宿 温泉 神社 寺 祭 伝統 習慣 規則 法律 制度 政府 国民 地域
""".split()

KATAKANA = """
コンピュータ データ ファイル システム プログラム ネットワーク サーバー
ソフトウェア インターネット メール テキスト エンコーディング ユーザー
バージョン メモリ ディスク キーボード ディスプレイ プリンタ ブラウザ
ニュース テレビ ラジオ カメラ コーヒー レストラン ホテル タクシー バス
スポーツ サッカー テニス ピアノ ギター パン ケーキ チーズ ワイン ビール
プロジェクト チーム リーダー スケジュール ミーティング レポート グラフ
アルゴリズム ライブラリ インタフェース パフォーマンス ベンチマーク
""".split()

HANKAKU = """
ｺﾝﾋﾟｭｰﾀ ﾃﾞｰﾀ ﾌｧｲﾙ ｼｽﾃﾑ ﾌﾟﾛｸﾞﾗﾑ ｶﾀｶﾅ ﾒｰﾙ ﾃｷｽﾄ ｻｰﾊﾞｰ ﾊﾟｽﾜｰﾄﾞ ｱｲｳｴｵ ｶﾞｷﾞｸﾞｹﾞｺﾞ
ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ ｳｫｯﾁ ｷｬﾝｾﾙ ﾆｭｰｽ
""".split()
HANKAKU_PUNCT = ["｡", "､", "｢", "｣", "･"]

VERBS = """
する した します しました している していた される された できる できた
ある あった あります ありました いる いた います いました なる なった
なります なりました 行う 行った 行われる 考える 考えた 考えられる 見る 見た
書く 書いた 読む 読んだ 使う 使った 使われる 作る 作った 作られる 言う 言った
始まる 始まった 終わる 終わった 分かる 分かった 続く 続いた 示す 示した
""".split()

ADJ = """
新しい 古い 大きい 小さい 高い 低い 長い 短い 早い 遅い 多い 少ない 強い 弱い
美しい 難しい 易しい 正しい 重要な 必要な 簡単な 複雑な 便利な 静かな 有名な
特別な 自由な 安全な 正確な 豊かな 明確な 一般的な 具体的な 基本的な
""".split()

PARTICLES = ["は", "が", "を", "に", "で", "と", "の", "も", "から", "まで", "より", "へ", "や"]
CONNECT = ["そして", "しかし", "また", "さらに", "ただし", "つまり", "例えば", "一方", "なお", "だから"]
ENDINGS = ["。", "。", "。", "。", "？", "！", "のです。", "ようだ。", "かもしれない。", "と思う。", "ことになった。"]

ASCII_WORDS = """
Unicode UTF-8 UTF-16 Shift_JIS EUC-JP ISO-2022-JP API HTTP HTML CSV JSON XML
Linux Windows macOS Android Java C++ Python CPU GPU RAM SSD USB PDF OK NG ID
""".split()
ZENKAKU_ALNUM = [chr(c) for c in range(0xFF10, 0xFF1A)] + [chr(c) for c in range(0xFF21, 0xFF3B)]
SYMBOLS = ["○", "●", "◎", "△", "▲", "□", "■", "★", "☆", "→", "←", "↑", "↓", "※", "〒", "♪", "…", "・"]
GREEK = [chr(c) for c in range(0x03B1, 0x03C2)]  # alpha..rho

# CP932 extensions that the CP932 file adds (NEC row 13, IBM extensions).
CP932_EXTRA = (
    [chr(c) for c in range(0x2460, 0x2474)]      # circled 1..20
    + [chr(c) for c in range(0x2160, 0x216A)]    # Roman numerals I..X
    + [chr(c) for c in range(0x2170, 0x217A)]    # small roman numerals i..x (IBM)
    + ["㈱", "㈲", "㈹", "㍉", "㌔", "㌢", "㍍", "㌘", "㌧", "㌃", "㌶", "㍑", "㍗",
       "㌍", "㌦", "㌣", "㌫", "㍊", "㌻", "㎜", "㎝", "㎞", "㎎", "㎏", "㏄", "㎡",
       "№", "㏍", "℡", "㊤", "㊥", "㊦", "㊧", "㊨", "㍾", "㍽", "㍼", "㍻",
       "髙", "﨑", "德", "\uF9DC", "彅", "纊", "褜", "鍈", "銈", "蓜", "俉", "炻", "昱",
       "棈", "鋹", "曻", "丨", "仡", "仼", "伀", "伃", "伹", "佖", "侒", "侊"]
)

ENGLISH = """
the of and to in is that for it as was with be by on not he this are or his
from at which but have an they you were her she there been one all we their
has would when if so no what up more out who said do into than can time only
could new some these two may first then other like now over also any after
use how our work well way even because through back years where much before
must great being those still between should here life both under never same
another know while last might us too public however again against without
text file code type data table byte read write judge convert encoding system
""".split()


def level_kanji():
    """All JIS X 0208 kanji, levels 1 and 2 (EUC-JP 0xB0A1..0xF4A6)."""
    out = []
    for b1 in range(0xB0, 0xF5):
        for b2 in range(0xA1, 0xFF):
            try:
                ch = bytes((b1, b2)).decode("euc_jp")
            except UnicodeDecodeError:
                continue
            if len(ch) == 1 and 0x4E00 <= ord(ch) <= 0x9FFF:
                out.append(ch)
    return out


class Prose:
    """Draws lines of Japanese prose from a seeded generator."""

    def __init__(self, seed, hankaku=True, cp932=False):
        self.r = random.Random(seed)
        self.kanji = level_kanji()
        self.level1 = self.kanji[:2965]
        self.hankaku = hankaku
        self.cp932 = cp932

    def noun(self):
        r = self.r
        x = r.random()
        if x < 0.62:
            return r.choice(NOUNS)
        if x < 0.80:
            return r.choice(KATAKANA)
        if x < 0.90:
            # a rarer compound: one or two level-1 kanji and sometimes level 2
            k = self.level1 if r.random() < 0.8 else self.kanji
            return "".join(r.choice(k) for _ in range(r.randint(1, 3)))
        if x < 0.94:
            return r.choice(ASCII_WORDS)
        if x < 0.965:
            n = r.randint(1, 99999)
            return str(n) if r.random() < 0.6 else "".join(ZENKAKU_ALNUM[int(d)] for d in str(n))
        if x < 0.985 and self.hankaku:
            return r.choice(HANKAKU)
        if x < 0.985:
            return r.choice(KATAKANA)
        if self.cp932 and r.random() < 0.8:
            return r.choice(CP932_EXTRA) + r.choice(NOUNS)
        return r.choice(SYMBOLS + GREEK) + r.choice(NOUNS)

    def sentence(self):
        r = self.r
        parts = []
        if r.random() < 0.2:
            parts.append(r.choice(CONNECT) + "、")
        for i in range(r.randint(1, 4)):
            if r.random() < 0.25:
                parts.append(r.choice(ADJ))
            parts.append(self.noun())
            parts.append(r.choice(PARTICLES))
            if r.random() < 0.15:
                parts.append("、")
        parts.append(self.noun())
        parts.append(r.choice(PARTICLES[:4]))
        parts.append(r.choice(VERBS))
        end = r.choice(ENDINGS)
        if self.hankaku and r.random() < 0.03:
            end = r.choice(HANKAKU_PUNCT)
        s = "".join(parts) + end
        y = r.random()
        if y < 0.08:
            s = "「" + s + "」"
        elif y < 0.10:
            s = "『" + s + "』"
        elif y < 0.12:
            s = "（" + s + "）"
        elif y < 0.13:
            s = "【" + s + "】"
        return s

    def line(self):
        r = self.r
        if r.random() < 0.05:
            return "\n"
        return "".join(self.sentence() for _ in range(r.randint(1, 5))) + "\n"


class AsciiProse:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def line(self):
        r = self.r
        if r.random() < 0.05:
            return "\n"
        words = []
        for s in range(r.randint(1, 4)):
            n = r.randint(4, 16)
            ws = [r.choice(ENGLISH) for _ in range(n)]
            ws[0] = ws[0].capitalize()
            if r.random() < 0.1:
                ws.insert(r.randint(0, n - 1), str(r.randint(0, 9999)))
            words.append(" ".join(ws) + r.choice([".", ".", ".", ",", ";", ":", "!", "?"]))
        return " ".join(words) + "\n"


# name, Python codec, source of lines
FILES = [
    ("sjis.txt", "shift_jis", "plain"),
    ("cp932.txt", "cp932", "cp932"),
    ("eucjp.txt", "euc_jp", "plain"),
    ("jis.txt", "iso2022_jp", "nohankaku"),
    ("utf8.txt", "utf-8", "plain"),
    ("utf16le.txt", "utf-16-le", "plain"),
    ("utf32le.txt", "utf-32-le", "plain"),
    ("ascii.txt", "ascii", "ascii"),
]

SEED = 20240601


def cp932_encoder():
    """CP932 with the IBM extension characters at their 0xFA40..0xFC4B codes.

    Python's cp932 codec writes them at the NEC-selected copies in rows
    0xED and 0xEE, which not every converter maps; the IBM codes are the
    ones all of them agree on.  Characters that are in NEC row 13 as well
    (Roman numerals, the numero sign, the telephone sign, the parenthesised
    ideographs) keep their row 13 codes, which Python's codec gives."""
    ibm = {}
    for lead in range(0xFA, 0xFD):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
            code = bytes((lead, trail))
            if code > b"\xfc\x4b":
                continue
            try:
                ch = code.decode("cp932")
            except UnicodeDecodeError:
                continue
            ibm.setdefault(ch, code)
    extra = {}
    for ch in set(CP932_EXTRA):
        code = ch.encode("cp932")
        if code[0] in (0xED, 0xEE):
            code = ibm[ch]
        extra[ch] = code
    pattern = re.compile("([" + "".join(sorted(extra)) + "])")

    def encode(line):
        if not pattern.search(line):
            return line.encode("cp932")
        return b"".join(extra[p] if p in extra else p.encode("cp932") for p in pattern.split(line))
    return encode


def write_file(path, codec, source, size):
    if source == "ascii":
        gen = AsciiProse(SEED + 1)
    else:
        gen = Prose(SEED, hankaku=(source != "nohankaku"), cp932=(source == "cp932"))
    if codec == "cp932":
        encode = cp932_encoder()
    else:
        encode = lambda s: s.encode(codec)
    total = 0
    chunk = []
    h = hashlib.sha256()
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        while True:
            b = encode(gen.line())
            if total + len(b) > size:
                break
            total += len(b)
            chunk.append(b)
            if len(chunk) >= 4096:
                data = b"".join(chunk)
                h.update(data)
                f.write(data)
                chunk = []
        data = b"".join(chunk)
        h.update(data)
        f.write(data)
    os.replace(tmp, path)
    return total, h.hexdigest()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "work"))
    ap.add_argument("--size", type=int, default=64 * 1024 * 1024, help="bytes per file (cut at a line end)")
    ap.add_argument("--force", action="store_true", help="write the files even if they are up to date")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    stamp = os.path.join(args.out, "STAMP")
    want = "generator %s seed %d size %d\n" % (GENERATOR_VERSION, SEED, args.size)
    if not args.force and os.path.exists(stamp):
        with open(stamp) as f:
            have = f.read()
        if have.startswith(want) and all(os.path.exists(os.path.join(args.out, n)) for n, _, _ in FILES):
            print("text files are up to date in", args.out)
            return 0
    lines = [want]
    for name, codec, source in FILES:
        path = os.path.join(args.out, name)
        n, digest = write_file(path, codec, source, args.size)
        print("%-12s %10d bytes  sha256 %s" % (name, n, digest[:16]), flush=True)
        lines.append("%s %d %s\n" % (name, n, digest))
    with open(stamp, "w") as f:
        f.writelines(lines)
    return 0


if __name__ == "__main__":
    sys.exit(main())
