package pelkin.tkv;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.stream.Stream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** detect, decode and convert on byte arrays and streams. */
class StaticApiTest {

    static final String TEXT = Texts.text(300, 5, "\r\n");

    static byte[] withBom(byte[] bom, byte[] body) {
        byte[] r = Arrays.copyOf(bom, bom.length + body.length);
        System.arraycopy(body, 0, r, bom.length, body.length);
        return r;
    }

    /** One text in every family, with the type judging must find and the JDK charset of that type. */
    static Stream<Arguments> families() {
        Charset utf32be = Charset.forName("UTF-32BE");
        Charset utf32le = Charset.forName("UTF-32LE");
        return Stream.of(
                Arguments.of(Tkv.TYPE_JIS, TEXT.getBytes(Texts.JIS), Texts.JIS),
                Arguments.of(Tkv.TYPE_SJIS, TEXT.getBytes(Texts.SJIS), Texts.SJIS),
                Arguments.of(Tkv.TYPE_EUC, TEXT.getBytes(Texts.EUC), Texts.EUC),
                Arguments.of(Tkv.TYPE_UTF8, TEXT.getBytes(StandardCharsets.UTF_8), StandardCharsets.UTF_8),
                Arguments.of(Tkv.TYPE_UTF8_BOM, withBom(new byte[] {(byte) 0xEF, (byte) 0xBB, (byte) 0xBF},
                        TEXT.getBytes(StandardCharsets.UTF_8)), null),
                Arguments.of(Tkv.TYPE_UTF16BE, TEXT.getBytes(StandardCharsets.UTF_16BE), StandardCharsets.UTF_16BE),
                Arguments.of(Tkv.TYPE_UTF16LE_BOM, withBom(new byte[] {(byte) 0xFF, (byte) 0xFE},
                        TEXT.getBytes(StandardCharsets.UTF_16LE)), null),
                Arguments.of(Tkv.TYPE_UTF32BE, TEXT.getBytes(utf32be), utf32be),
                Arguments.of(Tkv.TYPE_UTF32LE, TEXT.getBytes(utf32le), utf32le));
    }

    @ParameterizedTest
    @MethodSource("families")
    void detectDecodeConvertEveryFamily(int type, byte[] data, Charset charset) throws IOException {
        Detection d = Tkv.detect(data);
        assertEquals(type, d.type());
        assertTrue(d.isDecided());
        assertArrayEquals(new int[] {type}, d.candidates());
        assertEquals(Tkv.LTYPE_CRLF, d.lineEndings());
        assertEquals(Tkv.formalName(type), d.name());
        assertEquals(d, Tkv.detect(new ByteArrayInputStream(data)));

        // Same answer as the object's own judging call.
        try (Tkv t = new Tkv()) {
            int[] ltype = new int[1];
            assertEquals(type, t.judgesBuffer(null, ltype, data, data.length, 0));
            assertEquals(d.lineEndings(), ltype[0]);
        }

        assertEquals(TEXT, Tkv.decode(data));
        assertEquals(TEXT, Tkv.decode(data, type));

        // Into each legacy family and back to the data's own type.
        byte[] sjis = Tkv.convert(data, 0, Tkv.TYPE_SJIS);
        assertArrayEquals(TEXT.getBytes(Texts.SJIS), sjis);
        assertArrayEquals(TEXT.getBytes(Texts.EUC), Tkv.convert(data, type, Tkv.TYPE_EUC));
        assertEquals(TEXT, Tkv.decode(Tkv.convert(data, 0, Tkv.TYPE_JIS), Tkv.TYPE_JIS));
        if (charset != null) {
            assertArrayEquals(data, Tkv.convert(sjis, Tkv.TYPE_SJIS, type));
        }

        // The stream form writes the same bytes.
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        Conversion c = Tkv.convert(new ByteArrayInputStream(data), out, 0, Tkv.TYPE_UTF16LE);
        assertArrayEquals(TEXT.getBytes(StandardCharsets.UTF_16LE), out.toByteArray());
        assertEquals(type, c.inputType());
        assertEquals(Tkv.TYPE_UTF16LE, c.outputType());
        assertEquals(out.size(), c.outputLength());
        assertTrue(c.unconvertible().isEmpty());
    }

    // (Empty input, ASCII and the characters of every plane are in the shared table.)
    @Test
    void emptyAndAscii() {
        assertEquals(0, Tkv.convert(new byte[0], 0, Tkv.TYPE_UTF16BE).length);
        assertEquals("plain text\n", Tkv.decode("plain text\n".getBytes(StandardCharsets.US_ASCII)));
    }

