package pelkin.tkv;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.Reader;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.Charset;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CharsetEncoder;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.MalformedInputException;
import java.nio.charset.UnmappableCharacterException;
import java.nio.file.Files;
import java.nio.file.Path;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

class CharsetTest {
    static final Charset CP932 = Charset.forName("tkv-cp932");
    static final Charset WINDOWS_31J = Charset.forName("windows-31j");
    // ASCII, kana, kanji, NEC specials and IBM extensions, half-width kana, CRLF.
    static final String CP932_TEXT = "abc あいう 漢字 ①②㈱ 髙﨑 ｶﾀｶﾅ\r\n" + Texts.text(40, 3, "\n");

    static byte[] hex(String s) {
        byte[] b = new byte[s.length() / 2];
        for (int i = 0; i < b.length; i++) {
            b[i] = (byte) Integer.parseInt(s.substring(2 * i, 2 * i + 2), 16);
        }
        return b;
    }

    /** Reads everything with small reads, so that characters fall across buffers. */
    static String readAll(Reader r) throws IOException {
        StringBuilder sb = new StringBuilder();
        char[] buf = new char[7];
        for (int n; (n = r.read(buf)) >= 0;) {
            sb.append(buf, 0, n);
        }
        return sb.toString();
    }

    /** Hands out one byte per read. */
    static InputStream trickle(byte[] data) {
        return new ByteArrayInputStream(data) {
            @Override
            public synchronized int read(byte[] b, int off, int len) {
                return super.read(b, off, Math.min(len, 1));
            }
        };
    }

    @Test
    void everyTypeIsNamedByItsRegistryNames() {
        for (int type = 1; type < 64; type++) {
            String[] names = NativeCoder.typeNames(type);
            if (names == null) {
                continue;
            }
            Charset formal = Charset.forName("tkv-" + names[1]);
            assertEquals(type, ((TkvCharset) formal).type());
            if (names[0] != null && NativeCoder.lookupType(names[0]) == type) {
                assertEquals(formal, Charset.forName("tkv-" + names[0].toUpperCase()));
            }
            assertTrue(formal.canEncode());
        }
        for (String name : new String[] {"tkv-cp932", "tkv-s1", "tkv-eucjp-ms", "tkv-euc-jis-2004",
            "tkv-cp51932", "tkv-shift_jis-2004", "tkv-iso-2022-jp-2004", "tkv-auto"}) {
            assertTrue(Charset.isSupported(name), name);
        }
        assertEquals(CP932, Charset.forName("tkv-s1"));
        assertFalse(Charset.forName("tkv-auto").canEncode());
        assertFalse(Charset.isSupported("tkv-nonesuch"));
    }

    @Test
    void readerDecodesAsTheJdkDoesWhateverTheReads() throws IOException {
        byte[] data = CP932_TEXT.getBytes(WINDOWS_31J);
        assertEquals(CP932_TEXT, readAll(new InputStreamReader(new ByteArrayInputStream(data), CP932)));
        assertEquals(CP932_TEXT, readAll(new InputStreamReader(trickle(data), CP932)));
        assertEquals(CP932_TEXT, new String(data, CP932));
        assertArrayEquals(data, CP932_TEXT.getBytes(CP932));
    }

    /**
     * The judged charset decodes the input as the library judges it whole,
     * however it is handed over: here the first 40 KB are ASCII, which
     * every type reads alike, and only the rest tells EUC-JP from Shift_JIS.
     */
    @Test
    void judgedInputIsDecodedAsAWhole(@TempDir Path dir) throws IOException {
        Charset auto = Charset.forName("tkv-auto");
        String ascii = "plain ASCII line of the header\n".repeat(1300);
        String text = ascii + Texts.text(200, 5, "\n");
        // {input, expected text}; the last ends in a cut character.
        Object[][] cases = {
            {text.getBytes(Texts.EUC), text},
            {text.getBytes(Texts.SJIS), text},
            {(ascii + "abc").getBytes(Texts.EUC), ascii + "abc"},
            {concat(text.getBytes(Texts.EUC), hex("a4")), text + "\uFFFD"},
        };
        for (Object[] c : cases) {
            byte[] data = (byte[]) c[0];
            String expected = (String) c[1];
            assertEquals(expected, readAll(new InputStreamReader(new ByteArrayInputStream(data), auto)));
            assertEquals(expected, readAll(new InputStreamReader(trickle(data), auto)));
            assertEquals(expected, new String(data, auto));
            // The strict ways: a reader of Files, the whole file, the decoder's own decode.
            Path f = dir.resolve("judged");
            Files.write(f, data);
            CharsetDecoder strict = auto.newDecoder();
            if (expected.endsWith("\uFFFD")) {
                assertThrows(MalformedInputException.class, () -> readAll(Files.newBufferedReader(f, auto)));
                assertThrows(MalformedInputException.class, () -> Files.readString(f, auto));
                assertThrows(MalformedInputException.class, () -> strict.decode(ByteBuffer.wrap(data)));
            } else {
                try (Reader r = Files.newBufferedReader(f, auto)) {
                    assertEquals(expected, readAll(r));
                }
                assertEquals(expected, Files.readString(f, auto));
                assertEquals(expected, strict.decode(ByteBuffer.wrap(data)).toString());
            }
        }
    }

