// The conversion loop shared by all 36 converters.
//
// A converter is one instantiation of `run_conversion<Reader, Writer>`: the
// reader knows one source family (Shift_JIS, EUC-JP, ISO-2022-JP, UTF-8,
// UTF-16, UTF-32), the writer one target family.  Both are plain structs
// whose member functions are inlined into the loop, so a character costs no
// indirect call; the only calls out of the loop are the caller's writer
// callback (once per ~8 KB of output) and the block change.
//
// ---------------------------------------------------------------------------
// The loop (`run_conversion`)
// ---------------------------------------------------------------------------
// Entry: the record of unconvertible characters is reset, the cursor is put
// on the first data byte of the first block (consumed = 0, block_data = that
// byte), the output position is the context's own address (block.data), the
// writer's `start` writes the byte-order mark when asked and `ltype` is read
// from `mode` once.  Then, per step:
//
//   1. carry: fewer than Reader::kWindow bytes left in the block and another
//      block follows -> the left bytes move into the next block's head room
//      (chain_refill) and the walk continues there;
//   2. flush: more than Writer::kThreshold bytes pending -> the writer
//      callback gets them (0: reuse the area; EUEXPEOD: stop as if the input
//      had ended, keeping the pending bytes; other: stored in `status` and
//      returned at once).  Without a callback the area is just reused, so a
//      conversion without a writer is a dry run with the same record.  When
//      the writer is the library's own memory (convert/memory_out.h), the
//      area is the free end of that memory and moves on past the pending
//      bytes instead (EALLOC when it cannot grow);
//   3. end: read position at the end of the last block -> the reader's
//      `at_end` hook runs (it may write pending substitutes, one per round,
//      each round going through 1 and 2 again); then the loop ends;
//   4. character: `reader.step(L, writer)`.
//
// Finish: `writer.finish` (ISO-2022-JP: ESC ( B when not in ASCII), then the
// callback once more if anything is pending; its nonzero result wins,
// otherwise the loop's result (SUCCESS or EUEXPEOD) goes into `status`.
//
// The loop is an object (`Engine`), so that it can also run on pushed input
// (the coder, convert/coder.cpp): there the carry of step 1 may find the
// pushed bytes used up before the window is full and the input not ended
// (then a step runs only when the reader's `need` is there, see below),
// and the flush of step 2 may find the caller's room full.  `pump` then
// returns and, called again with more input or room, goes on at the top of
// the same step; all state between steps is in the reader, the writer, the
// Loop and the context, so the bytes are the same for any split.  Under the
// strict policy the first record ends the loop with ECHAR: readers and
// writers record a character before they write its substitute, so the
// output is cut back to where the character began (`Loop::record`).
//
// ---------------------------------------------------------------------------
// Reader protocol
// ---------------------------------------------------------------------------
//   static constexpr int kWindow;       // W: longest character + look-ahead
//   template <class W> void begin(Loop &L, W &w);            // optional setup
//   template <class W> int step(Loop &L, W &w);
//   template <class W> int at_end(Loop &L, W &w);
//
// `step` is called with at least one unread byte (L.p < L.end) and, unless
// this is the last block, at least kWindow of them (pushed input: at least
// what `need` asks, below; none when it asks 0).  It reads ONE item (a
// character, a line ending, an escape sequence, a shift code ...) starting
// at L.p, advances L.p past what it consumed and hands the result to the
// writer.  It returns
//   kGo       (0)  go on with the next step;
//   kDone     (1)  the conversion ends with SUCCESS now, `at_end` is not
//                  called (e.g. an escape sequence cut off at the end of
//                  the input);
//   EUEXPEOD       the input ends inside a character; nothing is written
//                  for the cut-off character.
// A step may leave L.p unchanged only when it wrote something and has more
// to write for the same input (e.g. the substitutes of an invalid UTF-8
// run, one per step, so that each goes through the flush test).  A step
// writes at most 8192 - Writer::kThreshold bytes.  A step may handle several
// items in one go (a fast path for ASCII runs) only when it keeps, for each
// further item, the two conditions the loop would test: `L.may_continue(q)`
// (q: the address the next item starts at, against the carry window) and
// `L.out <= L.out_limit` (the flush threshold); see `fast_ok` below.  A
// reader that needs a larger window inside one of its own runs may call
// `L.refill(n)` (the same block change) as long as it has not consumed a
// partial character.
// `at_end` is called when all input has been read; it returns kGo when it
// has written something and wants to be called again (after a flush test),
// kDone when nothing is left to do.
//
//   int need(const Loop &L) const;      // optional
// Pushed input may stop short of the window before it ends, and a
// character complete at the end of a piece should be written at once.
// `need` says how many bytes from L.p the next step reads, whatever comes
// after them: the item at L.p with its look-ahead (a CR that may start a
// CR LF, a katakana or a base that a following mark may join) and every
// further item of the same step that starts at L.p too (the substitutes
// of an invalid UTF-8 run closed there); 0 when the step only writes what
// the reader holds and reads nothing.  It reads no byte at or beyond
// L.end and may answer more than are there.  When that many are there,
// the loop lets the step run with step_end at L.p + 1 (L.p for 0), so the
// step handles no item that starts further on; else the input waits for
// the next piece.  Without `need` a step waits for the full window.
//
// Positions: `L.pos(a)` is the input position of the byte at address a
// (a - block_data + consumed).  Compute it before moving to the next block
// (i.e. within a step) - a position is a plain number afterwards.
//
// ---------------------------------------------------------------------------
// Writer protocol (what a reader calls on the writer)
// ---------------------------------------------------------------------------
//   static constexpr int kThreshold;    // T
//   static constexpr Target kTarget;    // family of the output
//   void start(Loop &L, int bom);       // entry: mark (Unicode), state (JIS)
//   void finish(Loop &L);               // end: ESC ( B for ISO-2022-JP
//
//   void byte(Loop &L, unsigned b);
//       One single-byte character of the source passed on unchanged: an
//       ASCII character (0x00..0x7F) or a byte that a member copies as it
//       is (EUC-JP bytes 0x80..0xA0 to EUC-JP, UTF-16 and UTF-32 only: no
//       target may get a byte that is not a character of its own there).
//       Byte targets write the byte
//       (ISO-2022-JP: in the ASCII set, ESC ( B first when needed); UTF-16
//       and UTF-32 write the unit of value b; UTF-8 writes the byte itself.
//       Line endings do NOT come here directly: readers call
//       `line_end(L, w, kCR|kLF|kCRLF)`, which applies the ltype and then
//       writes CR/LF through `byte`.
//
//   void bmp(Loop &L, unsigned u, int64_t pos);
//       A character of the BMP as its UTF-16 value (after decoding,
//       composition or widening).  The writer looks it up in its target
//       tables (Unicode writers just encode it; UTF-16 takes a surrogate
//       code here for a lone one); when the target cannot hold it, the
//       writer writes its substitute and records u at `pos` (`suppress`: no
//       substitute, the record is made all the same).  Readers
//       apply their own pre-rules before calling this (U+00A5 -> 0x5C and
//       U+203E -> 0x7E through `byte` where their reading part asks for
//       them).  The Shift_JIS writer writes U+FF61..U+FF9F as the single
//       bytes A1..DF without a table, ISO-2022-JP writes them in the
//       half-width set (ESC ( I) without a table; EUC-JP looks them up.
//
//   void supp(Loop &L, uint32_t cp, int64_t pos);
//       A character beyond the BMP (code point cp >= 0x10000).  When the
//       target cannot hold it: substitute (none under `suppress`) and a
//       record of cp at `pos`.  Unicode writers hold every plane (UTF-16 as
//       a surrogate pair); only a value above U+10FFFF is substituted.
//
//   void subst(Loop &L);
//       The substitute for an input sequence that the reader failed to
//       decode and has ALREADY recorded (U+003F standing for it).  Nothing
//       is written under `suppress`.  "?" in the target's unit; ISO-2022-JP:
//       ESC $ B 21 29.  Never records.
//
//   void hankana(Loop &L, unsigned b);
//       An unwidened half-width katakana given by its byte in any of its
//       legacy forms (Shift_JIS A1..DF, EUC-JP second byte, ISO-2022-JP
//       21..5F); the writer uses b & 0x7F: Shift_JIS writes (b&0x7F)|0x80,
//       EUC-JP 8E ((b&0x7F)|0x80), ISO-2022-JP ESC ( I (when not in that set)
//       and b&0x7F; Unicode writers write U+FF40 + (b&0x7F).  No table.
//
//   void pair(Loop &L, unsigned base, unsigned mark, int64_t pos);
//       A JIS X 0213 character that stands for a base and a combining mark
//       (codec/jisx0213_pairs.h): the two BMP characters one after the
//       other, as `bmp` writes them; the writers of the JIS X 0213 variants
//       join them again.  UTF-8 may leave the mark for its next call when
//       the step has no room left for it.
//
//   bool maps_bmp(Loop &L, unsigned u);
//       Whether `bmp(u)` would write u as itself (not the substitute, and for
//       Shift_JIS not mapped to the byte "?").  Used by the widening retry.
//   static bool wide_wa_ok(const TkvInfo *ctx);
//       Whether the target holds U+30F7 and U+30FA (decided by the table in
//       the target slot; Unicode targets: always).
//   static constexpr bool kRetryWidened;
//       Shift_JIS and ISO-2022-JP: a joined widened character without a
//       mapping is recorded and replaced by the widened base alone, the
//       mark being read again as a character of its own (hankana.h).
//
// Rewriting: a writer may set `L.rewrite` to the start of the last two
// bytes it wrote while it may still replace them; a flush (or a pushed
// conversion waiting for input) then hands over only what comes before them
// and moves them to the start of the area.
//
// Raw output: `L.put(b)` appends one byte to the output area; readers that
// copy input bytes unchanged for one specific pair (Shift_JIS -> Shift_JIS
// double-byte codes) use it directly.
//
// Member quirks of one reader x writer pair are written in the reader with
// `if constexpr (W::kTarget == Target::...)`, e.g. the UTF-8 reader taking
// a lone 0xA5 as 0x5C only for ISO-2022-JP targets, or the UTF-32 reader
// writing "?" for values D8C0..DBFF only for byte targets.
#ifndef TKV_CONVERT_LOOP_H
#define TKV_CONVERT_LOOP_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "convert/memory_out.h"
#include "core/internal.h"

