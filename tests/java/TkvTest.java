import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;

import pelkin.tkv.Tkv;

/**
 * Tests of the Java binding in a real JVM. Run as
 * {@code java -Xcheck:jni -Djava.library.path=<dir of libtkv> -cp tkv.jar:tkv_java_tests.jar TkvTest <group>...}.
 * Exits with 1 when an assertion fails.
 */
public final class TkvTest {

    // ------------------------------------------------------------------
    // Minimal assertion support.
    // ------------------------------------------------------------------

    private static int failures;
    private static String current = "";

    private static void fail(String what) {
        failures++;
        System.out.println("FAIL [" + current + "] " + what);
    }

    private static void check(boolean ok, String what) {
        if (!ok) fail(what);
    }

    private static void eq(long expected, long actual, String what) {
        if (expected != actual) fail(what + ": expected " + expected + ", got " + actual);
    }

    private static void eqBytes(byte[] expected, byte[] actual, String what) {
        if (!Arrays.equals(expected, actual)) {
            int i = 0;
            int n = Math.min(expected.length, actual.length);
            while (i < n && expected[i] == actual[i]) i++;
            fail(what + ": outputs differ (lengths " + expected.length + " and " + actual.length
                    + ", first difference at " + i + ")");
        }
    }

    private interface Body {
        void run() throws Exception;
    }

    private static <T extends Throwable> T expectThrow(Class<T> type, Body body, String what) {
        try {
            body.run();
        } catch (Throwable t) {
            if (type.isInstance(t)) return type.cast(t);
            fail(what + ": expected " + type.getSimpleName() + ", got " + t);
            return null;
        }
        fail(what + ": expected " + type.getSimpleName() + ", nothing thrown");
        return null;
    }

    // ------------------------------------------------------------------
    // Texts and sinks.
    // ------------------------------------------------------------------

    static final Charset SJIS = Charset.forName("Shift_JIS");
    static final Charset EUC = Charset.forName("EUC-JP");
    static final Charset JIS = Charset.forName("ISO-2022-JP");

