package pelkin.tkv;

import java.io.InputStream;
import java.nio.charset.Charset;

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
 * <p>The native library is loaded from the path in the system property
 * {@code pelkin.tkv.library} when it is set, else as {@code tkv} from
 * {@code java.library.path}.
 */
public final class Tkv implements AutoCloseable {

    /** System property naming the native library file to load. */
    public static final String LIBRARY_PROPERTY = "pelkin.tkv.library";

    static {
        String path = System.getProperty(LIBRARY_PROPERTY);
        if (path != null && !path.isEmpty()) {
            System.load(path);
        } else {
            System.loadLibrary("tkv");
        }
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

    public synchronized native boolean isUtfmacTo();

    public synchronized native void setUtfmacTo(boolean on);

    /** Whether the last judged input held decomposed kana or letters. */
    public synchronized native boolean utfmacExists();

    /** Number of unconvertible characters in the last conversion. */
    public synchronized native int getNoCharCount();

    /** Code of the first unconvertible character, 0 when there was none. */
    public synchronized native long getFirstNoChar();

    /** Code of the last unconvertible character, 0 when there was none. */
    public synchronized native long getLastNoChar();

    /** Input position of the first unconvertible character, -1 when there was none. */
    public synchronized native int getFirstNoCharIndex();

    /** Input position of the last unconvertible character, -1 when there was none. */
    public synchronized native int getLastNoCharIndex();

    /** Whether the EUC-JP tables in force map {@code code} (0x8Fxxxx for three-byte codes). */
    public synchronized native boolean isEucLong(long code);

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