namespace tkv {

// Sixteen bytes in a vector register, where the target has them (SSE2,
// WebAssembly SIMD): the runs of plain bytes take 16 at a time.
#if defined(__SSE2__)
#define TKV_LOOP_VECTORS 1
using Bytes16 = __m128i;
inline Bytes16 load_bytes16(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
#elif defined(__wasm_simd128__)
#define TKV_LOOP_VECTORS 1
using Bytes16 = v128_t;
inline Bytes16 load_bytes16(const unsigned char *p) { return wasm_v128_load(p); }
#endif

enum class Target { Sjis, Euc, Jis, Utf8, Utf16, Utf32 };

constexpr int kGo = 0;
constexpr int kDone = 1;

// Line-ending kinds a reader reports.
constexpr int kCR = 1;
constexpr int kLF = 2;
constexpr int kCRLF = 3;

// State of one run of the loop, shared by reader and writer.
struct Loop {
    TkvInfo *ctx;
    ChainCursor cur;              // current block
    const unsigned char *p;       // read position
    const unsigned char *end;     // end of the current block's data
    const unsigned char *step_end; // a step may start below this with a full window
    unsigned char *out;           // output position
    unsigned char *base;          // start of the output area (the context)
    unsigned char *out_limit;     // base + T: a step may start while out <= this
    int window;
    unsigned ltype;
    bool suppress;                // suppress, or the ignore policy
    bool strict;                  // the strict policy: stop at the first record
    bool stop;                    // strict and a character was recorded
    unsigned char *stop_out;      // the output position when it was
    unsigned *shift = nullptr;    // the writer's character set (ISO-2022-JP)
    unsigned stop_shift = 0;      // ... when it was
    bool hankana;                 // hankana_to
    bool utfmac;                  // utfmac_to && utfmac_exists
    bool last_block;              // no block follows the current one
    // The last two output bytes when the writer may still replace them (a
    // JIS X 0213 base that a following mark joins, codec/jisx0213_pairs.h):
    // a flush keeps them for the next piece.  Null otherwise.
    unsigned char *rewrite = nullptr;

    // Where the output that a flush may hand over ends.
    unsigned char *flush_end() const {
        return rewrite && rewrite <= out && out - rewrite <= 2 ? rewrite : out;
    }
    // After [base, cut) was handed over: the kept bytes move to the start.
    void keep_from(unsigned char *cut) {
        const size_t kept = static_cast<size_t>(out - cut);
        if (kept) std::memmove(base, cut, kept);
        out = base + kept;
        rewrite = kept ? base : nullptr;
    }

    void put(unsigned b) { *out++ = static_cast<unsigned char>(b); }
    void put2(unsigned a, unsigned b) {
        out[0] = static_cast<unsigned char>(a);
        out[1] = static_cast<unsigned char>(b);
        out += 2;
    }
    int64_t pos(const unsigned char *a) const { return chain_position(ctx, a); }
    // Every writer and reader records a character before it writes its
    // substitute, so under the strict policy the output is cut back to
    // where the character began.  Closing the limit ends a multi-item step.
    void record(int64_t at, uint64_t code) {
        if (stop) return; // strict: a step's further characters are not reached
        if (record_nochar(ctx, at, code) && strict) {
            stop = true;
            stop_out = out;
            if (shift) stop_shift = *shift;
            out_limit = base;
        }
    }

    // Whether an item starting at q may be handled in the current step
    // without the loop's carry test (full window, or the last block).
    bool may_continue(const unsigned char *q) const { return q < step_end; }
    // Both conditions the loop tests before a step.
    bool fast_ok(const unsigned char *q) const { return q < step_end && out <= out_limit; }

    void sync_limits() {
        last_block = !chain_has_next(ctx, cur);
        if (last_block)
            step_end = end;
        else
            step_end = end - p >= window ? end - window + 1 : p;
    }
    // The block change with a window of `need` bytes; the read position is
    // kept in p (cur.p is synchronised around the call).
    void refill(int need) {
        if (end - p < need) {
            cur.p = p;
            cur.end = end;
            chain_refill(ctx, cur, need);
            p = cur.p;
            end = cur.end;
            sync_limits();
        }
    }
};

// ---------------------------------------------------------------------------
// Runs of ASCII characters (the readers' wide fast path)
// ---------------------------------------------------------------------------
// A byte reader that meets a plain ASCII byte hands it to `ascii_run`, which
// writes it and every plain byte after it that the loop would let start a
// step of its own (`fast_ok` for each of them), 16 at a time with SSE2.  The
// output is what `w.byte` per byte gives: bytes for byte targets (the
// ISO-2022-JP writer is in the ASCII set after the first byte), units of
// the byte's value for UTF-16 and UTF-32.  Which bytes are plain is the
// reader's choice (AsciiStops): never 80..FF, CR and LF only when the line
// endings stay as they are, and up to three bytes of the reader's own (ESC,
// SO, SI).

// Bytes that end a run: 80..FF, CR and LF unless `keep_lines`, X1, X2 and X3
// (0: none).
template <unsigned char X1 = 0, unsigned char X2 = 0, unsigned char X3 = 0>
struct AsciiStops {
    bool keep_lines;
    bool stops(unsigned b) const {
        return b >= 0x80 || (!keep_lines && (b == 0x0A || b == 0x0D)) || (X1 && b == X1) || (X2 && b == X2) ||
               (X3 && b == X3);
    }
#if defined(__SSE2__)
    // Bit i set when byte i of v ends the run.
    unsigned mask(__m128i v) const {
        __m128i m = _mm_setzero_si128();
        if (!keep_lines)
            m = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x0A)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0D)));
        if constexpr (X1 != 0) m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(X1))));
        if constexpr (X2 != 0) m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(X2))));
        if constexpr (X3 != 0) m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(X3))));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(m, v)));
    }
