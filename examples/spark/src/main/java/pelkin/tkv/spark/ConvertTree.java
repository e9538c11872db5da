package pelkin.tkv.spark;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.Iterator;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

import org.apache.hadoop.conf.Configuration;
import org.apache.hadoop.fs.FileSystem;
import org.apache.hadoop.fs.LocatedFileStatus;
import org.apache.hadoop.fs.Path;
import org.apache.hadoop.fs.RemoteIterator;
import org.apache.spark.SparkConf;
import org.apache.spark.api.java.JavaSparkContext;

import pelkin.tkv.Tkv;
import scala.Tuple2;

/**
 * Converts every file under SRC to UTF-8 at the same relative path under DST,
 * judging each file's encoding, and writes DST/manifest.tsv (path, type,
 * name, nochar_count). Files whose encoding cannot be decided are listed with
 * their set of candidate flags and not converted.
 *
 * <p>A run converts only what changed since the run that wrote the manifest:
 * files whose output (or, when undecided, whose manifest row) is at least as
 * new as the input keep their row; outputs of inputs that are gone (or are
 * now undecided) are removed. When nothing is left to convert, Spark is not
 * started at all.
 *
 * <p>The driver lists the files; the executors judge and convert them, one
 * tkv context per partition. SRC and DST may be any Hadoop file system URI
 * (a local directory, hdfs://, ...) that every executor reaches. Outputs are
 * written without Hadoop's checksum files.
 *
 * <p>Usage: {@code ConvertTree SRC DST}
 */
public final class ConvertTree {

    static final String MANIFEST = "manifest.tsv";
    private static final String HEADER = "path\ttype\tname\tnochar_count";

