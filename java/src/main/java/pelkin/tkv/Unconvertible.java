package pelkin.tkv;

/**
 * The record of characters that a conversion could not convert: how many,
 * and the first and the last of them with their input positions (byte
 * offsets from the start of the input).
 */
public final class Unconvertible {

    static final Unconvertible NONE = new Unconvertible(0, -1, -1, 0, 0);

    private final int count;
    private final long firstPosition;
    private final long lastPosition;
    private final long firstCode;
    private final long lastCode;

    Unconvertible(int count, long firstPosition, long lastPosition, long firstCode, long lastCode) {
        this.count = count;
        this.firstPosition = firstPosition;
        this.lastPosition = lastPosition;
        this.firstCode = firstCode;
        this.lastCode = lastCode;
    }

    /** The record the last conversion of {@code t} left. */
    /** From a coder's record: count, first position, first code, last position, last code. */
    static Unconvertible of(long[] record) {
        if (record[0] == 0) {
            return NONE;
        }
        return new Unconvertible((int) record[0], record[1], record[3], record[2], record[4]);
    }

    static Unconvertible of(Tkv t) {
        int count = t.getNoCharCount();
        if (count == 0) {
            return NONE;
        }
        return new Unconvertible(count, t.getFirstNoCharPosition(), t.getLastNoCharPosition(), t.getFirstNoChar(),
                t.getLastNoChar());
    }

    /** Number of unconvertible characters. */
    public int count() {
        return count;
    }

    /** Whether every character was converted. */
    public boolean isEmpty() {
        return count == 0;
    }

    /** Input position of the first unconvertible character, -1 when there was none. */
    public long firstPosition() {
        return firstPosition;
    }

    /** Input position of the last unconvertible character, -1 when there was none. */
    public long lastPosition() {
        return lastPosition;
    }

    /**
     * Code of the first unconvertible character, 0 when there was none: its UTF-16 value when the
     * target lacks it, the input code when the input could not be decoded.
     */
    public long firstCode() {
        return firstCode;
    }

    /** Code of the last unconvertible character, as {@link #firstCode()}; 0 when there was none. */
    public long lastCode() {
        return lastCode;
    }

    @Override
    public String toString() {
        if (count == 0) {
            return "Unconvertible[none]";
        }
        return String.format("Unconvertible[count=%d, first=0x%X at %d, last=0x%X at %d]", count, firstCode,
                firstPosition, lastCode, lastPosition);
    }
}
