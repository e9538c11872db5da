// Judging engine: the state shared by the five scanners and the decision.
//
// One judgement walks the input block by block.  Each scanner keeps its own
// resume offset in the block (InputBlock::scan_pos) and its own counters;
// the decision at the end of the input turns the 13 candidate records into
// one code type or a set of flags.
#ifndef TKV_JUDGE_H
#define TKV_JUDGE_H

#include <cstdint>

#include "core/code_types.h"
#include "tkv.h"

namespace tkv::judge {

// Index of each candidate record, in the fixed order of the decision.
enum Cand : int {
    C_SJIS = 0,      // 6
    C_SJIS_CP932,    // 7
    C_SJIS_2004,     // 8
    C_EUC,           // 9
    C_EUC_CP20932,   // 10
    C_EUC_CP51932,   // 11
    C_EUC_MS,        // 12
    C_EUC_2004,      // 13
    C_UTF8,          // 20
    C_UTF16BE,       // 22
    C_UTF16LE,       // 24
    C_UTF32BE,       // 26
    C_UTF32LE,       // 28
    kCandCount
};

// Scanner numbers, also the index into InputBlock::scan_pos.
enum Scanner : int { S_SJIS = 0, S_EUC, S_UTF8, S_UTF16, S_UTF32, kScannerCount };

struct Record {
    int type;
    uint32_t flag;
    int64_t valid;
    int64_t invalid;
    int64_t kana;
    int64_t hankana;
    int64_t hankana_penalty;
};

constexpr int kHeadroomBytes = TKV_BLOCK_HEADROOM;
// Bytes of a block that carry_over keeps at least (see there).
constexpr int kKeptBytes = 24;
// Bytes before a block that a judgement whose UTF-8 scanner stopped keeps.
constexpr int kU8History = 4096;
static_assert(kKeptBytes <= kHeadroomBytes);

// Masks of the judgement.
using tkv::kJisFlags;
using tkv::kUtf16Flags;
constexpr uint32_t kSjisFamily = tkv::kSjisFlags;
constexpr uint32_t kEucFamily = tkv::kEucFlags;
// ASCII and the UTF-16 and UTF-32 forms without a mark.
constexpr uint32_t kAsciiAndUnicodeNoMark = FLAG_ASCII | tkv::flags_of_family(tkv::Family::Unibe, false) |
                                            tkv::flags_of_family(tkv::Family::Unile, false);
static_assert(kAsciiAndUnicodeNoMark == 0x2A800040u);
// Two unassigned bits (0x80000, 0x100000) have always been part of the
// initial block mask; they never reach a result, since no record carries them.
constexpr uint32_t kUnassignedMaskBits = 0x80000u | 0x100000u;
// Every candidate a block starts with: ASCII, the Shift_JIS and EUC-JP
// families, and the Unicode forms without a mark (not ISO-2022-JP, which
// only an escape sequence brings in).
constexpr uint32_t kInitialBlockMask = FLAG_ASCII | kSjisFamily | kEucFamily | kUnassignedMaskBits |
                                       tkv::kUnicodeFlagsWithoutMark;
static_assert(kInitialBlockMask == 0x2ABFF840u);

// States of the shift-out watch of the Shift_JIS scanner.
enum SoState : uint8_t { SO_NONE = 0, SO_FIRST, SO_RUN };

struct State {
    Record rec[kCandCount];

    uint32_t block_mask;
    uint32_t acc_mask;
    uint32_t ext_mask;
    bool seven_bit;
    bool block_high;   // the Shift_JIS walk of this block met a byte >= 0x80
    bool partial;      // counts a later part of the input only (split.h): a
                       // rule that needs the counts before it cannot be applied
    int64_t total;     // bytes handed to the Shift_JIS scanner

    // NUL bytes: of the current block, and running totals.
    int64_t blk_even_nul, blk_odd_nul, blk_even_nul_char, blk_odd_nul_char;
    int64_t even_nul, odd_nul, even_nul_char, odd_nul_char;

    // Input position of offset 0 of the current block (its parity decides
    // whether a NUL sits at an even or an odd position).
    int64_t block_base;

    // Shift_JIS scanner.
    int64_t sjis2004_own_valid; // valid of type 8 from its own characters
    bool sj_prev_kana;          // the last item was a half-width katakana
    uint8_t sj_prev_byte;       // the input byte before the resume point
    uint8_t sj_so_state;
    bool sj_so_flag;            // inside a shift-out run that had no SI

    // EUC-JP scanner.
    bool euc_prev_kana;         // the last item was an SS2 katakana
    bool euc2004_selected;      // output slots switched to EUC-JIS-2004

    // UTF-8 scanner.
    bool u8_base_waiting;

    // Unicode counters.
    int64_t utf8_decomposed, utf8_beyond_bmp;
    int64_t u16be_decomposed, u16le_decomposed;
    int64_t u16be_surrogates, u16le_surrogates;
    int64_t u32be_decomposed, u32le_decomposed;
    bool u32be_beyond_bmp, u32le_beyond_bmp;

