package pelkin.tkv.spark;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.Charset;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Collectors;

import org.apache.spark.sql.Dataset;
import org.apache.spark.sql.Row;
import org.apache.spark.sql.SparkSession;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * Spark's CSV and JSON readers with {@code option("encoding", "tkv-cp932")}
 * give the rows that the same reader gives on the tool's UTF-8 conversion of
 * the file (and the rows the file was made of).
 *
 * <p>The two CSV modes reach the charset differently: with multiLine=false
 * Spark splits the bytes into lines itself and decodes each line with
 * {@code new String(bytes, charset)}; with multiLine=true the parser reads
 * the whole file through an {@code InputStreamReader}, whose decoder sees
 * pieces cut anywhere.
 */
class EncodingOptionTest {

    /** The JDK's own CP932 writes the inputs: a second opinion beside the tool. */
    private static final Charset WINDOWS_31J = Charset.forName("windows-31j");

    // Trail bytes 0x5C (表, ソ, 能, 十), the characters where CP932 and Shift_JIS
    // differ (～ ∥ － ￢), NEC and IBM extensions (① 髙 﨑), half-width katakana.
    private static final List<List<String>> ROWS = List.of(
            List.of("番号", "名前", "備考"),
            List.of("1", "表示ソフト", "能力 十分"),
            List.of("2", "～∥－￢", "①②Ⅹ㈱"),
            List.of("3", "髙橋 﨑", "ｶﾀｶﾅ ﾃｽﾄ"),
            List.of("4", "\"引用\", 区切り", "円記号 ＼ と \\"));

    // (Inside quotes the parser gives the line ending it found as "\n": LF keeps it plain.)
    private static final List<String> MULTI_LINE_ROW = List.of("5", "一行目\n二行目\n三行目", "末尾");

    @TempDir
    static Path dir;
    static final SparkSession spark = LocalSpark.session();

    private static String csvField(String s) {
        return s.matches("(?s).*[\",\r\n\\\\].*") ? "\"" + s.replace("\"", "\"\"") + "\"" : s;
    }

    private static Path writeCp932(String name, String text) throws Exception {
        Path file = dir.resolve(name);
        Files.write(file, text.getBytes(WINDOWS_31J));
        return file;
    }

    /** The tool's UTF-8 conversion of a file (judged when from is null), beside it. */
    private static Path toolUtf8(Path input, String from) throws Exception {
        Path file = dir.resolve(input.getFileName() + ".utf8");
        Files.write(file, from == null ? LocalSpark.tool("-d", "UTF-8", input.toString())
                : LocalSpark.toolToUtf8(input, from));
        return file;
    }

    private static List<List<String>> values(List<Row> rows) {
        List<List<String>> out = new ArrayList<>();
        for (Row r : rows) {
            List<String> v = new ArrayList<>();
            for (int i = 0; i < r.length(); i++) {
                v.add(r.isNullAt(i) ? null : r.get(i).toString());
            }
            out.add(v);
        }
        return out;
    }

    private static Dataset<Row> csv(Path file, boolean multiLine, String encoding) {
        var reader = spark.read().option("header", "true").option("escape", "\"").option("multiLine", multiLine);
        return (encoding == null ? reader : reader.option("encoding", encoding)).csv(file.toString());
    }

    // tkv-auto only with multiLine=true: line by line, each line would be judged by itself.
    @ParameterizedTest(name = "multi-line field {0}, multiLine={1}, {2}")
    @CsvSource({"false, false, tkv-cp932", "false, true, tkv-cp932", "true, true, tkv-cp932", "true, true, tkv-auto"})
    void csvRowsEqualTheToolsConversion(boolean withMultiLineField, boolean multiLine, String encoding)
            throws Exception {
        // Some 200 KB: the reader of the multiLine mode hands its decoder pieces
        // of a few KB, which end inside characters.
        List<List<String>> expected = new ArrayList<>(ROWS);
        for (int i = 0; i < 1000; i++) {
            expected.addAll(ROWS.subList(1, ROWS.size()));
            if (withMultiLineField) {
                expected.add(MULTI_LINE_ROW);
            }
        }
        assertCsvRows("rows-" + withMultiLineField + "-" + multiLine + "-" + encoding + ".csv", expected, multiLine,
                encoding);
    }

    /**
     * tkv-auto decodes the file as judged whole: here its first pieces are
     * ASCII (the header and 2000 rows), which every type reads alike.
     */
    @Test
    void judgedCsvWhoseFirstPiecesAreAscii() throws Exception {
        List<List<String>> expected = new ArrayList<>();
        expected.add(List.of("id", "name", "note"));
        for (int i = 0; i < 2000; i++) {
            expected.add(List.of(String.valueOf(i), "plain", "ASCII row"));
        }
        expected.addAll(ROWS.subList(1, ROWS.size()));
        assertCsvRows("ascii-first.csv", expected, true, "tkv-auto");
    }

    /** Writes the rows as a CP932 CSV and reads it with the charset and from the tool's conversion. */
    private static void assertCsvRows(String name, List<List<String>> expected, boolean multiLine, String encoding)
            throws Exception {
        String text = expected.stream()
                .map(row -> row.stream().map(EncodingOptionTest::csvField).collect(Collectors.joining(",")))
                .collect(Collectors.joining("\r\n", "", "\r\n"));
        Path cp932 = writeCp932(name, text);

        Dataset<Row> viaCharset = csv(cp932, multiLine, encoding);
        Dataset<Row> viaTool = csv(toolUtf8(cp932, encoding.equals("tkv-auto") ? null : "CP932"), multiLine, null);

        assertEquals(Arrays.asList(viaTool.columns()), Arrays.asList(viaCharset.columns()));
        List<List<String>> rows = values(viaCharset.collectAsList());
        assertEquals(values(viaTool.collectAsList()), rows);
        assertEquals(expected.get(0), Arrays.asList(viaCharset.columns()));
        assertEquals(expected.subList(1, expected.size()), rows);
    }

    @Test
    void jsonLinesEqualTheToolsConversion() throws Exception {
        StringBuilder text = new StringBuilder();
        List<List<String>> expected = ROWS.subList(1, ROWS.size());
        for (List<String> row : expected) {
            text.append(String.format("{\"id\":%s,\"name\":\"%s\",\"note\":\"%s\"}\n", row.get(0),
                    json(row.get(1)), json(row.get(2))));
        }
        Path cp932 = writeCp932("rows.jsonl", text.toString());

        // A charset other than UTF-8 needs lineSep outside multiLine mode: Spark
        // encodes it with the charset to find line ends among the bytes.
        Dataset<Row> viaCharset = spark.read().option("encoding", "tkv-cp932").option("lineSep", "\n")
                .json(cp932.toString()).select("id", "name", "note");
        Dataset<Row> viaTool = spark.read().json(toolUtf8(cp932, "CP932").toString()).select("id", "name", "note");

        List<List<String>> rows = values(viaCharset.collectAsList());
        assertEquals(values(viaTool.collectAsList()), rows);
        assertEquals(expected, rows);

        IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                () -> spark.read().option("encoding", "tkv-cp932").json(cp932.toString()));
        assertTrue(e.getMessage().contains("lineSep"), e.getMessage());
    }

    private static String json(String s) {
        return s.replace("\\", "\\\\").replace("\"", "\\\"").replace("\r", "\\r").replace("\n", "\\n");
    }
}
