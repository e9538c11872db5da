package pelkin.tkv.bench;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.Reader;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.Charset;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CoderResult;
import java.nio.charset.CodingErrorAction;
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
 * 8192-char reads; and the decoder alone into an array made beforehand,
 * which shows what new String itself adds. Every decoder of a row runs once and its text is compared
 * with the JDK's; then all run round-robin and the median of each is kept,
 * by wall time and by the CPU time of the thread (the timed reads only count
 * the chars: the text was compared already). {@code tkv-auto} judges the
 * text whole. Prints a Markdown table; then a second one for short strings:
 * {@code new String(line, cs)} for each of the first lines of the text one
 * by one (as a reader of CSV or JSON lines decodes its records), in
 * nanoseconds per line, where making a decoder and its coder counts more
 * than the decoding.
 *
 * <p>Usage: {@code CharsetBench TEXT_DIR [--mib N] [--runs N] [--lines N]}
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

    /** The ways of decoding of each charset, in the order of the rows. */
    static final int WAYS = 3;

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

    /**
     * The decoder alone, as new String runs it, into an array made
     * beforehand: new String's own work (its array, the copy into the
     * String) left out.
     */
    static int decodeInto(byte[] data, Charset cs, char[] ready) throws CharacterCodingException {
        CharsetDecoder d = cs.newDecoder().onMalformedInput(CodingErrorAction.REPLACE)
                .onUnmappableCharacter(CodingErrorAction.REPLACE);
        CharBuffer out = CharBuffer.wrap(ready);
        CoderResult r = d.decode(ByteBuffer.wrap(data), out, true);
        if (r.isUnderflow()) {
            r = d.flush(out);
        }
        if (!r.isUnderflow()) {
            r.throwException();
        }
        return out.position();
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
        int lineCount = 50_000;
        for (int i = 1; i + 1 < args.length; i += 2) {
            switch (args[i]) {
                case "--mib": mib = Integer.parseInt(args[i + 1]); break;
                case "--runs": runs = Integer.parseInt(args[i + 1]); break;
                case "--lines": lineCount = Integer.parseInt(args[i + 1]); break;
                default: throw new IllegalArgumentException(args[i]);
            }
        }
        ThreadMXBean mx = ManagementFactory.getThreadMXBean();
        CharsetProviderICU icuProvider = new CharsetProviderICU();
        System.out.printf("JVM %s %s; %d MiB of each text; %d rounds round-robin after a warm-up, median shown%n%n",
                System.getProperty("java.vm.name"), System.getProperty("java.version"), mib, runs);
        System.out.println("| text | decoder | MB/s | MB/s by CPU time | tkv ÷ decoder (CPU) | same text as the JDK |");
        System.out.println("|---|---|---:|---:|---:|---|");
        List<byte[]> texts = new ArrayList<>();
        for (Text t : TEXTS) {
            byte[] all = Files.readAllBytes(dir.resolve(t.file()));
            byte[] data = Arrays.copyOf(all, Math.min(all.length, mib << 20));
            // Cut at a line end: no character is cut off.
            int end = data.length;
            while (end > 0 && data[end - 1] != '\n') {
                end--;
            }
            data = Arrays.copyOf(data, end);
            texts.add(data);
            Charset jdk = Charset.forName(t.jdk());
            Charset tkv = Charset.forName(t.tkv());
            Charset icu = icuProvider.charsetForName(t.icu());
            List<String> names = new ArrayList<>();
            List<Charset> charsets = new ArrayList<>();
            List<Decode> how = new ArrayList<>();
            List<Decode> check = new ArrayList<>();
            char[] ready = new char[data.length];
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
                names.add("decoder into a ready char[] (" + c[0] + ")");
                charsets.add((Charset) c[1]);
                how.add((b, cs) -> String.valueOf(decodeInto(b, cs, ready)));
                check.add((b, cs) -> new String(ready, 0, decodeInto(b, cs, ready)));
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
                // tkv's rows are the first WAYS; each is compared with its own
                // way of the JDK's and ICU4J's (the next 2 * WAYS rows).
                String ratio = d < WAYS || d >= 3 * WAYS ? ""
                        : String.format("%.2f×", cpuRate[d % WAYS] / cpuRate[d]);
                System.out.printf("| %s | %s | %.0f | %.0f | %s | %s |%n", t.label(), names.get(d), rate, cpuRate[d],
                        ratio, same[d] ? "same" : "DIFFERENT");
            }
        }
        lines(texts, icuProvider, lineCount, runs);
    }

    /** new String per line, CPU time of the thread per line, median of the rounds. */
    static void lines(List<byte[]> texts, CharsetProviderICU icuProvider, int lineCount, int runs) {
        ThreadMXBean mx = ManagementFactory.getThreadMXBean();
        System.out.printf("%nShort strings: new String(line, cs) for each of the first %d lines, one by one%n%n",
                lineCount);
        System.out.println("| text | decoder | bytes per line | ns per line (CPU) | tkv ÷ decoder | same text as the JDK |");
        System.out.println("|---|---|---:|---:|---:|---|");
        for (int x = 0; x < TEXTS.size(); x++) {
            Text t = TEXTS.get(x);
            byte[] data = texts.get(x);
            List<byte[]> lines = new ArrayList<>();
            long bytes = 0;
            for (int i = 0, start = 0; i < data.length && lines.size() < lineCount; i++) {
                if (data[i] == '\n') {
                    lines.add(Arrays.copyOfRange(data, start, i + 1));
                    bytes += i + 1 - start;
                    start = i + 1;
                }
            }
            String[] names = {"tkv " + t.tkv(), "JDK " + t.jdk(), "ICU4J " + t.icu(), "tkv tkv-auto"};
            Charset[] cs = {Charset.forName(t.tkv()), Charset.forName(t.jdk()), icuProvider.charsetForName(t.icu()),
                Charset.forName("tkv-auto")};
            int n = cs.length;
            int[] differ = new int[n];
            for (int d = 0; d < n; d++) {
                for (byte[] line : lines) {
                    differ[d] += new String(line, cs[d]).equals(new String(line, cs[1])) ? 0 : 1;
                }
            }
            long[][] cpu = new long[n][runs];
            long sink = 0;
            for (int r = 0; r < runs; r++) {
                for (int d = 0; d < n; d++) {
                    long c0 = mx.getCurrentThreadCpuTime();
                    for (byte[] line : lines) {
                        sink += new String(line, cs[d]).length();
                    }
                    cpu[d][r] = mx.getCurrentThreadCpuTime() - c0;
                }
            }
            double[] ns = new double[n];
            for (int d = 0; d < n; d++) {
                ns[d] = median(cpu[d]) / lines.size();
            }
            for (int d = 0; d < n; d++) {
                String ratio = d == 1 || d == 2 ? String.format("%.2f×", ns[d] / ns[0]) : "";
                System.out.printf("| %s | new String(line, %s) | %d | %.0f | %s | %s |%n", t.label(), names[d],
                        bytes / lines.size(), ns[d], ratio, differ[d] == 0 ? "same" : differ[d] + " lines differ");
            }
            if (sink == 42) {
                System.out.println(); // keeps the timed strings from being optimised away
            }
        }
    }

    static double median(long[] v) {
        long[] s = v.clone();
        Arrays.sort(s);
        return s.length % 2 == 1 ? s[s.length / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2.0;
    }
}
