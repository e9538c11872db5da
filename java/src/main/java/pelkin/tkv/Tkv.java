package pelkin.tkv;

import java.io.ByteArrayOutputStream;
import java.io.FilterInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.Charset;
import java.util.Objects;

/**
 * Judging and converting Japanese text encodings through libtkv.
 *
 * <p>Each object owns one native context, which keeps the options (line-ending
 * type, half-width katakana widening, suppression of substitutes, composing of
 * decomposed kana) and the results of the last call (status, record of
 * unconvertible characters). The context is freed by {@link #close()}; any
 * later call throws {@link IllegalStateException}.
 *
 * <p>The methods of one object are serialised on the object; separate objects
 * may be used from separate threads at the same time. A judging or converting
 * call made from inside an observer or writer on the same object throws
 * {@link IllegalStateException}.
 *
 * <p>The static methods ({@link #detect(byte[])}, {@link #decode(byte[])},
 * {@link #convert(byte[], int, int)}, {@link #convert(InputStream, OutputStream, int, int)},
 * {@link #reader(InputStream)}) each use a context of their own and may be
 * called from any number of threads at once. They throw {@link TkvException}
 * when judging is undecided or a call fails.
 *
 * <p>The native library is loaded on first use: from the path in the system
 * property {@code pelkin.tkv.library} when it is set, else as {@code tkv}
 * from {@code java.library.path} when it is there, else the copy that
 * {@code tkv.jar} carries for this platform (linux-x86_64), extracted to a
 * private temporary directory.
 */
public final class Tkv implements AutoCloseable {

    /** System property naming the native library file to load. */
    public static final String LIBRARY_PROPERTY = "pelkin.tkv.library";

    static {
        NativeLibrary.load();
    }

    /** Loads the native library (by initialising this class) for the other classes. */
    static void ensureLoaded() {
        // the static initialiser above does the work
    }

    // Code types. A judging result below 64 is one of these, 64 or more a set
    // of FLAG_ bits, a negative value a status.
    public static final int TYPE_EMPTY = 0;
    public static final int TYPE_ASCII = 1;
    public static final int TYPE_JIS = 2;
    public static final int TYPE_JIS_CP50221 = 3;
    public static final int TYPE_JIS_2004 = 4;
    public static final int TYPE_JIS_3 = 5;
    public static final int TYPE_SJIS = 6;
    public static final int TYPE_SJIS_CP932 = 7;
    public static final int TYPE_SJIS_2004 = 8;
    public static final int TYPE_EUC = 9;
    public static final int TYPE_EUC_CP20932 = 10;
    public static final int TYPE_EUC_CP51932 = 11;
    public static final int TYPE_EUC_MS = 12;
    public static final int TYPE_EUC_2004 = 13;
    public static final int TYPE_UTF8 = 20;
    public static final int TYPE_UTF8_BOM = 21;
    public static final int TYPE_UTF16BE = 22;
    public static final int TYPE_UTF16BE_BOM = 23;
    public static final int TYPE_UTF16LE = 24;
    public static final int TYPE_UTF16LE_BOM = 25;
    public static final int TYPE_UTF32BE = 26;
    public static final int TYPE_UTF32BE_BOM = 27;
    public static final int TYPE_UTF32LE = 28;
    public static final int TYPE_UTF32LE_BOM = 29;

    // Flag of each code type, used in the result of an undecided judgement.
    public static final int FLAG_ASCII = 0x40;
    public static final int FLAG_JIS = 0x80;
    public static final int FLAG_JIS_CP50221 = 0x100;
    public static final int FLAG_JIS_2004 = 0x200;
    public static final int FLAG_JIS_3 = 0x400;
    public static final int FLAG_SJIS = 0x800;
    public static final int FLAG_SJIS_CP932 = 0x1000;
    public static final int FLAG_SJIS_2004 = 0x2000;
    public static final int FLAG_EUC = 0x4000;
    public static final int FLAG_EUC_CP20932 = 0x8000;
    public static final int FLAG_EUC_CP51932 = 0x10000;
    public static final int FLAG_EUC_MS = 0x20000;
    public static final int FLAG_EUC_2004 = 0x40000;
    public static final int FLAG_UTF8 = 0x200000;
    public static final int FLAG_UTF8_BOM = 0x400000;
    public static final int FLAG_UTF16BE = 0x800000;
    public static final int FLAG_UTF16BE_BOM = 0x1000000;
    public static final int FLAG_UTF16LE = 0x2000000;
    public static final int FLAG_UTF16LE_BOM = 0x4000000;
    public static final int FLAG_UTF32BE = 0x8000000;
    public static final int FLAG_UTF32BE_BOM = 0x10000000;
    public static final int FLAG_UTF32LE = 0x20000000;
    public static final int FLAG_UTF32LE_BOM = 0x40000000;