#elif defined(__wasm_simd128__)
    unsigned mask(v128_t v) const {
        v128_t m = wasm_i8x16_splat(0);
        if (!keep_lines) m = wasm_v128_or(wasm_i8x16_eq(v, wasm_i8x16_splat(0x0A)), wasm_i8x16_eq(v, wasm_i8x16_splat(0x0D)));
        if constexpr (X1 != 0) m = wasm_v128_or(m, wasm_i8x16_eq(v, wasm_i8x16_splat(static_cast<int8_t>(X1))));
        if constexpr (X2 != 0) m = wasm_v128_or(m, wasm_i8x16_eq(v, wasm_i8x16_splat(static_cast<int8_t>(X2))));
        if constexpr (X3 != 0) m = wasm_v128_or(m, wasm_i8x16_eq(v, wasm_i8x16_splat(static_cast<int8_t>(X3))));
        return wasm_i8x16_bitmask(wasm_v128_or(m, v));
    }
#endif
};

// Output bytes per ASCII character of a writer.
template <class W>
constexpr int ascii_unit_bytes() {
    if constexpr (W::kTarget == Target::Utf16) return 2;
    else if constexpr (W::kTarget == Target::Utf32) return 4;
    else return 1;
}

// Writes byte b as a unit of N bytes (1, 2 or 4) in the writer's order.
template <int N, bool BE>
inline void put_ascii_unit(unsigned char *o, unsigned b) {
    if constexpr (N == 1) {
        o[0] = static_cast<unsigned char>(b);
    } else {
        std::memset(o, 0, N);
        o[BE ? N - 1 : 0] = static_cast<unsigned char>(b);
    }
}

