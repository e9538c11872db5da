package pelkin.tkv.spark;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Iterator;
import java.util.List;

import org.apache.hadoop.conf.Configuration;
import org.apache.hadoop.fs.FileSystem;
import org.apache.hadoop.fs.LocatedFileStatus;
import org.apache.hadoop.fs.Path;
import org.apache.hadoop.fs.RemoteIterator;
import org.apache.spark.SparkConf;
import org.apache.spark.api.java.JavaSparkContext;

import pelkin.tkv.Tkv;

/**
 * Converts every file under SRC to UTF-8 at the same relative path under DST,
 * judging each file's encoding, and writes DST/manifest.tsv (path, type,
 * name, nochar_count). Files whose encoding cannot be decided are listed with
 * their set of candidate flags and not converted.
 *
 * <p>The driver lists the files; the executors judge and convert them, one
 * tkv context per partition. SRC and DST may be any Hadoop file system URI
 * (a local directory, hdfs://, ...) that every executor reaches.
 *
 * <p>Usage: {@code ConvertTree SRC DST}
 */
public final class ConvertTree {

    static final String MANIFEST = "manifest.tsv";

    private ConvertTree() {
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 2) {
            System.err.println("usage: ConvertTree SRC DST");
            System.exit(2);
        }
        SparkConf conf = new SparkConf().setAppName("tkv-convert-tree");
        try (JavaSparkContext sc = new JavaSparkContext(conf)) {
            Configuration hadoop = sc.hadoopConfiguration();
            Path src = qualified(new Path(args[0]), hadoop);
            Path dst = qualified(new Path(args[1]), hadoop);
            List<String> files = relativeFiles(src, hadoop);
            int slices = Math.max(1, Math.min(files.size(), sc.defaultParallelism() * 4));
            String srcUri = src.toString();
            String dstUri = dst.toString();
            List<String> rows = new ArrayList<>(sc.parallelize(files, slices)
                    .mapPartitions(paths -> convertPartition(srcUri, dstUri, paths))
                    .collect());
            Collections.sort(rows);
            writeManifest(dst, hadoop, rows);
            System.out.println("converted " + files.size() + " files; manifest in " + new Path(dst, MANIFEST));
        }
    }

    static Path qualified(Path p, Configuration conf) throws IOException {
        return p.getFileSystem(conf).makeQualified(p);
    }

    /** Paths of the regular files under root, relative to it, '/'-separated. */
    static List<String> relativeFiles(Path root, Configuration conf) throws IOException {
        FileSystem fs = root.getFileSystem(conf);
        String prefix = root.toUri().getPath();
        if (!prefix.endsWith("/")) {
            prefix += "/";
        }
        List<String> files = new ArrayList<>();
        RemoteIterator<LocatedFileStatus> it = fs.listFiles(root, true);
        while (it.hasNext()) {
            String path = it.next().getPath().toUri().getPath();
            if (!path.startsWith(prefix)) {
                throw new IOException("listed outside the root: " + path);
            }
            files.add(path.substring(prefix.length()));
        }
        Collections.sort(files);
        return files;
    }

    /** Runs on an executor: one context for the whole partition, closed at its end. */
    static Iterator<String> convertPartition(String srcUri, String dstUri, Iterator<String> paths)
            throws IOException {
        Configuration conf = new Configuration();
        Path src = new Path(srcUri);
        Path dst = new Path(dstUri);
        FileSystem in = src.getFileSystem(conf);
        FileSystem out = dst.getFileSystem(conf);
        List<String> rows = new ArrayList<>();
        try (Tkv tkv = new Tkv()) {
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

    static void writeManifest(Path dst, Configuration conf, List<String> rows) throws IOException {
        FileSystem fs = dst.getFileSystem(conf);
        try (OutputStream os = fs.create(new Path(dst, MANIFEST), true)) {
            StringBuilder sb = new StringBuilder("path\ttype\tname\tnochar_count\n");
            for (String r : rows) {
                sb.append(r).append('\n');
            }
            os.write(sb.toString().getBytes(StandardCharsets.UTF_8));
        }
    }
}
