package pelkin.tkv;

import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CoderResult;
import java.nio.charset.CodingErrorAction;

/**
 * Decodes a code type through the library's coder into UTF-16. Each call
 * converts the whole characters it is handed and leaves a character cut at
 * the end in the input buffer, as the JDK's own decoders do: readers that
 * never flush their decoder (InputStreamReader) lose nothing. The judged
 * {@code tkv-auto} judges the first piece it is handed (up to 32 KiB) and
 * decodes the rest as that type. The error policy is the library's: REPORT
 * stops at the first undecodable character (reported as malformed input),
 * REPLACE writes the library's substitute, IGNORE drops it.
 */
final class TkvCharsetDecoder extends java.nio.charset.CharsetDecoder {
    private final int charsetType;
    private int type;            // the type decoded, decided on the first piece for tkv-auto
    private CharBoundary boundary;
    private CoderPump pump;
    private final byte[] staging = new byte[CoderPump.PIECE];
    private CoderResult error; // reported once the output before it is out
    /** A context for {@link NativeCoder#decodePiece}, made on first use. */
    private NativeCoder direct;
    private final int[] io = new int[4];
    /** Rooms from which a piece is decoded straight into the caller's chars. */
    private static final int DIRECT_ROOM = 64;
    /** Input decoded at most per native call when it is in a heap array. */
    private static final int DIRECT_PIECE = 256 * 1024;

    TkvCharsetDecoder(TkvCharset cs, int type) {
        // A char per byte at most: every character takes at least as many
        // bytes as it gives chars (a surrogate pair comes from four bytes of
        // UTF-8 or UTF-16, three of EUC-JIS-2004; a base character with its
        // mark from two of Shift_JIS-2004), and a cut character is left in
        // the input.  (new String sizes its array by this.)
        super(cs, 1.0f, 1.0f);
        this.charsetType = type;
        setType(type);
    }

    private void setType(int t) {
        type = t;
        if (t != Tkv.TYPE_EMPTY) {
            int[] facts = NativeCoder.typeFacts(t);
            boundary = new CharBoundary(facts[1], facts[3] != 0);
            pump = new CoderPump(t, Tkv.TYPE_UTF16BE, true);
        }
    }

    /** The type of judged input: the one decided, or the first candidate. */
    private static int judge(byte[] b, int off, int n) {
        NativeCoder c = new NativeCoder(Tkv.TYPE_EMPTY, Tkv.TYPE_EMPTY, false, 0, 0, false, false, 0);
        try {
            c.convert(b, off, n, new byte[1], 0, 0, true);
            int r = c.close();
            if (r >= 64) {
                int[] types = Tkv.typesOfFlags(r);
                return types.length > 0 ? types[0] : Tkv.TYPE_ASCII;
            }
            return r > 0 ? r : Tkv.TYPE_ASCII;
        } finally {
            c.release();
        }
    }
    private int policy() {
        CodingErrorAction a = malformedInputAction();
        if (a == CodingErrorAction.REPORT) {
            return Tkv.ERRORS_STRICT;
        }
        return a == CodingErrorAction.IGNORE ? Tkv.ERRORS_IGNORE : Tkv.ERRORS_REPLACE;
    }

    /** Moves whole chars of the pump's output into {@code cb}; false when chars are left. */
    private boolean drain(CharBuffer cb) {
        if (pump == null) {
            return true;
        }
        byte[] b = pump.out;
        int p = pump.outPos;
        int end = pump.outLen - 1;
        while (p < end) {
            char c = (char) ((b[p] & 0xFF) << 8 | (b[p + 1] & 0xFF));
            int room = cb.remaining();
            // A surrogate pair goes out whole.
            if (room == 0 || (room == 1 && Character.isHighSurrogate(c) && p + 3 < pump.outLen)) {
                pump.outPos = p;
                return false;
            }
            cb.put(c);
            p += 2;
        }
        pump.outPos = p;
        return true;
    }