#if defined(__SSE2__)
// The 16 bytes of v as units of N bytes at o.
template <int N, bool BE>
inline void store_ascii_units(unsigned char *o, __m128i v) {
    const __m128i z = _mm_setzero_si128();
    if constexpr (N == 1) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), v);
    } else {
        const __m128i lo = BE ? _mm_unpacklo_epi8(z, v) : _mm_unpacklo_epi8(v, z);
        const __m128i hi = BE ? _mm_unpackhi_epi8(z, v) : _mm_unpackhi_epi8(v, z);
        if constexpr (N == 2) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16), hi);
        } else {
            const __m128i u[4] = {BE ? _mm_unpacklo_epi16(z, lo) : _mm_unpacklo_epi16(lo, z),
                                  BE ? _mm_unpackhi_epi16(z, lo) : _mm_unpackhi_epi16(lo, z),
                                  BE ? _mm_unpacklo_epi16(z, hi) : _mm_unpacklo_epi16(hi, z),
                                  BE ? _mm_unpackhi_epi16(z, hi) : _mm_unpackhi_epi16(hi, z)};
            for (int i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16 * i), u[i]);
        }
    }
}
#elif defined(__wasm_simd128__)
// The 16 bytes of v as units of N bytes at o.
template <int N, bool BE>
inline void store_ascii_units(unsigned char *o, v128_t v) {
    if constexpr (N == 1) {
        wasm_v128_store(o, v);
    } else {
        // Each byte widened to a unit, its value in the unit's low byte.
        const v128_t u16[2] = {wasm_u16x8_extend_low_u8x16(v), wasm_u16x8_extend_high_u8x16(v)};
        for (int h = 0; h < 2; ++h) {
            if constexpr (N == 2) {
                wasm_v128_store(o + 16 * h, BE ? wasm_v128_or(wasm_i16x8_shl(u16[h], 8), wasm_u16x8_shr(u16[h], 8)) : u16[h]);
            } else {
                const v128_t u32[2] = {wasm_u32x4_extend_low_u16x8(u16[h]), wasm_u32x4_extend_high_u16x8(u16[h])};
                for (int q = 0; q < 2; ++q)
                    wasm_v128_store(o + 32 * h + 16 * q, BE ? wasm_i32x4_shl(u32[q], 24) : u32[q]);
            }
        }
    }
}
#endif

