package pelkin.tkv.bench;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.Reader;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.charset.Charset;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import com.ibm.icu.charset.CharsetProviderICU;

/**
 * Decoding through a {@link Charset}: tkv's charsets (tkv.jar's provider)
 * against the JDK's own and ICU4J's, the way users meet them: {@code new
 * String(bytes, cs)} and an {@link InputStreamReader} read to the end in
 * 8192-char reads. Every decoder of a row runs once and its text is compared
 * with the JDK's; then all run round-robin and the median of each is kept,
 * by wall time and by the CPU time of the thread (the timed reads only count
 * the chars: the text was compared already). {@code tkv-auto} judges the
 * text whole. Prints a Markdown table.
 *
 * <p>Usage: {@code CharsetBench TEXT_DIR [--mib N] [--runs N]}
 */
public final class CharsetBench {

    private CharsetBench() {
    }

    record Text(String label, String file, String jdk, String tkv, String icu) {
    }

    static final List<Text> TEXTS = List.of(
            new Text("CP932", "cp932.txt", "windows-31j", "tkv-cp932", "windows-31j"),
            new Text("Shift_JIS", "sjis.txt", "windows-31j", "tkv-shift_jis", "windows-31j"),
            new Text("EUC-JP", "eucjp.txt", "EUC-JP", "tkv-euc-jp", "EUC-JP"));

    interface Decode {
        String run(byte[] data, Charset cs) throws IOException;
    }

    /** Reads to the end and counts the chars. */
    static String count(byte[] data, Charset cs) throws IOException {
        long n = 0;
        char[] buf = new char[8192];
        try (Reader r = new InputStreamReader(new ByteArrayInputStream(data), cs)) {
            for (int k; (k = r.read(buf)) >= 0;) {
                n += k;
            }
        }
        return String.valueOf(n);
    }

    static String reader(byte[] data, Charset cs) throws IOException {
        StringBuilder sb = new StringBuilder(data.length);
        char[] buf = new char[8192];
        try (Reader r = new InputStreamReader(new ByteArrayInputStream(data), cs)) {
            for (int n; (n = r.read(buf)) >= 0;) {
                sb.append(buf, 0, n);
            }
        }
        return sb.toString();
    }

    public static void main(String[] args) throws Exception {
        Path dir = Path.of(args[0]);
        int mib = 8;
        int runs = 9;
        for (int i = 1; i + 1 < args.length; i += 2) {
            switch (args[i]) {
                case "--mib": mib = Integer.parseInt(args[i + 1]); break;
                case "--runs": runs = Integer.parseInt(args[i + 1]); break;
                default: throw new IllegalArgumentException(args[i]);
            }
        }
        ThreadMXBean mx = ManagementFactory.getThreadMXBean();
        CharsetProviderICU icuProvider = new CharsetProviderICU();
        System.out.printf("JVM %s %s; %d MiB of each text; %d rounds round-robin after a warm-up, median shown%n%n",
                System.getProperty("java.vm.name"), System.getProperty("java.version"), mib, runs);
        System.out.println("| text | decoder | MB/s | MB/s by CPU time | tkv ÷ decoder (CPU) | same text as the JDK |");
        System.out.println("|---|---|---:|---:|---:|---|");
        for (Text t : TEXTS) {
            byte[] all = Files.readAllBytes(dir.resolve(t.file()));
            byte[] data = Arrays.copyOf(all, Math.min(all.length, mib << 20));
            // Cut at a line end: no character is cut off.
            int end = data.length;
            while (end > 0 && data[end - 1] != '\n') {
                end--;
            }
            data = Arrays.copyOf(data, end);
            Charset jdk = Charset.forName(t.jdk());
            Charset tkv = Charset.forName(t.tkv());
            Charset icu = icuProvider.charsetForName(t.icu());
            List<String> names = new ArrayList<>();
            List<Charset> charsets = new ArrayList<>();
            List<Decode> how = new ArrayList<>();
            List<Decode> check = new ArrayList<>();
            for (Object[] c : new Object[][] {{"tkv " + t.tkv(), tkv}, {"JDK " + t.jdk(), jdk},
                {"ICU4J " + t.icu(), icu}, {"tkv tkv-auto", Charset.forName("tkv-auto")}}) {
                names.add("new String(bytes, " + c[0] + ")");
                charsets.add((Charset) c[1]);
                how.add((b, cs) -> new String(b, cs));
                check.add((b, cs) -> new String(b, cs));
                names.add("InputStreamReader(" + c[0] + ")");
                charsets.add((Charset) c[1]);
                how.add(CharsetBench::count);
                check.add(CharsetBench::reader);
            }
            String reference = new String(data, jdk);
            int n = names.size();
            boolean[] same = new boolean[n];
            for (int d = 0; d < n; d++) {
                same[d] = reference.equals(check.get(d).run(data, charsets.get(d)));
            }
            long[][] wall = new long[n][runs];
            long[][] cpu = new long[n][runs];
            for (int r = 0; r < runs; r++) {
                for (int d = 0; d < n; d++) {
                    long c0 = mx.getCurrentThreadCpuTime();
                    long t0 = System.nanoTime();
                    how.get(d).run(data, charsets.get(d));
                    wall[d][r] = System.nanoTime() - t0;
                    cpu[d][r] = mx.getCurrentThreadCpuTime() - c0;
                }
            }
            double[] cpuRate = new double[n];
            for (int d = 0; d < n; d++) {
                cpuRate[d] = data.length / (median(cpu[d]) / 1e9) / 1e6;
            }
            for (int d = 0; d < n; d++) {
                double rate = data.length / (median(wall[d]) / 1e9) / 1e6;
                // tkv's rows are 0 (String) and 1 (reader); each is compared with
                // its own kind of the JDK's and ICU4J's (rows 2 to 5).
                String ratio = d < 2 || d > 5 ? "" : String.format("%.2f×", cpuRate[d % 2] / cpuRate[d]);
                System.out.printf("| %s | %s | %.0f | %.0f | %s | %s |%n", t.label(), names.get(d), rate, cpuRate[d],
                        ratio, same[d] ? "same" : "DIFFERENT");
            }
        }
    }

    static double median(long[] v) {
        long[] s = v.clone();
        Arrays.sort(s);
        return s.length % 2 == 1 ? s[s.length / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2.0;
    }
}
