package pelkin.tkv.bench;
import java.io.*;
import java.nio.charset.Charset;
import java.nio.file.*;
import pelkin.tkv.Tkv;
/**
 * Reads a long stream (TEXT repeated, whole lines, MIB mebibytes, made as it
 * is read) to its end through {@code new InputStreamReader(in, CHARSET)},
 * or through {@code Tkv.reader} as CP932 ("Tkv.reader") or judged
 * ("Tkv.reader-judged"); prints the time. Run it under
 * {@code /usr/bin/time -f %M} with a small heap for the peak memory.
 *
 * <p>Usage: {@code BigStream TEXT CHARSET MIB}
 */
public final class BigStream {
  public static void main(String[] a) throws Exception {
    byte[] unit = Files.readAllBytes(Path.of(a[0]));
    int end = unit.length; while (unit[end - 1] != '\n') end--; unit = java.util.Arrays.copyOf(unit, end);
    long total = Long.parseLong(a[2]) << 20;
    final byte[] u = unit;
    InputStream in = new InputStream() {
      long pos;
      public int read() { throw new UnsupportedOperationException(); }
      public int read(byte[] b, int off, int len) {
        if (pos >= total) return -1;
        int k = (int) (pos % u.length);
        int n = (int) Math.min(Math.min(len, u.length - k), total - pos);
        System.arraycopy(u, k, b, off, n); pos += n; return n;
      }
    };
    long t0 = System.nanoTime(), chars = 0;
    char[] buf = new char[8192];
    try (Reader r = a[1].startsWith("Tkv.reader") ? Tkv.reader(in, a[1].endsWith("judged") ? 0 : Tkv.TYPE_SJIS_CP932) : new InputStreamReader(in, Charset.forName(a[1]))) {
      for (int n; (n = r.read(buf)) >= 0;) chars += n;
    }
    System.out.printf("%s: %d MiB read, %d chars, %.1f s, %.0f MB/s%n", a[1], total >> 20, chars, (System.nanoTime() - t0) / 1e9, total / ((System.nanoTime() - t0) / 1e9) / 1e6);
  }
}