    @Test
    void undecidedCarriesCandidates() throws IOException {
        byte[] data = {(byte) 0x82, (byte) 0xA0}; // Shift_JIS あ, or one UTF-16BE unit
        Detection d = Tkv.detect(data);
        assertFalse(d.isDecided());
        assertEquals(Tkv.FLAG_SJIS | Tkv.FLAG_UTF16BE, d.type());
        assertArrayEquals(new int[] {Tkv.TYPE_SJIS, Tkv.TYPE_UTF16BE}, d.candidates());
        assertEquals(0, d.lineEndings());
        assertEquals("Shift_JIS;UTF-16BE", d.name());
        assertEquals("Shift_JIS(CP932);UTF16BE", Tkv.typeName(d.type()));

        TkvException e = assertThrows(TkvException.class, () -> Tkv.decode(data));
        assertTrue(e.isUndecided());
        assertEquals(d.type(), e.status());
        assertNull(e.getStatusName());
        assertTrue(e.getMessage().contains("Shift_JIS;UTF-16BE"), e.getMessage());
        assertArrayEquals(d.candidates(), e.candidates());
        assertEquals("あ", Tkv.decode(data, e.candidates()[0]));
        assertEquals("\u82A0", Tkv.decode(data, e.candidates()[1]));

        // Streams: the exception, and nothing written.
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        TkvException s = assertThrows(TkvException.class,
                () -> Tkv.convert(new ByteArrayInputStream(data), out, 0, Tkv.TYPE_UTF8));
        assertArrayEquals(d.candidates(), s.candidates());
        assertEquals(0, out.size());
    }

    // A character cut off by the end of the input fails alike in every family,
    // with or without substitutes.
    @Test
    void cutCharacterFailsAlikeInEveryFamily() {
        Object[][] cases = {
            {new byte[] {0x61, 0x62, (byte) 0x82}, Tkv.TYPE_SJIS},
            {new byte[] {0x61, 0x62, (byte) 0xF0}, Tkv.TYPE_SJIS_2004},
            {new byte[] {0x61, 0x62, (byte) 0xA4}, Tkv.TYPE_EUC},
            {new byte[] {0x61, 0x62, (byte) 0x8F, (byte) 0xA1}, Tkv.TYPE_EUC_CP20932},
            {new byte[] {0x1B, 0x24, 0x42, 0x24, 0x22, 0x24}, Tkv.TYPE_JIS},
            {new byte[] {0x61, 0x00, 0x62}, Tkv.TYPE_UTF16LE},
            {new byte[] {0x61, 0, 0, 0, 0x62}, Tkv.TYPE_UTF32LE},
        };
        for (Object[] c : cases) {
            byte[] data = (byte[]) c[0];
            int type = (Integer) c[1];
            for (boolean suppress : new boolean[] {false, true}) {
                Options o = Options.builder().suppressSubstitutes(suppress).build();
                TkvException e = assertThrows(TkvException.class,
                        () -> Tkv.convert(data, type, Tkv.TYPE_UTF8_BOM, o), "type " + type);
                assertEquals(Tkv.EUEXPEOD, e.status(), "type " + type);
                TkvException d = assertThrows(TkvException.class, () -> Tkv.decode(data, type, o));
                assertEquals(Tkv.EUEXPEOD, d.status(), "type " + type);
                assertEquals("EUEXPEOD", d.getStatusName());
                assertEquals("EUEXPEOD (status -22)", d.getMessage());
            }
        }
    }

    @Test
    void badTypesAreRefusedBeforeAnyInputIsRead() {
        byte[] data = "abc".getBytes(StandardCharsets.US_ASCII);
        for (int bad : new int[] {-1, 14, 19, 30, 64, 999}) {
            assertThrows(IllegalArgumentException.class, () -> Tkv.convert(data, 0, bad));
            assertThrows(IllegalArgumentException.class, () -> Tkv.convert(data, bad, Tkv.TYPE_UTF8));
            ByteArrayInputStream in = new ByteArrayInputStream(data);
            assertThrows(IllegalArgumentException.class,
                    () -> Tkv.convert(in, new ByteArrayOutputStream(), 0, bad));
            assertThrows(IllegalArgumentException.class, () -> Tkv.reader(in, bad));
            assertEquals(3, in.available());
        }
        assertThrows(IllegalArgumentException.class, () -> Tkv.convert(data, 0, Tkv.TYPE_EMPTY));
        assertThrows(NullPointerException.class, () -> Tkv.decode(null));
        assertThrows(NullPointerException.class, () -> Tkv.convert(data, 0, Tkv.TYPE_UTF8, null));
    }

    @Test
    void optionsGoThrough() {
        String lf = "ｱｲｳｴｵｶﾞ\nき\u3099\n";
        byte[] utf8 = lf.getBytes(StandardCharsets.UTF_8);
        Options crlf = Options.builder().lineEnding(Tkv.LTYPE_CRLF).build();
        assertEquals(lf.replace("\n", "\r\n"), Tkv.decode(utf8, Tkv.TYPE_UTF8, crlf));
        Options wide = crlf.toBuilder().lineEnding(Tkv.LTYPE_KEEP).widenHalfWidthKana(true).build();
        assertEquals("アイウエオガ\nき\u3099\n", Tkv.decode(utf8, 0, wide));
        Options compose = Options.builder().composeDecomposed(true).build();
        assertEquals("ｱｲｳｴｵｶﾞ\nぎ\n", Tkv.decode(utf8, 0, compose));
        assertThrows(IllegalArgumentException.class, () -> Options.builder().lineEnding(3));

        // Same bytes as the object's own call with the same options set.
        byte[] sjis = Tkv.convert(utf8, 0, Tkv.TYPE_SJIS, wide);
        try (Tkv t = new Tkv()) {
            t.setHankanaTo(true);
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            t.convertBuffer(utf8, utf8.length, 0, Tkv.TYPE_SJIS, false, null, (b, n, u) -> {
                out.write(b, 0, n);
                return 0;
            }, null);
            assertArrayEquals(out.toByteArray(), sjis);
        }
    }

