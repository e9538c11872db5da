package pelkin.tkv;

/**
 * Prints the copy of the library that tkv.jar's loader takes for a JVM that
 * reports the given os.name and os.arch.  Compiled against the jar, beside
 * it on the class path (same package).
 */
public final class ChooseNative {
    private ChooseNative() {
    }

    public static void main(String[] args) {
        System.out.println(NativeLibrary.resource(args[0], args[1]));
    }
}