// Number of further single-byte items, from q on, writing N bytes each, that
// the loop would let start (fast_ok before each of them).
template <int N>
inline long ascii_items_allowed(const Loop &L, const unsigned char *q) {
    if (L.out > L.out_limit || q >= L.step_end) return 0;
    const long by_input = L.step_end - q;
    const long by_output = (L.out_limit - L.out) / N + 1;
    return by_input < by_output ? by_input : by_output;
}

// The plain byte at p (the caller has checked it), then the plain bytes after
// it as long as the loop would let each start.  Returns the address after
// the run.
template <class W, class Stops>
inline const unsigned char *ascii_run(Loop &L, W &w, const unsigned char *p, Stops stops) {
    constexpr int N = ascii_unit_bytes<W>();
    constexpr bool BE = [] {
        if constexpr (N == 1) return false;
        else return W::kBigEndian;
    }();
    w.byte(L, *p++); // the ISO-2022-JP writer enters the ASCII set here
    const long n = ascii_items_allowed<N>(L, p);
    // Japanese text has many runs of one byte: no vector set-up for them.
    if (n <= 0 || stops.stops(*p)) return p;
    const unsigned char *const lim = p + n;
    unsigned char *o = L.out;
#ifdef TKV_LOOP_VECTORS
    while (lim - p >= 16) {
        const Bytes16 v = load_bytes16(p);
        const unsigned m = stops.mask(v);
        // All 16 may start, so all 16 units fit in the area.
        store_ascii_units<N, BE>(o, v);
        if (m) {
            const int k = __builtin_ctz(m);
            L.out = o + k * N;
            return p + k;
        }
        p += 16;
        o += 16 * N;
    }
#endif
    while (p < lim && !stops.stops(*p)) {
        put_ascii_unit<N, BE>(o, *p++);
        o += N;
    }
    L.out = o;
    return p;
}