    // Line-ending types: a judged value is the OR of the kinds found.
    public static final int LTYPE_KEEP = 0;
    public static final int LTYPE_LF = 1;
    public static final int LTYPE_CR = 2;
    public static final int LTYPE_CRLF = 4;

    /**
     * Error policies: what a conversion does with a character it cannot
     * convert. REPLACE writes a substitute ("?") and records it; IGNORE
     * records it and writes nothing (as {@link #setSuppress(boolean)});
     * STRICT stops there: everything before it has been written, the result
     * is {@link #ECHAR} and the record holds that character.
     */
    public static final int ERRORS_REPLACE = 0;
    public static final int ERRORS_IGNORE = 1;
    public static final int ERRORS_STRICT = 2;

    // Statuses.
    public static final int SUCCESS = 0;
    public static final int EOF = -1;
    public static final int ENOTEXISTS = -2;
    public static final int ENOTFILE = -3;
    public static final int EALLOC = -4;
    public static final int EROPEN = -5;
    public static final int EWOPEN = -6;
    public static final int EREAD = -7;
    public static final int EWRITE = -8;
    public static final int EIOMODE = -10;
    public static final int EIOFDRANGE = -11;
    public static final int EIONOTOPEN = -12;
    public static final int EIOMAX = -13;
    public static final int ECTYPE = -20;
    public static final int EBOM = -21;
    public static final int EUEXPEOD = -22;
    public static final int ECHAR = -23;
    public static final int ELTYPE = -24;

    /** Told the judged type before a conversion writes anything. */
    @FunctionalInterface
    public interface Observer {
        /**
         * @param type the judged code type, set of flags or status
         * @param userData the object given to the converting call
         * @return 0 to go on; any other value stops the conversion
         */
        int observe(int type, Object userData);
    }

    /** Receives the output of a conversion piece by piece. */
    @FunctionalInterface
    public interface Writer {
        /**
         * @param buffer holds the piece in its first {@code length} bytes; it is
         *        reused for the next piece, so copy what you keep
         * @param length the length of the piece, at most 8192
         * @param userData the object given to the converting call
         * @return 0 to go on; any other value ends the conversion with it
         *         ({@link #EUEXPEOD} has its own meaning)
         */
        int write(byte[] buffer, int length, Object userData);
    }

    /** Address of the native handle; 0 when there is no context. */
    private long _htkvInfo;
    /** Result of the last judging or converting call. */
    private int sts;
    /** Library version, set each time an object is created. */
    private static float nversion;

    /**
     * Creates the native context.
     *
     * @throws OutOfMemoryError when the context cannot be allocated
     */
    public Tkv() {
        int r = _createTkv();
        if (r != 0) {
            throw new OutOfMemoryError("tkv context could not be created: status " + r);
        }
    }

    private native int _createTkv();

    private native void _releaseTkv();

    /** Frees the native context. Calling it again does nothing. */
    @Override
    public synchronized void close() {
        if (_htkvInfo != 0) {
            _releaseTkv();
        }
    }

    /** Whether {@link #close()} has freed the context. */
    public synchronized boolean isClosed() {
        return _htkvInfo == 0;
    }

    /** The result of the last judging or converting call (0 after creation). */
    public synchronized int getSts() {
        return sts;
    }

    /** The library version recorded by the last object created. */
    public static float getNversion() {
        return nversion;
    }

    // ---------------------------------------------------------------------
    // Judging. type and ltype receive the results in element 0; either may be
    // null (or empty) when not wanted; asking for ltype reads the whole input.
    // ---------------------------------------------------------------------

    /** Judges the first {@code length} bytes of {@code data} (cut to its length). */
    public synchronized native int judgesBuffer(int[] type, int[] ltype, byte[] data, int length, int hint);

