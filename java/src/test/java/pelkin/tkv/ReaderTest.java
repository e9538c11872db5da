package pelkin.tkv;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.Reader;
import java.io.StringWriter;
import java.nio.charset.StandardCharsets;
import java.util.concurrent.atomic.AtomicBoolean;

import org.junit.jupiter.api.Test;

/** The Reader over an InputStream. */
class ReaderTest {

    static String readAll(Reader r, int chunk) throws IOException {
        StringWriter w = new StringWriter();
        char[] buf = new char[chunk];
        for (int n; (n = r.read(buf, 0, chunk)) >= 0;) {
            w.write(buf, 0, n);
        }
        return w.toString();
    }

    @Test
    void readsWhatDecodeGives() throws IOException {
        String text = Texts.text(3000, 3, "\n") + "\uD840\uDC0B"; // ends with a supplementary character
        for (byte[] data : new byte[][] {text.getBytes(Texts.EUC), text.getBytes(StandardCharsets.UTF_8),
            text.getBytes(StandardCharsets.UTF_16LE)}) {
            String expected = Tkv.decode(data);
            try (TkvReader r = Tkv.reader(new Texts.RepeatingStream(data, data.length))) {
                assertEquals(-1, r.inputType());
                assertEquals(expected, readAll(r, 1000));
                assertEquals(-1, r.read());
                assertEquals(Tkv.detect(data).type(), r.inputType());
                assertEquals(Tkv.convertWithRecord(data, 0, Tkv.TYPE_UTF8, Options.DEFAULT).unconvertible()
                        .count(), r.unconvertible().count());
            }
        }
        // One char at a time, a given type, options.
        byte[] sjis = "ｶﾅ\r\nかな\r\n".getBytes(Texts.SJIS);
        Options o = Options.builder().lineEnding(Tkv.LTYPE_LF).widenHalfWidthKana(true).build();
        try (Reader r = Tkv.reader(new ByteArrayInputStream(sjis), Tkv.TYPE_SJIS, o)) {
            StringBuilder sb = new StringBuilder();
            for (int c; (c = r.read()) >= 0;) {
                sb.append((char) c);
            }
            assertEquals("カナ\nかな\n", sb.toString());
        }
        try (BufferedReader lines = new BufferedReader(Tkv.reader(new ByteArrayInputStream(sjis)))) {
            assertEquals("ｶﾅ", lines.readLine());
            assertEquals("かな", lines.readLine());
            assertNull(lines.readLine());
        }
    }

    @Test
    void failuresAreThrownByRead() throws IOException {
        try (TkvReader r = Tkv.reader(new ByteArrayInputStream(new byte[] {(byte) 0x82, (byte) 0xA0}))) {
            TkvException e = assertThrows(TkvException.class, () -> r.read());
            assertTrue(e.isUndecided());
            assertNull(r.unconvertible());
        }
        IOException boom = new IOException("network gone");
        InputStream failing = new InputStream() {
            @Override
            public int read() throws IOException {
                throw boom;
            }
        };
        try (Reader r = Tkv.reader(failing, Tkv.TYPE_SJIS)) {
            assertSame(boom, assertThrows(IOException.class, () -> r.read(new char[10], 0, 10)));
        }
    }

    @Test
    void closeStopsTheConversionAndClosesTheStream() throws IOException {
        AtomicBoolean closed = new AtomicBoolean();
        byte[] unit = Texts.text(100, 1, "\n").getBytes(Texts.SJIS);
        // Without end: the characters come while the input is still being read.
        InputStream source = new Texts.RepeatingStream(unit, Long.MAX_VALUE) {
            @Override
            public void close() {
                closed.set(true);
            }
        };
        TkvReader r = Tkv.reader(source, Tkv.TYPE_SJIS);
        char[] buf = new char[5000];
        assertEquals(5000, readFully(r, buf));
        assertEquals(Texts.text(100, 1, "\n").repeat(2).substring(0, 5000), new String(buf));
        // (Coders that earlier tests dropped may be freed meanwhile: the count only falls.)
        int live = NativeCoder.LIVE.get();
        r.close();
        assertTrue(closed.get());
        assertTrue(NativeCoder.LIVE.get() <= live - 1, "the reader's coder is freed on close");
        assertThrows(IOException.class, () -> r.read());
        r.close(); // twice is fine
    }

    @Test
    void droppedReadersLeaveNoThreadAndTheirCodersAreFreed() throws Exception {
        byte[] unit = Texts.text(100, 1, "\n").getBytes(Texts.SJIS);
        int threads = Thread.activeCount();
        int live = NativeCoder.LIVE.get();
        for (int i = 0; i < 200; i++) {
            // Judged input is held to its end (so that one is finite); a given type flows.
            Reader r = i % 2 == 0 ? Tkv.reader(new Texts.RepeatingStream(unit, 100_000))
                    : Tkv.reader(new Texts.RepeatingStream(unit, Long.MAX_VALUE), Tkv.TYPE_SJIS);
            assertEquals(10, r.read(new char[10]));
        }
        assertTrue(Thread.activeCount() <= threads, "threads left behind");
        for (int i = 0; i < 100 && NativeCoder.LIVE.get() > live; i++) {
            System.gc();
            Thread.sleep(20);
        }
        assertTrue(NativeCoder.LIVE.get() <= live, "the dropped readers' coders are freed");
    }

    static int readFully(Reader r, char[] buf) throws IOException {
        int n = 0;
        while (n < buf.length) {
            int k = r.read(buf, n, buf.length - n);
            if (k < 0) {
                break;
            }
            n += k;
        }
        return n;
    }
}