    /**
     * Any split of the input and any room give the text of one call, as a
     * reader's loop drives the decoder (unconsumed bytes moved to the front,
     * more appended): characters and surrogate pairs cut by pieces and by
     * the room, runs of bad bytes, shift states, judged input.
     */
    @Test
    void anySplitAndRoomGiveTheSameText() throws CharacterCodingException {
        String text = CP932_TEXT.replace("\r\n", "\n");
        String wide = "a\uD840\uDC0Bか\u309Aｶ\uD83D\uDE00" + text.substring(0, 300);
        Object[][] cases = {
            {"tkv-cp932", concat(concat(text.getBytes(WINDOWS_31J), hex("a0ff82")), text.getBytes(WINDOWS_31J))},
            {"tkv-utf-16le", wide.getBytes(java.nio.charset.StandardCharsets.UTF_16LE)},
            {"tkv-utf-16be", wide.getBytes(java.nio.charset.StandardCharsets.UTF_16BE)},
            {"tkv-euc-jis-2004", wide.replace("\uD83D\uDE00", "").getBytes(Charset.forName("tkv-euc-jis-2004"))},
            {"tkv-iso-2022-jp", Texts.text(30, 1, "\n").getBytes(Texts.JIS)},
            {"tkv-auto", Texts.text(60, 2, "\r\n").getBytes(Texts.EUC)},
        };
        java.util.Random random = new java.util.Random(42);
        for (Object[] c : cases) {
            Charset cs = Charset.forName((String) c[0]);
            byte[] data = (byte[]) c[1];
            for (CodingErrorAction action : new CodingErrorAction[] {CodingErrorAction.REPLACE,
                CodingErrorAction.IGNORE}) {
                String expected = cs.newDecoder().onMalformedInput(action).decode(ByteBuffer.wrap(data)).toString();
                for (int round = 0; round < 20; round++) {
                    CharsetDecoder d = cs.newDecoder().onMalformedInput(action);
                    // Odd rounds: buffers without arrays (direct bytes, a char view of bytes).
                    boolean arrays = round % 2 == 0;
                    ByteBuffer in = arrays ? ByteBuffer.allocate(64) : ByteBuffer.allocateDirect(64);
                    in.flip();
                    StringBuilder sb = new StringBuilder();
                    int fed = 0;
                    for (boolean end = false;;) {
                        int room = 2 + random.nextInt(40);
                        CharBuffer out = arrays ? CharBuffer.allocate(room)
                                : ByteBuffer.allocate(2 * room).asCharBuffer();
                        var r = d.decode(in, out, end);
                        // A surrogate pair goes out whole.
                        assertFalse(out.position() > 0 && Character.isHighSurrogate(out.get(out.position() - 1)));
                        sb.append(out.flip());
                        assertFalse(r.isError(), c[0] + " " + r);
                        if (r.isOverflow()) {
                            continue;
                        }
                        if (end) {
                            break;
                        }
                        in.compact();
                        int k = Math.min(in.remaining(), Math.min(data.length - fed, 1 + random.nextInt(50)));
                        in.put(data, fed, k).flip();
                        fed += k;
                        end = fed == data.length;
                    }
                    for (CharBuffer out = CharBuffer.allocate(8); ; out.clear()) {
                        var r = d.flush(out);
                        sb.append(out.flip());
                        if (r.isUnderflow()) {
                            break;
                        }
                    }
                    assertEquals(expected, sb.toString(), c[0] + " " + action + " round " + round);
                }
            }
        }
    }