    /** Judges the file named by the bytes of {@code path}. */
    public synchronized native int judgesFile(int[] type, int[] ltype, byte[] path, int hint);

    /** Judges the file named {@code path}. */
    public int judgesFile(int[] type, int[] ltype, String path, int hint) {
        return judgesFile(type, ltype, fileNameBytes(path), hint);
    }

    /** Judges what {@code stream} delivers, from its current position; it is not closed. */
    public synchronized native int judgesStream(int[] type, int[] ltype, InputStream stream, int hint);

    // ---------------------------------------------------------------------
    // Converting. The input is judged first (with force, inType is taken as
    // it is); observer and writer may be null; userData is handed to them.
    // ---------------------------------------------------------------------

    public synchronized native int convertBuffer(byte[] data, int length, int inType, int outType, boolean force,
            Observer observer, Writer writer, Object userData);

    public synchronized native int convertFile(byte[] path, int inType, int outType, boolean force,
            Observer observer, Writer writer, Object userData);

    public int convertFile(String path, int inType, int outType, boolean force, Observer observer, Writer writer,
            Object userData) {
        return convertFile(fileNameBytes(path), inType, outType, force, observer, writer, userData);
    }

    public synchronized native int convertStream(InputStream stream, int inType, int outType, boolean force,
            Observer observer, Writer writer, Object userData);

    // ---------------------------------------------------------------------
    // Library facts.
    // ---------------------------------------------------------------------

    /** 1 when {@code to} is {@code from} with a byte-order mark added, -1 when removed, else 0. */
    public static native int cmpBom(int from, int to);

    /** The library version (3.0). */
    public static native float getVersion();

    // ---------------------------------------------------------------------
    // Options and results kept in the context.
    // ---------------------------------------------------------------------

    public synchronized native int getLtype();

    /** 0 keeps line endings; 1 LF, 2 CR, 4 CR LF; other values are ignored. */
    public synchronized native void setLtype(int ltype);

    public synchronized native boolean isHankanaTo();

    public synchronized native void setHankanaTo(boolean on);

    public synchronized native boolean isSuppress();

    public synchronized native void setSuppress(boolean on);

    /** The error policy: {@link #ERRORS_REPLACE} (the default), {@link #ERRORS_IGNORE} or {@link #ERRORS_STRICT}. */
    public synchronized native int getErrors();

    /** Sets the error policy; other values are ignored. */
    public synchronized native void setErrors(int policy);

    public synchronized native boolean isUtfmacTo();

    public synchronized native void setUtfmacTo(boolean on);

    /**
     * Bytes of a stream's input kept in memory while it is judged (a stream
     * cannot be read twice); beyond them the input goes to a temporary file in
     * {@code $TMPDIR}. 0 restores the default (4 MiB).
     *
     * @throws IllegalArgumentException when negative
     */
    public synchronized native void setSpillBudget(long bytes);

    /** Whether the last judged input held decomposed kana or letters. */
    public synchronized native boolean utfmacExists();

    /** Number of unconvertible characters in the last conversion. */
    public synchronized native int getNoCharCount();

    /** Code of the first unconvertible character, 0 when there was none. */
    public synchronized native long getFirstNoChar();

    /** Code of the last unconvertible character, 0 when there was none. */
    public synchronized native long getLastNoChar();

    /**
     * Input position of the first unconvertible character, -1 when there was none.
     *
     * @throws ArithmeticException when the position does not fit in an int; see
     *         {@link #getFirstNoCharPosition()}
     */
    public synchronized native int getFirstNoCharIndex();

    /**
     * Input position of the last unconvertible character, -1 when there was none.
     *
     * @throws ArithmeticException when the position does not fit in an int; see
     *         {@link #getLastNoCharPosition()}
     */
    public synchronized native int getLastNoCharIndex();

    /** Input position of the first unconvertible character, -1 when there was none. */
    public synchronized native long getFirstNoCharPosition();

    /** Input position of the last unconvertible character, -1 when there was none. */
    public synchronized native long getLastNoCharPosition();

    /** The system's error number saved by the last call that failed in I/O (0 after a good one). */
    public synchronized native int getSavedErrno();