    /** Japanese text of characters that every Japanese encoding holds alike. */
    static String text(int lines, int seed, String newline) {
        String[] words = {"日本語の文章", "かなとカナ", "漢字交じり", "テキスト変換", "ABC abc 123", "東京と大阪",
            "春夏秋冬", "「括弧」、句読点。"};
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i < lines; i++) {
            sb.append("第").append(i + seed).append("行：");
            for (int w = 0; w < 4; w++) sb.append(words[(i * 3 + w + seed) % words.length]);
            sb.append(newline);
        }
        return sb.toString();
    }

    /** Collects output and checks the writer contract on the way. */
    static final class Sink implements Tkv.Writer {
        final ByteArrayOutputStream out = new ByteArrayOutputStream();
        final Object expectedUserData;
        final List<String> events;
        int calls;
        int maxPiece;
        boolean badUserData;
        boolean badLength;

        Sink(Object expectedUserData, List<String> events) {
            this.expectedUserData = expectedUserData;
            this.events = events;
        }

        @Override
        public int write(byte[] buffer, int length, Object userData) {
            calls++;
            if (userData != expectedUserData) badUserData = true;
            if (length <= 0 || length > buffer.length || buffer.length != 8192) badLength = true;
            maxPiece = Math.max(maxPiece, length);
            if (events != null) events.add("write");
            out.write(buffer, 0, length);
            return 0;
        }

        byte[] bytes() {
            return out.toByteArray();
        }
    }

    /** Records the observed types. */
    static final class Watch implements Tkv.Observer {
        final List<String> events;
        final List<Integer> types = new ArrayList<>();
        Object userData;
        int answer;

        Watch(List<String> events) {
            this.events = events;
        }

        @Override
        public int observe(int type, Object ud) {
            types.add(type);
            userData = ud;
            if (events != null) events.add("observe " + type);
            return answer;
        }
    }

    /** A stream that hands out at most `step` bytes per read, sometimes none. */
    static final class DribbleStream extends InputStream {
        private final byte[] data;
        private final int step;
        private int pos;
        private int reads;

        DribbleStream(byte[] data, int step) {
            this.data = data;
            this.step = step;
        }

        @Override
        public int read() {
            return pos < data.length ? data[pos++] & 0xFF : -1;
        }

        @Override
        public int read(byte[] b, int off, int len) {
            if (pos >= data.length) return -1;
            if (++reads % 3 == 0) return 0; // a count of 0 is not the end
            int n = Math.min(Math.min(len, step), data.length - pos);
            System.arraycopy(data, pos, b, off, n);
            pos += n;
            return n;
        }
    }

    /** A stream that fails after handing out `good` bytes. */
    static final class FailingStream extends InputStream {
        private final byte[] data;
        private final int good;
        private final boolean failSingle;
        private int pos;

        FailingStream(byte[] data, int good, boolean failSingle) {
            this.data = data;
            this.good = good;
            this.failSingle = failSingle;
        }

        @Override
        public int read() throws IOException {
            if (failSingle) throw new IOException("single read fails");
            return pos < data.length ? data[pos++] & 0xFF : -1;
        }

        @Override
        public int read(byte[] b, int off, int len) throws IOException {
            if (pos >= good) throw new IOException("block read fails");
            int n = Math.min(len, good - pos);
            System.arraycopy(data, pos, b, off, n);
            pos += n;
            return n;
        }
    }

    static byte[] concat(byte[] a, byte[] b) {
        byte[] r = Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, r, a.length, b.length);
        return r;
    }

    static Path tempFile(byte[] content) throws IOException {
        Path p = Files.createTempFile("tkv-java-", ".txt");
        p.toFile().deleteOnExit();
        Files.write(p, content);
        return p;
    }

    static String missingPath() {
        return new File(System.getProperty("java.io.tmpdir"), "tkv-java-missing-" + System.nanoTime()).getPath();
    }

    // Linux values of the error numbers the tests look for.
    static final int EINVAL = 22;
    static final int ENAMETOOLONG = 36;

    // ------------------------------------------------------------------
    // Groups.
    // ------------------------------------------------------------------

    /** State after creation, options, library facts, closing. */
    static void state() throws Exception {
        try (Tkv t = new Tkv()) {
            eq(0, t.getSts(), "sts after creation");
            check(Tkv.getNversion() == 3.0f, "nversion after creation");
            check(Tkv.getVersion() == 3.0f, "getVersion");
            eq(0, t.getLtype(), "ltype after creation");
            check(!t.isSuppress() && !t.isHankanaTo() && !t.isUtfmacTo(), "options off after creation");
            check(!t.utfmacExists(), "utfmacExists after creation");
            eq(0, t.getNoCharCount(), "no-char count after creation");
            eq(-1, t.getFirstNoCharIndex(), "first no-char index after creation");
            eq(-1, t.getLastNoCharIndex(), "last no-char index after creation");
            eq(-1, t.getFirstNoCharPosition(), "first no-char position after creation");
            eq(-1, t.getLastNoCharPosition(), "last no-char position after creation");
            eq(0, t.getFirstNoChar(), "first no-char after creation");
            eq(0, t.getLastNoChar(), "last no-char after creation");

            // setLtype: 0, 1, 2, 4 are taken, anything else leaves the value.
            int[][] ltypeSteps = {{4, 4}, {3, 4}, {8, 4}, {-1, 4}, {7, 4}, {1, 1}, {2, 2}, {5, 2}, {0, 0}};
            for (int[] step : ltypeSteps) {
                t.setLtype(step[0]);
                eq(step[1], t.getLtype(), "getLtype after setLtype(" + step[0] + ")");
            }

            t.setSuppress(true);
            t.setHankanaTo(true);
            t.setUtfmacTo(true);
            check(t.isSuppress() && t.isHankanaTo() && t.isUtfmacTo(), "options on");
            t.setHankanaTo(false);
            check(t.isSuppress() && !t.isHankanaTo() && t.isUtfmacTo(), "hankana off alone");
            t.setSuppress(false);
            t.setUtfmacTo(false);
            check(!t.isSuppress() && !t.isUtfmacTo(), "options off again");

            // Default EUC-JP tables.
            check(t.isEucLong(0xA4A2), "isEucLong(0xA4A2) after creation");
            check(!t.isEucLong(-1), "isEucLong(-1)");
            check(!t.isEucLong(0x8FA2AF), "no three-byte table after creation");
            check(!t.isEucLong(Long.MAX_VALUE), "isEucLong(Long.MAX_VALUE)");
            check(!t.isEucLong(0x900000), "isEucLong beyond the three-byte range");
        }

        int[][] bom = {{20, 21, 1}, {21, 20, -1}, {22, 25, 0}, {24, 24, 0}, {6, 21, 0}, {28, 29, 1}, {27, 26, -1}};
        for (int[] c : bom) eq(c[2], Tkv.cmpBom(c[0], c[1]), "cmpBom(" + c[0] + ", " + c[1] + ")");

        // A closed object refuses every method; close is idempotent.
        Tkv t = new Tkv();
        check(!t.isClosed(), "new object is open");
        t.close();
        check(t.isClosed(), "closed object");
        t.close();
        byte[] data = "abc".getBytes(StandardCharsets.US_ASCII);
        Body[] uses = {
            () -> t.getLtype(), () -> t.setLtype(1), () -> t.isSuppress(), () -> t.setSuppress(true),
            () -> t.isHankanaTo(), () -> t.setHankanaTo(true), () -> t.isUtfmacTo(), () -> t.setUtfmacTo(true),
            () -> t.utfmacExists(), () -> t.getNoCharCount(), () -> t.getFirstNoChar(), () -> t.getLastNoChar(),
            () -> t.getFirstNoCharIndex(), () -> t.getLastNoCharIndex(), () -> t.isEucLong(0xA4A2),
            () -> t.getFirstNoCharPosition(), () -> t.getLastNoCharPosition(), () -> t.getSavedErrno(),
            () -> t.setSpillBudget(1),
            () -> t.judgesBuffer(null, null, data, 3, 0), () -> t.judgesFile(null, null, "x", 0),
            () -> t.judgesStream(null, null, new ByteArrayInputStream(data), 0),
            () -> t.convertBuffer(data, 3, 0, 20, false, null, null, null),
            () -> t.convertFile("x", 0, 20, false, null, null, null),
            () -> t.convertStream(new ByteArrayInputStream(data), 0, 20, false, null, null, null),
        };
        for (int i = 0; i < uses.length; i++) {
            expectThrow(IllegalStateException.class, uses[i], "use #" + i + " of a closed object");
        }
        // Static methods need no context.
        eq(1, Tkv.cmpBom(20, 21), "cmpBom after close");
    }

    /** Null inputs throw NullPointerException and leave the object usable. */
    static void nulls() throws Exception {
        try (Tkv t = new Tkv()) {
            byte[] ok = "abc".getBytes(StandardCharsets.US_ASCII);
            t.judgesBuffer(null, null, ok, ok.length, 0);
            int sts = t.getSts();
            Body[] uses = {
                () -> t.judgesBuffer(null, null, null, 3, 0),
                () -> t.judgesFile(null, null, (byte[]) null, 0),
                () -> t.judgesFile(null, null, (String) null, 0),
                () -> t.judgesStream(null, null, null, 0),
                () -> t.convertBuffer(null, 3, 0, 20, false, null, null, null),
                () -> t.convertFile((byte[]) null, 0, 20, false, null, null, null),
                () -> t.convertFile((String) null, 0, 20, false, null, null, null),
                () -> t.convertStream(null, 0, 20, false, null, null, null),
            };
            for (int i = 0; i < uses.length; i++) {
                expectThrow(NullPointerException.class, uses[i], "null input #" + i);
            }
            eq(sts, t.getSts(), "sts untouched by null inputs");
            eq(Tkv.TYPE_ASCII, t.judgesBuffer(null, null, ok, ok.length, 0), "usable after null inputs");
        }
    }

    /** Judging a byte array, a file and a stream. */
    static void judge() throws Exception {
        String crlf = text(400, 1, "\r\n");
        byte[] sjis = crlf.getBytes(SJIS);
        byte[] utf8 = text(50, 2, "\n").getBytes(StandardCharsets.UTF_8);
        byte[] euc = text(400, 3, "\r").getBytes(EUC);
        try (Tkv t = new Tkv()) {
            int[] type = {99};
            int[] ltype = {99};
            eq(Tkv.TYPE_SJIS, t.judgesBuffer(type, ltype, sjis, sjis.length, 0), "judgesBuffer Shift_JIS");
            eq(Tkv.TYPE_SJIS, type[0], "type[0] Shift_JIS");
            eq(Tkv.LTYPE_CRLF, ltype[0], "ltype[0] CR LF");
            eq(Tkv.TYPE_SJIS, t.getSts(), "sts holds the result");

            eq(Tkv.TYPE_UTF8, t.judgesBuffer(type, ltype, utf8, utf8.length, 0), "judgesBuffer UTF-8");
            eq(Tkv.TYPE_UTF8, type[0], "type[0] UTF-8");
            eq(Tkv.LTYPE_LF, ltype[0], "ltype[0] LF");

            eq(Tkv.TYPE_EUC, t.judgesBuffer(type, ltype, euc, euc.length, 0), "judgesBuffer EUC-JP");
            eq(Tkv.LTYPE_CR, ltype[0], "ltype[0] CR");

            // Null or empty arrays are not written; the result is the same.
            eq(Tkv.TYPE_SJIS, t.judgesBuffer(null, null, sjis, sjis.length, 0), "judgesBuffer without arrays");
            eq(Tkv.TYPE_SJIS, t.judgesBuffer(new int[0], new int[0], sjis, sjis.length, 0), "empty arrays");
            int[] onlyLtype = {99};
            eq(Tkv.TYPE_SJIS, t.judgesBuffer(null, onlyLtype, sjis, sjis.length, 0), "ltype array only");
            eq(Tkv.LTYPE_CRLF, onlyLtype[0], "ltype array only: value");

            // BOM and empty input.
            byte[] bom8 = concat(new byte[] {(byte) 0xEF, (byte) 0xBB, (byte) 0xBF}, utf8);
            eq(Tkv.TYPE_UTF8_BOM, t.judgesBuffer(type, null, bom8, bom8.length, 0), "UTF-8 with BOM");
            eq(Tkv.TYPE_EMPTY, t.judgesBuffer(type, ltype, new byte[0], 0, 0), "empty array");
            eq(0, type[0], "empty array: type[0]");
            eq(0, ltype[0], "empty array: ltype[0]");

            // length is cut to the array; a negative length counts as 0.
            byte[] ascii = "plain ascii text.\n".getBytes(StandardCharsets.US_ASCII);
            byte[] mixed = concat(ascii, sjis);
            eq(Tkv.TYPE_ASCII, t.judgesBuffer(type, null, mixed, ascii.length, 0), "prefix of the array");
            eq(Tkv.TYPE_SJIS, t.judgesBuffer(type, null, mixed, Integer.MAX_VALUE, 0), "length beyond the array");
            eq(Tkv.TYPE_EMPTY, t.judgesBuffer(type, null, mixed, -5, 0), "negative length");

            // Files.
            Path f = tempFile(euc);
            eq(Tkv.TYPE_EUC, t.judgesFile(type, ltype, f.toString(), 0), "judgesFile EUC-JP");
            eq(Tkv.LTYPE_CR, ltype[0], "judgesFile ltype");
            eq(Tkv.TYPE_EUC, t.judgesFile(null, null, f.toString().getBytes(StandardCharsets.UTF_8), 0),
                    "judgesFile with byte[] name");
            eq(Tkv.EROPEN, t.judgesFile(type, ltype, missingPath(), 0), "judgesFile of a missing file");
            eq(Tkv.EROPEN, t.getSts(), "sts after missing file");

            // Streams, read in several blocks, also with short and empty reads.
            eq(Tkv.TYPE_SJIS, t.judgesStream(type, ltype, new ByteArrayInputStream(sjis), 0), "judgesStream");
            eq(Tkv.TYPE_SJIS, type[0], "judgesStream type[0]");
            eq(Tkv.LTYPE_CRLF, ltype[0], "judgesStream ltype[0]");
            eq(Tkv.TYPE_EUC, t.judgesStream(type, ltype, new DribbleStream(euc, 777), 0), "judgesStream dribble");
            eq(Tkv.LTYPE_CR, ltype[0], "judgesStream dribble ltype");
            eq(Tkv.TYPE_UTF8_BOM, t.judgesStream(type, ltype, new ByteArrayInputStream(bom8), 0),
                    "judgesStream UTF-8 with BOM");
            eq(Tkv.LTYPE_LF, ltype[0], "judgesStream BOM ltype");
            eq(Tkv.TYPE_EMPTY, t.judgesStream(type, ltype, new ByteArrayInputStream(new byte[0]), 0),
                    "judgesStream empty");
            eq(Tkv.TYPE_UTF16LE_BOM,
                    t.judgesStream(type, null, new ByteArrayInputStream(new byte[] {(byte) 0xFF, (byte) 0xFE}), 0),
                    "judgesStream FF FE");

            // A stream whose read throws gives EREAD; the exception does not escape.
            eq(Tkv.EREAD, t.judgesStream(type, ltype, new FailingStream(sjis, 10000, false), 0),
                    "judgesStream, block read throws");
            eq(Tkv.EREAD, t.getSts(), "sts after EREAD");
            eq(Tkv.TYPE_SJIS, t.judgesStream(type, null, new ByteArrayInputStream(sjis), 0), "usable after EREAD");
        }
    }

    /** convertBuffer with and without writer and observer. */
    static void convert() throws Exception {
        String s = text(600, 5, "\n");
        byte[] sjis = s.getBytes(SJIS);
        byte[] utf8 = s.getBytes(StandardCharsets.UTF_8);
        check(utf8.length > 3 * 8192, "text spans several output pieces");
        try (Tkv t = new Tkv()) {
            Object ud = new Object();
            List<String> events = new ArrayList<>();
            Sink sink = new Sink(ud, events);
            Watch watch = new Watch(events);
            eq(0, t.convertBuffer(sjis, sjis.length, Tkv.TYPE_EMPTY, Tkv.TYPE_UTF8, false, watch, sink, ud),
                    "convertBuffer Shift_JIS to UTF-8");
            eqBytes(utf8, sink.bytes(), "Shift_JIS to UTF-8 output");
            check(sink.calls >= 3, "output in several pieces");
            check(!sink.badLength && sink.maxPiece <= 8192, "pieces of at most 8192 bytes in the 8192-byte array");
            check(!sink.badUserData, "writer gets the caller's userData");
            check(watch.userData == ud, "observer gets the caller's userData");
            eq(1, watch.types.size(), "observer called once");
            check(events.get(0).equals("observe " + Tkv.TYPE_SJIS), "observer first, with the judged type");
            eq(0, t.getSts(), "sts after conversion");
            eq(0, t.getNoCharCount(), "nothing unconvertible");

            // length beyond the array converts the whole array; a shorter one a prefix.
            Sink all = new Sink(null, null);
            eq(0, t.convertBuffer(sjis, Integer.MAX_VALUE, Tkv.TYPE_SJIS, Tkv.TYPE_UTF8, true, null, all, null),
                    "length beyond the array");
            eqBytes(utf8, all.bytes(), "whole array converted");
            String head = s.substring(0, 100);
            int headLen = head.getBytes(SJIS).length;
            Sink part = new Sink(null, null);
            eq(0, t.convertBuffer(sjis, headLen, Tkv.TYPE_SJIS, Tkv.TYPE_UTF8, true, null, part, null), "prefix");
            eqBytes(head.getBytes(StandardCharsets.UTF_8), part.bytes(), "prefix converted");

            // Empty input: the observer sees 0, the writer is never called.
            Watch w0 = new Watch(null);
            Sink s0 = new Sink(null, null);
            eq(0, t.convertBuffer(sjis, -1, 0, Tkv.TYPE_UTF8, false, w0, s0, null), "negative length");
            eq(1, w0.types.size(), "observer on empty input");
            eq(Tkv.TYPE_EMPTY, w0.types.get(0), "empty input observed as Empty");
            eq(0, s0.calls, "no write for empty input");

            // Unconvertible characters: the record is the same with and without a writer.
            String odd = "abc\u00e9def\u00e8xyz\n" + text(3, 1, "\n");
            byte[] oddUtf8 = odd.getBytes(StandardCharsets.UTF_8);
            Sink oddSink = new Sink(null, null);
            int withWriter = t.convertBuffer(oddUtf8, oddUtf8.length, Tkv.TYPE_UTF8, Tkv.TYPE_SJIS, true, null,
                    oddSink, null);
            long[] record = {t.getNoCharCount(), t.getFirstNoChar(), t.getLastNoChar(), t.getFirstNoCharIndex(),
                t.getLastNoCharIndex()};
            eq(2, record[0], "two unconvertible characters");
            eq(0xE9, record[1], "first unconvertible character");
            eq(0xE8, record[2], "last unconvertible character");
            eq(3, record[3], "first unconvertible position");
            eq(record[3], t.getFirstNoCharPosition(), "first position, long form");
            eq(record[4], t.getLastNoCharPosition(), "last position, long form");
            eqBytes(odd.replace('\u00e9', '?').replace('\u00e8', '?').getBytes(SJIS), oddSink.bytes(),
                    "substitutes written");
            int without = t.convertBuffer(oddUtf8, oddUtf8.length, Tkv.TYPE_UTF8, Tkv.TYPE_SJIS, true, null, null,
                    null);
            eq(withWriter, without, "same result without a writer");
            long[] record2 = {t.getNoCharCount(), t.getFirstNoChar(), t.getLastNoChar(), t.getFirstNoCharIndex(),
                t.getLastNoCharIndex()};
            check(Arrays.equals(record, record2), "same record without a writer");

            // Options go through: suppress drops the substitute, ltype changes line endings.
            t.setSuppress(true);
            Sink quiet = new Sink(null, null);
            t.convertBuffer(oddUtf8, oddUtf8.length, Tkv.TYPE_UTF8, Tkv.TYPE_SJIS, true, null, quiet, null);
            eqBytes(odd.replace("\u00e9", "").replace("\u00e8", "").getBytes(SJIS), quiet.bytes(), "suppress");
            t.setSuppress(false);
            t.setLtype(Tkv.LTYPE_CRLF);
            Sink crlf = new Sink(null, null);
            eq(0, t.convertBuffer(sjis, sjis.length, Tkv.TYPE_SJIS, Tkv.TYPE_UTF8, true, null, crlf, null), "ltype");
            eqBytes(s.replace("\n", "\r\n").getBytes(StandardCharsets.UTF_8), crlf.bytes(), "LF to CR LF");
            t.setLtype(0);

            // Answers of the callbacks.
            Watch no = new Watch(null);
            no.answer = 1;
            Sink never = new Sink(null, null);
            eq(Tkv.TYPE_SJIS, t.convertBuffer(sjis, sjis.length, 0, Tkv.TYPE_UTF8, false, no, never, null),
                    "observer declines: the judged type is returned");
            eq(0, never.calls, "observer declines: nothing written");
            int[] calls = {0};
            Tkv.Writer refuse = (b, n, u) -> ++calls[0] == 2 ? 77 : 0;
            eq(77, t.convertBuffer(sjis, sjis.length, Tkv.TYPE_SJIS, Tkv.TYPE_UTF8, true, null, refuse, null),
                    "writer's non-zero answer ends the conversion");
            eq(2, calls[0], "no write after the refusal");
            eq(77, t.getSts(), "sts holds the writer's answer");

            // EUC-JP tables installed by a conversion are what isEucLong reads.
            byte[] ms = "abc".getBytes(StandardCharsets.US_ASCII);
            t.convertBuffer(ms, ms.length, Tkv.TYPE_EUC_MS, Tkv.TYPE_UTF8, true, null, null, null);
            check(t.isEucLong(0xA4A2), "eucJP-ms maps A4A2");
            check(t.isEucLong(0x8FA2AF), "eucJP-ms maps 8FA2AF (JIS X 0212)");
            t.convertBuffer(ms, ms.length, Tkv.TYPE_EUC_2004, Tkv.TYPE_UTF8, true, null, null, null);
            check(t.isEucLong(0xA4A2), "EUC-JIS-2004 maps A4A2");
            check(t.isEucLong(0x8FA1A1), "EUC-JIS-2004 maps 8FA1A1 (plane 2)");
            check(!t.isEucLong(0x8F0000), "8F0000 is not mapped");
            t.convertBuffer(ms, ms.length, Tkv.TYPE_EUC, Tkv.TYPE_UTF8, true, null, null, null);
            check(!t.isEucLong(0x8FA2AF), "plain EUC-JP has no three-byte table");
        }
    }

    /** convertFile and convertStream, including failures. */
    static void sources() throws Exception {
        String s = text(500, 9, "\r\n");
        byte[] euc = s.getBytes(EUC);
        byte[] jis = s.getBytes(JIS);
        byte[] utf16 = s.getBytes(StandardCharsets.UTF_16BE);
        try (Tkv t = new Tkv()) {
            Path f = tempFile(euc);
            Sink sink = new Sink("u", null);
            Watch watch = new Watch(null);
            eq(0, t.convertFile(f.toString(), 0, Tkv.TYPE_UTF16BE, false, watch, sink, "u"), "convertFile");
            eqBytes(utf16, sink.bytes(), "convertFile output");
            check(!sink.badLength && !sink.badUserData, "convertFile writer contract");
            eq(Tkv.TYPE_EUC, watch.types.get(0), "convertFile observed type");

            Watch missWatch = new Watch(null);
            Sink missSink = new Sink(null, null);
            eq(Tkv.EROPEN, t.convertFile(missingPath(), 0, Tkv.TYPE_UTF8, false, missWatch, missSink, null),
                    "convertFile of a missing file");
            eq(Tkv.EROPEN, t.getSts(), "sts after missing file");
            eq(0, missWatch.types.size() + missSink.calls, "no callbacks for a missing file");

            // A file name is handed over whole, never cut: "DIR/./././.../f" of
            // about 6,000 bytes names the file, and the system refuses it as too
            // long (EROPEN, ENAMETOOLONG); a cut name would have named DIR.
            String real = f.toAbsolutePath().toString();
            int slash = real.lastIndexOf(File.separatorChar);
            StringBuilder name = new StringBuilder(real.substring(0, slash));
            while (name.length() < 6000) name.append("/.");
            name.append(real.substring(slash));
            byte[] longName = name.toString().getBytes(StandardCharsets.UTF_8);
            int[] type = {0};
            for (int i = 0; i < 2; i++) {
                Sink longSink = new Sink(null, null);
                int r = i == 0 ? t.convertFile(longName, Tkv.TYPE_EUC, Tkv.TYPE_UTF16BE, true, null, longSink, null)
                        : t.judgesFile(type, null, longName, 0);
                if (r == Tkv.EROPEN) {
                    eq(ENAMETOOLONG, t.getSavedErrno(), "errno of a name too long to open (" + i + ")");
                    eq(0, longSink.calls, "nothing written after a failed open");
                } else {
                    eq(i == 0 ? 0 : Tkv.TYPE_EUC, r, "a long name opened whole (" + i + ")");
                    if (i == 0) eqBytes(utf16, longSink.bytes(), "output through the long name");
                }
            }
            // A NUL byte would end the name early: refused as it stands.
            byte[] withNul = (real + "\0-junk").getBytes(StandardCharsets.UTF_8);
            eq(Tkv.EROPEN, t.convertFile(withNul, Tkv.TYPE_EUC, Tkv.TYPE_UTF8, true, null, null, null),
                    "name holding a NUL byte");
            eq(EINVAL, t.getSavedErrno(), "errno of a name holding a NUL byte");
            eq(Tkv.EROPEN, t.judgesFile(type, null, withNul, 0), "judgesFile name holding a NUL byte");
            eq(Tkv.EROPEN, t.getSts(), "sts after a refused name");
            eq(0, t.convertFile(f.toString(), Tkv.TYPE_EUC, Tkv.TYPE_UTF8, true, null, null, null), "good name");
            eq(0, t.getSavedErrno(), "no stale errno after a good conversion");

            // A type of no family: ECTYPE, nothing written, the stream not read.
            for (int[] types : new int[][] {{0, 999}, {0, 14}, {0, 0}, {Tkv.TYPE_EUC, 63}, {30, Tkv.TYPE_UTF8}}) {
                ByteArrayInputStream unread = new ByteArrayInputStream(euc);
                Sink none = new Sink(null, null);
                eq(Tkv.ECTYPE, t.convertStream(unread, types[0], types[1], types[0] != 0, null, none, null),
                        "convertStream " + types[0] + " to " + types[1]);
                eq(euc.length, unread.available(), "stream untouched for types " + types[0] + ", " + types[1]);
                eq(Tkv.ECTYPE, t.convertBuffer(euc, euc.length, types[0], types[1], types[0] != 0, null, none,
                        null), "convertBuffer " + types[0] + " to " + types[1]);
                eq(0, none.calls, "nothing written for types " + types[0] + ", " + types[1]);
            }

            // Streams.
            Sink fromJis = new Sink(null, null);
            eq(0, t.convertStream(new ByteArrayInputStream(jis), 0, Tkv.TYPE_UTF16BE, false, null, fromJis, null),
                    "convertStream ISO-2022-JP");
            eqBytes(utf16, fromJis.bytes(), "convertStream output");
            Sink dribble = new Sink(null, null);
            eq(0, t.convertStream(new DribbleStream(euc, 333), Tkv.TYPE_EUC, Tkv.TYPE_UTF16BE, true, null, dribble,
                    null), "convertStream with short reads");
            eqBytes(utf16, dribble.bytes(), "convertStream short reads output");

            // read throws: EREAD, the observer is not told (a failed judgement is no type), nothing is
            // written, no exception escapes.
            Watch failWatch = new Watch(null);
            Sink failSink = new Sink(null, null);
            eq(Tkv.EREAD, t.convertStream(new FailingStream(euc, 9000, false), 0, Tkv.TYPE_UTF8, false, failWatch,
                    failSink, null), "convertStream, block read throws");
            eq(0, failSink.calls, "nothing written after EREAD");
            check(failWatch.types.isEmpty(), "observer not told of EREAD");
            eq(Tkv.EREAD, t.convertStream(new FailingStream(euc, 0, true), 0, Tkv.TYPE_UTF8, false, null, failSink,
                    null), "convertStream, single read throws");
            eq(Tkv.EREAD, t.judgesStream(null, null, new FailingStream(euc, 0, true), 0),
                    "judgesStream, single read throws");
            eq(0, failSink.calls, "nothing written after EREAD");
            Sink again = new Sink(null, null);
            eq(0, t.convertStream(new ByteArrayInputStream(euc), 0, Tkv.TYPE_UTF16BE, false, null, again, null),
                    "usable after EREAD");
            eqBytes(utf16, again.bytes(), "output after EREAD");
        }
    }

    /** Callbacks that throw, and calls made from inside callbacks. */
    @SuppressWarnings("try") // closes inside its try-with-resources on purpose
    static void callbacks() throws Exception {
        String s = text(600, 11, "\n");
        byte[] sjis = s.getBytes(SJIS);
        byte[] utf8 = s.getBytes(StandardCharsets.UTF_8);
        try (Tkv t = new Tkv()) {
            // writer throws on its second call: the same exception reaches the caller.
            RuntimeException boom = new IllegalArgumentException("writer fails");
            int[] calls = {0};
            Tkv.Writer thrower = (b, n, u) -> {
                if (++calls[0] == 2) throw boom;
                return 0;
            };
            RuntimeException got = expectThrow(RuntimeException.class,
                    () -> t.convertBuffer(sjis, sjis.length, 0, Tkv.TYPE_UTF8, false, null, thrower, null),
                    "convertBuffer, writer throws");
            check(got == boom, "the writer's own exception");
            eq(2, calls[0], "no write after the exception");
            eq(Tkv.EWRITE, t.getSts(), "sts after a throwing writer");

            // Same through convertStream and convertFile.
            calls[0] = 0;
            got = expectThrow(RuntimeException.class, () -> t.convertStream(new ByteArrayInputStream(sjis), 0,
                    Tkv.TYPE_UTF8, false, null, thrower, null), "convertStream, writer throws");
            check(got == boom, "convertStream: the writer's own exception");
            calls[0] = 0;
            Path f = tempFile(sjis);
            got = expectThrow(RuntimeException.class,
                    () -> t.convertFile(f.toString(), 0, Tkv.TYPE_UTF8, false, null, thrower, null),
                    "convertFile, writer throws");
            check(got == boom, "convertFile: the writer's own exception");

            // An Error thrown by the writer passes too.
            AssertionError err = new AssertionError("writer error");
            AssertionError gotErr = expectThrow(AssertionError.class, () -> t.convertBuffer(sjis, sjis.length, 0,
                    Tkv.TYPE_UTF8, false, null, (b, n, u) -> {
                        throw err;
                    }, null), "writer throws an Error");
            check(gotErr == err, "the writer's own Error");

            // observer throws: the exception reaches the caller, nothing is written.
            Sink never = new Sink(null, null);
            UncheckedIOException io = new UncheckedIOException(new IOException("observer fails"));
            UncheckedIOException gotIo = expectThrow(UncheckedIOException.class,
                    () -> t.convertBuffer(sjis, sjis.length, 0, Tkv.TYPE_UTF8, false, (ty, u) -> {
                        throw io;
                    }, never, null), "observer throws");
            check(gotIo == io, "the observer's own exception");
            eq(0, never.calls, "nothing written after the observer threw");

            // The object works normally afterwards.
            Sink ok = new Sink(null, null);
            eq(0, t.convertBuffer(sjis, sjis.length, 0, Tkv.TYPE_UTF8, false, null, ok, null), "usable afterwards");
            eqBytes(utf8, ok.bytes(), "output afterwards");

            // A judging or converting call on the same object from inside a
            // callback is refused; option reads are allowed.
            AtomicReference<Throwable> inner = new AtomicReference<>();
            int[] ltypeSeen = {-1};
            Sink outer = new Sink(null, null);
            Tkv.Writer reentrant = (b, n, u) -> {
                try {
                    ltypeSeen[0] = t.getLtype();
                    t.convertBuffer(sjis, 10, 0, Tkv.TYPE_UTF8, false, null, null, null);
                } catch (Throwable e) {
                    inner.compareAndSet(null, e);
                }
                return outer.write(b, n, u);
            };
            eq(0, t.convertBuffer(sjis, sjis.length, 0, Tkv.TYPE_UTF8, false, null, reentrant, null),
                    "outer conversion with a re-entering writer");
            check(inner.get() instanceof IllegalStateException, "re-entering call refused: " + inner.get());
            eq(0, ltypeSeen[0], "option read inside a callback");
            eqBytes(utf8, outer.bytes(), "outer output intact");
            Throwable closeInside = null;
            try {
                t.convertBuffer(sjis, sjis.length, 0, Tkv.TYPE_UTF8, false, (ty, u) -> {
                    t.close();
                    return 0;
                }, null, null);
            } catch (IllegalStateException e) {
                closeInside = e;
            }
            check(closeInside != null && !t.isClosed(), "close inside a callback refused");

            // A conversion on another object from inside a callback runs on its own.
            try (Tkv other = new Tkv()) {
                String small = text(30, 2, "\n");
                byte[] smallEuc = small.getBytes(EUC);
                List<byte[]> nested = new ArrayList<>();
                Sink outer2 = new Sink("outer", null);
                Tkv.Writer nesting = (b, n, u) -> {
                    Sink in = new Sink("inner", null);
                    int r = other.convertBuffer(smallEuc, smallEuc.length, Tkv.TYPE_EUC, Tkv.TYPE_UTF8, true,
                            null, in, "inner");
                    check(r == 0 && !in.badUserData, "nested conversion");
                    nested.add(in.bytes());
                    return outer2.write(b, n, u);
                };
                eq(0, t.convertBuffer(sjis, sjis.length, 0, Tkv.TYPE_UTF8, false, null, nesting, "outer"),
                        "conversion with a nested one in its writer");
                eqBytes(utf8, outer2.bytes(), "outer output with nested conversions");
                check(!outer2.badUserData, "outer userData kept across nested calls");
                for (byte[] n : nested) eqBytes(small.getBytes(StandardCharsets.UTF_8), n, "nested output");
            }
        }
    }

    /** Eight threads, each with its own object, converting at the same time. */
    static void threads() throws Exception {
        final int rounds = 1000;
        final String[] srcNames = {"Shift_JIS", "EUC-JP", "UTF-8", "UTF-8", "UTF-16LE", "ISO-2022-JP", "Shift_JIS",
            "UTF-16BE"};
        final int[] srcTypes = {Tkv.TYPE_SJIS, Tkv.TYPE_EUC, Tkv.TYPE_UTF8, Tkv.TYPE_UTF8, Tkv.TYPE_UTF16LE,
            Tkv.TYPE_JIS, Tkv.TYPE_SJIS, Tkv.TYPE_UTF16BE};
        final String[] dstNames = {"UTF-8", "UTF-8", "Shift_JIS", "EUC-JP", "UTF-8", "UTF-16BE", "EUC-JP",
            "UTF-16LE"};
        final int[] dstTypes = {Tkv.TYPE_UTF8, Tkv.TYPE_UTF8, Tkv.TYPE_SJIS, Tkv.TYPE_EUC, Tkv.TYPE_UTF8,
            Tkv.TYPE_UTF16BE, Tkv.TYPE_EUC, Tkv.TYPE_UTF16LE};
        final int n = srcTypes.length;
        Thread[] threads = new Thread[n];
        final String[] errors = new String[n];
        for (int i = 0; i < n; i++) {
            final int k = i;
            String s = text(60 + 37 * k, 100 * k, "\n");
            final byte[] in = s.getBytes(Charset.forName(srcNames[k]));
            final byte[] expected = s.getBytes(Charset.forName(dstNames[k]));
            final boolean force = k % 2 == 0;
            threads[k] = new Thread(() -> {
                try (Tkv t = new Tkv()) {
                    for (int r = 0; r < rounds && errors[k] == null; r++) {
                        String tag = "thread " + k + " round " + r;
                        Sink sink = new Sink(tag, null);
                        Watch watch = new Watch(null);
                        int res = t.convertBuffer(in, in.length, srcTypes[k], dstTypes[k], force, watch, sink, tag);
                        if (res != 0) {
                            errors[k] = tag + ": result " + res;
                        } else if (!Arrays.equals(expected, sink.bytes())) {
                            errors[k] = tag + ": wrong output";
                        } else if (sink.badUserData || watch.userData != tag) {
                            errors[k] = tag + ": callbacks got another call's userData";
                        } else if (watch.types.size() != 1 || watch.types.get(0) != srcTypes[k]) {
                            errors[k] = tag + ": observed " + watch.types;
                        }
                    }
                } catch (Throwable e) {
                    errors[k] = "thread " + k + ": " + e;
                }
            });
        }
        for (Thread th : threads) th.start();
        for (Thread th : threads) th.join();
        for (String e : errors) check(e == null, String.valueOf(e));
    }

    public static void main(String[] args) throws Exception {
        String[] groups = args.length > 0 ? args
                : new String[] {"state", "nulls", "judge", "convert", "sources", "callbacks", "threads"};
        for (String g : groups) {
            current = g;
            try {
                switch (g) {
                    case "state": state(); break;
                    case "nulls": nulls(); break;
                    case "judge": judge(); break;
                    case "convert": convert(); break;
                    case "sources": sources(); break;
                    case "callbacks": callbacks(); break;
                    case "threads": threads(); break;
                    default: fail("unknown group " + g);
                }
            } catch (Throwable e) {
                fail("unexpected " + e);
                e.printStackTrace(System.out);
            }
            System.out.println((failures == 0 ? "ok   " : "...  ") + g);
        }
        if (failures > 0) {
            System.out.println(failures + " failure(s)");
            System.exit(1);
        }
    }
}
