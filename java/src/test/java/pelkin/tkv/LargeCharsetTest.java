package pelkin.tkv;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/**
 * A 1 GiB CP932 stream, made as it is read, through InputStreamReader with
 * the tkv-cp932 charset in a JVM of 64 MiB heap: the decoder holds nothing
 * but its pieces.
 */
@Tag("large")
class LargeCharsetTest {
    static final long SIZE = 1L << 30;

    /** Run in the small JVM: reads every line and checks it against the text. */
    public static void main(String[] args) throws IOException {
        String unitText = CharsetTest.CP932_TEXT;
        byte[] unit = unitText.getBytes(Charset.forName("windows-31j"));
        long units = SIZE / unit.length;
        String[] lines = unitText.split("(?<=\n)");
        long n = 0;
        long chars = 0;
        try (BufferedReader r = new BufferedReader(new InputStreamReader(
                new Texts.RepeatingStream(unit, units * unit.length), Charset.forName("tkv-cp932")))) {
            char[] buf = new char[8192];
            StringBuilder expected = new StringBuilder();
            for (int k; (k = r.read(buf)) >= 0;) {
                while (expected.length() < k) {
                    expected.append(lines[(int) (n++ % lines.length)]);
                }
                if (!expected.substring(0, k).equals(new String(buf, 0, k))) {
                    throw new IllegalStateException("text differs after " + chars + " chars");
                }
                expected.delete(0, k);
                chars += k;
            }
            if (expected.length() != 0 || n % lines.length != 0 || n / lines.length != units) {
                throw new IllegalStateException("text ends early after " + chars + " chars");
            }
        }
        System.out.print("OK " + chars);
    }

    @Test
    void gibibyteStreamThroughTheCharsetInSmallHeap() throws Exception {
        String java = System.getProperty("java.home") + File.separator + "bin" + File.separator + "java";
        ProcessBuilder pb = new ProcessBuilder(Arrays.asList(java, "-Xmx64m", "-Xcheck:jni", "-cp",
                System.getProperty("java.class.path"), "-D" + Tkv.LIBRARY_PROPERTY + "="
                + System.getProperty(Tkv.LIBRARY_PROPERTY, ""), LargeCharsetTest.class.getName()));
        pb.redirectErrorStream(true);
        Process p = pb.start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, p.waitFor(), out);
        assertEquals(true, out.startsWith("OK "), out);
        assertEquals(false, out.contains("WARNING"), out);
    }
}