    /**
     * The name of a code type (as the command-line tool writes it), or for a
     * set of flags the names of its types separated by ';'.
     */
    public static native String typeName(int type);

    /** The code type of a name (in any case, e.g. "sjis" or "UTF-8"), or {@link #ECTYPE}. */
    public static native int nameToType(String name);

    /**
     * The code type of any of its names in the library's registry, in any case: short ("s1"),
     * formal ("CP932"), judged ("cp932") or an alias; {@link #ECTYPE} when none matches.
     */
    public static int lookupType(String name) {
        return NativeCoder.lookupType(Objects.requireNonNull(name, "name"));
    }

    /** Whether the EUC-JP tables in force map {@code code} (0x8Fxxxx for three-byte codes). */
    public synchronized native boolean isEucLong(long code);

    // ---------------------------------------------------------------------
    // Static convenience methods: each uses a short-lived context.
    // ---------------------------------------------------------------------

    /** Judges {@code data}: its code type (or candidates) and line endings. */
    public static Detection detect(byte[] data) {
        Objects.requireNonNull(data, "data");
        try (Tkv t = new Tkv()) {
            int[] ltype = new int[1];
            int r = t.judgesBuffer(null, ltype, data, data.length, 0);
            if (r < 0) {
                throw new TkvException(r, t.getSavedErrno());
            }
            return new Detection(r, ltype[0]);
        }
    }

    /**
     * Judges what {@code in} delivers, to its end (the stream is not closed).
     *
     * @throws IOException when the stream throws it
     */
    public static Detection detect(InputStream in) throws IOException {
        CapturingInputStream cin = new CapturingInputStream(Objects.requireNonNull(in, "in"));
        try (Tkv t = new Tkv()) {
            int[] ltype = new int[1];
            int r = t.judgesStream(null, ltype, cin, 0);
            if (r < 0) {
                cin.rethrow();
                throw new TkvException(r, t.getSavedErrno());
            }
            return new Detection(r, ltype[0]);
        }
    }

    /**
     * Judges {@code data} and decodes it.
     *
     * @throws TkvException when judging is undecided ({@link TkvException#candidates()} says
     *         between which types; pass one to {@link #decode(byte[], int)})
     */
    public static String decode(byte[] data) {
        return decode(data, TYPE_EMPTY, Options.DEFAULT);
    }

    /** Decodes {@code data} as {@code inType} (0: judge it). */
    public static String decode(byte[] data, int inType) {
        return decode(data, inType, Options.DEFAULT);
    }

    /** Decodes {@code data} as {@code inType} (0: judge it) with {@code options}. */
    public static String decode(byte[] data, int inType, Options options) {
        Objects.requireNonNull(data, "data");
        checkTypes(inType, TYPE_UTF16LE);
        Objects.requireNonNull(options, "options");
        // UTF-16 output goes straight into the String's chars: no second decoding.
        CharCollector chars = new CharCollector((int) Math.min(data.length + 16L, MAX_ARRAY));
        run(inType, TYPE_UTF16LE, options, chars, (t, force, observer, writer) ->
                t.convertBuffer(data, data.length, inType, TYPE_UTF16LE, force, observer, writer, null));
        return chars.toString();
    }

    /** The longest array the JVM hands out. */
    private static final int MAX_ARRAY = Integer.MAX_VALUE - 8;

    /** Collects UTF-16LE output as chars. */
    private static final class CharCollector implements Writer {
        private char[] chars;
        private int length;
        private int pendingLow = -1; // first byte of a unit split between pieces

        CharCollector(int capacity) {
            chars = new char[Math.max(capacity, 16)];
        }

        @Override
        public int write(byte[] buffer, int n, Object userData) {
            long need = length + (n + 1) / 2L;
            if (need > chars.length) {
                if (need > MAX_ARRAY) {
                    throw new OutOfMemoryError("decoded text longer than a String can hold");
                }
                long grown = Math.min(Math.max(need, chars.length + (long) (chars.length >> 1)), MAX_ARRAY);
                chars = java.util.Arrays.copyOf(chars, (int) grown);
            }
            int i = 0;
            if (pendingLow >= 0 && n > 0) {
                chars[length++] = (char) ((buffer[0] & 0xFF) << 8 | pendingLow);
                pendingLow = -1;
                i = 1;
            }
            int pairs = (n - i) / 2;
            java.nio.ByteBuffer.wrap(buffer, i, pairs * 2).order(java.nio.ByteOrder.LITTLE_ENDIAN).asCharBuffer()
                    .get(chars, length, pairs);
            length += pairs;
            if (i + pairs * 2 < n) {
                pendingLow = buffer[n - 1] & 0xFF;
            }
            return 0;
        }

