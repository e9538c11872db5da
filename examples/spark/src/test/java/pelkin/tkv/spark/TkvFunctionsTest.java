package pelkin.tkv.spark;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

import org.apache.spark.sql.Row;
import org.apache.spark.sql.SparkSession;
import org.apache.spark.sql.SparkSessionExtensions;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

import pelkin.tkv.Tkv;
import scala.Option;
import scala.collection.immutable.Map$;

/**
 * tkv_detect and tkv_decode over {@code spark.read.format("binaryFile")}: the
 * candidates are the tool's, the text is what the files were made of.
 */
class TkvFunctionsTest {

    private static final String TEXT = "日本語の文章を変換します。表示ソフト\n";

    @TempDir
    static Path dir;
    static final SparkSession spark = LocalSpark.session();

    private record Input(String name, byte[] bytes, String text, List<String> lineEndings) {
    }

    @Test
    void detectAndDecodeBinaryFiles() throws Exception {
        String cp932 = (TEXT + "①～∥ ｶﾀｶﾅ\n").repeat(5);
        String crlf = TEXT.replace("\n", "\r\n").repeat(3);
        byte[] utf16 = crlf.getBytes(StandardCharsets.UTF_16LE);
        byte[] bom = {(byte) 0xFF, (byte) 0xFE};
        byte[] utf16Bom = new byte[bom.length + utf16.length];
        System.arraycopy(bom, 0, utf16Bom, 0, bom.length);
        System.arraycopy(utf16, 0, utf16Bom, bom.length, utf16.length);
        List<Input> inputs = List.of(
                new Input("cp932.txt", cp932.getBytes(Charset.forName("windows-31j")), cp932, List.of("LF")),
                new Input("euc.txt", TEXT.repeat(5).getBytes(Charset.forName("EUC-JP")), TEXT.repeat(5), List.of("LF")),
                new Input("utf16.txt", utf16Bom, crlf, List.of("CRLF")),
                // Shift_JIS あ, or a character of UTF-16BE: both read it.
                new Input("undecided.bin", new byte[] {(byte) 0x82, (byte) 0xA0}, null, List.of()));
        Map<String, Input> byName = new HashMap<>();
        for (Input in : inputs) {
            Files.write(dir.resolve(in.name), in.bytes);
            byName.put(in.name, in);
        }

        List<Row> rows = spark.read().format("binaryFile").load(dir.toString())
                .selectExpr("path", "tkv_detect(content) AS d", "tkv_decode(content) AS text",
                        "tkv_decode(content, try_element_at(tkv_detect(content).candidates, 1)) AS first")
                .selectExpr("path", "d.type", "d.name", "d.candidates", "d.line_endings", "text", "first")
                .collectAsList();

        assertEquals(inputs.size(), rows.size()); // (the binaryFile source leaves out empty files)
        for (Row r : rows) {
            String name = Path.of(new java.net.URI(r.getString(0))).getFileName().toString();
            Input in = byName.get(name);
            List<String> candidates = r.getList(3);
            assertEquals(toolCandidates(dir.resolve(name)), candidates, name);
            assertEquals(candidates.isEmpty() ? Tkv.formalName(Tkv.TYPE_EMPTY) : String.join(";", candidates),
                    r.getString(2), name);
            assertEquals(in.lineEndings, r.getList(4), name);
            assertEquals(in.text, r.isNullAt(5) ? null : r.getString(5), name);
            if (in.text == null) {
                assertTrue(candidates.size() > 1, name);
                assertTrue(r.getInt(1) >= 64, name + ": the type holds the candidates' flags");
                assertEquals("あ", r.getString(6), name + " read as " + candidates.get(0));
            } else {
                assertEquals(in.text, r.getString(6), name);
            }
        }
    }

    /** The types the tool names for file (-A), by their formal names; none for empty input. */
    private static List<String> toolCandidates(Path file) throws Exception {
        String said = new String(LocalSpark.tool("-E", "-A", file.toString()), StandardCharsets.UTF_8).trim();
        List<String> names = new ArrayList<>();
        for (String n : said.split(", ")) {
            int type = Tkv.lookupType(n);
            if (type > 0) {
                names.add(Tkv.formalName(type));
            } else if (!n.equalsIgnoreCase("Empty")) {
                throw new AssertionError("the tool names " + n);
            }
        }
        return names;
    }

    @Test
    void decodeNamesTheTypeOrFails() {
        Row r = spark.sql("SELECT tkv_decode(X'82A0', 's1'), tkv_decode(X'A4A2', 'EUC-JP'), "
                + "tkv_decode(X'82A0', NULL), tkv_decode(NULL), tkv_detect(NULL), "
                + "tkv_decode(X''), tkv_detect(X'')").first();
        assertEquals("あ", r.getString(0));
        assertEquals("あ", r.getString(1));
        assertTrue(r.isNullAt(2), "undecided");
        assertTrue(r.isNullAt(3));
        assertTrue(r.isNullAt(4));
        assertEquals("", r.getString(5));
        Row empty = r.getStruct(6);
        assertEquals(List.of(Tkv.TYPE_EMPTY, Tkv.formalName(Tkv.TYPE_EMPTY), List.of(), List.of()),
                List.of(empty.getInt(0), empty.getString(1), empty.getList(2), empty.getList(3)));

        // A literal name is checked before any task runs.
        Exception e = assertThrows(Exception.class, () -> spark.sql("SELECT tkv_decode(X'82A0', 'no-such-type')"));
        assertTrue(String.valueOf(e.getMessage()).contains("unknown code type no-such-type"), String.valueOf(e));
    }

    @Test
    void registerAddsTheFunctionsToASession() {
        SparkSession bare = new org.apache.spark.sql.classic.SparkSession(spark.sparkContext(), Option.empty(),
                Option.empty(), new SparkSessionExtensions(), Map$.MODULE$.empty(), Map$.MODULE$.empty());
        assertThrows(Exception.class, () -> bare.sql("SELECT tkv_decode(X'82A0', 's1')"));
        TkvFunctions.register(bare);
        assertEquals("あ", bare.sql("SELECT tkv_decode(X'82A0', 's1')").first().getString(0));
        assertNull(bare.sql("SELECT tkv_decode(X'82A0')").first().get(0));
    }
}
