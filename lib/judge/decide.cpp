// The decision at the end of the input: the seven-bit rule, the UTF-16
// adjustment, removal of dead candidates, the sort, the walk with the hint
// and the decision rules.
#include <bit>
#include <initializer_list>

#include "judge/judge.h"

namespace tkv::judge {
namespace {

// Families whose members compare by type index when their counts agree.
int family(int type) {
    // Types are read as contiguous ranges: anything from TYPE_JIS to TYPE_JIS_3 is family 1, and
    // so on. Family 0 means no tie-break by type index.
    if (type >= TYPE_JIS && type <= TYPE_JIS_3) return 1;
    if (type >= TYPE_SJIS && type <= TYPE_SJIS_2004) return 2;
    if (type >= TYPE_EUC && type <= TYPE_EUC_2004) return 3;
    return 0;
}

// Compares a/b with c/d (b, d >= 1) exactly: -1, 0 or 1.
int cmp_ratio(int64_t a, int64_t b, int64_t c, int64_t d) {
    // The 128-bit products cannot overflow for 64-bit counts. Cross-multiplying keeps the order
    // because b and d are positive; 1/3 against 2/5 gives 5 < 6, so -1.
    const __int128 l = static_cast<__int128>(a) * d;
    const __int128 r = static_cast<__int128>(c) * b;
    return l < r ? -1 : l > r ? 1 : 0;
}

// a must be no worse on every count and strictly better on at least one, so equal records dominate
// neither.
bool dominates(const Record &a, const Record &b) {
    return a.valid >= b.valid && a.invalid <= b.invalid && a.kana >= b.kana &&
           (a.valid > b.valid || a.invalid < b.invalid || a.kana > b.kana);
}

bool is_utf16(int type) { return type == TYPE_UTF16BE || type == TYPE_UTF16LE; }

int type_of_flag(uint32_t flag) {
    // Only the lowest set bit counts, so callers pass a one-bit mask. Bit 11 gives type 6; bit 21
    // gives type 20.
    const int bit = std::countr_zero(flag);
    return bit <= 18 ? bit - 5 : bit - 1;
}

} // namespace

bool better(const Record &m, const Record &p) {
    if (dominates(m, p)) return true;
    if (dominates(p, m)) return false;
    // With all three counts equal, members of one family are ranked by type index, the lower one
    // first.
    if (m.valid == p.valid && m.invalid == p.invalid && m.kana == p.kana) {
        const int f = family(m.type);
        if (f != 0 && f == family(p.type)) return m.type < p.type;
    }
    // A record without errors beats one with errors before any ratio is weighed.
    if (p.invalid == 0 && m.invalid > 0) return false;
    if (p.invalid > 0 && m.invalid == 0) return true;

    bool ratio;
    const bool way_a = (p.invalid == 0 && p.valid >= 1) ||
                       (p.invalid > 0 && m.invalid > 0 && p.valid > p.invalid);
    if (way_a) {
        if (m.valid < m.invalid) return false;
        ratio = true;
    } else if (p.invalid == p.valid) {
        ratio = true;
    } else if (m.invalid < m.valid) {
        return true;
    } else {
        ratio = p.valid > 0;
    }
    // Lower penalty per valid byte wins, then fewer half-width katakana per valid byte. For
    // penalty 2 over 10 valid against 1 over 4, the products are 8 against 10, so m is better.
    if (ratio && p.valid >= 1 && m.valid >= 1) {
        int c = cmp_ratio(m.hankana_penalty, m.valid, p.hankana_penalty, p.valid);
        if (c != 0) return c < 0;
        c = cmp_ratio(m.hankana, m.valid, p.hankana, p.valid);
        if (c != 0) return c < 0;
    }
    // The last resort is penalty plus errors, then errors alone; equal records give false.
    const int64_t ms = m.hankana_penalty + m.invalid;
    const int64_t ps = p.hankana_penalty + p.invalid;
    if (ms != ps) return ms < ps;
    return m.invalid < p.invalid;
}

Decision decide(State &st, int hint) {
    Record *r = st.rec;
    Record &be = r[C_UTF16BE];
    Record &le = r[C_UTF16LE];

    // Seven-bit text.
    if (st.even_nul + st.odd_nul == 0 && st.seven_bit &&
        ((be.invalid > 0 && le.invalid > 0) || (be.valid == 0 && le.valid == 0)))
        return {TYPE_ASCII, FIN_NONE, st.acc_mask | st.block_mask};

    // UTF-16: NULs beside characters and surrogate pairs tell the byte order.
    if (le.invalid < be.invalid) {
        // The byte order with fewer errors keeps its count. The other loses the credits that
        // favour the winner. When errors are equal, the order with more surrogate pairs gains
        // them.
        be.valid -= st.even_nul_char + st.u16le_surrogates;
    } else if (be.invalid < le.invalid) {
        le.valid -= st.odd_nul_char + st.u16be_surrogates;
    } else if (st.u16le_surrogates < st.u16be_surrogates) {
        be.valid += st.u16be_surrogates;
    } else if (st.u16be_surrogates < st.u16le_surrogates) {
        le.valid += st.u16le_surrogates;
    }

    uint32_t acc = st.acc_mask | st.block_mask;
    // ASCII stays a candidate only when the whole input was seven-bit.
    if (!st.seven_bit) acc &= ~FLAG_ASCII;

    for (int i = 0; i < kCandCount; ++i) {
        // A removed record gets the dead counts, which every live record dominates, so it sinks to
        // the end of the sort. Its flag also leaves acc.
        if (!(acc & r[i].flag) || r[i].valid == 0) {
            r[i].valid = kDeadValid;
            r[i].invalid = kDeadInvalid;
            acc &= ~r[i].flag;
        }
    }
    st.acc_mask = acc;

    // Shell sort with the gaps 6, 3, 1.
    Record list[kCandCount];
    // The sort works on a copy, so st.rec keeps the candidate order.
    for (int i = 0; i < kCandCount; ++i) list[i] = r[i];
    for (int gap : {6, 3, 1}) {
        for (int p = gap; p < kCandCount; ++p) {
            const Record moving = list[p];
            int j = p;
            // A record moves back only while better() says it beats the one before it.
            while (j >= gap && better(moving, list[j - gap])) {
                list[j] = list[j - gap];
                j -= gap;
            }
            list[j] = moving;
        }
    }

    // Walk with the hint; later members of a family already taken leave.
    int n = kCandCount;
    // bits gathers the flags of the walked records that have valid bytes. A later Shift_JIS or
    // EUC-JP record whose family is already in bits is cut out by shifting the rest left. The walk
    // stops after the first record with errors, and a hint met before then wins at once.
    uint32_t bits = 0;
    for (int i = 0; i < n;) {
        const Record &x = list[i];
        if (x.type == hint) return {hint, FIN_EXTENDED, acc};
        const uint32_t fam = (x.flag & kSjisFamily) ? kSjisFamily
                             : (x.flag & kEucFamily) ? kEucFamily
                                                     : 0u;
        if (x.valid > 0 && fam != 0 && (bits & fam)) {
            for (int j = i + 1; j < n; ++j) list[j - 1] = list[j];
            --n;
            continue;
        }
        if (x.valid > 0) bits |= x.flag;
        if (x.invalid > 0) break;
        ++i;
    }

    const Record &b = list[0];
    const Record &s = list[1];
    const bool b16 = is_utf16(b.type);

    enum Step { BEST, KANA_CHECK, KANA_TIE, ERROR_LEAD, UTF16_ASCII, PENALTY, KANA_LEAD, TIE_GROUP, SET_OR_BEST };
    Step step;
    // A rival with more than five times the errors leaves the best record alone: errors of 2
    // against 11 go straight to BEST. Errors of 0 against any go there too.
    if (s.invalid > 5 * b.invalid) step = BEST;
    else if (b.valid > s.valid) step = s.invalid < b.invalid ? ERROR_LEAD : KANA_CHECK;
    else if (b.valid == s.valid)
        step = b.invalid < s.invalid ? KANA_CHECK : b.invalid > s.invalid ? ERROR_LEAD : KANA_TIE;
    else step = b16 ? UTF16_ASCII : PENALTY;

    // No step leads back to an earlier one, so every path ends in a return within a few passes.
    for (;;) {
        switch (step) {
        case KANA_CHECK:
            step = b.kana < s.kana ? KANA_TIE : BEST;
            break;
        case KANA_TIE:
            if (s.kana < b.kana) step = BEST;
            else if (b16) step = UTF16_ASCII;
            else if (b.hankana_penalty <= s.hankana_penalty) return {b.type, FIN_EXTENDED, acc};
            else step = TIE_GROUP;
            break;
        case ERROR_LEAD:
            step = b16 ? UTF16_ASCII : KANA_LEAD;
            break;
        case UTF16_ASCII:
            // While ASCII and a UTF-16 form both survive, the answer is the flag set of ASCII and
            // the unmarked Unicode forms.
            if ((acc & FLAG_ASCII) && (acc & kUtf16Flags))
                return {static_cast<int>(acc & kAsciiAndUnicodeNoMark), FIN_NONE, acc};
            step = PENALTY;
            break;
        case PENALTY:
            if (s.invalid < b.invalid || s.hankana_penalty < b.hankana_penalty) step = KANA_LEAD;
            else return {b.type, FIN_EXTENDED, acc};
            break;
        case KANA_LEAD:
            step = b.kana <= s.kana ? TIE_GROUP : SET_OR_BEST;
            break;
        case TIE_GROUP: {
            if (b.hankana_penalty == 0 && s.hankana_penalty > 0) {
                step = SET_OR_BEST;
                break;
            }
            // The group is the leading run of the list in which valid never drops and errors never
            // rise from one record to the next. ASCII joins it when it survived.
            uint32_t set = acc & FLAG_ASCII;
            for (int j = 0; j < n; ++j) {
                if (j > 0 && (list[j].valid < list[j - 1].valid || list[j].invalid > list[j - 1].invalid))
                    break;
                if (list[j].type == hint) return {hint, FIN_EXTENDED, acc};
                set |= list[j].flag;
            }
            // A Shift_JIS or EUC-JP hint narrows the set to that family's member when the group
            // holds exactly one.
            if (hint >= TYPE_SJIS && hint <= TYPE_SJIS_2004 && std::popcount(set & kSjisFamily) == 1)
                return {type_of_flag(set & kSjisFamily), FIN_EXTENDED, acc};
            if (hint >= TYPE_EUC && hint <= TYPE_EUC_2004 && std::popcount(set & kEucFamily) == 1)
                return {type_of_flag(set & kEucFamily), FIN_EXTENDED, acc};
            return {static_cast<int>(set), FIN_NONE, acc};
        }
        case SET_OR_BEST: {
            // The walked flags that survived the removals make up taken.
            const uint32_t taken = bits & acc;
            if (b.type != hint && b.flag != acc && b.flag != taken)
                return {static_cast<int>(taken), FIN_NONE, acc};
            return {b.type, FIN_EXTENDED, acc};
        }
        case BEST:
            if (st.seven_bit) return {static_cast<int>(b.flag | FLAG_ASCII), FIN_NONE, acc};
            // Equal valid and half-width counts, with equal kana or a flawless second record, give
            // both flags instead of one type.
            if (b.valid == s.valid && b.hankana == s.hankana && (b.kana == s.kana || s.invalid == 0))
                return {static_cast<int>(b.flag | s.flag), FIN_NONE, acc};
            return {b.type, FIN_BEST, acc};
        }
    }
}

// The judging routine calls this only for a single-type result while srg_exists is still unset.
bool srg_after(const State &st, const Decision &d) {
    // Only text that holds characters beyond the basic sets (the type's own
    // flag in the extended mask) asks for the output tables that have them,
    // however the type was reached.
    if (!tkv::code_type(d.result).beyond_bmp || d.finish == FIN_NONE) return false;
    return (st.ext_mask & flag_of(d.result)) != 0;
}

} // namespace tkv::judge
