// Derivation of the judging scanners' lookup tables from the mapping tables:
// one byte of bits per code, so that each character costs one read of a
// 64 KB table whatever the number of variants scored.
//
// The table generator (tools/gentables.cpp) runs this at build time and
// writes the result as constant data (kTables), so that no process builds
// them.  `Src` gives the mapping tables to the derivation:
//   uint32_t get(Map m, uint64_t code) const;  // the entry at `code`, 0 outside
// where `code` is the table's own index (a two-byte code, a code point, or
// for the three-byte EUC-JP tables b1 * 256 + b2 before their offset).
#ifndef TKV_JUDGE_LOOKUP_TABLES_DERIVE_H
#define TKV_JUDGE_LOOKUP_TABLES_DERIVE_H

#include <cstdint>
#include <cstring>
#include <memory>

#include "core/mapping_tables.h"
#include "judge/judge.h"

namespace tkv::judge::derive {

enum class Map {
    Sjis, Sjis932, Sjis2004,
    EucCommon, Euc20932, Euc51932, EucMs, Euc2004,
    Euc20932_8f, EucMs_8f, Euc2004_8f,
    Props, // property bits of each BMP code point
};

// Stores `full` page by page, each distinct page once.
inline void pack(Paged &t, const uint8_t *full) {
    int pages = 0;
    for (int hi = 0; hi < 256; ++hi) {
        const uint8_t *page = full + hi * 256;
        int found = -1;
        for (int q = 0; q < pages && found < 0; ++q)
            if (std::memcmp(t.data + q * 256, page, 256) == 0) found = q;
        if (found < 0) {
            found = pages++;
            std::memcpy(t.data + found * 256, page, 256);
        }
        t.off[hi] = static_cast<uint16_t>(found * 256);
    }
}

// The Shift_JIS scanner counts these codes without a lookup: with a lead of
// 0x89..0x97, 0x99..0x9F or 0xE0..0xE9 and a trail of 0x40..0xFC but 0x7F,
// base-set characters that are not kana, as are 0x8140..0x81AC but 0x817F
// (punctuation); 0x829F..0x82F1 and 0x8340..0x8393
// but 0x837F, base-set kana.
inline bool sjis_ranges_hold(const uint8_t *sjis) {
    for (int lead = 0x89; lead <= 0xE9; ++lead) {
        if (lead == 0x98 || (lead > 0x9F && lead < 0xE0)) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            if (trail != 0x7F && (sjis[lead << 8 | trail] & (SJ_BASE | SJ_KANA)) != SJ_BASE) return false;
    }
    for (int c = 0x8140; c <= 0x81AC; ++c)
        if (c != 0x817F && (sjis[c] & (SJ_BASE | SJ_KANA)) != SJ_BASE) return false;
    for (int c = 0x829F; c <= 0x82F1; ++c)
        if ((sjis[c] & (SJ_BASE | SJ_KANA)) != (SJ_BASE | SJ_KANA)) return false;
    for (int c = 0x8340; c <= 0x8393; ++c)
        if (c != 0x837F && (sjis[c] & (SJ_BASE | SJ_KANA)) != (SJ_BASE | SJ_KANA)) return false;
    return true;
}

// The EUC-JP scanner counts these two-byte codes without a lookup: a lead
// of 0xA1, 0xB0..0xCE or 0xD0..0xF3 with a trail of 0xA1..0xFE, common-set
// characters that are not kana; 0xA4A1..0xA4F3 and 0xA5A1..0xA5F3,
// common-set kana; a lead (not 0x8E or 0x8F) or trail outside 0xA1..0xFE,
// mapped in no table (the kana bit alone does not score).
inline bool euc_ranges_hold(const uint8_t *euc2) {
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        if (lead == 0x8E || lead == 0x8F) continue;
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const uint8_t e = euc2[lead << 8 | trail];
            const bool inside = lead >= 0xA1 && lead <= 0xFE && trail >= 0xA1 && trail <= 0xFE;
            if (!inside && (e & ~EU_KANA) != 0) return false;
            if (!inside) continue;
            const bool kanji = lead == 0xA1 || (lead >= 0xB0 && lead <= 0xCE) || (lead >= 0xD0 && lead <= 0xF3);
            const bool kana = (lead == 0xA4 || lead == 0xA5) && trail <= 0xF3;
            if (kanji && (e & (EU_COMMON | EU_KANA)) != EU_COMMON) return false;
            if (kana && (e & (EU_COMMON | EU_KANA)) != (EU_COMMON | EU_KANA)) return false;
        }
    }
    return true;
}

// The UTF-8 scanner scores two-byte sequences by their lead alone for
// 0xD4..0xDF (U+0500..U+07FF, code points without any known property) and
// 0xC1..0xCB, 0xCD, 0xCF (known code points that take no combining mark
// and are none).
inline bool utf8_ranges_hold(const uint8_t *ucls) {
    for (uint32_t c = 0x500; c <= 0x7FF; ++c)
        if (ucls[c] & U_KNOWN) return false;
    for (uint32_t c = 0x40; c <= 0x3FF; ++c) {
        if ((c >= 0x300 && c <= 0x33F) || (c >= 0x380 && c <= 0x3BF)) continue; // leads 0xCC, 0xCE
        if (!(ucls[c] & U_KNOWN) || (ucls[c] & (U_CYR | U_MARK))) return false;
    }
    return true;
}

