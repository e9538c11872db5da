# Reference copy of the texts of the tkv tool (UTF-8), kept apart from the
# program so that the tests notice any change to a single character.
# Escapes are Python escapes; "\n" ends most messages.

MESSAGES_EN = [
    "%s: Unknown error - %d(%d: %s) - %s\n",
    "%s: The following options are inappropriate - %s\n",
    "%s: The following options are inappropriate - -%c\n",
    "%s: Specify %s type options - -%c\n",
    "%s: The following file types are incorrect - -%c %s\n",
    "%s: Input file does not exist - %s\n",
    "%s: Input file is not a regular file - %s\n",
    "%s: Specify output type (-d)\n",
    "%s: Specify the output destination (dest) - -%c\n",
    "%s: I/O type is the same - %s\n",
    "%s: Output destination directory does not exist (%s)\n",
    "%s: Specify a directory as the output destination for multiple inputs (%s)\n",
    "%s: Output destination directory does not exist for multiple inputs (%s)\n",
    "Test mode\n",
    "%s: Unable to create output directory (%d: %s) - %s\n",
    "%s: This file does not exist (%d: %s) - %s\n",
    "%s: File open error (%d: %s) - %s\n",
    "%s: File input error (%d: %s) - %s\n",
    "%s: File output error (%d: %s) - %s\n",
    "%s: Memory allocate error\n",
    "The actual input type is the same as the output type - %s %s copy\n",
    "The input type cannot be determined, so consider it as %s - %s\n",
    "%s: Skip processing because input type cannot be determined - %s: %s\n",
    "%s: %s%s\n",
    "%s(%s) -> %s(%s) %s\n",
    "%s: Illegal BOM - %s\n",
    "%s: Unexpected EOF - %s\n",
    "%s: Character code is invalid - %s\n",
    "%s: Options '-A', '-d' conflict - take '-d'\n",
    "Some characters could not be converted (%d characters: start %d %04x: end %d %04x) - %s:%s => %s:%s\n",
    "%s: Specify the newline character to output - -L\n",
    "%s: The value of this newline character is inappropriate - %c\n",
    "Mixed line feed types - %s: %s\n",
    "Since the input type cannot be determined, line feed processing is skipped - %s\n",
    "%s: Option '-A', '-l' conflicts - take '-A'\n",
    "%s: Output file already written by an earlier input - %s\n",
]

MESSAGES_JP = [
    "%s: 不明なエラーです - %d(%d: %s) - %s\n",
    "%s: 次のオプションは不適当です - %s\n",
    "%s: 次のオプションは不適当です - -%c\n",
    "%s: %sタイプのオプションを指定して下さい - -%c\n",
    "%s: 次のファイル・タイプは不適当です - -%c %s\n",
    "%s: 入力ファイルが存在しません - %s\n",
    "%s: 入力ファイルは通常ファイルではありません - %s\n",
    "%s: 出力タイプ(-d)を指定して下さい\n",
    "%s: 出力先(dest)を指定して下さい - -%c\n",
    "%s: 入出力タイプが同じです - %s\n",
    "%s: 出力先ディレクトリが存在しません(%s)\n",
    "%s: 複数入力に対する出力先はディレクトリを指定して下い(%s)\n",
    "%s: 複数入力に対する出力先ディレクトリが存在しません(%s)\n",
    "テスト・モードです\n",
    "%s: 出力先ディレクトリを作成できません(%d: %s) - %s\n",
    "%s: このファイルは存在しません(%d: %s) - %s\n",
    "%s: ファイル・オープン・エラー(%d: %s) - %s\n",
    "%s: ファイル入力エラー(%d: %s) - %s\n",
    "%s: ファイル出力エラー(%d: %s) - %s\n",
    "%s: メモリー・アロケート・エラー\n",
    "実入力タイプが出力タイプと同じです - %s %s コピーします\n",
    "入力タイプを確定できないので %s と見なします - %s\n",
    "%s: 入力タイプを確定できないので処理をスキップします - %s: %s\n",
    "%s: %s%s\n",
    "%s(%s) -> %s(%s) %s\n",
    "%s: BOM が不正です - %s\n",
    "%s: 予期せぬファイルの終わり - %s\n",
    "%s: 文字コードが不正です - %s\n",
    "%s: オプション '-A', '-d' が競合しています - '-d' を採ります\n",
    "変換できない文字がありました（%d 文字：先頭 %d %04x：末尾 %d %04x）- %s:%s => %s:%s\n",
    "%s: 出力する改行文字を指定して下さい - -%c\n",
    "%s: 次の改行文字の値は不適当です - -%c %c\n",
    "改行タイプが混在しています - %s: %s\n",
    "入力タイプを確定できないので改行処理をスキップします - %s\n",
    "%s: オプション '-A', '-l' が競合しています - '-A' を採ります\n",
    "%s: 出力ファイルは先の入力で書き込み済みです - %s\n",
]

OPE_EN = [
    "Copy...",
    "Add a BOM...",
    "Delete the BOM...",
    "Code conversion...",
]

OPE_JP = [
    "コピーします...",
    "BOM を追加します...",
    "BOM を削除します...",
    "コード変換します...",
]

IO_EN = [
    "input",
    "output",
    "view",
]

IO_JP = [
    "入力",
    "出力",
    "表示",
]

