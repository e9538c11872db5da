package pelkin.tkv.bench;

import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Random;
import java.util.function.Function;
import java.util.function.Predicate;

import com.ibm.icu.text.CharsetDetector;
import com.ibm.icu.text.CharsetMatch;

import org.mozilla.universalchardet.UniversalDetector;

import pelkin.tkv.Detection;
import pelkin.tkv.Tkv;

/**
 * Decoding speed of tkv's Java API against the JDK's decoders, and detection
 * speed and accuracy against ICU4J's CharsetDetector and juniversalchardet,
 * on the texts of bench/gen_text.py. Prints Markdown tables.
 *
 * <p>Usage: {@code CompareBench TEXT_DIR [--mib N] [--runs N] [--samples N]}
 */
public final class CompareBench {

    private CompareBench() {
    }

    /** One encoding of the texts: its file, JDK charset, tkv type and the names detectors give it. */
    record Encoding(String label, String file, Charset charset, int tkvType, Predicate<Integer> tkvFamily,
            Predicate<String> nameFamily) {
    }

    static Predicate<String> names(String... names) {
        return n -> {
            if (n == null) {
                return false;
            }
            for (String s : names) {
                if (s.equalsIgnoreCase(n)) {
                    return true;
                }
            }
            return false;
        };
    }

    static final List<Encoding> ENCODINGS = List.of(
            new Encoding("Shift_JIS", "sjis.txt", Charset.forName("windows-31j"), Tkv.TYPE_SJIS,
                    t -> t >= Tkv.TYPE_SJIS && t <= Tkv.TYPE_SJIS_2004,
                    names("Shift_JIS", "windows-31j", "cp932", "ms932", "SHIFT_JIS")),
            new Encoding("CP932", "cp932.txt", Charset.forName("windows-31j"), Tkv.TYPE_SJIS_CP932,
                    t -> t >= Tkv.TYPE_SJIS && t <= Tkv.TYPE_SJIS_2004,
                    names("Shift_JIS", "windows-31j", "cp932", "ms932")),
            new Encoding("EUC-JP", "eucjp.txt", Charset.forName("EUC-JP"), Tkv.TYPE_EUC,
                    t -> t >= Tkv.TYPE_EUC && t <= Tkv.TYPE_EUC_2004, names("EUC-JP")),
            new Encoding("ISO-2022-JP", "jis.txt", Charset.forName("ISO-2022-JP"), Tkv.TYPE_JIS,
                    t -> t >= Tkv.TYPE_JIS && t <= Tkv.TYPE_JIS_3, names("ISO-2022-JP")),
            new Encoding("UTF-8", "utf8.txt", StandardCharsets.UTF_8, Tkv.TYPE_UTF8,
                    t -> t == Tkv.TYPE_UTF8 || t == Tkv.TYPE_UTF8_BOM, names("UTF-8")),
            new Encoding("UTF-16LE", "utf16le.txt", StandardCharsets.UTF_16LE, Tkv.TYPE_UTF16LE,
                    t -> t == Tkv.TYPE_UTF16LE || t == Tkv.TYPE_UTF16LE_BOM, names("UTF-16LE")));

    public static void main(String[] args) throws Exception {
        Path dir = Paths.get(args[0]);
        int mib = 8;
        int runs = 5;
        int samples = 200;
        for (int i = 1; i + 1 < args.length; i += 2) {
            switch (args[i]) {
                case "--mib": mib = Integer.parseInt(args[i + 1]); break;
                case "--runs": runs = Integer.parseInt(args[i + 1]); break;
                case "--samples": samples = Integer.parseInt(args[i + 1]); break;
                default: throw new IllegalArgumentException(args[i]);
            }
        }
        System.out.printf("JVM %s %s; %d MiB of each text, best of %d runs; %d detection samples per encoding and size%n%n",
                System.getProperty("java.vm.name"), System.getProperty("java.version"), mib, runs, samples);
        decoding(dir, mib << 20, runs);
        detection(dir, runs, samples);
    }

    // ------------------------------------------------------------------
    // Decoding: the whole text to a String.
    // ------------------------------------------------------------------

    static void decoding(Path dir, int limit, int runs) throws Exception {
        System.out.println("| text | decoder | MB/s | ms | same String as the JDK |");
        System.out.println("|---|---|---:|---:|---|");
        for (Encoding e : ENCODINGS) {
            if (e.label().equals("UTF-16LE")) {
                continue;
            }
            byte[] data = head(Files.readAllBytes(dir.resolve(e.file())), limit);
            String jdk = new String(data, e.charset());
            String[] names = {"JDK new String(bytes, \"" + e.charset().name() + "\")",
                "Tkv.decode(bytes, " + Tkv.formalName(e.tkvType()) + ")", "Tkv.decode(bytes), judged"};
            Decoder[] decoders = {() -> new String(data, e.charset()), () -> Tkv.decode(data, e.tkvType()),
                () -> Tkv.decode(data)};
            String[] same = new String[decoders.length];
            long[] best = new long[decoders.length];
            for (int d = 0; d < decoders.length; d++) { // warm-up, and the result compared
                String out = decoders[d].decode();
                same[d] = out.equals(jdk) ? "same" : "differs at char " + firstDifference(out, jdk);
                best[d] = Long.MAX_VALUE;
            }
            // Round-robin, so that a burst of load from elsewhere hits every decoder alike.
            for (int r = 0; r < runs; r++) {
                for (int d = 0; d < decoders.length; d++) {
                    long t0 = System.nanoTime();
                    decoders[d].decode();
                    best[d] = Math.min(best[d], System.nanoTime() - t0);
                }
            }
            for (int d = 0; d < decoders.length; d++) {
                System.out.printf(Locale.ROOT, "| %s | %s | %.0f | %.1f | %s |%n", e.label(), names[d],
                        data.length / (best[d] / 1e9) / 1e6, best[d] / 1e6, same[d]);
            }
        }
        System.out.println();
    }

