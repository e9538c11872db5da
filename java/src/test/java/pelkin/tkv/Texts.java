package pelkin.tkv;

import java.io.InputStream;
import java.nio.charset.Charset;

/** Test texts and streams. */
final class Texts {
    static final Charset SJIS = Charset.forName("Shift_JIS");
    static final Charset EUC = Charset.forName("EUC-JP");
    static final Charset JIS = Charset.forName("ISO-2022-JP");

    private Texts() {
    }

    /** Japanese text of characters that every Japanese encoding holds alike. */
    static String text(int lines, int seed, String newline) {
        String[] words = {"日本語の文章", "かなとカナ", "漢字交じり", "テキスト変換", "ABC abc 123", "東京と大阪",
            "春夏秋冬", "「括弧」、句読点。"};
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i < lines; i++) {
            sb.append("第").append(i + seed).append("行：");
            for (int w = 0; w < 4; w++) {
                sb.append(words[(i * 3 + w + seed) % words.length]);
            }
            sb.append(newline);
        }
        return sb.toString();
    }

    /** {@code unit} repeated up to {@code total} bytes, made as it is read; short reads now and then. */
    static class RepeatingStream extends InputStream {
        private final byte[] unit;
        private final long total;
        private long pos;
        private int reads;

        RepeatingStream(byte[] unit, long total) {
            this.unit = unit;
            this.total = total;
        }

        @Override
        public int read() {
            if (pos >= total) {
                return -1;
            }
            return unit[(int) (pos++ % unit.length)] & 0xFF;
        }

        @Override
        public int read(byte[] b, int off, int len) {
            if (pos >= total) {
                return -1;
            }
            if (++reads % 7 == 0) {
                len = Math.min(len, 100); // short reads happen
            }
            int n = (int) Math.min(len, total - pos);
            for (int i = 0; i < n; i++) {
                b[off + i] = unit[(int) (pos++ % unit.length)];
            }
            return n;
        }
    }
}