// Writes a line ending of the given kind as the ltype asks.
template <class W>
inline void line_end(Loop &L, W &w, int kind) {
    switch (L.ltype) {
    case 0:
        if (kind & kCR) w.byte(L, 0x0D);
        if (kind & kLF) w.byte(L, 0x0A);
        break;
    case 1: w.byte(L, 0x0A); break;
    case 2: w.byte(L, 0x0D); break;
    case 4:
        w.byte(L, 0x0D);
        w.byte(L, 0x0A);
        break;
    default: break; // 3, 5, 6, 7: removed
    }
}

// Optional hooks with defaults.
template <class R, class W>
inline auto reader_begin(R &r, Loop &L, W &w, int) -> decltype(r.begin(L, w), void()) {
    r.begin(L, w);
}
template <class R, class W>
inline void reader_begin(R &, Loop &, W &, long) {}

template <class R>
inline auto reader_need(const R &r, const Loop &L, int) -> decltype(r.need(L)) {
    return r.need(L);
}
template <class R>
inline int reader_need(const R &, const Loop &, long) { return R::kWindow; }

template <class R, class W>
inline auto reader_at_end(R &r, Loop &L, W &w, int) -> decltype(r.at_end(L, w)) {
    return r.at_end(L, w);
}
template <class R, class W>
inline int reader_at_end(R &, Loop &, W &, long) { return kDone; }

// Whether the writer keeps a character set it is in (ISO-2022-JP), which
// output cut back under the strict policy must restore.
template <class W>
concept HasShiftState = requires(W w) { w.state; };

// The loop as an object, so that it can stop where its input or its room
// runs out and go on later (the coder) or run to its end at once (a
// converter over the block chain or a stream's window).  `bom` is passed to
// the writer's start; `area` is the output area (the context's own address
// for converters, the coder's area when pushed).
template <class Reader, class Writer>
struct Engine final : PushRun {
    static constexpr int W = Reader::kWindow;
    static constexpr int T = Writer::kThreshold;
    static_assert(W >= 1 && W < kHeadroom, "carry window must fit the head room");
    static_assert(T < kBlockSize, "threshold must leave room for a step");

    enum class Phase : uint8_t { Run, Final, Done };

