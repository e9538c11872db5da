package pelkin.tkv;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.io.IOException;
import java.io.OutputStream;
import java.io.Reader;
import java.nio.charset.StandardCharsets;

import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/**
 * Streams far larger than the test JVM's heap (-Xmx256m) through the stream
 * forms: nothing may hold the whole input or output in Java memory.
 */
@Tag("large")
class LargeStreamTest {

    static final long SIZE = 384L << 20;

    /** Checks that the output is `unit` repeated, without keeping it. */
    static final class RepeatCheck extends OutputStream {
        final byte[] unit;
        long count;

        RepeatCheck(byte[] unit) {
            this.unit = unit;
        }

        @Override
        public void write(int b) {
            write(new byte[] {(byte) b}, 0, 1);
        }

        @Override
        public void write(byte[] b, int off, int len) {
            for (int i = 0; i < len; i++, count++) {
                if (b[off + i] != unit[(int) (count % unit.length)]) {
                    throw new AssertionError("output differs at byte " + count);
                }
            }
        }
    }

    @Test
    void convertStreamsAFewHundredMegabytes() throws IOException {
        String text = Texts.text(1000, 7, "\n");
        byte[] euc = text.getBytes(Texts.EUC);
        byte[] utf8 = text.getBytes(StandardCharsets.UTF_8);
        long units = SIZE / euc.length;
        for (int inType : new int[] {0, Tkv.TYPE_EUC}) {
            RepeatCheck out = new RepeatCheck(utf8);
            Conversion c = Tkv.convert(new Texts.RepeatingStream(euc, units * euc.length), out, inType,
                    Tkv.TYPE_UTF8);
            assertEquals(Tkv.TYPE_EUC, c.inputType());
            assertEquals(units * utf8.length, out.count);
            assertEquals(out.count, c.outputLength());
        }
    }

    @Test
    void readerStreamsAFewHundredMegabytes() throws IOException {
        String text = Texts.text(1000, 9, "\n");
        byte[] sjis = text.getBytes(Texts.SJIS);
        long units = SIZE / sjis.length;
        long chars = 0;
        try (Reader r = Tkv.reader(new Texts.RepeatingStream(sjis, units * sjis.length))) {
            char[] buf = new char[65536];
            for (int n; (n = r.read(buf)) >= 0;) {
                for (int i = 0; i < n; i++, chars++) {
                    if (buf[i] != text.charAt((int) (chars % text.length()))) {
                        throw new AssertionError("character " + chars + " differs");
                    }
                }
            }
        }
        assertEquals(units * text.length(), chars);
    }

    /** A record position past 2^31 comes back whole as a long, and the int accessor refuses it. */
    @Test
    void positionsBeyondTwoGigabytes() throws IOException {
        byte[] ascii = new byte[1 << 20];
        java.util.Arrays.fill(ascii, (byte) 'a');
        long before = (1L << 31) + 12345;
        byte[] tail = "\u00e9z".getBytes(StandardCharsets.UTF_8); // é has no Shift_JIS code
        java.io.InputStream in = new java.io.SequenceInputStream(
                new Texts.RepeatingStream(ascii, before), new java.io.ByteArrayInputStream(tail));
        try (Tkv t = new Tkv()) {
            assertEquals(0, t.convertStream(in, Tkv.TYPE_UTF8, Tkv.TYPE_SJIS, true, null, null, null));
            assertEquals(1, t.getNoCharCount());
            assertEquals(before, t.getFirstNoCharPosition());
            assertEquals(before, t.getLastNoCharPosition());
            assertThrows(ArithmeticException.class, t::getFirstNoCharIndex);
            assertThrows(ArithmeticException.class, t::getLastNoCharIndex);
        }
    }
}
