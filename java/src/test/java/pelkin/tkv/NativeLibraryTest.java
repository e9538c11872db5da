package pelkin.tkv;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;

import java.util.Arrays;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Which copy of the library the loader takes from the jar. */
class NativeLibraryTest {

    /** os.name and os.arch as JVMs on these machines report them. */
    @ParameterizedTest
    @CsvSource({
        "Linux, amd64, /pelkin/tkv/native/linux-x86_64/libtkv.so",
        "Linux, aarch64, /pelkin/tkv/native/linux-aarch64/libtkv.so",
        "Windows 10, amd64, /pelkin/tkv/native/windows-x86_64/tkv.dll",
        "Windows Server 2022, AMD64, /pelkin/tkv/native/windows-x86_64/tkv.dll",
        "Mac OS X, aarch64, /pelkin/tkv/native/macos-aarch64/libtkv.dylib",
        "Mac OS X, arm64, /pelkin/tkv/native/macos-aarch64/libtkv.dylib",
        "FreeBSD, amd64, /pelkin/tkv/native/freebsd-x86_64/libtkv.so",
    })
    void choosesThePlatformsCopy(String osName, String osArch, String expected) {
        assertEquals(expected, NativeLibrary.resource(osName, osArch));
    }

    /**
     * The jar carries the copies it was built with: this JVM's always, and
     * those of tkv.jar.platforms (set by the release build) too.
     */
    @Test
    void carriesTheCopiesOfItsPlatforms() {
        String here = NativeLibrary.platform(System.getProperty("os.name"), System.getProperty("os.arch"));
        String wanted = System.getProperty("tkv.jar.platforms", "");
        String[] platforms = wanted.isEmpty() ? new String[] {here} : wanted.split(",");
        for (String platform : platforms) {
            String osName = platform.startsWith("windows-") ? "Windows" : platform.startsWith("macos-") ? "Mac OS X" : "Linux";
            String osArch = platform.substring(platform.indexOf('-') + 1);
            String resource = NativeLibrary.resource(osName, osArch);
            assertNotNull(NativeLibrary.class.getResource(resource),
                    resource + " missing; wanted " + Arrays.toString(platforms));
        }
    }
}