    Loop L;
    Reader rd;
    Writer wr;
    Phase phase = Phase::Run;
    int result = SUCCESS;
    unsigned char *drain; // pushed: first byte not yet handed over
    unsigned char *area;  // the output area; pushed, L.base may be in the caller's room instead
    // Not pushed, and the output is the library's own memory: the area is
    // its free end (memory_out.h).
    MemoryOut *mem = nullptr;

    Engine(TkvInfo *ctx, int bom, unsigned char *area, bool pushed, Reader r, Writer w) : rd(r), wr(w) {
        L.ctx = ctx;
        record_reset(ctx);
        chain_begin(ctx, L.cur);
        L.p = L.cur.p;
        L.end = L.cur.end;
        L.window = W;
        L.base = area;
        // Without the room, the memory's writer is called as any writer
        // and says EALLOC.
        if (MemoryOut *m = pushed ? nullptr : memory_out_of(ctx); m && m->reserve(kBlockSize)) {
            mem = m;
            L.base = m->data + m->len;
        }
        L.out = L.base;
        L.out_limit = L.base + T;
        L.ltype = ctx->mode & LTYPE_MASK;
        L.suppress = ctx->suppress != 0 || ctx->errors == TKV_ERRORS_IGNORE;
        L.strict = ctx->errors == TKV_ERRORS_STRICT;
        L.stop = false;
        L.hankana = ctx->hankana_to != 0;
        L.utfmac = ctx->utfmac_to && ctx->utfmac_exists;
        if constexpr (HasShiftState<Writer>) L.shift = &wr.state;
        L.sync_limits();
        push = pushed;
        drain = L.base;
        this->area = area;
        wr.start(L, bom);
        reader_begin(rd, L, wr, 0);
    }

    // Pushed output goes straight into the caller's room while a whole
    // area (a flush's threshold and the step after it) fits there, and is
    // handed over by counting it; else through the area.  Either way the
    // output starts at L.base, so the flushes fall where they fall in the
    // area.
    bool room_holds_area() const { return room - written >= static_cast<size_t>(kBlockSize); }
    // The output not handed over, [L.base, L.out), moves to `to`, the new base.
    void rebase(unsigned char *to) {
        const size_t n = static_cast<size_t>(L.out - L.base);
        if (n) std::memcpy(to, L.base, n);
        if (L.rewrite) L.rewrite = to + (L.rewrite - L.base);
        L.base = drain = to;
        L.out = to + n;
        L.out_limit = to + T;
    }
    // The area starts at `to`, where the `kept` bytes not handed over are
    // already (the first a writer may still rewrite).
    void start_area(unsigned char *to, size_t kept) {
        L.base = to;
        L.out = to + kept;
        L.out_limit = to + T;
        L.rewrite = kept ? to : nullptr;
    }
    // At the start of a push call: into the caller's room when it is large.
    void enter_room() {
        if (L.base == area && drain == L.base && room_holds_area()) rebase(dst + written);
    }
    // Pushed: the pending output into the caller's room; whether all went.
    bool hand_over() {
        unsigned char *const cut = L.flush_end();
        if (L.base != area) {
            // Written in place: what comes before the cut is the caller's.
            written = static_cast<size_t>(cut - dst);
            start_area(cut, static_cast<size_t>(L.out - cut));
            drain = cut;
            if (!room_holds_area()) rebase(area);
            return true;
        }
        const size_t k = std::min(static_cast<size_t>(cut - drain), room - written);
        if (k) std::memcpy(dst + written, drain, k);
        written += k;
        drain += k;
        if (drain != cut) return false;
        L.keep_from(cut);
        drain = L.base;
        if (room_holds_area()) rebase(dst + written);
        return true;
    }
    // The library's memory: the bytes before `cut` stay where they were
    // written, and the area moves on to start there (with the kept bytes).
    bool move_area(unsigned char *cut) {
        const size_t kept = static_cast<size_t>(L.out - cut);
        mem->len = static_cast<size_t>(cut - mem->data);
        if (!mem->reserve(kBlockSize)) return false; // keeps the bytes up to the old end
        start_area(mem->data + mem->len, kept);
        return true;
    }
    size_t pending() const override { return static_cast<size_t>(L.flush_end() - drain); }
    size_t unread() const override { return static_cast<size_t>(L.end - L.p); }
    bool input_ended() const override { return L.last_block; }
    void park() override {
        L.cur.p = L.p;
        L.cur.end = L.end;
        push_park(L.ctx, L.cur);
        L.p = L.cur.p;
        L.end = L.cur.end;
        L.sync_limits();
        if (L.base != area) rebase(area); // what is kept back after the last hand-over
    }

