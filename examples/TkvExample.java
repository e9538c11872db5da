import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;

import pelkin.tkv.Tkv;

/** Judges a file, converts it to UTF-8 with LF line endings and prints it. */
public class TkvExample {
    public static void main(String[] args) throws Exception {
        byte[] data = Files.readAllBytes(Paths.get(args[0]));
        try (Tkv tkv = new Tkv()) {
            int[] type = new int[1];
            int[] ltype = new int[1];
            int judged = tkv.judgesBuffer(type, ltype, data, data.length, Tkv.TYPE_EMPTY);
            System.err.println("judged " + judged + ", line endings " + ltype[0]);

            ByteArrayOutputStream out = new ByteArrayOutputStream();
            tkv.setLtype(Tkv.LTYPE_LF);
            int status = tkv.convertBuffer(data, data.length, Tkv.TYPE_EMPTY, Tkv.TYPE_UTF8, false,
                    null, (buffer, length, userData) -> {
                        out.write(buffer, 0, length);
                        return 0;
                    }, null);
            if (status != Tkv.SUCCESS) {
                System.err.println("conversion ended with " + status);
                System.exit(2);
            }
            System.out.print(new String(out.toByteArray(), StandardCharsets.UTF_8));
            if (tkv.getNoCharCount() > 0) {
                System.err.println(tkv.getNoCharCount() + " characters could not be converted, the first at byte "
                        + tkv.getFirstNoCharIndex());
            }
        }
    }
}