    /** The same for the encoders: any split of the text and any room give the bytes of one call. */
    @Test
    void encodersGiveTheSameBytesForAnySplit() throws CharacterCodingException {
        String text = CP932_TEXT.replace("\r\n", "\n");
        Object[][] cases = {
            {"tkv-cp932", text + "한" + text.repeat(40)}, // a long text crosses the coder's blocks
            {"tkv-utf-8", "a\uD840\uDC0Bか\uD83D\uDE00" + text},
            {"tkv-utf-16le", "\uD83D\uDE00x\uD83D\uDE01" + text},
            {"tkv-iso-2022-jp", Texts.text(30, 1, "\n")},
            {"tkv-euc-jis-2004", "か\u309A\uD840\uDC0B" + text.substring(0, 200)},
        };
        java.util.Random random = new java.util.Random(7);
        for (Object[] c : cases) {
            Charset cs = Charset.forName((String) c[0]);
            String s = (String) c[1];
            ByteBuffer whole = cs.newEncoder().onUnmappableCharacter(CodingErrorAction.REPLACE)
                    .encode(CharBuffer.wrap(s));
            byte[] expected = java.util.Arrays.copyOf(whole.array(), whole.limit());
            if (c[0].equals("tkv-cp932")) {
                assertArrayEquals(s.replace("한", "?").getBytes(WINDOWS_31J), expected);
            }
            for (int round = 0; round < 10; round++) {
                CharsetEncoder e = cs.newEncoder().onUnmappableCharacter(CodingErrorAction.REPLACE);
                java.io.ByteArrayOutputStream got = new java.io.ByteArrayOutputStream();
                int fed = 0;
                for (boolean end = false; !end;) {
                    // Odd rounds: the whole text at once, into the small rooms.
                    int k = round % 2 == 1 ? s.length() - fed : Math.min(s.length() - fed, 1 + random.nextInt(60));
                    end = fed + k == s.length();
                    CharBuffer in = CharBuffer.wrap(s, fed, fed + k);
                    for (;;) {
                        ByteBuffer out = ByteBuffer.allocate(1 + random.nextInt(30));
                        var r = e.encode(in, out, end);
                        got.write(out.array(), 0, out.position());
                        assertFalse(r.isError(), c[0] + " " + r);
                        if (r.isUnderflow()) {
                            break;
                        }
                    }
                    fed = in.position();
                }
                for (;;) {
                    ByteBuffer out = ByteBuffer.allocate(4);
                    var r = e.flush(out);
                    got.write(out.array(), 0, out.position());
                    if (r.isUnderflow()) {
                        break;
                    }
                }
                assertArrayEquals(expected, got.toByteArray(), c[0] + " round " + round);
            }
        }
    }

