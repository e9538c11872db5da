// Message texts of the tkv tool, in UTF-8: the formats of the messages, the
// operation words, the words for the kind of a type option and the help.
// The texts are part of the tool's interface: change them character for
// character only.
#include "messages.h"

namespace tkvcli {

// English message formats, indexed by MessageId, so that entry n is message n. The entries that
// have no MessageId name (9, 10, 14 and 20) still hold their places, which keeps every later
// number lined up. Console::format fills them: each %s, %d, %c, %x or %f takes the next value, and
// literal text between conversions is re-encoded. A literal percent sign would have to be written
// as %%. The trailing nullptr ends the table and is not a message.
const char *const _messages_en[] = {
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
    nullptr,
};

// Japanese message formats with the same indices as the English table, and the same count of 36
// texts before the nullptr. They are stored in UTF-8 and re-encoded by Console::format only in the
// literal pieces between conversions, so the full-width characters reach the console in the
// display type. Values such as file names are inserted unconverted. Display type 0 leaves these
// texts in UTF-8.
const char *const _messages_jp[] = {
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
    nullptr,
};

// English operation words, indexed by the Operation enum: copy 0, add BOM 1, delete BOM 2, convert
// 3. Console::operation_word re-encodes the chosen word as a whole. Because these words are pure
// ASCII, they are passed through unchanged in every display type.
const char *const _ope_msg_en[] = {
    "Copy...",
    "Add a BOM...",
    "Delete the BOM...",
    "Code conversion...",
    nullptr,
};

// Japanese operation words in the same Operation order as the English table, re-encoded whole by
// Console::operation_word.
const char *const _ope_msg_jp[] = {
    "コピーします...",
    "BOM を追加します...",
    "BOM を削除します...",
    "コード変換します...",
    nullptr,
};

// Words for the kind of type option, indexed by TypeOptionKind: input 0, output 1, view 2. They
// fill the second %s of message 3, "Specify %s type options".
const char *const _io_val_en[] = {
    "input",
    "output",
    "view",
    nullptr,
};

// Japanese words for the kind of type option, in the TypeOptionKind order of the English table,
// and likewise put into the second %s of message 3.
const char *const _io_val_jp[] = {
    "入力",
    "出力",
    "表示",
    nullptr,
};

// English help text filled by Console::usage. Its conversions, in order, are two %s for the
// program name in the two usage lines, one %s for the type list, four %s for the program name in
// the examples, and %.2f for the version. This makes eight values in the order Console::usage
// passes them. A conversion added or moved here shifts every later value.
const char *const _usage_fmt_en =
    "Usage 1: %s [-s type] ([-A][(-h|-H)][-l][-q] |\n"
    "                        [ -d type [-o dest][-L values][-Q][-m][-k][-f][-t] ])\n"
    "             [-C type][-E][-v][src...]\n"
    "Usage 2: %s (--help [-E] | --version)\n"
    "-s: Input type\n"
    "type(The rightmost formal name type is case insensitive)\n"
    "%s" // the types, one a line (type_list)
    "-A: Show all possible input types\n"
    "-h: Don't display the file name.\n"
    "-H: Display the file name\n"
    "-l: Newline character judgment\n"
    "-q: Suppress input type annotations \"?\"\n"
    "-d: Output type (processing changes from code determination to conversion)\n"
    "-o: Output destination (displayed on the screen if not specified)\n"
    "dest: output destination name (file or directory)\n"
    "-L: Newline character conversion\n"
    "values: Value to be added by conversion\n"
    "    a  - line feed\n"
    "    d  - carriage return\n"
    "-Q: Suppressing the output of illegal characters \"?\"\n"
    "-m: Convert Japanese UTF8-MAC to 1 character\n"
    "-k: Convert half-width katakana to full-width\n"
    "-f: Force input type during conversion\n"
    "-t: test (without output)\n"
    "-C: Display type\n"
    "-E: Display message in English\n"
    "-v: More info\n"
    "src: Input file\n"
    "--help:     Show help and exit\n"
    "--version:  Display version information and exit\n"
    "\n"
    "Note:\n"
    "    Option -d: Processing changes from code judgment to code conversion\n"
    "                    depending on the output type specification\n"
    "    Option -o: If there is a file, the output destination will be overwritten\n"
    "                    with the same name, if there is a directory, it will be\n"
    "                    output with the same name as the input file, otherwise it\n"
    "                    will be output as a file\n"
    "Example:\n"
    "    %s -l foo.txt                    - Displays the character code and line\n"
    "                    feed code of foo.txt\n"
    "    %s -l -scp932 foo.txt            - In addition to the above, if the input\n"
    "                    judgment is unconfirmed and there is SJIS as a candidate,\n"
    "                    \"cp932\" is confirmed and displayed.\n"
    "    %s -du8 -o dest -Lda foo.txt     - Converts the character code of foo.txt\n"
    "                    to UTF-8 and outputs it to dest Newline character is 2 bytes\n"
    "                    of CR/LF\n"
    "    %s -du8 -o dest -Lda -ss foo.txt - In addition to the above, if the input\n"
    "                    judgment is undecided and there is SJIS as a candidate, it\n"
    "                    will be converted as SJIS.\n"
    "TKV version: %.2f\n";

// Japanese help text with the same eight conversions in the same order as the English one: name,
// name, type list, four names, then the version as %.2f. Console::usage passes one list for both
// texts, so the order must stay the same in both.
const char *const _usage_fmt_jp =
    "形式１：%s [-s type] ([-A][(-h|-H)][-l][-q] |\n"
    "                       [ -d type [-o dest][-L values][-Q][-m][-k][-f][-t] ])\n"
    "            [-C type][-E][-v][src...]\n"
    "形式２：%s ( --help [-E] | --version )\n"
    "-s:   入力タイプ\n"
    "type(最右正式名の type は大文字／小文字区別なし)\n"
    "%s" // the types, one a line (type_list)
    "-A:   可能性のある入力タイプをすべて表示\n"
    "-h:   ファイル名を非表示\n"
    "-H:   ファイル名を表示\n"
    "-l:   改行文字判定\n"
    "-q:   入力タイプの注釈 \"?\"を抑止\n"
    "-d:   出力タイプ（処理がコードの判定から変換に変わる）\n"
    "-o:   出力先（指定がなければ画面に表示する）\n"
    "dest: 出力先名（ファイル又はディレクトリ）\n"
    "-L:   改行文字変換\n"
    "values: 変換で付加する値\n"
    "    a   - ライン・フィード\n"
    "    d   - キャリッジ・リターン\n"
    "-Q:   不正文字\"?\"出力を抑止\n"
    "-m:   日本語UTF8-MACを１文字に変換\n"
    "-k:   半角カナを全角に変換\n"
    "-f:   変換時の入力タイプを強制\n"
    "-t:   テスト（出力せず）\n"
    "-C:   表示タイプ\n"
    "-E:   メッセージを英語表示\n"
    "-v:   詳細情報\n"
    "src:  入力ファイル\n"
    "--help:     ヘルプを表示して終了\n"
    "--version:  バージョン情報を表示して終了\n"
    "\n"
    "注：オプション -d:  出力タイプの指定により、コード判定から変換に処理が変わる\n"
    "    オプション -o:  出力先はファイルがあれば同名でも上書きし、ディレクトリがあれ\n"
    "                    ばその中に入力と同名で出力し、なければファイルとして出力する\n"
    "例：%s -l foo.txt                    - foo.txt の文字コードと改行コードを表示\n"
    "    %s -l -scp932 foo.txt            - 上記に加え、入力判定が未確定で候補に\n"
    "                                        SJIS があれば \"cp932\" と確定表示\n"
    "    %s -du8 -o dest -Lda foo.txt     - foo.txt の文字コードを UTF-8 に変換して\n"
    "                    dest に出力し、改行文字は CR/LF の２バイトに変換する\n"
    "    %s -du8 -o dest -Lda -ss foo.txt - 上記に加え、入力判定が未確定で候補に\n"
    "                    SJIS があれば SJIS として変換する\n"
    "TKV バージョン：%.2f\n";

} // namespace tkvcli
