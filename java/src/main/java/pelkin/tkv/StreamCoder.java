package pelkin.tkv;

import java.io.IOException;
import java.io.InputStream;

/**
 * A conversion of what an {@link InputStream} delivers, pulled piece by
 * piece by its user on the caller's thread: each {@link #fill()} reads the
 * stream as far as the native coder needs to write more output. Judged
 * input is held by the coder until the stream ends (in memory up to the
 * spill budget, then in an unlinked temporary file); input of a given type
 * flows through in constant memory.
 */
final class StreamCoder {
    private static final int PIECE = 64 * 1024;

    private final InputStream in;
    private NativeCoder coder;
    private final byte[] inBuf = new byte[PIECE];
    private int inPos;
    private int inLen;
    private boolean inEnded;
    /** Output not taken yet: {@code out[outPos, outLen)}. */
    final byte[] out = new byte[2 * PIECE];
    int outPos;
    int outLen;
    private boolean done;
    private TkvException failure; // thrown once the output before it was taken
    private int inputType = -1;
    private Unconvertible unconvertible;

    StreamCoder(InputStream in, int inType, int outType, Options options) {
        this.in = in;
        this.coder = new NativeCoder(inType, outType, inType != Tkv.TYPE_EMPTY, options.errors(), options.lineEnding(),
                options.widenHalfWidthKana(), options.composeDecomposed(), options.spillBudget());
    }

    /**
     * Adds output after what is left in {@code out} (moved to its front).
     * Returns false when the conversion has ended and nothing was added.
     *
     * @throws TkvException when judging is undecided or the conversion
     *         failed, once the output before the failure has been taken
     * @throws IOException when the stream throws it
     */
    boolean fill() throws IOException {
        int keep = outLen - outPos;
        System.arraycopy(out, outPos, out, 0, keep);
        outPos = 0;
        outLen = keep;
        while (!done) {
            if (inPos == inLen && !inEnded) {
                int n = in.read(inBuf, 0, inBuf.length);
                if (n < 0) {
                    inEnded = true;
                } else {
                    inPos = 0;
                    inLen = n;
                }
            }
            int r = coder.convert(inBuf, inPos, inLen - inPos, out, outLen, out.length - outLen, inEnded);
            inPos += coder.consumed();
            outLen += coder.written();
            if (r < 0 || (r == NativeCoder.INPUT_EMPTY && inEnded && inPos == inLen)) {
                finish();
            }
            if (outLen > keep) {
                return true;
            }
        }
        if (failure != null) {
            TkvException f = failure;
            failure = null;
            throw f;
        }
        return false;
    }

    // The end: the result of the whole conversion, the type and the record;
    // the native memory goes at once.
    private void finish() {
        done = true;
        try {
            int r = coder.close();
            if (r != Tkv.SUCCESS) {
                failure = new TkvException(r, 0);
                return;
            }
            inputType = coder.type();
            unconvertible = Unconvertible.of(coder.record());
        } finally {
            release();
        }
    }

    boolean ended() {
        return done;
    }

    /** The input type (judged or given) once the conversion ended well; -1 before. */
    int inputType() {
        return inputType;
    }

    /** The record of unconvertible characters once the conversion ended well; null before. */
    Unconvertible unconvertible() {
        return unconvertible;
    }

    /** Frees the native coder; no more output comes. */
    void release() {
        done = true;
        if (coder != null) {
            coder.release();
            coder = null;
        }
    }
}
