package pelkin.tkv;

import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CoderResult;
import java.nio.charset.CodingErrorAction;

/**
 * Encodes UTF-16 text into a code type through the library's coder. The
 * error policy is the library's: REPORT stops at the first character the
 * type cannot hold (unmappable; a lone surrogate is malformed), REPLACE
 * writes the library's substitute, IGNORE drops it. A surrogate pair cut at
 * the end of the input buffer is held by the coder.
 */
final class TkvCharsetEncoder extends java.nio.charset.CharsetEncoder {
    /** Chars pushed at most per call: their output always fits the pump's room. */
    private static final int CHARS = 4096;

    private final CoderPump pump;
    private final byte[] staging = new byte[2 * CHARS + 2];
    private int stagePos;
    private int stageLen;
    private CoderResult error;

    TkvCharsetEncoder(TkvCharset cs, int type, int family, int unitBytes, boolean bom) {
        super(cs, average(family, unitBytes), maximum(family, unitBytes, bom), replacementFor(type, unitBytes));
        pump = new CoderPump(Tkv.TYPE_UTF16BE, type, true);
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

    private static byte[] replacementFor(int type, int unitBytes) {
        byte[] r = new byte[Math.max(1, unitBytes)];
        boolean bigEndian = NativeCoder.typeFacts(type)[3] != 0;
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

    private boolean drain(ByteBuffer bb) {
        int n = Math.min(pump.pending(), bb.remaining());
        bb.put(pump.out, pump.outPos, n);
        pump.outPos += n;
        return pump.pending() == 0;
    }

    // OVERFLOW while output waits for room, then an error held back from the
    // last push; null when neither is left.
    private CoderResult heldResult(ByteBuffer bb) {
        if (!drain(bb)) {
            return CoderResult.OVERFLOW;
        }
        CoderResult e = error;
        error = null;
        return e;
    }

    @Override
    protected CoderResult encodeLoop(CharBuffer in, ByteBuffer bb) {
        for (;;) {
            CoderResult held = heldResult(bb);
            if (held != null) {
                return held;
            }
            if (!in.hasRemaining() && stageLen == stagePos) {
                return CoderResult.UNDERFLOW;
            }
            int start = in.position();
            int before = stageLen - stagePos;
            System.arraycopy(staging, stagePos, staging, 0, before);
            stagePos = 0;
            stageLen = before;
            int k = Math.min(in.remaining(), CHARS - (before + 1) / 2);
            for (int i = 0; i < k; i++) {
                char c = in.get();
                staging[stageLen++] = (byte) (c >> 8);
                staging[stageLen++] = (byte) c;
            }
            int r = pump.push(staging, 0, stageLen, false, policy());
            if (r < 0) {
                int at = r == Tkv.ECHAR ? pump.stopOffset() : stageLen;
                int back = at >= before ? start + (at - before) / 2 : start;
                pump.release();
                stagePos = stageLen = 0;
                in.position(Math.min(back, in.position()));
                char c = in.hasRemaining() ? in.get(in.position()) : 0;
                boolean pair = Character.isHighSurrogate(c) && in.remaining() > 1
                        && Character.isLowSurrogate(in.get(in.position() + 1));
                error = r == Tkv.ECHAR && !Character.isSurrogate(c) ? CoderResult.unmappableForLength(1)
                        : pair ? CoderResult.unmappableForLength(2) : CoderResult.malformedForLength(1);
            } else {
                stagePos = pump.consumed();
            }
        }
    }

    @Override
    protected CoderResult implFlush(ByteBuffer bb) {
        for (;;) {
            CoderResult held = heldResult(bb);
            if (held != null) {
                return held;
            }
            if (!pump.started()) {
                return CoderResult.UNDERFLOW;
            }
            if (!pump.ended()) {
                int r = pump.push(staging, stagePos, stageLen - stagePos, true, policy());
                if (r >= 0) {
                    stagePos += pump.consumed();
                    continue;
                }
                pump.release();
                error = CoderResult.malformedForLength(1);
                continue;
            }
            int r = pump.close();
            if (r < 0 && (r != Tkv.EUEXPEOD || policy() == Tkv.ERRORS_STRICT)) {
                error = CoderResult.malformedForLength(1);
            }
        }
    }

    @Override
    protected void implReset() {
        pump.reset();
        stagePos = stageLen = 0;
        error = null;
    }
}
