package pelkin.tkv;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Locale;

/**
 * Loads libtkv once, in this order: the file named by the system property
 * {@value Tkv#LIBRARY_PROPERTY}; {@code tkv} from {@code java.library.path};
 * the copy carried inside the jar for this platform, extracted to a private
 * temporary directory.
 */
final class NativeLibrary {

    /** Where the jar carries the library of each platform. */
    static final String RESOURCE_DIR = "/pelkin/tkv/native/";

    private NativeLibrary() {
    }

    static void load() {
        String path = System.getProperty(Tkv.LIBRARY_PROPERTY);
        if (path != null && !path.isEmpty()) {
            System.load(path);
            return;
        }
        try {
            System.loadLibrary("tkv");
            return;
        } catch (UnsatisfiedLinkError notOnLibraryPath) {
            String resource = resource(System.getProperty("os.name", ""), System.getProperty("os.arch", ""));
            try (InputStream in = NativeLibrary.class.getResourceAsStream(resource)) {
                if (in == null) {
                    throw notOnLibraryPath;
                }
                loadExtracted(in);
            } catch (IOException e) {
                UnsatisfiedLinkError error = new UnsatisfiedLinkError(
                        "libtkv could not be extracted from the jar: " + e);
                error.addSuppressed(notOnLibraryPath);
                throw error;
            }
        }
    }

    /**
     * The jar's copy of the library for a JVM that reports these os.name and
     * os.arch, e.g. /pelkin/tkv/native/windows-x86_64/tkv.dll.
     */
    static String resource(String osName, String osArch) {
        String platform = platform(osName, osArch);
        String file;
        if (platform.startsWith("windows-")) {
            file = "tkv.dll";
        } else if (platform.startsWith("macos-")) {
            file = "libtkv.dylib";
        } else {
            file = "libtkv.so";
        }
        return RESOURCE_DIR + platform + "/" + file;
    }

    /** Platform directory name, e.g. linux-x86_64. */
    static String platform(String osName, String osArch) {
        String os = osName.toLowerCase(Locale.ROOT);
        String arch = osArch.toLowerCase(Locale.ROOT);
        if (os.startsWith("linux")) {
            os = "linux";
        } else if (os.startsWith("mac") || os.startsWith("darwin")) {
            os = "macos";
        } else if (os.startsWith("windows")) {
            os = "windows";
        }
        if (arch.equals("amd64") || arch.equals("x86_64")) {
            arch = "x86_64";
        } else if (arch.equals("arm64")) {
            arch = "aarch64";
        }
        return os + "-" + arch;
    }

    // The copy lives in a directory only the user can enter, and is deleted
    // once loaded where the system allows it (a loaded library stays mapped).
    private static void loadExtracted(InputStream in) throws IOException {
        Path dir;
        try {
            dir = Files.createTempDirectory("tkv-native-",
                    PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rwx------")));
        } catch (UnsupportedOperationException notPosix) {
            dir = Files.createTempDirectory("tkv-native-");
        }
        Path file = dir.resolve(System.mapLibraryName("tkv"));
        try {
            Files.copy(in, file, StandardCopyOption.REPLACE_EXISTING);
            System.load(file.toAbsolutePath().toString());
        } finally {
            try {
                Files.deleteIfExists(file);
                Files.deleteIfExists(dir);
            } catch (IOException stillInUse) {
                file.toFile().deleteOnExit();
                dir.toFile().deleteOnExit();
            }
        }
    }
}