    // OVERFLOW while output waits for room, then an error held back from the
    // last push; null when neither is left.
    private CoderResult heldResult(CharBuffer cb) {
        if (!drain(cb)) {
            return CoderResult.OVERFLOW;
        }
        CoderResult e = error;
        error = null;
        return e;
    }

    @Override
    protected CoderResult decodeLoop(ByteBuffer in, CharBuffer cb) {
        for (;;) {
            CoderResult held = heldResult(cb);
            if (held != null) {
                return held;
            }
            if (!in.hasRemaining()) {
                return CoderResult.UNDERFLOW;
            }
            int start = in.position();
            int n = Math.min(in.remaining(), CoderPump.PIECE);
            byte[] a;
            int off;
            if (in.hasArray()) {
                a = in.array();
                off = in.arrayOffset() + start;
            } else {
                in.duplicate().get(staging, 0, n);
                a = staging;
                off = 0;
            }
            if (type == Tkv.TYPE_EMPTY) {
                setType(judge(a, off, n));
            }
            if (boundary.escape == null && cb.hasArray() && cb.remaining() >= DIRECT_ROOM && decodeDirect(in, cb, a,
                    off, start, in.hasArray() ? Math.min(in.remaining(), DIRECT_PIECE) : n)) {
                continue;
            }
            byte[] primer = boundary.escape;
            int cut = boundary.cut(a, off, n);
            if (cut == 0) {
                return CoderResult.UNDERFLOW; // a cut character: more input, or malformed at the end
            }
            int policy = policy();
            int r = 0;
            if (primer != null) {
                r = pump.push(primer, 0, primer.length, false, policy);
            }
            if (r >= 0) {
                r = pump.push(a, off, cut, true, policy);
            }
            if (r == Tkv.ECHAR) {
                in.position(start + pump.stopOffset());
                pump.release();
                error = CoderResult.malformedForLength(1);
                continue;
            }
            if (r < 0 || !pump.ended()) {
                pump.release();
                in.position(start + cut);
                error = CoderResult.malformedForLength(1);
                continue;
            }
            in.position(start + cut);
            int result = pump.close();
            if (result < 0 && result != Tkv.EUEXPEOD) {
                error = CoderResult.malformedForLength(1);
            }
        }
    }

    /**
     * Decodes the whole characters of {@code a[off, off + n)} (at most the
     * room's length) straight into the chars of {@code cb}, in one native
     * call; false when the piece takes the way through the pump instead
     * (nothing whole fits, or the room was short after all).
     */
    private boolean decodeDirect(ByteBuffer in, CharBuffer cb, byte[] a, int off, int start, int n) {
        int room = cb.remaining();
        int take = Math.min(n, room);
        int cut = boundary.cut(a, off, take);
        if (cut == 0) {
            return false;
        }
        if (direct == null) {
            direct = new NativeCoder(type, Tkv.TYPE_UTF16BE, true, 0, 0, false, false, 0);
            direct.close(); // only its context is used
        }
        int pos = cb.position();
        if (direct.decodePiece(type, policy(), a, off, cut, cb.array(), cb.arrayOffset() + pos, room, io)
                == NativeCoder.OUTPUT_FULL) {
            return false;
        }
        int result = io[2];
        cb.position(pos + io[1]);
        if (result == Tkv.ECHAR) {
            in.position(start + io[3]);
            error = CoderResult.malformedForLength(1);
        } else {
            in.position(start + cut);
            if (result < 0 && result != Tkv.EUEXPEOD) {
                error = CoderResult.malformedForLength(1);
            }
        }
        return true;
    }

    @Override
    protected CoderResult implFlush(CharBuffer cb) {
        CoderResult held = heldResult(cb);
        return held != null ? held : CoderResult.UNDERFLOW;
    }

    @Override
    protected void implReset() {
        if (pump != null) {
            pump.reset();
        }
        if (charsetType == Tkv.TYPE_EMPTY) {
            type = Tkv.TYPE_EMPTY;
            pump = null;
            boundary = null;
        } else {
            int[] facts = NativeCoder.typeFacts(charsetType);
            boundary = new CharBoundary(facts[1], facts[3] != 0);
        }
        error = null;
    }
}
