package pelkin.tkv;

import java.io.IOException;
import java.io.InputStream;
import java.io.Reader;
import java.lang.ref.Cleaner;
import java.util.concurrent.ArrayBlockingQueue;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.TimeUnit;

/**
 * The characters of an {@link InputStream} in a Japanese encoding, judged or
 * given, read as a {@link Reader} in bounded memory whatever the input's size.
 * Made by {@link Tkv#reader(InputStream, int, Options)}.
 *
 * <p>The conversion runs on a thread of its own that reads the stream while
 * the characters are taken; at most {@value #QUEUE_PIECES} pieces of output
 * (8 KB each) wait between the two. {@link #close()} stops it and closes the
 * stream, as {@link java.io.InputStreamReader#close()} does. After the last
 * character was read, {@link #inputType()} and {@link #unconvertible()} tell
 * what was converted.
 *
 * <p>An undecided judgement or a failed conversion is thrown by {@code read}
 * as a {@link TkvException} (unchecked); an {@link IOException} thrown by the
 * stream is thrown by {@code read} as it is.
 */
public final class TkvReader extends Reader {

    static final int QUEUE_PIECES = 8;
    private static final Cleaner CLEANER = Cleaner.create();

    /** What the converting thread and the reader share; never refers to the reader. */
    private static final class Pipe implements Runnable {
        static final byte[] END = new byte[0];

        final BlockingQueue<byte[]> queue = new ArrayBlockingQueue<>(QUEUE_PIECES);
        final Tkv.CapturingInputStream in;
        final int inType;
        final Options options;
        volatile boolean closed;
        volatile Throwable failure;
        volatile int inputType;
        volatile Unconvertible unconvertible;

        Pipe(InputStream in, int inType, Options options) {
            this.in = new Tkv.CapturingInputStream(in);
            this.inType = inType;
            this.options = options;
        }

        @Override
        public void run() {
            try {
                Conversion c = Tkv.convertStreamTo(in, inType, Tkv.TYPE_UTF16BE, options, this::offer);
                inputType = c.inputType();
                unconvertible = c.unconvertible();
            } catch (Throwable e) {
                failure = closed ? null : e;
            } finally {
                try {
                    while (!closed && !queue.offer(END, 100, TimeUnit.MILLISECONDS)) {
                        // the reader is slow or gone; retry until it takes or closes
                    }
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            }
        }

        // The conversion's writer: hands a copy of the piece over, waiting
        // while the queue is full. A closed reader stops the conversion.
        private int offer(byte[] buffer, int length, Object userData) {
            byte[] piece = java.util.Arrays.copyOf(buffer, length);
            try {
                while (!closed) {
                    if (queue.offer(piece, 100, TimeUnit.MILLISECONDS)) {
                        return 0;
                    }
                }
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
            return 1;
        }

        void close() {
            closed = true;
            queue.clear();
        }
    }

    /** Closes the pipe of a reader that was dropped without close(). */
    private static final class Closer implements Runnable {
        private final Pipe pipe;

        Closer(Pipe pipe) {
            this.pipe = pipe;
        }

        @Override
        public void run() {
            pipe.close();
        }
    }

    private final Pipe pipe;
    private final Thread worker;
    private final Cleaner.Cleanable cleanable;
    private byte[] piece;
    private int pos;
    private int pendingHigh = -1; // first byte of a UTF-16 unit split between pieces
    private boolean ended;
    private boolean closed;

    TkvReader(InputStream in, int inType, Options options) {
        this.pipe = new Pipe(in, inType, options);
        this.worker = new Thread(pipe, "tkv-reader");
        worker.setDaemon(true);
        this.cleanable = CLEANER.register(this, new Closer(pipe));
        worker.start();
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
            int n = 0;
            while (n < len) {
                if (piece == null || pos == piece.length) {
                    if (ended || !nextPiece(n == 0)) {
                        break;
                    }
                }
                while (pos < piece.length && n < len) {
                    int b = piece[pos++] & 0xFF;
                    if (pendingHigh < 0) {
                        pendingHigh = b;
                    } else {
                        cbuf[off + n++] = (char) (pendingHigh << 8 | b);
                        pendingHigh = -1;
                    }
                }
            }
            if (n > 0) {
                return n;
            }
            throwFailure();
            return -1;
        }
    }

    @Override
    public int read() throws IOException {
        char[] one = new char[1];
        return read(one, 0, 1) < 0 ? -1 : one[0];
    }

    @Override
    public boolean ready() throws IOException {
        synchronized (lock) {
            if (closed) {
                throw new IOException("Stream closed");
            }
            int left = piece == null ? 0 : piece.length - pos;
            return left >= (pendingHigh < 0 ? 2 : 1) || !pipe.queue.isEmpty();
        }
    }

    // Takes the next piece, waiting for it when `wait` (nothing read yet);
    // false when none is there (or the end was reached).
    private boolean nextPiece(boolean wait) throws IOException {
        byte[] next;
        try {
            next = wait ? pipe.queue.take() : pipe.queue.poll();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new java.io.InterruptedIOException("interrupted while waiting for the conversion");
        }
        if (next == null) {
            return false;
        }
        if (next == Pipe.END) {
            ended = true;
            piece = null;
            return false;
        }
        piece = next;
        pos = 0;
        return true;
    }

    private void throwFailure() throws IOException {
        Throwable f = pipe.failure;
        if (f == null) {
            return;
        }
        if (f instanceof IOException) {
            throw (IOException) f;
        }
        if (f instanceof RuntimeException) {
            throw (RuntimeException) f;
        }
        if (f instanceof Error) {
            throw (Error) f;
        }
        throw new IOException(f);
    }

    /** The input's code type (judged or given), once the last character was read; -1 before. */
    public int inputType() {
        synchronized (lock) {
            return ended && pipe.failure == null ? pipe.inputType : -1;
        }
    }

    /** The record of unconvertible characters, once the last character was read; null before. */
    public Unconvertible unconvertible() {
        synchronized (lock) {
            return ended && pipe.failure == null ? pipe.unconvertible : null;
        }
    }

    /** Stops the conversion, waits for its thread, and closes the stream. */
    @Override
    public void close() throws IOException {
        synchronized (lock) {
            if (closed) {
                return;
            }
            closed = true;
            cleanable.clean();
            try {
                pipe.in.close();
            } finally {
                boolean interrupted = false;
                while (worker.isAlive()) {
                    try {
                        worker.join();
                    } catch (InterruptedException e) {
                        interrupted = true;
                    }
                }
                if (interrupted) {
                    Thread.currentThread().interrupt();
                }
            }
        }
    }
}