    @Test
    void smallSpillBudgetGivesTheSameResults() throws IOException {
        String text = Texts.text(20000, 3, "\r\n");
        byte[] euc = text.getBytes(Texts.EUC);
        Options tiny = Options.builder().spillBudget(8192).build();
        for (Options o : new Options[] {Options.DEFAULT, tiny}) {
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            Conversion c = Tkv.convert(new Texts.RepeatingStream(euc, euc.length), out, 0, Tkv.TYPE_UTF8, o);
            assertEquals(Tkv.TYPE_EUC, c.inputType());
            assertArrayEquals(text.getBytes(StandardCharsets.UTF_8), out.toByteArray());
            assertEquals(Tkv.detect(euc), Tkv.detect(new Texts.RepeatingStream(euc, euc.length)));
        }
        assertThrows(IllegalArgumentException.class, () -> Options.builder().spillBudget(-1));
    }

    @Test
    void recordOfUnconvertibleCharacters() throws IOException {
        String odd = "abc\u00e9def\u00e8xyz\n";
        byte[] utf8 = odd.getBytes(StandardCharsets.UTF_8);
        Conversion c = Tkv.convertWithRecord(utf8, Tkv.TYPE_UTF8, Tkv.TYPE_SJIS, Options.DEFAULT);
        assertEquals(Tkv.TYPE_UTF8, c.inputType());
        assertArrayEquals("abc?def?xyz\n".getBytes(StandardCharsets.US_ASCII), c.output());
        Unconvertible u = c.unconvertible();
        assertEquals(2, u.count());
        assertEquals(3, u.firstPosition());
        assertEquals(8, u.lastPosition());
        assertEquals(0xE9, u.firstCode());
        assertEquals(0xE8, u.lastCode());

        Options quiet = Options.builder().suppressSubstitutes(true).build();
        assertArrayEquals("abcdefxyz\n".getBytes(StandardCharsets.US_ASCII),
                Tkv.convert(utf8, Tkv.TYPE_UTF8, Tkv.TYPE_SJIS, quiet));

        // The same record through the stream form and the object's accessors.
        Conversion s = Tkv.convert(new ByteArrayInputStream(utf8), OutputStream.nullOutputStream(),
                Tkv.TYPE_UTF8, Tkv.TYPE_SJIS);
        assertEquals(u.toString(), s.unconvertible().toString());
        try (Tkv t = new Tkv()) {
            t.convertBuffer(utf8, utf8.length, Tkv.TYPE_UTF8, Tkv.TYPE_SJIS, true, null, null, null);
            assertEquals(u.firstPosition(), t.getFirstNoCharIndex());
            assertEquals(u.lastPosition(), t.getLastNoCharPosition());
            assertEquals(u.lastCode(), t.getLastNoChar());
        }
        assertTrue(Tkv.convertWithRecord(utf8, Tkv.TYPE_UTF8, Tkv.TYPE_UTF16BE, Options.DEFAULT).unconvertible()
                .isEmpty());
    }

    @Test
    void streamFailuresComeBackAsTheStreamsOwnExceptions() {
        byte[] sjis = Texts.text(2000, 1, "\n").getBytes(Texts.SJIS);
        IOException readFailure = new IOException("disk gone");
        InputStream failing = new Texts.RepeatingStream(sjis, Long.MAX_VALUE) {
            private long n;

            @Override
            public int read(byte[] b, int off, int len) {
                if ((n += len) > 100_000) {
                    sneakyThrow(readFailure);
                }
                return super.read(b, off, len);
            }
        };
        for (int inType : new int[] {0, Tkv.TYPE_SJIS}) {
            IOException got = assertThrows(IOException.class,
                    () -> Tkv.convert(failing, OutputStream.nullOutputStream(), inType, Tkv.TYPE_UTF8));
            assertSame(readFailure, got);
        }

        IOException writeFailure = new IOException("disk full");
        OutputStream full = new OutputStream() {
            @Override
            public void write(int b) throws IOException {
                throw writeFailure;
            }

            @Override
            public void write(byte[] b, int off, int len) throws IOException {
                throw writeFailure;
            }
        };
        assertSame(writeFailure, assertThrows(IOException.class,
                () -> Tkv.convert(new ByteArrayInputStream(sjis), full, 0, Tkv.TYPE_UTF8)));
        assertSame(readFailure, assertThrows(IOException.class, () -> Tkv.detect(new InputStream() {
            @Override
            public int read() throws IOException {
                throw readFailure;
            }
        })));
    }

    @SuppressWarnings("unchecked")
    static <T extends Throwable> void sneakyThrow(Throwable t) throws T {
        throw (T) t;
    }
}
