package pelkin.tkv;

import java.io.IOException;
import java.io.InputStream;
import java.io.Reader;

/**
 * The characters of an {@link InputStream} in a Japanese encoding, judged or
 * given, read as a {@link Reader}. Made by
 * {@link Tkv#reader(InputStream, int, Options)}.
 *
 * <p>The conversion runs on the library's push coder in the thread that
 * reads: each {@code read} reads the stream as far as it needs. Input of a
 * given type is converted as it comes, in constant memory; judged input is
 * held until the stream ends (in memory up to the spill budget, then in an
 * unlinked temporary file) and then judged and converted. The native memory
 * is freed by {@link #close()}, at the end of the input, or by a cleaner
 * when the reader is dropped. {@link #close()} closes the stream, as
 * {@link java.io.InputStreamReader#close()} does. After the last character
 * was read, {@link #inputType()} and {@link #unconvertible()} tell what was
 * converted.
 *
 * <p>An undecided judgement or a failed conversion is thrown by {@code read}
 * as a {@link TkvException} (unchecked), after the characters before the
 * failure; an {@link IOException} thrown by the stream is thrown by
 * {@code read} as it is.
 */
public final class TkvReader extends Reader {

    private final InputStream in;
    private final StreamCoder coder;
    private boolean ended;
    private boolean closed;

    TkvReader(InputStream in, int inType, Options options) {
        this.in = in;
        this.coder = new StreamCoder(in, inType, Tkv.TYPE_UTF16BE, options);
    }

    @Override
    public int read(char[] cbuf, int off, int len) throws IOException {
        java.util.Objects.checkFromIndexSize(off, len, cbuf.length);
        synchronized (lock) {
            if (closed) {
                throw new IOException("Stream closed");
            }
            if (len == 0) {
                return 0;
            }
            // Whole UTF-16 units; a unit cut by the room waits for its second byte.
            while (coder.outLen - coder.outPos < 2) {
                if (ended || !coder.fill()) {
                    ended = true;
                    return -1;
                }
            }
            byte[] b = coder.out;
            int p = coder.outPos;
            int n = Math.min(len, (coder.outLen - p) / 2);
            for (int i = 0; i < n; i++, p += 2) {
                cbuf[off + i] = (char) ((b[p] & 0xFF) << 8 | (b[p + 1] & 0xFF));
            }
            coder.outPos = p;
            return n;
        }
    }

    @Override
    public boolean ready() throws IOException {
        synchronized (lock) {
            if (closed) {
                throw new IOException("Stream closed");
            }
            return coder.outLen - coder.outPos >= 2;
        }
    }

    /** The input's code type (judged or given), once the last character was read; -1 before. */
    public int inputType() {
        synchronized (lock) {
            return ended ? coder.inputType() : -1;
        }
    }

    /** The record of unconvertible characters, once the last character was read; null before. */
    public Unconvertible unconvertible() {
        synchronized (lock) {
            return ended ? coder.unconvertible() : null;
        }
    }

    /** Frees the native coder and closes the stream. */
    @Override
    public void close() throws IOException {
        synchronized (lock) {
            if (closed) {
                return;
            }
            closed = true;
            coder.release();
            in.close();
        }
    }
}