    private ConvertTree() {
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 2) {
            System.err.println("usage: ConvertTree SRC DST");
            System.exit(2);
        }
        System.exit(run(args[0], args[1]));
    }

    static int run(String srcArg, String dstArg) throws IOException {
        SparkConf conf = new SparkConf().setAppName("tkv-convert-tree");
        Configuration hadoop = hadoopConfiguration(conf);
        Path src = qualified(new Path(srcArg), hadoop);
        Path dst = qualified(new Path(dstArg), hadoop);
        FileSystem srcFs = src.getFileSystem(hadoop);
        if (!srcFs.exists(src) || !srcFs.getFileStatus(src).isDirectory()) {
            System.err.println("ConvertTree: SRC " + srcArg
                    + (srcFs.exists(src) ? " is not a directory" : " does not exist"));
            return 2;
        }
        Map<String, Long> inputs = relativeFiles(src, hadoop);
        try (FileSystem out = writer(dst, hadoop)) {
            Path manifest = new Path(dst, MANIFEST);
            Map<String, String> previous = readManifest(out, manifest);
            Map<String, Long> outputs = relativeFiles(dst, out);
            long manifestTime = outputs.getOrDefault(MANIFEST, Long.MIN_VALUE);

            List<String> rows = new ArrayList<>();
            List<String> stale = new ArrayList<>();
            for (Map.Entry<String, Long> in : inputs.entrySet()) {
                String row = previous.get(in.getKey());
                long made = row == null ? Long.MIN_VALUE
                        : isUndecided(row) ? manifestTime : outputs.getOrDefault(in.getKey(), Long.MIN_VALUE);
                if (made >= in.getValue()) {
                    rows.add(row);
                } else {
                    stale.add(in.getKey());
                }
            }
            int kept = rows.size();
            int removed = 0;
            for (Map.Entry<String, String> old : previous.entrySet()) {
                if (!inputs.containsKey(old.getKey()) && !isUndecided(old.getValue())
                        && out.delete(new Path(dst, old.getKey()), false)) {
                    removed++;
                }
            }
            if (!stale.isEmpty()) {
                rows.addAll(convert(conf, src, dst, stale));
            }
            int undecided = 0;
            int converted = 0;
            for (int i = 0; i < rows.size(); i++) {
                if (isUndecided(rows.get(i))) {
                    undecided++;
                } else if (i >= kept) {
                    converted++;
                }
            }
            Collections.sort(rows);
            writeManifest(out, manifest, rows);
            // Each input counted once: converted now, converted before, or undecided.
            System.out.println("converted " + converted + (converted == 1 ? " file, " : " files, ")
                    + (rows.size() - converted - undecided) + " up to date, " + undecided + " undecided"
                    + (removed > 0 ? ", " + removed + " outputs of removed inputs deleted" : "")
                    + "; manifest in " + manifest);
        }
        return 0;
    }

    /** The Hadoop configuration Spark would give: the defaults and the spark.hadoop.* settings. */
    static Configuration hadoopConfiguration(SparkConf conf) {
        Configuration hadoop = new Configuration();
        for (Tuple2<String, String> e : conf.getAllWithPrefix("spark.hadoop.")) {
            hadoop.set(e._1(), e._2());
        }
        return hadoop;
    }

    /** Converts files (paths relative to src) with Spark; their manifest rows. */
    private static List<String> convert(SparkConf conf, Path src, Path dst, List<String> files) {
        try (JavaSparkContext sc = new JavaSparkContext(conf)) {
            int slices = Math.max(1, Math.min(files.size(), sc.defaultParallelism() * 4));
            String srcUri = src.toString();
            String dstUri = dst.toString();
            return new ArrayList<>(sc.parallelize(files, slices)
                    .mapPartitions(paths -> convertPartition(srcUri, dstUri, paths))
                    .collect());
        }
    }

    static Path qualified(Path p, Configuration conf) throws IOException {
        return p.getFileSystem(conf).makeQualified(p);
    }

    /**
     * A file system of its own for the outputs, which writes no checksum files
     * (and removes an older one beside a file it writes): a local DST holds
     * only the converted files and the manifest.
     */
    static FileSystem writer(Path dst, Configuration conf) throws IOException {
        FileSystem fs = FileSystem.newInstance(dst.toUri(), conf);
        fs.setWriteChecksum(false);
        return fs;
    }

    /** The regular files under root, relative to it, '/'-separated, with their modification times. */
    static Map<String, Long> relativeFiles(Path root, Configuration conf) throws IOException {
        return relativeFiles(root, root.getFileSystem(conf));
    }

    private static Map<String, Long> relativeFiles(Path root, FileSystem fs) throws IOException {
        String prefix = root.toUri().getPath();
        if (!prefix.endsWith("/")) {
            prefix += "/";
        }
        Map<String, Long> files = new TreeMap<>();
        if (!fs.exists(root)) {
            return files;
        }
        RemoteIterator<LocatedFileStatus> it = fs.listFiles(root, true);
        while (it.hasNext()) {
            LocatedFileStatus status = it.next();
            String path = status.getPath().toUri().getPath();
            if (!path.startsWith(prefix)) {
                throw new IOException("listed outside the root: " + path);
            }
            files.put(path.substring(prefix.length()), status.getModificationTime());
        }
        return files;
    }

    /** The rows of an earlier run's manifest by path; none when there is none. */
    static Map<String, String> readManifest(FileSystem fs, Path manifest) throws IOException {
        Map<String, String> rows = new HashMap<>();
        if (!fs.exists(manifest)) {
            return rows;
        }
        try (BufferedReader r = new BufferedReader(new InputStreamReader(fs.open(manifest), StandardCharsets.UTF_8))) {
            if (!HEADER.equals(r.readLine())) {
                return rows; // not ours: convert everything
            }
            for (String line; (line = r.readLine()) != null;) {
                rows.put(line.substring(0, line.indexOf('\t')), line);
            }
        }
        return rows;
    }

    /** Whether a manifest row is of a file whose encoding was not decided (its type is a set of flags). */
    static boolean isUndecided(String row) {
        String[] fields = row.split("\t");
        return Integer.parseInt(fields[fields.length - 3]) >= 64;
    }

    /** Runs on an executor: one context for the whole partition, closed at its end. */
    static Iterator<String> convertPartition(String srcUri, String dstUri, Iterator<String> paths)
            throws IOException {
        Configuration conf = new Configuration();
        Path src = new Path(srcUri);
        Path dst = new Path(dstUri);
        FileSystem in = src.getFileSystem(conf);
        List<String> rows = new ArrayList<>();
        try (FileSystem out = writer(dst, conf); Tkv tkv = new Tkv()) {
            while (paths.hasNext()) {
                String rel = paths.next();
                rows.add(convertFile(tkv, in, new Path(src, rel), out, new Path(dst, rel), rel));
            }
        }
        return rows.iterator();
    }

    /**
     * Judges and converts one file; the output file is made only once the
     * encoding is known (the observer is told before anything is written).
     */
    static String convertFile(Tkv tkv, FileSystem inFs, Path input, FileSystem outFs, Path output, String rel)
            throws IOException {
        int[] judged = {-1};
        OutputStream[] sink = {null};
        int result;
        try (InputStream is = inFs.open(input)) {
            result = tkv.convertStream(is, Tkv.TYPE_EMPTY, Tkv.TYPE_UTF8, false, (type, userData) -> {
                judged[0] = type;
                if (type < 0 || type >= 64) {
                    return 1; // undecided or failed: nothing is written
                }
                try {
                    sink[0] = outFs.create(output, true);
                } catch (IOException e) {
                    throw new UncheckedIOException(e);
                }
                return 0;
            }, (buffer, length, userData) -> {
                try {
                    sink[0].write(buffer, 0, length);
                } catch (IOException e) {
                    throw new UncheckedIOException(e);
                }
                return 0;
            }, null);
        } catch (UncheckedIOException e) {
            discard(sink[0], outFs, output);
            throw e.getCause();
        }
        if (sink[0] != null) {
            sink[0].close();
        }
        int type = judged[0];
        if (type >= 64) {
            outFs.delete(output, false); // an earlier version's output, when it was decided
            return row(rel, type, 0);
        }
        if (result != Tkv.SUCCESS) {
            discard(null, outFs, output);
            throw new IOException("converting " + input + " failed with status " + result
                    + (type < 0 ? "" : " (judged " + Tkv.formalName(type) + ")"));
        }
        return row(rel, type, tkv.getNoCharCount());
    }

    private static void discard(OutputStream partial, FileSystem fs, Path output) throws IOException {
        if (partial != null) {
            partial.close();
        }
        fs.delete(output, false);
    }

    static String row(String rel, int type, int nocharCount) {
        return rel + "\t" + type + "\t" + Tkv.formalName(type) + "\t" + nocharCount;
    }

    static void writeManifest(FileSystem fs, Path manifest, List<String> rows) throws IOException {
        try (OutputStream os = fs.create(manifest, true)) {
            StringBuilder sb = new StringBuilder(HEADER).append('\n');
            for (String r : rows) {
                sb.append(r).append('\n');
            }
            os.write(sb.toString().getBytes(StandardCharsets.UTF_8));
        }
    }
}