    static byte[] concat(byte[] a, byte[] b) {
        byte[] r = java.util.Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, r, a.length, b.length);
        return r;
    }

    /**
     * new String makes its array of maxCharsPerByte (1.0) chars per byte and
     * fails when a decoder writes more: short inputs of the bytes that give
     * the most chars (pairs, bases with marks, escapes, marks, bad and cut
     * characters with their substitutes) for every charset, judged included.
     */
    @Test
    void newStringHoldsTheTextOfAnyBytes() throws CharacterCodingException {
        byte[] alphabet = hex("1b2428424e490e0f8e8f82f5a4f7a2aed8dc3dde0000feffefbbbff09f98800d0a413f");
        java.util.Random random = new java.util.Random(11);
        byte[][] inputs = new byte[300][];
        for (int i = 0; i < inputs.length; i++) {
            inputs[i] = new byte[1 + random.nextInt(12)];
            for (int k = 0; k < inputs[i].length; k++) {
                inputs[i][k] = random.nextInt(4) == 0 ? (byte) random.nextInt(256)
                        : alphabet[random.nextInt(alphabet.length)];
            }
        }
        for (java.util.Iterator<Charset> it = new TkvCharsetProvider().charsets(); it.hasNext();) {
            Charset cs = it.next();
            for (byte[] b : inputs) {
                // The decoder's own decode grows its buffer as it needs.
                String text = cs.newDecoder().onMalformedInput(CodingErrorAction.REPLACE)
                        .onUnmappableCharacter(CodingErrorAction.REPLACE).decode(ByteBuffer.wrap(b)).toString();
                assertEquals(text, new String(b, cs), cs.name());
            }
        }
    }

    @Test
    void everyPlaneIsKept(@TempDir Path dir) throws IOException {
        // U+2000B is a JIS X 0213 character outside the BMP; か゚ is a base
        // with a combining mark written as one code.
        Object[][] cases = {
            {"tkv-euc-jis-2004", "61aea2a4f762", "a\uD840\uDC0Bか\u309Ab"},
            {"tkv-shift_jis-2004", "87a00d0a", "\uD840\uDC0B\r\n"},
            {"tkv-utf-8", "f09f9880e38182", "\uD83D\uDE00あ"},
            {"tkv-utf-16le", "3dd800de4230", "\uD83D\uDE00あ"},
        };
        for (Object[] c : cases) {
            Charset cs = Charset.forName((String) c[0]);
            Path f = dir.resolve("t");
            Files.write(f, hex((String) c[1]));
            assertEquals(c[2], Files.readString(f, cs), (String) c[0]);
            assertEquals(c[2], readAll(new InputStreamReader(trickle(hex((String) c[1])), cs)), (String) c[0]);
            assertArrayEquals(hex((String) c[1]), ((String) c[2]).getBytes(cs), (String) c[0]);
        }
    }

    @Test
    void reportStopsAtTheBadCharacterAndTheOthersFollowTheLibrary(@TempDir Path dir) throws IOException {
        Path f = dir.resolve("bad");
        Files.write(f, hex("41a0ff42"));  // 0xA0 and 0xFF are no CP932 bytes
        assertThrows(MalformedInputException.class, () -> Files.readString(f, CP932));

        CharsetDecoder d = CP932.newDecoder();
        ByteBuffer in = ByteBuffer.wrap(hex("4182a041ff42"));
        CharBuffer out = CharBuffer.allocate(16);
        var r = d.decode(in, out, true);
        assertTrue(r.isMalformed());
        assertEquals(4, in.position()); // at the bad byte
        assertEquals("AあA", out.flip().toString());

        // A character cut at the end of the input.
        CharsetDecoder cut = CP932.newDecoder();
        assertThrows(CharacterCodingException.class, () -> cut.decode(ByteBuffer.wrap(hex("4182"))));

        CharsetDecoder ignoring = CP932.newDecoder().onMalformedInput(CodingErrorAction.IGNORE);
        assertEquals("AB", ignoring.decode(ByteBuffer.wrap(hex("41ff42"))).toString());
        assertEquals("A?B", new String(hex("41ff42"), CP932)); // InputStreamReader and String replace

        CharsetEncoder e = CP932.newEncoder();
        assertThrows(UnmappableCharacterException.class, () -> e.encode(CharBuffer.wrap("a한b")));
        ByteBuffer bytes = ByteBuffer.allocate(16);
        CharBuffer chars = CharBuffer.wrap("aあ\uD83D\uDE00b");
        var er = CP932.newEncoder().encode(chars, bytes, true);
        assertTrue(er.isUnmappable());
        assertEquals(2, er.length()); // the surrogate pair
        assertEquals(2, chars.position());
        assertEquals("a?b", new String("a한b".getBytes(CP932), CP932));
        assertEquals("ab", new String(CP932.newEncoder().onUnmappableCharacter(CodingErrorAction.IGNORE)
                .encode(CharBuffer.wrap("a한b")).array(), 0, 2, CP932));
    }

    @Test
    void decoderIsReusableAfterResetAndOnOverflow() throws IOException {
        CharsetDecoder d = CP932.newDecoder();
        byte[] data = CP932_TEXT.getBytes(WINDOWS_31J);
        for (int round = 0; round < 3; round++) {
            d.reset();
            ByteBuffer in = ByteBuffer.wrap(data);
            StringBuilder sb = new StringBuilder();
            CharBuffer out = CharBuffer.allocate(5);
            for (boolean flushed = false; !flushed;) {
                var r = in.hasRemaining() ? d.decode(in, out, true) : d.flush(out);
                flushed = !in.hasRemaining() && r.isUnderflow() && d.flush(out).isUnderflow();
                assertFalse(r.isError());
                sb.append(out.flip());
                out.clear();
            }
            sb.append(out.flip());
            assertEquals(CP932_TEXT, sb.toString());
        }
        // A character cut at the end of an input given up on is not carried into the next.
        d.reset();
        CharBuffer out = CharBuffer.allocate(8);
        assertTrue(d.decode(ByteBuffer.wrap(hex("4182")), out, false).isUnderflow());
        d.reset();
        out.clear();
        assertTrue(d.decode(ByteBuffer.wrap(hex("42")), out, true).isUnderflow());
        assertTrue(d.flush(out).isUnderflow());
        assertEquals("B", out.flip().toString());
        assertNotNull(d.charset());
    }
}
