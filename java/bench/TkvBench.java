import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

import pelkin.tkv.Tkv;

/**
 * Times convertBuffer with a writer on a large input, to compare with the same
 * conversion through the C API (tkv_c_bench).
 *
 * <p>Usage: {@code java -Djava.library.path=<dir> -cp tkv.jar:tkv_bench.jar TkvBench <file> <inType> <outType> [runs]}
 */
public final class TkvBench {
    public static void main(String[] args) throws Exception {
        if (args.length < 3) {
            System.err.println("usage: TkvBench <file> <inType> <outType> [runs]");
            System.exit(2);
        }
        byte[] data = Files.readAllBytes(Paths.get(args[0]));
        int inType = Integer.parseInt(args[1]);
        int outType = Integer.parseInt(args[2]);
        int runs = args.length > 3 ? Integer.parseInt(args[3]) : 5;
        long[] total = {0};
        Tkv.Writer writer = (buffer, length, userData) -> {
            total[0] += length;
            return 0;
        };
        try (Tkv t = new Tkv()) {
            long best = Long.MAX_VALUE;
            for (int r = 0; r < runs; r++) {
                total[0] = 0;
                long t0 = System.nanoTime();
                int res = t.convertBuffer(data, data.length, inType, outType, true, null, writer, null);
                long dt = System.nanoTime() - t0;
                if (res != 0) {
                    System.err.println("conversion failed: " + res);
                    System.exit(1);
                }
                best = Math.min(best, dt);
            }
            System.out.printf("java convertBuffer: %d bytes in, %d bytes out, best of %d: %.1f ms (%.1f MB/s)%n",
                    data.length, total[0], runs, best / 1e6, data.length / (best / 1e9) / 1e6);
        }
    }
}