    bool pump(int *res) override {
        const TkvWriter writer = L.ctx->writer;
        void *const ud = L.ctx->user_data;
        if (push && phase != Phase::Done) enter_room();
        if (phase == Phase::Run) {
            for (;;) {
                // 1. carry
                if (L.end - L.p < W && !L.last_block) {
                    L.refill(W);
                    // Only pushed input can run short before its end: one
                    // step goes on when the bytes there are all it reads.
                    if (L.end - L.p < W && !L.last_block) {
                        const int n = reader_need(rd, L, 0);
                        if (L.end - L.p < n) {
                            hand_over();
                            return false;
                        }
                        L.step_end = n > 0 ? L.p + 1 : L.p;
                    }
                }
                // 2. flush
                if (L.out > L.out_limit) {
                    if (push) {
                        if (!hand_over()) return false;
                    } else if (mem) {
                        if (!move_area(L.flush_end())) {
                            phase = Phase::Done;
                            L.ctx->status = EALLOC;
                            *res = EALLOC;
                            return true;
                        }
                    } else {
                        unsigned char *const cut = L.flush_end();
                        if (writer) {
                            const int r = writer(reinterpret_cast<const char *>(L.base),
                                                 static_cast<size_t>(cut - L.base), ud);
                            if (r == EUEXPEOD) {
                                result = EUEXPEOD;
                                break;
                            }
                            if (r != 0) {
                                phase = Phase::Done;
                                L.ctx->status = r;
                                *res = r;
                                return true;
                            }
                        }
                        L.keep_from(cut);
                    }
                }
                // 3. end
                int r;
                if (L.p >= L.end && L.last_block) {
                    r = reader_at_end(rd, L, wr, 0);
                    if (r == kGo && !L.stop) continue;
                } else {
                    // 4. one item
                    r = rd.step(L, wr);
                }
                if (L.stop) [[unlikely]] {
                    // Strict: what was written for the character goes.
                    L.out = L.stop_out;
                    if (L.shift) *L.shift = L.stop_shift;
                    result = ECHAR;
                    break;
                }
                if (r != kGo) {
                    if (r == EUEXPEOD) result = EUEXPEOD;
                    break;
                }
            }
            wr.finish(L);
            phase = Phase::Final;
        }
        if (phase == Phase::Final) {
            if (push) {
                if (!hand_over()) return false;
            } else if (mem) {
                mem->len = static_cast<size_t>(L.out - mem->data);
            } else if (writer && L.out > L.base) {
                const int r = writer(reinterpret_cast<const char *>(L.base), static_cast<size_t>(L.out - L.base), ud);
                if (r != 0) result = r;
            }
            phase = Phase::Done;
            L.ctx->status = result;
        }
        *res = result;
        return true;
    }
};

// A converter: the loop over the input of the running call.  When the call
// is a coder's, the loop is handed to the coder instead of run.
template <class Reader, class Writer>
int run_conversion(TkvInfo *ctx, int bom, Reader rd = Reader{}, Writer wr = Writer{}) {
    if (PushRun **slot = push_capture(ctx)) {
        *slot = new (std::nothrow) Engine<Reader, Writer>(ctx, bom, push_area(ctx), true, rd, wr);
        return *slot ? SUCCESS : EALLOC;
    }
    Engine<Reader, Writer> e(ctx, bom, ctx->block.data, false, rd, wr);
    int r = SUCCESS;
    e.pump(&r);
    return r;
}

} // namespace tkv

#endif // TKV_CONVERT_LOOP_H
