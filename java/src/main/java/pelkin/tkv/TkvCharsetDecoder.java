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

    TkvCharsetDecoder(TkvCharset cs, int type) {
        // Two chars per byte at most: a byte can complete a surrogate pair or
        // a base character with its mark.
        super(cs, 1.0f, 2.0f);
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

    @Override
    protected CoderResult decodeLoop(ByteBuffer in, CharBuffer cb) {
        for (;;) {
            if (!drain(cb)) {
                return CoderResult.OVERFLOW;
            }
            if (error != null) {
                CoderResult e = error;
                error = null;
                return e;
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

    @Override
    protected CoderResult implFlush(CharBuffer cb) {
        if (!drain(cb)) {
            return CoderResult.OVERFLOW;
        }
        if (error != null) {
            CoderResult e = error;
            error = null;
            return e;
        }
        return CoderResult.UNDERFLOW;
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
