package pelkin.tkv;

/**
 * Where the last whole character of a piece of input ends, per family of
 * code types: a decoder converts up to there and leaves the cut character
 * in its input buffer, as the JDK's own decoders do, so that a reader that
 * never flushes its decoder loses nothing. ISO-2022-JP also keeps the last
 * escape sequence, which starts the next piece in the same character set.
 */
final class CharBoundary {
    private static final int ASCII = 1;
    private static final int JIS = 2;
    private static final int SJIS = 3;
    private static final int EUC = 4;
    private static final int UTF8 = 5;
    private static final int UTF16 = 6;
    private static final int UTF32 = 7;

    private final int family;
    private final boolean bigEndian;
    /** ISO-2022-JP: the escape sequence in force at the end of the last piece, or null. */
    byte[] escape;
    private boolean twoByte; // ISO-2022-JP: in a two-byte set

    CharBoundary(int family, boolean bigEndian) {
        this.family = family;
        this.bigEndian = bigEndian;
    }

    /** The length of the whole characters at the start of {@code b[off, off + n)}. */
    int cut(byte[] b, int off, int n) {
        switch (family) {
            case JIS:
                return cutJis(b, off, n);
            case SJIS:
            case EUC: {
                // A byte below 0x40 is never inside a character; parse on from the last one.
                int start = n;
                while (start > 0 && (b[off + start - 1] & 0xFF) >= 0x40) {
                    start--;
                }
                // A run of bytes that are no character at the end waits for
                // what follows: the coder writes one substitute for a whole
                // run, and nothing for one that ends its input.
                int i = start;
                int run = -1;
                while (i < n) {
                    int c = b[off + i] & 0xFF;
                    int len = family == SJIS ? sjisLength(c) : eucLength(c);
                    if (i + len > n) {
                        break;
                    }
                    boolean stray = c >= 0x80 && len == 1 && !(family == SJIS && c >= 0xA1 && c <= 0xDF);
                    run = stray ? (run < 0 ? i : run) : -1;
                    i += len;
                }
                return run >= 0 ? run : i;
            }
            case UTF8: {
                for (int back = 1; back <= Math.min(4, n); back++) {
                    int c = b[off + n - back] & 0xFF;
                    if (c < 0x80) {
                        return n;
                    }
                    if (c >= 0xC0) {
                        int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                        return len > back ? n - back : n;
                    }
                }
                return n;
            }
            case UTF16: {
                int m = n & ~1;
                if (m >= 2) {
                    int hi = bigEndian ? b[off + m - 2] & 0xFF : b[off + m - 1] & 0xFF;
                    if (hi >= 0xD8 && hi <= 0xDB) {
                        m -= 2;
                    }
                }
                return m;
            }
            case UTF32:
                return n & ~3;
            default:
                return n;
        }
    }

    private static int sjisLength(int c) {
        return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC) ? 2 : 1;
    }

    private static int eucLength(int c) {
        return c == 0x8F ? 3 : c >= 0x8E && c != 0xFF && c != 0xA0 ? 2 : 1;
    }

    private int cutJis(byte[] b, int off, int n) {
        int i = 0;
        int whole = 0;
        while (i < n) {
            int c = b[off + i] & 0xFF;
            if (c == 0x1B) {
                int j = i + 1;
                while (j < n && j - i < 5 && (b[off + j] & 0xFF) >= 0x20 && (b[off + j] & 0xFF) < 0x30) {
                    j++;
                }
                if (j >= n) {
                    break; // the sequence is cut
                }
                j++;
                escape = java.util.Arrays.copyOfRange(b, off + i, off + j);
                twoByte = escape.length > 1 && escape[1] == '$';
                i = j;
            } else if (twoByte && c > 0x20 && c < 0x7F) {
                if (i + 2 > n) {
                    break;
                }
                i += 2;
            } else {
                i++;
            }
            whole = i;
        }
        return whole;
    }
}
