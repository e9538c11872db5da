package pelkin.tkv.spark;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

import org.apache.spark.sql.SparkSession;

/** What the tests share: one local session (starting Spark is slow) and the command-line tool. */
final class LocalSpark {

    private LocalSpark() {
    }

    private static SparkSession spark;

    /** The shared session, with the functions of {@link TkvExtensions}. */
    static synchronized SparkSession session() {
        if (spark != null) {
            return spark;
        }
        spark = SparkSession.builder()
                .master("local[2]")
                .appName("tkv-spark-tests")
                .config("spark.ui.enabled", "false")
                .config("spark.sql.shuffle.partitions", "2")
                .config("spark.driver.host", "127.0.0.1")
                .config("spark.driver.bindAddress", "127.0.0.1")
                .config("spark.sql.warehouse.dir", Path.of("target", "spark-warehouse").toAbsolutePath().toString())
                .config("spark.sql.extensions", TkvExtensions.class.getName())
                // Without it the CSV and JSON readers take only a few Unicode charsets and Latin-1.
                .config("spark.sql.legacy.javaCharsets", "true")
                .getOrCreate();
        return spark;
    }

    /** Runs the tool (the system property tkv.tool) with args; its standard output. */
    static byte[] tool(String... args) throws IOException, InterruptedException {
        String tool = System.getProperty("tkv.tool");
        if (tool == null || tool.isEmpty()) {
            throw new IllegalStateException("the system property tkv.tool names no tool");
        }
        List<String> command = new ArrayList<>(List.of(tool));
        command.addAll(List.of(args));
        Process p = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.INHERIT).start();
        p.getOutputStream().close();
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        try (InputStream in = p.getInputStream()) {
            in.transferTo(out);
        }
        int rc = p.waitFor();
        if (rc > 1) { // 1: a judgement printed, or characters replaced
            throw new IOException(command + " exited with " + rc);
        }
        return out.toByteArray();
    }

    /** The tool's UTF-8 conversion of file, read as the type named from. */
    static byte[] toolToUtf8(Path file, String from) throws IOException, InterruptedException {
        return tool("-s", from, "-f", "-d", "UTF-8", file.toString());
    }
}