USAGE_EN = """\
Usage 1: %s [-s type] ([-A][(-h|-H)][-l][-q] |
                        [ -d type [-o dest][-L values][-Q][-m][-k][-f][-t] ])
             [-C type][-E][-v][src...]
Usage 2: %s (--help [-E] | --version)
-s: Input type
type(The rightmost formal name type is case insensitive)
    j,     ISO-2022-JP      - JIS
    j1,    CP50221          - JIS
    j2,    ISO-2022-JP-2004 - JIS
    j3,    ISO-2022-JP-3    - JIS
    s,     Shift_JIS
    s1,    CP932            - Shift JIS
    s2,    Shift_JIS-2004
    e,     EUC-JP
    e1,    CP20932          - EUC-JP
    e2,    CP51932          - EUC-JP
    e3,    eucJP-ms
    e4,    EUC-JIS-2004
    u8,    UTF-8
    u8m,   UTF-8-BOM
    ub,    u16b,  UTF-16BE
    ubm,   u16bm, UTF-16BE-BOM
    ul,    u16l,  UTF-16LE
    ulm,   u16lm, UTF-16LE-BOM
    u32b,  UTF-32BE
    u32bm, UTF-32BE-BOM
    u32l,  UTF-32LE
    u32lm, UTF-32LE-BOM
-A: Show all possible input types
-h: Don't display the file name.
-H: Display the file name
-l: Newline character judgment
-q: Suppress input type annotations "?"
-d: Output type (processing changes from code determination to conversion)
-o: Output destination (displayed on the screen if not specified)
dest: output destination name (file or directory)
-L: Newline character conversion
values: Value to be added by conversion
    a  - line feed
    d  - carriage return
-Q: Suppressing the output of illegal characters "?"
-m: Convert Japanese UTF8-MAC to 1 character
-k: Convert half-width katakana to full-width
-f: Force input type during conversion
-t: test (without output)
-C: Display type
-E: Display message in English
-v: More info
src: Input file
--help:     Show help and exit
--version:  Display version information and exit

Note:
    Option -d: Processing changes from code judgment to code conversion
                    depending on the output type specification
    Option -o: If there is a file, the output destination will be overwritten
                    with the same name, if there is a directory, it will be
                    output with the same name as the input file, otherwise it
                    will be output as a file
Example:
    %s -l foo.txt                    - Displays the character code and line
                    feed code of foo.txt
    %s -l -scp932 foo.txt            - In addition to the above, if the input
                    judgment is unconfirmed and there is SJIS as a candidate,
                    "cp932" is confirmed and displayed.
    %s -du8 -o dest -Lda foo.txt     - Converts the character code of foo.txt
                    to UTF-8 and outputs it to dest Newline character is 2 bytes
                    of CR/LF
    %s -du8 -o dest -Lda -ss foo.txt - In addition to the above, if the input
                    judgment is undecided and there is SJIS as a candidate, it
                    will be converted as SJIS.
TKV version: %.2f
"""

USAGE_JP = """\
形式１：%s [-s type] ([-A][(-h|-H)][-l][-q] |
                       [ -d type [-o dest][-L values][-Q][-m][-k][-f][-t] ])
            [-C type][-E][-v][src...]
形式２：%s ( --help [-E] | --version )
-s:   入力タイプ
type(最右正式名の type は大文字／小文字区別なし)
    j,     ISO-2022-JP      - JIS
    j1,    CP50221          - JIS
    j2,    ISO-2022-JP-2004 - JIS
    j3,    ISO-2022-JP-3    - JIS
    s,     Shift_JIS
    s1,    CP932            - Shift JIS
    s2,    Shift_JIS-2004
    e,     EUC-JP
    e1,    CP20932          - EUC-JP
    e2,    CP51932          - EUC-JP
    e3,    eucJP-ms
    e4,    EUC-JIS-2004
    u8,    UTF-8
    u8m,   UTF-8-BOM
    ub,    u16b,  UTF-16BE
    ubm,   u16bm, UTF-16BE-BOM
    ul,    u16l,  UTF-16LE
    ulm,   u16lm, UTF-16LE-BOM
    u32b,  UTF-32BE
    u32bm, UTF-32BE-BOM
    u32l,  UTF-32LE
    u32lm, UTF-32LE-BOM
-A:   可能性のある入力タイプをすべて表示
-h:   ファイル名を非表示
-H:   ファイル名を表示
-l:   改行文字判定
-q:   入力タイプの注釈 "?"を抑止
-d:   出力タイプ（処理がコードの判定から変換に変わる）
-o:   出力先（指定がなければ画面に表示する）
dest: 出力先名（ファイル又はディレクトリ）
-L:   改行文字変換
values: 変換で付加する値
    a   - ライン・フィード
    d   - キャリッジ・リターン
-Q:   不正文字"?"出力を抑止
-m:   日本語UTF8-MACを１文字に変換
-k:   半角カナを全角に変換
-f:   変換時の入力タイプを強制
-t:   テスト（出力せず）
-C:   表示タイプ
-E:   メッセージを英語表示
-v:   詳細情報
src:  入力ファイル
--help:     ヘルプを表示して終了
--version:  バージョン情報を表示して終了

注：オプション -d:  出力タイプの指定により、コード判定から変換に処理が変わる
    オプション -o:  出力先はファイルがあれば同名でも上書きし、ディレクトリがあれ
                    ばその中に入力と同名で出力し、なければファイルとして出力する
例：%s -l foo.txt                    - foo.txt の文字コードと改行コードを表示
    %s -l -scp932 foo.txt            - 上記に加え、入力判定が未確定で候補に
                                        SJIS があれば "cp932" と確定表示
    %s -du8 -o dest -Lda foo.txt     - foo.txt の文字コードを UTF-8 に変換して
                    dest に出力し、改行文字は CR/LF の２バイトに変換する
    %s -du8 -o dest -Lda -ss foo.txt - 上記に加え、入力判定が未確定で候補に
                    SJIS があれば SJIS として変換する
TKV バージョン：%.2f
"""