    interface Decoder {
        String decode() throws Exception;
    }

    static int firstDifference(String a, String b) {
        int n = Math.min(a.length(), b.length());
        for (int i = 0; i < n; i++) {
            if (a.charAt(i) != b.charAt(i)) {
                return i;
            }
        }
        return n;
    }

    /** The first `limit` bytes of data, cut after the last LF (for UTF-16LE after its two bytes). */
    static byte[] head(byte[] data, int limit) {
        if (data.length <= limit) {
            return data;
        }
        int end = limit;
        while (end > 0 && data[end - 1] != '\n') {
            end--;
        }
        return java.util.Arrays.copyOf(data, end);
    }

    // ------------------------------------------------------------------
    // Detection: short texts of several sizes, the same for every detector.
    // ------------------------------------------------------------------

    static final int[] SIZES = {100, 1000, 10000};

    static void detection(Path dir, int runs, int count) throws Exception {
        List<Function<byte[], Object>> detectors = List.of(CompareBench::tkv, CompareBench::icu,
                CompareBench::juniversal);
        String[] names = {"tkv (Tkv.detect)", "ICU4J CharsetDetector", "juniversalchardet"};
        System.out.println("| text | bytes per sample | detector | correct | undecided or none | samples/s | MB/s |");
        System.out.println("|---|---:|---|---:|---:|---:|---:|");
        long[][] totals = new long[detectors.size()][3]; // correct, samples, nanos
        long totalBytes = 0;
        for (Encoding e : ENCODINGS) {
            String text = new String(Files.readAllBytes(dir.resolve(e.file())), e.charset());
            String[] lines = text.split("\n");
            for (int size : SIZES) {
                List<byte[]> samples = samples(lines, e.charset(), size, count, e.label().hashCode() + size);
                long bytes = samples.stream().mapToLong(b -> b.length).sum();
                totalBytes += bytes;
                for (int d = 0; d < detectors.size(); d++) {
                    Function<byte[], Object> det = detectors.get(d);
                    int correct = 0;
                    int none = 0;
                    for (byte[] s : samples) {
                        Object r = det.apply(s);
                        if (r == null) {
                            none++;
                        } else if (r instanceof Integer t ? e.tkvFamily().test(t) : e.nameFamily().test((String) r)) {
                            correct++;
                        }
                    }
                    long best = Long.MAX_VALUE;
                    for (int r = 0; r < runs; r++) {
                        long t0 = System.nanoTime();
                        for (byte[] s : samples) {
                            det.apply(s);
                        }
                        best = Math.min(best, System.nanoTime() - t0);
                    }
                    totals[d][0] += correct;
                    totals[d][1] += samples.size();
                    totals[d][2] += best;
                    System.out.printf(Locale.ROOT, "| %s | %d | %s | %.1f%% | %d | %.0f | %.1f |%n", e.label(), size,
                            names[d], 100.0 * correct / samples.size(), none, samples.size() / (best / 1e9),
                            bytes / (best / 1e9) / 1e6);
                }
            }
        }
        for (int d = 0; d < detectors.size(); d++) {
            System.out.printf(Locale.ROOT, "| all | all | %s | %.1f%% | | %.0f | %.1f |%n", names[d],
                    100.0 * totals[d][0] / totals[d][1], totals[d][1] / (totals[d][2] / 1e9),
                    totalBytes / (totals[d][2] / 1e9) / 1e6);
        }
    }

    /** `count` runs of whole lines starting at random lines, each of about `size` bytes once encoded. */
    static List<byte[]> samples(String[] lines, Charset cs, int size, int count, long seed) {
        Random r = new Random(seed);
        List<byte[]> out = new ArrayList<>();
        while (out.size() < count) {
            int i = r.nextInt(lines.length);
            StringBuilder sb = new StringBuilder();
            byte[] b = new byte[0];
            while (b.length < size && i < lines.length) {
                sb.append(lines[i++]).append('\n');
                b = sb.toString().getBytes(cs);
            }
            if (b.length > size) { // cut at the last whole line when there is one
                int cut = sb.lastIndexOf("\n", sb.length() - 2);
                if (cut > 0) {
                    b = sb.substring(0, cut + 1).getBytes(cs);
                }
            }
            out.add(b);
        }
        return out;
    }

    /** The judged type, or null when undecided. */
    static Object tkv(byte[] data) {
        Detection d = Tkv.detect(data);
        return d.isDecided() ? d.type() : null;
    }

    static Object icu(byte[] data) {
        CharsetMatch m = new CharsetDetector().setText(data).detect();
        return m == null ? null : m.getName();
    }

    static Object juniversal(byte[] data) {
        UniversalDetector d = new UniversalDetector(null);
        d.handleData(data, 0, data.length);
        d.dataEnd();
        return d.getDetectedCharset();
    }

}