    // Bytes of an unfinished sequence at the end of the block, per scanner.
    int pending[kScannerCount];

    // Scanners stopped once one family leads (prune.cpp).
    bool may_prune; // the input can be read again when the answer is in doubt
    bool pruned;    // only the scanners in `running` go on
    bool unsure;    // a block read so held bytes a stopped scanner acts on
    uint8_t running; // scanners that go on, a bit (1 << Scanner) each
    uint8_t lead;    // the scanner of the family with a record without error
    int prune_from;  // offset from which the next block's bytes are counted
    int64_t input_len; // set at the end of the input: its length
    // Bytes the stopped scanners have not read: how many, and how many of the
    // kinds that bound what those scanners would have counted in them.
    struct Unread {
        int64_t bytes;
        int64_t kind[7]; // by bits::ByteKind
    } unread;
    // The bytes before the block, for the watch of UTF-8 combining marks.
    int u8_history_len;
    uint8_t u8_history[kU8History];
};

// Clears the state for a new judgement.
void state_init(State &st);

// ---------------------------------------------------------------------------
// Derived lookup tables, built once from the mapping tables.
// ---------------------------------------------------------------------------

// Shift_JIS code (lead * 256 + trail).
enum : uint8_t { SJ_BASE = 0x01, SJ_CP932 = 0x02, SJ_2004 = 0x04, SJ_KANA = 0x08 };
// EUC-JP two-byte code, and the last two bytes of a three-byte code.
enum : uint8_t {
    EU_COMMON = 0x01,
    EU_20932 = 0x02,
    EU_51932 = 0x04,
    EU_MS = 0x08,        // mapped in eucJP-ms and scored
    EU_MS_SILENT = 0x10, // mapped in eucJP-ms to a code point it does not score
    EU_2004 = 0x20,
    EU_KANA = 0x40,
};
// UTF-16 code unit.
enum : uint8_t {
    U_JP = 0x01,      // property bits & 0x203 == 0x003
    U_KNOWN = 0x02,   // property bits & 0x203 != 0
    U_VOICE = 0x04,   // property bits & 0x030: takes U+3099 / U+309A
    U_CYR = 0x08,     // property bits & 0x0C0: takes U+0306 / U+0308
    U_KANA = 0x10,    // U+3031..3035, U+3041..309F, U+30A1..30FF
    U_HANKANA = 0x20, // U+FF61..FF9F
    U_MARK = 0x40,    // U+0306, U+0308, U+3099, U+309A
    U_HIGH = 0x80,    // U+D800..DBFF
};
// A UTF-16 unit for the UTF-16 scanner: bits 0..2 say what it scores when
// it is not part of a pair, the other bits how it pairs with the next unit.
enum : uint8_t {
    K16_INVALID = 0,
    K16_JP = 1,
    K16_KANA = 2,
    K16_HANKANA = 3,
    K16_FFFD = 4,
    K16_NOTHING = 5,     // a high surrogate without its low one
    K16_SCORE = 0x07,
    K16_BASE = 0x08,     // a character that takes a combining mark
    K16_HIGH = 0x10,     // U+D800..DBFF
    K16_MARK = 0x20,     // U+0306, U+0308, U+3099, U+309A
    K16_LOW = 0x40,      // U+DC00..DFFF
};

// A byte per 16-bit code, stored as pages of 256 codes that share the same
// high byte; equal pages are stored once, so a table takes a few kilobytes
// and stays in the first-level cache.
struct Paged {
    uint16_t off[256]; // start of the page of each high byte in data
    uint8_t data[65536];
    uint8_t operator()(unsigned hi, unsigned lo) const { return data[off[hi] + lo]; }
    uint8_t operator[](unsigned c) const { return data[off[c >> 8] + (c & 0xFF)]; }
};

struct Tables {
    Paged sjis;
    Paged euc2;
    Paged euc3;
    Paged ucls;
    Paged u16kind;
    // Three-byte UTF-8 leads u8_keep_lo..u8_keep_hi (0xE0..0xEF) whose 4096
    // code points are all known and neither kana nor half-width katakana:
    // such a sequence scores 3 valid bytes and leaves the UTF-8 scanner's
    // waiting base alone, whatever its other bytes.  Empty when lo > hi.
    uint8_t u8_keep_lo;
    uint8_t u8_keep_hi;
    // The UTF-8 scanner's two-byte lead ranges hold (see utf8_ranges_hold).
    bool u8_lead_ranges;
    // u16kind of a unit read both ways, by the little-endian value of its two
    // bytes (b0 | b1 << 8): the class of that value in the low byte, the
    // class of the byte-swapped value in the high byte.  One entry more, so
    // that a 32-bit read at the last entry stays inside.
    uint16_t u16both[65536 + 1];
    // The tables score as the Shift_JIS and EUC-JP scanners' range tests
    // assume (kanji rows, kana, codes mapped nowhere); when not, every code
    // is looked up.
    bool sjis_fast;
    bool euc_fast;
    // (ucls >> 1) & 0x3F of each code point, without the paging: the class
    // by which the UTF-8 scanner scores a sequence.
    uint8_t u8cls[65536];
};

// Constant data written by the table generator (lookup_tables_derive.h):
// nothing is built when a process starts.
extern const Tables kTables;
inline const Tables &tables() { return kTables; }

// ---------------------------------------------------------------------------
// Scanners.  Each walks [from, end) of the block data, keeps its counters in
// `st` and leaves its pending count in st.pending[its scanner].  `eoi` says
// that the input ends with this block.
// ---------------------------------------------------------------------------

// Returns true when ESC $ ( Q with a low density of Shift_JIS errors ends the
// judgement at once.
bool scan_sjis(State &st, const uint8_t *d, int from, int end, bool eoi);
void scan_euc(State &st, const uint8_t *d, int from, int end, bool eoi);
void scan_utf8(State &st, const uint8_t *d, int from, int end, bool eoi);
void scan_utf16(State &st, const uint8_t *d, int from, int end, bool eoi);
void scan_utf32(State &st, const uint8_t *d, int from, int end, bool eoi);

// End-of-input steps of the families.  finish_sjis returns an ISO-2022-JP
// type when that decision is taken, else 0.
int finish_sjis(State &st, int hint);
bool low_error_density(const State &st);
void finish_euc(State &st, int hint);

// Result of one block.
enum BlockResult { BLOCK_GO_ON = 0, BLOCK_JIS2004_EARLY = -1 };

// Runs the five scanners over one block and the per-block steps.  Returns
// BLOCK_GO_ON, BLOCK_JIS2004_EARLY, or (at the end of input only) an
// ISO-2022-JP type 2..5.
int scan_block(State &st, InputBlock &blk, bool eoi, bool has_new, int hint);

// Stops the scanners of the families that trail the one with a record
// without error (see prune.cpp).  Called between blocks, after carry_over;
// `sample` is the block just scanned (its new bytes), which tells whether
// the stop is likely to hold.
void try_prune(State &st, const uint8_t *sample, int len);

// Whether a judgement with this hint may stop the scanners.
bool hint_allows_pruning(int hint);

// For a judgement that ran with the scanners stopped: whether its answer is
// the one the full scan gives.  When not, the input is judged again in full.
bool pruned_answer_holds(const State &st, int hint);

// For a judgement whose scanners stopped: watches the bytes of a block that
// the stopped scanners no longer read, and counts them (prune.cpp).
void watch_stopped(State &st, const uint8_t *d, int end);

// For tests: judges with every scanner to the end (false), or lets the
// scanners stop (true, the default).
void allow_pruning(bool allow);
bool pruning_allowed();

// Whether any reading found a base character followed by a combining mark.
bool decomposed_seen(const State &st);

// Moves the unfinished tails to the head room for the next block and sets
// the scanner offsets.
void carry_over(State &st, InputBlock &blk);

// ---------------------------------------------------------------------------
// Decision.
// ---------------------------------------------------------------------------

enum Finish : int {
    FIN_NONE = 0,       // srg_exists is left alone
    FIN_BEST = 1,       // reached by "decide for the best"
    FIN_EXTENDED = 2,   // reached otherwise: the extended mask decides
};

// The counts the decision gives a candidate it removes.
constexpr int64_t kDeadValid = -(int64_t(1) << 30);
constexpr int64_t kDeadInvalid = (int64_t(1) << 30) - 1;

struct Decision {
    int result;       // code type, or a set of flags (>= 64)
    int finish;       // how a single type was reached
    uint32_t acc;     // accumulated mask after the removals (for tests)
};

// The end-of-input decision.  Modifies the records (adjustment, removal).
Decision decide(State &st, int hint);

// Better(m, p) of the sort.
bool better(const Record &m, const Record &p);

// srg_exists for a single-type result.
bool srg_after(const State &st, const Decision &d);

using tkv::flag_of;

// ---------------------------------------------------------------------------
// Reading the input (buffer, stdio stream, or the caller's read function).
// ---------------------------------------------------------------------------

// One byte: 0..255, -1 at the end of the input, -2 when the read failed
// (for a stdio stream errno is then saved in saved_errno).
int read_one(TkvInfo *ctx);

// Reads up to `room` bytes into dst.  Returns the count, or EREAD (errno
// saved for stdio streams).  Sets *at_end when the input is exhausted.
int read_bulk(TkvInfo *ctx, unsigned char *dst, int room, bool *at_end);

// Appends a copy of ctx->block after the last node of the chain.  EALLOC
// (and the chain emptied) when memory runs out.
int append_block(TkvInfo *ctx);

} // namespace tkv::judge

#endif // TKV_JUDGE_H