template <class Src>
void build(Tables &out, const Src &src) {
    struct Full {
        uint8_t sjis[65536];
        uint8_t euc2[65536];
        uint8_t euc3[65536];
        uint8_t ucls[65536];
        uint8_t u16kind[65536];
    };
    auto full = std::make_unique<Full>();
    Full &t = *full;
    const auto mapped = [&src](Map m, uint32_t c) { return src.get(m, c) != 0; };
    // eucJP-ms maps some codes to code points it does not count as its own.
    const auto ms_silent = [&src](uint32_t cp) {
        return (src.get(Map::Props, cp) & kPropJapaneseMask) == kPropJapaneseMask;
    };
    for (uint32_t c = 0; c < 65536; ++c) {
        uint8_t s = 0;
        if (mapped(Map::Sjis, c)) s |= SJ_BASE;
        if (mapped(Map::Sjis932, c)) s |= SJ_CP932;
        if (mapped(Map::Sjis2004, c)) s |= SJ_2004;
        if ((c >= 0x829F && c <= 0x82F1) || (c >= 0x8340 && c <= 0x8393)) s |= SJ_KANA;
        t.sjis[c] = s;

        uint8_t e = 0;
        if (mapped(Map::EucCommon, c)) e |= EU_COMMON;
        if (mapped(Map::Euc20932, c)) e |= EU_20932;
        if (mapped(Map::Euc51932, c)) e |= EU_51932;
        if (const uint32_t cp = src.get(Map::EucMs, c)) e |= ms_silent(cp) ? EU_MS_SILENT : EU_MS;
        if (mapped(Map::Euc2004, c)) e |= EU_2004;
        if ((c >= 0xA4A1 && c <= 0xA4F3) || (c >= 0xA5A1 && c <= 0xA5F3)) e |= EU_KANA;
        t.euc2[c] = e;

        // Three-byte codes 0x8F b1 b2, indexed by b1 * 256 + b2.  The common
        // set has no such codes, and CP51932 none either.
        uint8_t e3 = 0;
        if (mapped(Map::Euc20932_8f, c)) e3 |= EU_20932;
        if (const uint32_t cp = src.get(Map::EucMs_8f, c)) e3 |= ms_silent(cp) ? EU_MS_SILENT : EU_MS;
        if (mapped(Map::Euc2004_8f, c)) e3 |= EU_2004;
        t.euc3[c] = e3;

        const unsigned bits = src.get(Map::Props, c);
        uint8_t u = 0;
        if ((bits & kPropJapaneseMask) == kPropHandled) u |= U_JP;
        if (bits & kPropJapaneseMask) u |= U_KNOWN;
        if (bits & 0x030u) u |= U_VOICE;
        if (bits & 0x0C0u) u |= U_CYR;
        if ((c >= 0x3031 && c <= 0x3035) || (c >= 0x3041 && c <= 0x309F) ||
            (c >= 0x30A1 && c <= 0x30FF))
            u |= U_KANA;
        if (c >= 0xFF61 && c <= 0xFF9F) u |= U_HANKANA;
        if (c == 0x0306 || c == 0x0308 || c == 0x3099 || c == 0x309A) u |= U_MARK;
        if (c >= 0xD800 && c <= 0xDBFF) u |= U_HIGH;
        t.ucls[c] = u;

        uint8_t k = K16_INVALID;
        if (u & U_JP) {
            k = (u & U_KANA) ? K16_KANA : (u & U_HANKANA) ? K16_HANKANA : K16_JP;
            if (bits & kPropTakesMark) k |= K16_BASE;
        } else if (u & U_HIGH) {
            k = K16_NOTHING | K16_HIGH;
        } else if (c == 0xFFFD) {
            k = K16_FFFD;
        }
        if (u & U_MARK) k |= K16_MARK;
        if (c >= 0xDC00 && c <= 0xDFFF) k |= K16_LOW;
        t.u16kind[c] = k;
    }
    // The longest run of three-byte leads that need no lookup.
    out.u8_keep_lo = 1;
    out.u8_keep_hi = 0;
    int run = 0, best = 0;
    for (int lead = 0xE0; lead <= 0xEF; ++lead) {
        bool keep = true;
        for (uint32_t c = uint32_t(lead & 0x0F) << 12, n = 0; keep && n < 4096; ++n) {
            const uint8_t u = t.ucls[c + n];
            keep = (u & U_KNOWN) && !(u & (U_KANA | U_HANKANA));
        }
        run = keep ? run + 1 : 0;
        if (run > best) {
            best = run;
            out.u8_keep_lo = static_cast<uint8_t>(lead - run + 1);
            out.u8_keep_hi = static_cast<uint8_t>(lead);
        }
    }
    for (uint32_t v = 0; v < 65536; ++v) out.u8cls[v] = static_cast<uint8_t>((t.ucls[v] >> 1) & 0x3F);
    out.sjis_fast = sjis_ranges_hold(t.sjis);
    out.euc_fast = euc_ranges_hold(t.euc2);
    for (uint32_t v = 0; v < 65536; ++v)
        out.u16both[v] = static_cast<uint16_t>(t.u16kind[v] | t.u16kind[((v & 0xFF) << 8) | (v >> 8)] << 8);
    out.u16both[65536] = 0;
    out.u8_lead_ranges = utf8_ranges_hold(t.ucls);
    pack(out.sjis, t.sjis);
    pack(out.euc2, t.euc2);
    pack(out.euc3, t.euc3);
    pack(out.ucls, t.ucls);
    pack(out.u16kind, t.u16kind);
}

} // namespace tkv::judge::derive

#endif // TKV_JUDGE_LOOKUP_TABLES_DERIVE_H
