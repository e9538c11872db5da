package pelkin.tkv;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.CharBuffer;
import java.nio.charset.CoderResult;
import java.nio.charset.CodingErrorAction;

/**
 * Decodes a code type through one coder of the library, kept open from the
 * first input to the end, into UTF-16: each call is one native call that
 * writes straight into the caller's chars. The judged {@code tkv-auto}
 * holds its input as the coder does (in memory, then in a temporary file)
 * and decodes it as a whole once the input ends.
 *
 * <p>The end of the input: the coder holds a character cut at the end of a
 * piece, and the judged input. Of what it holds, the last bytes (up to
 * four) stay unconsumed in the caller's buffer. A caller that ends the input
 * with {@code decode(in, out, true)} has the JDK treat those bytes as
 * malformed input and skip them; the next call sees them skipped and ends
 * the coder's input instead (after taking back the JDK's replacement). So a
 * reader that never flushes its decoder (InputStreamReader) loses nothing,
 * and a character cut by the end is malformed input, as in the JDK's own
 * decoders. InputStreamReader also resets the decoder at the end of the
 * input, before that last call or while the rest of the text waits for
 * room: the coder stays when the next call continues where the last one
 * left off (the same buffer, with just the bytes left, or with none while
 * the text goes out), and is dropped otherwise.
 *
 * <p>The error policy is the library's: REPORT stops at the first
 * undecodable character (reported as malformed input), REPLACE writes the
 * library's substitute, IGNORE drops it. Under REPORT input not judged yet
 * is not left in the buffer (the JDK would report it as malformed) and its
 * text comes out at {@link #flush}; but in InputStreamReader's loop, which
 * never flushes, it is left, and a call that finds just those bytes means
 * the end (see {@link #inReader}).
 */
final class TkvCharsetDecoder extends java.nio.charset.CharsetDecoder {
    /** UTF-16 in the machine's order: the coder writes chars as they lie in memory. */
    private static final int CHARS = ByteOrder.nativeOrder() == ByteOrder.LITTLE_ENDIAN ? Tkv.TYPE_UTF16LE
            : Tkv.TYPE_UTF16BE;
    /** Input bytes per native call at most: the arrays are pinned during the call. */
    private static final int PIECE = 1 << 20;
    /** Bytes the coder holds that stay in the caller's buffer at most. */
    private static final int LEAVE = 4;
    /** Buffers for input or output that are no arrays. */
    private static final int STAGING = 8192;

    private final int type; // TYPE_EMPTY: judged
    private final int[] io = new int[3];
    private NativeCoder coder;
    private long taken; // bytes the coder took
    private boolean full; // the coder has output waiting for room
    private boolean ending; // the input ended: the coder gives out the rest
    private boolean replaceAtEnd; // the replacement of a character cut by the end is still to be written
    private char carry; // a high surrogate waiting for room for its pair
    private boolean resetPending; // reset while the coder holds input or output

    // The bytes the coder holds that were left in the caller's buffer, and where.
    private int left;
    private final byte[] leftBytes = new byte[LEAVE];
    private ByteBuffer lastIn;
    private int leftPos;
    private int leftLimit;

    private Boolean inReader;
    private byte[] inStaging;
    private char[] outStaging;

    TkvCharsetDecoder(TkvCharset cs, int type) {
        // A char per byte at most: every character takes at least as many
        // bytes as it gives chars (a surrogate pair comes from four bytes of
        // UTF-8 or UTF-16, three of EUC-JIS-2004; a base character with its
        // mark from two of Shift_JIS-2004), and a character cut by the end
        // gives one replacement.  (new String sizes its array by this.)
        super(cs, 1.0f, 1.0f);
        this.type = type;
    }

    private int policy() {
        CodingErrorAction a = malformedInputAction();
        if (a == CodingErrorAction.REPORT) {
            return Tkv.ERRORS_STRICT;
        }
        return a == CodingErrorAction.IGNORE ? Tkv.ERRORS_IGNORE : Tkv.ERRORS_REPLACE;
    }

