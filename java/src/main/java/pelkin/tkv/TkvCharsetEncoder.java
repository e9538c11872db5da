package pelkin.tkv;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.CharBuffer;
import java.nio.charset.CoderResult;
import java.nio.charset.CodingErrorAction;

/**
 * Encodes UTF-16 text into a code type through one coder of the library,
 * kept open from the first input to {@link #flush}: each call is one native
 * call that reads the caller's chars in place and writes into the caller's
 * bytes. The error policy is the library's: REPORT stops at the first
 * character the type cannot hold (unmappable; a lone surrogate is
 * malformed), REPLACE writes the library's substitute, IGNORE drops it. A
 * surrogate pair cut at the end of the input buffer is held by the coder.
 */
final class TkvCharsetEncoder extends java.nio.charset.CharsetEncoder {
    /** UTF-16 in the machine's order: the coder reads chars as they lie in memory. */
    private static final int CHARS = ByteOrder.nativeOrder() == ByteOrder.LITTLE_ENDIAN ? Tkv.TYPE_UTF16LE
            : Tkv.TYPE_UTF16BE;
    /** Chars per native call at most: the arrays are pinned during the call. */
    private static final int PIECE = 1 << 19;
    /** Buffers for input or output that are no arrays. */
    private static final int STAGING = 8192;

    private final int type;
    private final int[] io = new int[3];
    private NativeCoder coder;
    private long taken; // bytes the coder took
    private boolean half; // the coder took the first byte of the char at the input's position
    private boolean full; // the coder has output waiting for room
    private char[] inStaging;
    private byte[] outStaging;

    TkvCharsetEncoder(TkvCharset cs, int type, int family, int unitBytes, boolean bigEndian, boolean bom) {
        super(cs, average(family, unitBytes), maximum(family, unitBytes, bom), replacementFor(unitBytes, bigEndian));
        this.type = type;
    }

    private static float average(int family, int unitBytes) {
        return family == 5 ? 3.0f : Math.max(2.0f, unitBytes);
    }

    // ISO-2022-JP may switch sets around one character (ESC $ B, two bytes,
    // ESC ( B); a byte-order mark goes before the first character.
    private static float maximum(int family, int unitBytes, boolean bom) {
        float m = family == 2 ? 8.0f : family == 5 ? 3.0f : family == 4 ? 3.0f : Math.max(2.0f, unitBytes);
        return bom ? m + (family == 5 ? 3 : unitBytes) : m;
    }

    private static byte[] replacementFor(int unitBytes, boolean bigEndian) {
        byte[] r = new byte[Math.max(1, unitBytes)];
        r[bigEndian ? r.length - 1 : 0] = '?';
        return r;
    }

    @Override
    public boolean isLegalReplacement(byte[] repl) {
        return true; // the substitute of the library is used; this one only by the JDK's own loops
    }

    private int policy() {
        CodingErrorAction a = unmappableCharacterAction();
        if (a == CodingErrorAction.REPORT) {
            return Tkv.ERRORS_STRICT;
        }
        return a == CodingErrorAction.IGNORE ? Tkv.ERRORS_IGNORE : Tkv.ERRORS_REPLACE;
    }

    private void drop() {
        if (coder != null) {
            coder.release();
            coder = null;
        }
        half = full = false;
    }

    /**
     * One native call: up to {@code n} chars of {@code in} from {@code start}
     * (none for the end; the first byte of the first one already taken when
     * {@link #half}), output into {@code out}. Returns the coder's result.
     */
    private int push(CharBuffer in, int start, int n, ByteBuffer out, boolean last) {
        char[] a = null;
        int off = 0;
        int skip = half ? 1 : 0;
        if (n > 0) {
            if (in.hasArray()) {
                a = in.array();
                off = in.arrayOffset() + start;
                n = Math.min(n, PIECE);
            } else {
                if (inStaging == null) {
                    inStaging = new char[STAGING];
                }
                n = Math.min(n, STAGING);
                CharBuffer d = in.duplicate();
                d.position(start);
                d.get(inStaging, 0, n);
                a = inStaging;
            }
        }
        int bytes = n > 0 ? 2 * n - skip : 0;
        int pos = out.position();
        int r;
        if (out.hasArray()) {
            r = coder.encode(a, 2 * off + skip, bytes, out.array(), out.arrayOffset() + pos, out.remaining(), last,
                    io);
            out.position(pos + io[1]);
        } else {
            if (outStaging == null) {
                outStaging = new byte[STAGING];
            }
            r = coder.encode(a, 2 * off + skip, bytes, outStaging, 0, Math.min(out.remaining(), STAGING), last,
                    io);
            out.put(outStaging, 0, io[1]);
        }
        taken += io[0];
        full = r == NativeCoder.OUTPUT_FULL;
        if (r < 0 && r != Tkv.ECHAR) {
            drop();
            throw new TkvException(r, 0);
        }
        return r;
    }

    @Override
    protected CoderResult encodeLoop(CharBuffer in, ByteBuffer out) {
        for (;;) {
            int start = in.position();
            int n = in.remaining();
            if (n == 0 && !full) {
                return CoderResult.UNDERFLOW;
            }
            if (!out.hasRemaining()) {
                return CoderResult.OVERFLOW;
            }
            if (coder == null) {
                coder = new NativeCoder(CHARS, type, true, policy(), 0, false, false, 0);
                taken = 0;
            }
            // The coder's input byte `first` is the first byte of the char at start.
            long first = taken - (half ? 1 : 0);
            int r = push(in, start, n, out, false);
            long end = 2L * start + (taken - first);
            in.position((int) (end / 2));
            half = (end & 1) != 0;
            if (r == Tkv.ECHAR) {
                // Stopped at the character (which may have begun in an earlier call).
                long at = coder.record()[1];
                int back = at >= first ? start + (int) ((at - first) / 2) : start;
                in.position(Math.min(back, in.position()));
                drop();
                char c = in.hasRemaining() ? in.get(in.position()) : 0;
                boolean pair = Character.isHighSurrogate(c) && in.remaining() > 1
                        && Character.isLowSurrogate(in.get(in.position() + 1));
                return !Character.isSurrogate(c) ? CoderResult.unmappableForLength(1)
                        : pair ? CoderResult.unmappableForLength(2) : CoderResult.malformedForLength(1);
            }
            if (full) {
                return CoderResult.OVERFLOW;
            }
        }
    }

    @Override
    protected CoderResult implFlush(ByteBuffer out) {
        if (coder == null) {
            return CoderResult.UNDERFLOW;
        }
        int r = push(null, 0, 0, out, true);
        if (r == NativeCoder.OUTPUT_FULL) {
            return CoderResult.OVERFLOW;
        }
        int result = coder.end();
        coder = null;
        result = r == Tkv.ECHAR ? r : result;
        drop();
        if (result == Tkv.ECHAR || (result == Tkv.EUEXPEOD && policy() == Tkv.ERRORS_STRICT)) {
            return CoderResult.malformedForLength(1); // a high surrogate without its pair at the end
        }
        if (result < 0 && result != Tkv.EUEXPEOD) {
            throw new TkvException(result, 0);
        }
        return CoderResult.UNDERFLOW;
    }

    @Override
    protected void implReset() {
        drop();
    }
}