        @Override
        public String toString() {
            return new String(chars, 0, length);
        }
    }

    /**
     * Converts {@code data} from {@code inType} (0: judge it) to {@code outType}.
     * Characters the target cannot hold become substitutes ("?").
     *
     * @throws TkvException when judging is undecided or the conversion fails
     * @throws IllegalArgumentException when a type is not a code type
     */
    public static byte[] convert(byte[] data, int inType, int outType) {
        return convert(data, inType, outType, Options.DEFAULT);
    }

    /** As {@link #convert(byte[], int, int)}, with options. */
    public static byte[] convert(byte[] data, int inType, int outType, Options options) {
        return convertWithRecord(data, inType, outType, options).output();
    }

    /**
     * As {@link #convert(byte[], int, int, Options)}, returning the output with
     * the input type and the record of unconvertible characters.
     */
    public static Conversion convertWithRecord(byte[] data, int inType, int outType, Options options) {
        Objects.requireNonNull(data, "data");
        checkTypes(inType, outType);
        Objects.requireNonNull(options, "options");
        ByteArrayOutputStream out = new ByteArrayOutputStream((int) Math.min(data.length + 16L, MAX_ARRAY));
        Conversion c = run(inType, outType, options, (buffer, length, u) -> {
            out.write(buffer, 0, length);
            return 0;
        }, (t, force, observer, writer) ->
                t.convertBuffer(data, data.length, inType, outType, force, observer, writer, null));
        return new Conversion(c.inputType(), outType, c.unconvertible(), out.toByteArray(), out.size());
    }

    /**
     * Converts what {@code in} delivers from {@code inType} (0: judge it) to
     * {@code outType}, writing to {@code out}, in bounded memory. Neither
     * stream is closed.
     *
     * @return the input type, the bytes written and the record of unconvertible characters
     * @throws IOException when either stream throws it
     * @throws TkvException when judging is undecided (nothing is written then) or the conversion fails
     */
    public static Conversion convert(InputStream in, OutputStream out, int inType, int outType)
            throws IOException {
        return convert(in, out, inType, outType, Options.DEFAULT);
    }

    /** As {@link #convert(InputStream, OutputStream, int, int)}, with options. */
    public static Conversion convert(InputStream in, OutputStream out, int inType, int outType, Options options)
            throws IOException {
        Objects.requireNonNull(in, "in");
        Objects.requireNonNull(out, "out");
        checkTypes(inType, outType);
        Objects.requireNonNull(options, "options");
        // On the push coder, in this thread: read, convert, write, piece by piece.
        StreamCoder coder = new StreamCoder(in, inType, outType, options);
        long written = 0;
        try {
            while (coder.fill()) {
                out.write(coder.out, coder.outPos, coder.outLen - coder.outPos);
                written += coder.outLen - coder.outPos;
                coder.outPos = coder.outLen;
            }
        } finally {
            coder.release();
        }
        return new Conversion(coder.inputType(), outType, coder.unconvertible(), null, written);
    }

    /** A reader of the characters of {@code in}, whose encoding is judged. */
    public static TkvReader reader(InputStream in) {
        return reader(in, TYPE_EMPTY, Options.DEFAULT);
    }

    /** A reader of the characters of {@code in}, read as {@code inType} (0: judge it). */
    public static TkvReader reader(InputStream in, int inType) {
        return reader(in, inType, Options.DEFAULT);
    }

    /**
     * A reader of the characters of {@code in}, read as {@code inType} (0:
     * judge it), with {@code options}; see {@link TkvReader}.
     */
    public static TkvReader reader(InputStream in, int inType, Options options) {
        Objects.requireNonNull(in, "in");
        checkTypes(inType, TYPE_UTF16BE);
        Objects.requireNonNull(options, "options");
        return new TkvReader(in, inType, options);
    }


