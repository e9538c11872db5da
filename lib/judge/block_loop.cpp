// One block of a judgement: the five scanners in their order, the steps
// between them, and the carry-over of unfinished tails to the next block.
#include <algorithm>
#include <cstring>

#include "judge/judge.h"

namespace tkv::judge {

void state_init(State &st) {
    std::memset(&st, 0, sizeof st);
    static constexpr int kTypes[kCandCount] = {
        TYPE_SJIS, TYPE_SJIS_CP932, TYPE_SJIS_2004, TYPE_EUC, TYPE_EUC_CP20932,
        TYPE_EUC_CP51932, TYPE_EUC_MS, TYPE_EUC_2004, TYPE_UTF8, TYPE_UTF16BE,
        TYPE_UTF16LE, TYPE_UTF32BE, TYPE_UTF32LE};
    for (int i = 0; i < kCandCount; ++i) {
        st.rec[i].type = kTypes[i];
        st.rec[i].flag = flag_of(kTypes[i]);
    }
    st.seven_bit = true;
    // The first byte of the input counts as following a half-width katakana.
    st.sj_prev_kana = true;
}

int scan_block(State &st, InputBlock &blk, bool eoi, bool has_new, int hint) {
    const uint8_t *d = blk.data;
    const int end = blk.end;
    if (eoi) st.input_len = st.block_base + end;
    // Once one family leads only some scanners run (prune.cpp); a watch
    // covers what the others would have acted on besides their counts.
    const unsigned run = st.pruned ? st.running : (1u << kScannerCount) - 1;
    auto runs = [run](Scanner s) { return (run >> s) & 1; };
    if (st.pruned) {
        watch_stopped(st, d, end);
        for (int s = 0; s < kScannerCount; ++s)
            if (!runs(Scanner(s))) st.pending[s] = 0;
    }

    // Shift_JIS, with the escape-sequence, SO/SI and NUL watch.
    if (has_new) st.block_mask = kInitialBlockMask;
    int limit = end;
    if (runs(S_SJIS)) {
        st.block_high = false;
        st.blk_even_nul = st.blk_odd_nul = st.blk_even_nul_char = st.blk_odd_nul_char = 0;
        st.total += end - blk.scan_pos[S_SJIS];
        if (scan_sjis(st, d, blk.scan_pos[S_SJIS], end, eoi)) return BLOCK_JIS2004_EARLY;
        if (eoi) {
            const int jis = finish_sjis(st, hint);
            if (jis) return jis;
        }

        const bool had_nul = st.blk_even_nul + st.blk_odd_nul > 0;
        if (had_nul) {
            st.seven_bit = false;
            st.even_nul += st.blk_even_nul;
            st.odd_nul += st.blk_odd_nul;
            st.even_nul_char += st.blk_even_nul_char;
            st.odd_nul_char += st.blk_odd_nul_char;
            st.block_mask &= ~(FLAG_ASCII | kJisFlags);
        } else if (st.block_high) {
            st.block_mask &= ~kJisFlags;
        }

        // In a block of 7-bit bytes only the sequences carried over from the
        // previous block (which start before offset 32) need the EUC-JP and
        // UTF-8 scanners; every byte after them is below 0x80.  (Without
        // this test they walk the whole block and count the same.)
        if (!had_nul && !st.block_high) limit = std::min(end, 36);
    } else if (eoi) {
        // The ISO-2022-JP rule needs the stopped scanner's counts.
        if ((st.acc_mask | st.block_mask) & kJisFlags) st.unsure = true;
        else finish_sjis(st, hint);
    }
    const bool limit_eoi = eoi && limit == end;

    if (runs(S_EUC)) scan_euc(st, d, blk.scan_pos[S_EUC], limit, limit_eoi);
    if (eoi) finish_euc(st, hint);

    if (runs(S_UTF8)) scan_utf8(st, d, blk.scan_pos[S_UTF8], limit, limit_eoi);
    if (eoi && st.rec[C_UTF8].valid == 0) st.block_mask &= ~FLAG_UTF8;

    if (runs(S_UTF16)) scan_utf16(st, d, blk.scan_pos[S_UTF16], end, eoi);
    if (runs(S_UTF32)) scan_utf32(st, d, blk.scan_pos[S_UTF32], end, eoi);

    if (st.utf8_beyond_bmp > 0) st.ext_mask |= FLAG_UTF8;
    if (st.u16be_surrogates > 0) st.ext_mask |= FLAG_UTF16BE;
    if (st.u16le_surrogates > 0) st.ext_mask |= FLAG_UTF16LE;
    if (st.u32be_beyond_bmp) st.ext_mask |= FLAG_UTF32BE;
    if (st.u32le_beyond_bmp) st.ext_mask |= FLAG_UTF32LE;

    st.acc_mask |= st.block_mask;
    return BLOCK_GO_ON;
}

void carry_over(State &st, InputBlock &blk) {
    // Pending tails are at most 11 bytes (a UTF-32 base waiting for its
    // mark after a pair); the head room holds 32.  At least kKeptBytes stay
    // for the byte watch of a pruned judgement, which looks back from the
    // carried bytes.
    int p = kKeptBytes;
    for (int s = 0; s < kScannerCount; ++s) p = std::max(p, st.pending[s]);
    p = std::min(p, blk.end);
    std::memmove(blk.data + kHeadroomBytes - p, blk.data + blk.end - p, static_cast<size_t>(p));
    st.block_base += blk.end - kHeadroomBytes;
    for (int s = 0; s < kScannerCount; ++s) blk.scan_pos[s] = kHeadroomBytes - st.pending[s];
    blk.start = kHeadroomBytes;
    blk.end = kHeadroomBytes;
}

bool decomposed_seen(const State &st) {
    return st.utf8_decomposed > 0 || st.u16be_decomposed > 0 || st.u16le_decomposed > 0 ||
           st.u32be_decomposed > 0 || st.u32le_decomposed > 0;
}

} // namespace tkv::judge