    private void open() {
        boolean judged = type == Tkv.TYPE_EMPTY;
        coder = new NativeCoder(type, CHARS, !judged, policy(), 0, false, false, 0);
        taken = 0;
    }

    private void drop() {
        if (coder != null) {
            coder.release();
            coder = null;
        }
        full = ending = replaceAtEnd = resetPending = false;
        carry = 0;
        left = 0;
    }

    /**
     * One native call: up to {@code n} bytes of {@code in} from {@code start}
     * (none for the end), output into {@code out}. Returns the coder's result.
     */
    private int push(ByteBuffer in, int start, int n, CharBuffer out, boolean last) {
        byte[] a = null;
        int off = 0;
        if (n > 0) {
            if (in.hasArray()) {
                a = in.array();
                off = in.arrayOffset() + start;
                n = Math.min(n, PIECE);
            } else {
                if (inStaging == null) {
                    inStaging = new byte[STAGING];
                }
                n = Math.min(n, STAGING);
                ByteBuffer d = in.duplicate();
                d.position(start);
                d.get(inStaging, 0, n);
                a = inStaging;
            }
        }
        int pos = out.position();
        int r;
        if (out.hasArray()) {
            r = coder.decode(a, off, n, out.array(), out.arrayOffset() + pos, out.remaining(), last, io);
            out.position(pos + io[1]);
        } else {
            if (outStaging == null) {
                outStaging = new char[STAGING];
            }
            r = coder.decode(a, off, n, outStaging, 0, Math.min(out.remaining(), STAGING), last, io);
            out.put(outStaging, 0, io[1]);
        }
        taken += io[0];
        full = r == NativeCoder.OUTPUT_FULL;
        // A surrogate pair goes out whole: a high surrogate at the end waits
        // for its pair (UTF-16 input of the machine's order is copied unit
        // by unit, so the coder does not hold a pair cut by the end).
        if (io[1] > 0 && Character.isHighSurrogate(out.get(out.position() - 1))) {
            out.position(out.position() - 1);
            carry = out.get(out.position());
        }
        if (r < 0 && r != Tkv.ECHAR) {
            drop();
            throw new TkvException(r, 0);
        }
        return r;
    }

    @Override
    protected CoderResult decodeLoop(ByteBuffer in, CharBuffer out) {
        if (resetPending) {
            resetPending = false;
            if (!continues(in)) {
                drop();
            }
        }
        if (left > 0) {
            if (in == lastIn && in.position() == leftPos + left && in.limit() == leftLimit) {
                // The bytes left were skipped as malformed input: the input ended.
                left = 0;
                if (malformedInputAction() == CodingErrorAction.REPLACE) {
                    out.position(out.position() - replacement().length());
                }
                ending = true;
            } else if (in.remaining() == left && malformedInputAction() == CodingErrorAction.REPORT
                    && coder.type() < 0) {
                // In InputStreamReader (see inReader) no bytes were added:
                // its stream ended.
                in.position(in.limit());
                left = 0;
                ending = true;
            } else {
                // They lead the input (the caller may have moved them).
                leftPos = in.position();
                leftLimit = in.limit();
            }
        }
        lastIn = in;
        for (;;) {
            if (ending) {
                return finish(out);
            }
            int origin = in.position();
            int start = origin + left;
            int n = in.limit() - start;
            if (n <= 0 && !full) {
                return CoderResult.UNDERFLOW;
            }
            if (carry != 0) {
                if (out.remaining() < 2) {
                    return CoderResult.OVERFLOW;
                }
                out.put(carry);
                carry = 0;
            }
            if (!out.hasRemaining()) {
                return CoderResult.OVERFLOW;
            }
            if (coder == null) {
                open();
            }
            long before = taken;
            int r = push(in, start, Math.max(n, 0), out, false);
            int end = start + io[0];
            if (r == Tkv.ECHAR) {
                // Stopped at the character: everything before it is out.
                if (carry != 0) {
                    out.position(out.position() + 1);
                    carry = 0;
                }
                long at = coder.record()[1];
                in.position((int) Math.max(origin, Math.min(end, start + (at - before))));
                drop();
                return CoderResult.malformedForLength(1);
            }
            // A surrogate waiting for its pair is held too.
            int keep = Math.min(Math.max(Math.min(io[2], LEAVE), carry != 0 ? 1 : 0), end - origin);
            if (keep > 0 && malformedInputAction() == CodingErrorAction.REPORT && coder.type() < 0
                    && !inReader()) {
                keep = 0; // not judged yet: it would be reported as malformed
            }
            in.position(end - keep);
            left = keep;
            for (int i = 0; i < keep; i++) {
                leftBytes[i] = in.get(end - keep + i);
            }
            leftPos = end - keep;
            leftLimit = in.limit();
            if (full) {
                return CoderResult.OVERFLOW;
            }
        }
    }

