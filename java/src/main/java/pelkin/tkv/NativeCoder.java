package pelkin.tkv;

import java.lang.ref.Cleaner;

/**
 * A push coder of the native library on a context of its own: input is
 * pushed in pieces, output comes into the caller's arrays, and a character
 * cut at the end of a piece is held by the coder. The native memory is freed
 * by {@link #release()} or, for a coder that is dropped, by a cleaner.
 */
final class NativeCoder {
    static {
        Tkv.ensureLoaded();
    }

    static final int INPUT_EMPTY = 0;
    static final int OUTPUT_FULL = 1;

    private static final Cleaner CLEANER = Cleaner.create();
    /** Coders whose native memory is not freed yet. */
    static final java.util.concurrent.atomic.AtomicInteger LIVE = new java.util.concurrent.atomic.AtomicInteger();

    /** The native handle; the cleaner frees it once, unless {@link #end} did. */
    private static final class Handle implements Runnable {
        final long address;
        boolean freed;

        Handle(long address) {
            this.address = address;
        }

        @Override
        public void run() {
            if (!freed) {
                free(address);
            }
            LIVE.decrementAndGet();
        }
    }

    private final Handle handle;
    private final Cleaner.Cleanable cleanable;
    private final int[] io = new int[2];
    private boolean closed;
    private int result;
    private int inputType;

    /**
     * Opens a coder from {@code inType} to {@code outType}; {@code force}
     * false judges the input ({@code inType} is the hint then), holding it
     * meanwhile: {@code spillBudget} bytes in memory (0: the library's
     * default), the rest in a temporary file.
     *
     * @throws TkvException when the library refuses the types or has no memory
     */
    NativeCoder(int inType, int outType, boolean force, int errors, int ltype, boolean hankana, boolean utfmac,
            long spillBudget) {
        long address = open(inType, outType, force, errors, ltype, hankana, utfmac, spillBudget);
        if (address <= 0) {
            throw new TkvException((int) address, 0);
        }
        LIVE.incrementAndGet();
        handle = new Handle(address);
        cleanable = CLEANER.register(this, handle);
    }

    /**
     * Pushes {@code srcLen} bytes and lets the coder write up to {@code dstLen}.
     * Returns {@link #INPUT_EMPTY}, {@link #OUTPUT_FULL} or a negative status;
     * {@link #consumed()} and {@link #written()} say how much.
     */
    int convert(byte[] src, int srcOff, int srcLen, byte[] dst, int dstOff, int dstLen, boolean last) {
        if (closed) {
            throw new IllegalStateException("coder closed");
        }
        return convert(handle.address, src, srcOff, srcLen, dst, dstOff, dstLen, last, io);
    }

    int consumed() {
        return io[0];
    }

    int written() {
        return io[1];
    }

    /** A room that one call with {@code n} bytes and {@code last} never overflows. */
    long maxOutput(long n) {
        return closed ? 0 : maxOutput(handle.address, n);
    }

    /** The input type decided so far, -1 before. */
    int type() {
        return closed ? inputType : type(handle.address);
    }

    /** Count, first index, first code, last index, last code of the unconvertible characters. */
    long[] record() {
        long[] r = new long[5];
        record(handle.address, r);
        return r;
    }

    /**
     * Ends the conversion: what a conversion of the whole input in one call
     * returns (the count of unconvertible characters or a negative status).
     * The record stays readable until {@link #release()}.
     */
    int close() {
        if (!closed) {
            long r = close(handle.address, false);
            result = (int) r;
            inputType = (int) (r >> 32);
            closed = true;
        }
        return result;
    }

    /** Frees the native memory; the coder is unusable afterwards. */
    void release() {
        closed = true;
        cleanable.clean();
    }

    /**
     * {@link #close} and {@link #release} in one native call, for a caller
     * that wants neither the record nor the type afterwards.
     */
    int end() {
        if (!closed) {
            result = (int) close(handle.address, true);
            handle.freed = true;
        }
        release();
        return result;
    }

    // -- native side (jni/jtkv_coder.cpp) --

    /** The handle, or the status (negative) when the coder cannot be opened. */
    private static native long open(int inType, int outType, boolean force, int errors, int ltype,
            boolean hankana, boolean utfmac, long spillBudget);

    private static native int convert(long handle, byte[] src, int srcOff, int srcLen, byte[] dst, int dstOff,
            int dstLen, boolean last, int[] io);

    private static native long maxOutput(long handle, long n);

    private static native int type(long handle);

    private static native void record(long handle, long[] out);

    /** The result in the low 32 bits, the input type in the high ones; {@code free} frees the handle too. */
    private static native long close(long handle, boolean free);

    private static native void free(long handle);

    /**
     * Pushes {@code srcLen} bytes ({@code src} may be null when there are
     * none) and lets the coder write up to {@code dstLen} chars of its
     * output, UTF-16 in the machine's order. Returns {@link #INPUT_EMPTY},
     * {@link #OUTPUT_FULL} or a negative status; {@code io} gets the bytes
     * consumed, the chars written and the bytes the coder holds.
     */
    int decode(byte[] src, int srcOff, int srcLen, char[] dst, int dstOff, int dstLen, boolean last, int[] io) {
        int r = push(src, srcOff, srcLen, dst, 2 * dstOff, 2 * dstLen, last, io);
        io[1] /= 2;
        return r;
    }

    /**
     * Pushes the bytes {@code [srcByte, srcByte + srcBytes)} of the chars of
     * {@code src} (UTF-16 in the machine's order; a char may be cut, the
     * coder holds it) and lets the coder write up to {@code dstLen} bytes.
     * Returns as {@link #decode}; {@code io} gets the bytes consumed, the
     * bytes written and the bytes the coder holds.
     */
    int encode(char[] src, int srcByte, int srcBytes, byte[] dst, int dstOff, int dstLen, boolean last, int[] io) {
        return push(src, srcByte, srcBytes, dst, dstOff, dstLen, last, io);
    }

    private int push(Object src, int srcOff, int srcLen, Object dst, int dstOff, int dstLen, boolean last,
            int[] io) {
        if (closed) {
            throw new IllegalStateException("coder closed");
        }
        return push(handle.address, src, srcOff, srcLen, dst, dstOff, dstLen, last, io);
    }

    /** Offsets and lengths in bytes, of a byte[] or a char[]. */
    private static native int push(long handle, Object src, int srcOff, int srcLen, Object dst, int dstOff,
            int dstLen, boolean last, int[] io);

    /** Short, formal, judged name, second short name (or null), aliases; null for no type. */
    static native String[] typeNames(int type);

    /** Flag, family, unit bytes, big-endian, byte-order mark; null for no type. */
    static native int[] typeFacts(int type);

    /** The type of a short, formal, judged name or alias in any case, or ECTYPE. */
    static native int lookupType(String name);

    /** "EUEXPEOD" for EUEXPEOD; null for an unknown status. */
    static native String statusName(int status);
}
