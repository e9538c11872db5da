// Pieces shared by the readers of the three legacy families (Shift_JIS,
// EUC-JP, ISO-2022-JP): handing a decoded table entry to the writer, and
// reading line endings.  The protocol is described in convert_loop.h.
#ifndef TKV_CODEC_LEGACY_H
#define TKV_CODEC_LEGACY_H

#include "convert/loop.h"
#include "codec/jisx0213_pairs.h"
#include "codec/unicode_writers.h"
#include "codec/katakana_widening.h"
#include "codec/simd_legacy.h"
#include "core/code_types.h"

namespace tkv {

// The type whose decoding tables are in the context's slots of `family`:
// the installed source type, or the family's `plain` type (whose tables are
// the slots' defaults) when the source is of another family or none.  Entry
// widths follow this type, not the slot's address, which a caller may have
// pointed at a table of its own.
inline int installed_source(const TkvInfo *ctx, Family family, int plain) {
    return family_of(ctx->source_type) == family ? ctx->source_type : plain;
}
inline bool source_tables_wide(const TkvInfo *ctx, Family family, int plain) {
    return code_type(installed_source(ctx, family, plain)).decode.wide;
}

constexpr bool is_unicode_target(Target t) {
    return t == Target::Utf8 || t == Target::Utf16 || t == Target::Utf32;
}

// A decoding-table entry v for the source code `code` at input position
// `pos`: 0 is undecodable (recorded with the source code, then the
// substitute), above FFFF a supplementary character or (above 10FFFF) a
// JIS X 0213 base with its combining mark, otherwise a BMP one.
template <class W>
inline void emit_decoded(Loop &L, W &w, uint32_t v, uint64_t code, int64_t pos) {
    if (v == 0) [[unlikely]] {
        L.record(pos, code);
        w.subst(L);
    } else if (v > 0xFFFF) [[unlikely]] {
        if (is_pair_entry(v))
            w.pair(L, pair_entry_base(v), pair_entry_mark(v), pos);
        else
            w.supp(L, v, pos);
    } else {
        w.bmp(L, v, pos);
    }
}

// Input positions inside one step, where the block cannot change: the
// position of address a is a + base.
struct StepPos {
    int64_t base; // 64-bit also where addresses are 32-bit (wasm32)
    explicit StepPos(const Loop &L)
        : base(L.ctx->consumed - static_cast<int64_t>(reinterpret_cast<intptr_t>(L.ctx->block_data))) {}
    int64_t operator()(const unsigned char *a) const { return static_cast<int64_t>(reinterpret_cast<intptr_t>(a)) + base; }
};

// Bytes a line ending starting with b needs seen: a CR may start a CR LF,
// unless the line endings stay as they are (CR and CR LF then write the
// same bytes).
inline int line_end_need(const Loop &L, unsigned b) { return b == 0x0D && L.ltype != 0 ? 2 : 1; }

// CR (alone or followed by LF) or LF at p, which is below L.end.  Returns
// the address after the line ending.
template <class W>
inline const unsigned char *read_line_end(Loop &L, W &w, const unsigned char *p) {
    if (*p == 0x0A) {
        line_end(L, w, kLF);
        return p + 1;
    }
    if (p + 1 < L.end && p[1] == 0x0A) {
        line_end(L, w, kCRLF);
        return p + 2;
    }
    line_end(L, w, kCR);
    return p + 1;
}

// ---------------------------------------------------------------------------
// Run loops
// ---------------------------------------------------------------------------
// The Shift_JIS and EUC-JP readers take the common characters in a loop of
// their own (`run`) that keeps the read and write positions and the tables
// in registers (one item per step stores through the Loop after every
// byte, and a byte store may alias anything): ASCII through ascii_run,
// two-byte codes read with one load whose table entry is a character the
// writer writes as itself (UTF-8, UTF-16, UTF-32), or maps (Shift_JIS,
// EUC-JP), and half-width katakana that are not widened.  Every character
// of a run starts under the loop's two conditions (below the step's end,
// output at most the flush threshold), and anything else ends the run and
// goes the one-item way: an entry of 0 or beyond the BMP, a surrogate code
// toward UTF-16, a character without a mapping, a line ending when line
// endings change, widening, SS2/SS3 codes and C1 bytes, a writer with
// output due or a JIS X 0213 base to join.  So the output, the records and
// the statuses are the one-item path's.  Toward Unicode, with AVX2, the
// codes go sixteen at a time (simd_legacy.h) under the same rules.

// Whether the readers take their run loops (the default); tests turn them
// off to compare with one item at a time.
bool legacy_runs();
void allow_legacy_runs(bool allow);

// Whether the run loops take the wide path for two-byte codes toward
// Unicode (simd_legacy.h) where it is built and the processor has AVX2 (the
// default); tests turn it off to compare with the scalar run.
bool legacy_kernels();
void allow_legacy_kernels(bool allow);
inline bool wide_legacy() {
#ifdef TKV_SIMD_LEGACY
    return judge::use_avx2() && legacy_kernels();
#else
    return false;
#endif
}

// The writers a run loop writes for: the Unicode ones, and Shift_JIS and
// EUC-JP through their own `run_put`.
template <class W>
constexpr bool has_run_loop() {
    return is_unicode_target(W::kTarget) || W::kTarget == Target::Sjis || W::kTarget == Target::Euc;
}
// Whether the writer holds nothing that its next call would write first.
template <class W>
inline bool run_ready(const W &w) {
    if constexpr (requires { w.due; })
        return w.due == 0;
    else if constexpr (requires { w.run_ready(); })
        return w.run_ready();
    else
        return true;
}

// Most bytes w.bmp writes for a character of the BMP.
template <class W>
constexpr int run_char_bytes() {
    if constexpr (W::kTarget == Target::Utf8 || W::kTarget == Target::Euc)
        return 3;
    else if constexpr (W::kTarget == Target::Sjis)
        return 2;
    else
        return W::kUnitBytes;
}

// When w.bmp writes the table entry v as the character itself (nothing
// recorded, nothing held): writes it at o, advances o and returns true.
// Otherwise (0: undecodable; beyond the BMP or a pair; a surrogate code
// toward UTF-16) false.  A three-byte UTF-8 form is stored as four bytes
// (one store; the fourth is overwritten next), which the area has room for
// after any start up to the threshold.
// Legacy writers look v up in their tables (`wt`, a copy of the writer).
template <class W>
inline bool run_put(const W &wt, unsigned char *&o, uint32_t v) {
    constexpr bool le = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    if constexpr (W::kTarget == Target::Sjis || W::kTarget == Target::Euc) {
        return v - 1u < 0xFFFFu && wt.run_put(o, v);
    } else if constexpr (W::kTarget == Target::Utf8) {
        static_assert(W::kThreshold + 4 <= kBlockSize, "a four-byte store must fit the area");
        if (v - 0x800u < 0xF800u) [[likely]] {
            if constexpr (le) {
                const uint32_t x = 0x8080E0u | v >> 12 | (v >> 6 & 0x3F) << 8 | (v & 0x3F) << 16;
                std::memcpy(o, &x, 4);
                o += 3;
            } else {
                o = utf8_put_bmp(o, v);
            }
            return true;
        }
        if (v - 1u >= 0x7FFu) return false;
        o = utf8_put_bmp(o, v);
        return true;
    } else {
        if (v - 1u >= 0xFFFFu) return false;
        if constexpr (W::kTarget == Target::Utf16) {
            if (v - 0xD800u < 0x800u) return false; // substituted by the writer
        }
        if constexpr (W::kUnitBytes == 2 && le && !W::kBigEndian) {
            const uint16_t x = static_cast<uint16_t>(v);
            std::memcpy(o, &x, 2);
        } else {
            put_unit<W::kUnitBytes, W::kBigEndian>(o, v);
        }
        o += W::kUnitBytes;
        return true;
    }
}

// The two bytes at p as one number, the first the high byte (one load).
inline unsigned load_pair(const unsigned char *p) {
    uint16_t x;
    std::memcpy(&x, p, 2);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return __builtin_bswap16(x);
#else
    return x;
#endif
}

// Where a run may go: items start below the step's end, and the next byte
// of a two-byte code is inside the block.
inline const unsigned char *run_limit(const Loop &L) { return L.step_end < L.end ? L.step_end : L.end - 1; }

// How a run loop takes the wide path (simd::legacy_pairs): whether it does
// (`on`), and the single bytes the run takes besides codes: CR and LF when
// `keep_lines`, half-width katakana when `kana`.
struct WidePairs {
    bool on, keep_lines, kana;
};

// Two-byte codes in a row from p: while the byte at p is a first byte
// (`Lead::lead`, which a code takes with the byte after it whatever that
// is) and its entry in t is one the run takes (`run_put`), the character
// is written at o.  Where 16 bytes are there, the first bytes of eight
// codes are tested at once (`Lead::others`: bit i set when byte i is not a
// first byte), so that the codes between two other characters are taken
// without a test of their own.  Stops at a byte that is not a first byte,
// at an entry the run does not take, and at the run's bounds (lim for the
// start of a code, olim for the output before it).
// With `wide`, sixteen codes at a time first, and the single bytes between
// them, through simd::legacy_pairs.
template <class Lead, class W, class Entry>
inline const unsigned char *run_pairs(const W &wt, const unsigned char *p, const unsigned char *lim,
                                      unsigned char *&o, const unsigned char *olim, const Entry *t, size_t n,
                                      [[maybe_unused]] WidePairs wide) {
#ifdef TKV_SIMD_LEGACY
    if constexpr (is_unicode_target(W::kTarget)) {
        if (wide.on && p < lim && Lead::lead(*p)) {
            constexpr int unit = ascii_unit_bytes<W>();
            constexpr bool be = [] {
                if constexpr (W::kTarget == Target::Utf8) return false;
                else return W::kBigEndian;
            }();
            const simd::Span s = simd::legacy_pairs<Lead::kFamily, Entry, W::kTarget, unit, be>(
                p, lim, o, olim, t, n, wide.keep_lines, wide.kana);
            p = s.p;
            o = s.o;
        }
    }
#endif
#ifdef TKV_LOOP_VECTORS
    constexpr int M = run_char_bytes<W>();
    // Code 7 starts at p + 14 and the output before it ends by o + 7M; the
    // 16 bytes read end below lim + 1, inside the block.
    while (lim - p > 14 && olim - o >= 7 * M) {
        const unsigned others = Lead::others(load_bytes16(p)) & 0x5555u;
        const int k = __builtin_ctz(others | 0x10000u) / 2;
        for (int i = 0; i < k; ++i) {
            const unsigned code = load_pair(p);
            const uint32_t v = code < n ? t[code] : 0;
            if (!run_put(wt, o, v)) return p;
            p += 2;
        }
        if (k < 8) return p;
    }
#endif
    while (p < lim && o <= olim && Lead::lead(*p)) {
        const unsigned code = load_pair(p);
        const uint32_t v = code < n ? t[code] : 0;
        if (!run_put(wt, o, v)) break;
        p += 2;
    }
    return p;
}

// The run loop of a reader of two-byte codes (first bytes `Lead`, table t
// of n entries) from p: codes through run_pairs, ASCII through ascii_run,
// and the reader's own other characters through `other(q, o, wt)`, which
// returns where it stopped (q when it takes nothing).  `kana`: whether
// `other` takes half-width katakana (Shift_JIS bytes, EUC-JP SS2 codes).
// Returns where the run stopped.
template <class Lead, class W, class Entry, class Other>
inline const unsigned char *run_codes(Loop &L, W &w, const unsigned char *p, AsciiStops<> ascii, const Entry *t,
                                      size_t n, bool kana, Other other) {
    const unsigned char *const lim = run_limit(L);
    const unsigned char *const olim = L.out_limit;
    unsigned char *o = L.out;
    const W wt = w; // a copy the stores cannot reach: its tables stay in registers
    const WidePairs wide{wide_legacy(), ascii.keep_lines, kana};
    for (;;) {
        p = run_pairs<Lead>(wt, p, lim, o, olim, t, n, wide);
        if (p >= lim || o > olim) break;
        const unsigned b = p[0];
        if (b < 0x80) {
            if (ascii.stops(b)) break;
            L.out = o;
            p = ascii_run(L, w, p, ascii);
            o = L.out;
        } else {
            const unsigned char *const q = other(p, o, wt);
            if (q == p) break; // an entry the run does not take, or what the reader leaves to one item
            p = q;
        }
    }
    L.out = o;
    return p;
}

// At the top of a step's item loop: the reader's run from p when the run
// loops are on (`runs`) and the writer holds nothing.  Returns whether the
// step ends there (the loop's conditions fail after the run).
template <class R, class W>
inline bool step_run(const R &r, Loop &L, W &w, const unsigned char *&p, AsciiStops<> ascii, bool runs) {
    if (!runs || !run_ready(w)) return false;
    const unsigned char *const q = r.run(L, w, p, ascii);
    if (q == p) return false;
    p = q;
    L.p = p;
    return !L.fast_ok(p);
}

} // namespace tkv

#endif // TKV_CODEC_LEGACY_H