    /**
     * The formal name of a code type, as the command-line tool accepts it after {@code -s} and
     * {@code -d} ("Shift_JIS", "CP932", "EUC-JP", "UTF-8", ...); for a set of flags the names of
     * its types separated by ';'; "Unknown" for a value that is neither. Unlike
     * {@link #typeName(int)}, every type has one, CP932 included.
     */
    public static String formalName(int type) {
        if (type >= 64) {
            StringBuilder sb = new StringBuilder();
            for (int t : typesOfFlags(type)) {
                sb.append(sb.length() == 0 ? "" : ";").append(formalName(t));
            }
            return sb.toString();
        }
        if (type == TYPE_EMPTY) {
            return "Empty";
        }
        String[] names = type > 0 ? NativeCoder.typeNames(type) : null;
        return names != null ? names[1] : "Unknown";
    }

    /** The types whose flags are set in {@code flags}, in the order of their values. */
    static int[] typesOfFlags(int flags) {
        int[] types = new int[Integer.bitCount(flags)];
        int n = 0;
        for (int type = TYPE_ASCII; type <= TYPE_UTF32LE_BOM; type++) {
            int flag = flagOf(type);
            if (flag != 0 && (flags & flag) != 0) {
                types[n++] = type;
            }
        }
        return java.util.Arrays.copyOf(types, n);
    }

    /** The flag of a code type, 0 for a value that is none. */
    static int flagOf(int type) {
        if (type >= TYPE_ASCII && type <= TYPE_EUC_2004) {
            return FLAG_ASCII << (type - TYPE_ASCII);
        }
        if (type >= TYPE_UTF8 && type <= TYPE_UTF32LE_BOM) {
            return FLAG_UTF8 << (type - TYPE_UTF8);
        }
        return 0;
    }

    private static void checkTypes(int inType, int outType) {
        if (inType != TYPE_EMPTY && flagOf(inType) == 0) {
            throw new IllegalArgumentException("not a code type: " + inType);
        }
        if (flagOf(outType) == 0) {
            throw new IllegalArgumentException("not a code type: " + outType);
        }
    }

    /** One native conversion call on a prepared context. */
    private interface ConversionCall {
        int run(Tkv t, boolean force, Observer observer, Writer writer);
    }

    // Runs one conversion on a short-lived context: inType 0 is judged, any
    // other is taken as it is. Returns the input type and the record.
    private static Conversion run(int inType, int outType, Options options, Writer writer, ConversionCall call) {
        int[] seen = {inType};
        long[] written = {0};
        try (Tkv t = new Tkv()) {
            options.applyTo(t);
            int r = call.run(t, inType != TYPE_EMPTY, (type, u) -> {
                seen[0] = type;
                return 0;
            }, (buffer, length, u) -> {
                written[0] += length;
                return writer.write(buffer, length, u);
            });
            if (r != SUCCESS) {
                throw new TkvException(r, t.getSavedErrno());
            }
            return new Conversion(seen[0], outType, Unconvertible.of(t), null, written[0]);
        }
    }

    /**
     * Keeps the first IOException its stream throws: the native reader turns
     * it into EREAD, and the caller gets the exception itself back.
     */
    static final class CapturingInputStream extends FilterInputStream {
        private IOException failure;

        CapturingInputStream(InputStream in) {
            super(in);
        }

        @Override
        public int read() throws IOException {
            try {
                return super.read();
            } catch (IOException e) {
                throw keep(e);
            }
        }

        @Override
        public int read(byte[] b, int off, int len) throws IOException {
            try {
                return super.read(b, off, len);
            } catch (IOException e) {
                throw keep(e);
            }
        }

        private IOException keep(IOException e) {
            if (failure == null) {
                failure = e;
            }
            return e;
        }

        void rethrow() throws IOException {
            if (failure != null) {
                throw failure;
            }
        }
    }

    private static byte[] fileNameBytes(String path) {
        if (path == null) {
            throw new NullPointerException("path");
        }
        String encoding = System.getProperty("sun.jnu.encoding");
        Charset cs;
        try {
            cs = encoding != null ? Charset.forName(encoding) : Charset.defaultCharset();
        } catch (RuntimeException e) {
            cs = Charset.defaultCharset();
        }
        return path.getBytes(cs);
    }
}
