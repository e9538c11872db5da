package pelkin.tkv;

/**
 * The byte side shared by the Charset decoders and encoders: a native coder
 * opened on first use, the output it wrote that the caller has not taken
 * yet, and the place of the character a strict conversion stopped at.
 */
final class CoderPump {
    /** Input bytes pushed at most per call. */
    static final int PIECE = 32 * 1024;

    private final int inType;
    private final int outType;
    private final boolean force;
    private NativeCoder coder;
    private boolean ended;       // the last piece was pushed
    private long taken;          // bytes pushed into the present coder
    private int consumed;        // by the last push
    byte[] out = new byte[4 * PIECE + 64];
    int outPos;
    int outLen;

    CoderPump(int inType, int outType, boolean force) {
        this.inType = inType;
        this.outType = outType;
        this.force = force;
    }

    boolean started() {
        return coder != null;
    }

    boolean ended() {
        return ended;
    }

    int pending() {
        return outLen - outPos;
    }

    /**
     * Pushes up to {@code n} bytes (fewer when the room for their output is
     * short) after the caller has taken all whole output units; returns the
     * coder's result. {@link #consumed()} says how many bytes it took.
     */
    int push(byte[] src, int off, int n, boolean last, int errors) {
        if (coder == null) {
            coder = new NativeCoder(inType, outType, force, errors, 0, false, false, 0);
            taken = 0;
        }
        // Keep a cut unit at the front, then make room for what n bytes give.
        int keep = outLen - outPos;
        System.arraycopy(out, outPos, out, 0, keep);
        outPos = 0;
        outLen = keep;
        int want = n;
        while (n > 1 && coder.maxOutput(n) > out.length - keep) {
            n /= 2;
        }
        boolean lastPiece = last && n == want;
        int r = coder.convert(src, off, n, out, keep, out.length - keep, lastPiece);
        consumed = coder.consumed();
        taken += consumed;
        outLen = keep + coder.written();
        if (lastPiece && r == NativeCoder.INPUT_EMPTY) {
            ended = true;
        }
        return r;
    }

    int consumed() {
        return consumed;
    }

    /**
     * After ECHAR: how far into the last push the character lies (between 0
     * and what the push consumed; 0 when it began in an earlier piece).
     */
    int stopOffset() {
        long first = coder.record()[1];
        long start = taken - consumed;
        long rel = first - start;
        return (int) Math.max(0, Math.min(rel, consumed));
    }

    /** Ends the conversion and returns its result (a count or a negative status). */
    int close() {
        int r = coder.close();
        release();
        return r;
    }

    /** Frees the coder; the next push opens a new one. */
    void release() {
        if (coder != null) {
            coder.release();
            coder = null;
        }
        ended = false;
    }

    /** Back to the state of a new pump. */
    void reset() {
        release();
        outPos = 0;
        outLen = 0;
    }
}