    /** The end of the input: the rest of the coder's text, then the replacement of a cut character. */
    private CoderResult finish(CharBuffer out) {
        if (coder != null) {
            boolean carried = carry != 0;
            if (carried) {
                if (out.remaining() < 2) {
                    return CoderResult.OVERFLOW;
                }
                out.put(carry);
                carry = 0;
            }
            int r = push(null, 0, 0, out, true);
            if (r == NativeCoder.OUTPUT_FULL) {
                return CoderResult.OVERFLOW;
            }
            int result = coder.end();
            coder = null;
            result = r == Tkv.ECHAR ? r : result;
            if (result < 0 && result != Tkv.ECHAR && result != Tkv.EUEXPEOD) {
                drop();
                throw new TkvException(result, 0); // the held input could not be read back
            }
            if ((carried && io[1] == 0) || carry != 0) {
                // A surrogate pair cut by the end.
                out.position(out.position() - (carry != 0 ? 0 : 1));
                carry = 0;
                result = result < 0 ? result : Tkv.EUEXPEOD;
            }
            if (result == Tkv.ECHAR || (result == Tkv.EUEXPEOD
                    && malformedInputAction() == CodingErrorAction.REPORT)) {
                drop();
                return CoderResult.malformedForLength(1);
            }
            replaceAtEnd = result == Tkv.EUEXPEOD && malformedInputAction() == CodingErrorAction.REPLACE;
        }
        if (replaceAtEnd) {
            if (out.remaining() < replacement().length()) {
                return CoderResult.OVERFLOW;
            }
            out.put(replacement());
            replaceAtEnd = false;
        }
        ending = false;
        return CoderResult.UNDERFLOW;
    }

    /**
     * Whether the decoder runs in InputStreamReader's loop. Under REPORT the
     * bytes left at the end would be reported as malformed, and that loop
     * never flushes; but it calls the decoder again only after bytes were
     * added to its buffer or at the end of its stream, and input not judged
     * yet gives no output (so no call ends early for want of room): a call
     * that finds just the bytes left means the end.
     */
    private boolean inReader() {
        if (inReader == null) {
            inReader = StackWalker.getInstance().walk(s -> s.limit(8)
                    .anyMatch(f -> f.getClassName().equals("sun.nio.cs.StreamDecoder")));
        }
        return inReader;
    }

    /** Whether a call after a reset goes on with the input of the last one. */
    private boolean continues(ByteBuffer in) {
        if (in != lastIn) {
            return false;
        }
        if (left == 0) {
            return ending && !in.hasRemaining();
        }
        // The caller may have moved the bytes left to the front.
        if (in.remaining() != left) {
            return false;
        }
        for (int i = 0; i < left; i++) {
            if (in.get(in.position() + i) != leftBytes[i]) {
                return false;
            }
        }
        return true;
    }

    @Override
    protected CoderResult implFlush(CharBuffer out) {
        if (coder == null && !replaceAtEnd && carry == 0) {
            return CoderResult.UNDERFLOW;
        }
        // After decode(in, out, true): what the coder holds is the end of the input.
        left = 0;
        ending = true;
        return finish(out);
    }

    @Override
    protected void implReset() {
        if ((coder != null && left > 0) || ending) {
            resetPending = true;
        } else {
            drop();
        }
    }
}
