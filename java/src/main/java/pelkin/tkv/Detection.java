package pelkin.tkv;

import java.util.Arrays;

/**
 * What judging found: one code type, or, when the evidence did not separate
 * the last candidates, the set of their flags; and the line endings found.
 */
public final class Detection {

    private final int result;
    private final int lineEndings;

    Detection(int result, int lineEndings) {
        this.result = result;
        // The library reports ECTYPE for the line endings of an undecided judgement.
        this.lineEndings = Math.max(lineEndings, 0);
    }

    /**
     * The judged code type ({@code Tkv.TYPE_} value, below 64), or the set of
     * candidate flags ({@code Tkv.FLAG_} bits, 64 or more) when undecided.
     */
    public int type() {
        return result;
    }

    /** Whether one code type was found (not for empty input, which has none). */
    public boolean isDecided() {
        return result > Tkv.TYPE_EMPTY && result < 64;
    }

    /**
     * The type's formal name ({@link Tkv#formalName(int)}: "Shift_JIS", "CP932", "EUC-JP",
     * "UTF-8", ...), or the candidates' names separated by ';' when undecided.
     */
    public String name() {
        return Tkv.formalName(result);
    }

    /**
     * The candidate types ({@code Tkv.TYPE_} values): the one type when decided, the
     * remaining ones when undecided, none for empty input.
     */
    public int[] candidates() {
        if (isDecided()) {
            return new int[] {result};
        }
        return result >= 64 ? Tkv.typesOfFlags(result) : new int[0];
    }

    /**
     * The line endings found: the OR of {@link Tkv#LTYPE_LF}, {@link Tkv#LTYPE_CR} and
     * {@link Tkv#LTYPE_CRLF}; 0 when there is none, and when judging was undecided (the line
     * endings depend on the encoding).
     */
    public int lineEndings() {
        return lineEndings;
    }

    @Override
    public boolean equals(Object o) {
        return o instanceof Detection && ((Detection) o).result == result && ((Detection) o).lineEndings == lineEndings;
    }

    @Override
    public int hashCode() {
        return result * 31 + lineEndings;
    }

    @Override
    public String toString() {
        return "Detection[" + name() + (isDecided() ? "" : " " + Arrays.toString(candidates())) + ", lineEndings="
                + lineEndings + "]";
    }
}
