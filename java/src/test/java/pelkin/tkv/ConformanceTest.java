package pelkin.tkv;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.google.gson.JsonArray;
import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import com.google.gson.JsonParser;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.FilterInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.Charset;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CharsetEncoder;
import java.nio.charset.CodingErrorAction;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;

import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.TestFactory;

/**
 * The table of cases every front end runs (tests/conformance/cases.json):
 * the same bytes, results, records and judgements through the Java API (the
 * pull calls of a context, the static methods on the push coder) and through
 * the tkv- charsets. The expected values are the table's, never this
 * binding's own.
 */
class ConformanceTest {

    static final JsonObject TABLE = load();

    static JsonObject load() {
        Path p = Path.of(System.getProperty("tkv.root", ".."), "tests", "conformance", "cases.json");
        try {
            return JsonParser.parseString(Files.readString(p)).getAsJsonObject();
        } catch (IOException e) {
            throw new IllegalStateException("the table of cases is part of the source tree: " + p, e);
        }
    }

    static final Map<String, Integer> LINE_ENDINGS = Map.of("keep", Tkv.LTYPE_KEEP, "lf", Tkv.LTYPE_LF, "cr",
            Tkv.LTYPE_CR, "crlf", Tkv.LTYPE_CRLF);
    static final Map<String, Integer> POLICIES = Map.of("replace", Tkv.ERRORS_REPLACE, "ignore",
            Tkv.ERRORS_IGNORE, "strict", Tkv.ERRORS_STRICT);
    static final Map<String, CodingErrorAction> ACTIONS = Map.of("replace", CodingErrorAction.REPLACE, "ignore",
            CodingErrorAction.IGNORE, "strict", CodingErrorAction.REPORT);
    /** The JDK's charsets of the Unicode forms without a mark, to compare text with bytes. */
    static final Map<String, Charset> JDK_UNICODE = Map.of("UTF-8", Charset.forName("UTF-8"), "UTF-16LE",
            Charset.forName("UTF-16LE"), "UTF-16BE", Charset.forName("UTF-16BE"), "UTF-32LE",
            Charset.forName("UTF-32LE"), "UTF-32BE", Charset.forName("UTF-32BE"));

    static String str(JsonObject o, String key) {
        JsonElement e = o.get(key);
        return e == null || e.isJsonNull() ? null : e.getAsString();
    }

    static int type(String name) {
        int t = NativeCoder.lookupType(name);
        if (t <= 0) {
            throw new IllegalArgumentException("the registry has no type " + name);
        }
        return t;
    }

    /** The table's result: 0, or a status by its registry name. */
    static String resultName(int r) {
        return r == 0 ? "0" : String.valueOf(NativeCoder.statusName(r));
    }

    static String expectedResult(JsonObject c) {
        JsonElement r = c.get("result");
        return r.getAsJsonPrimitive().isNumber() ? String.valueOf(r.getAsInt()) : r.getAsString();
    }

    static void assertRecord(JsonObject want, Unconvertible got, String name) {
        assertEquals(want.get("count").getAsInt(), got.count(), name + ": count");
        if (want.has("first_index")) {
            assertEquals(want.get("first_index").getAsLong(), got.firstPosition(), name + ": first index");
            assertEquals(want.get("first_code").getAsLong(), got.firstCode(), name + ": first code");
            assertEquals(want.get("last_index").getAsLong(), got.lastPosition(), name + ": last index");
            assertEquals(want.get("last_code").getAsLong(), got.lastCode(), name + ": last code");
        }
    }

    /** A case of the conversions table, with its options as the Java API takes them. */
    static final class Case {
        final JsonObject c;
        final String name;
        final byte[] input;
        final byte[] output;
        final String from;
        final String to;
        final String hint;
        final String errors;
        final String result;
        final Options options;

        Case(JsonObject c) {
            this.c = c;
            name = str(c, "name");
            input = CharsetTest.hex(str(c, "input"));
            output = CharsetTest.hex(str(c, "output"));
            from = str(c, "from");
            to = str(c, "to");
            hint = str(c, "hint");
            errors = str(c, "errors");
            result = expectedResult(c);
            options = Options.builder().lineEnding(LINE_ENDINGS.get(str(c, "newline")))
                    .widenHalfWidthKana(c.get("widen").getAsBoolean()).composeDecomposed(c.get("compose")
                            .getAsBoolean()).errors(POLICIES.get(errors)).build();
        }

        int inType() {
            return from != null ? type(from) : hint != null ? type(hint) : Tkv.TYPE_EMPTY;
        }

        boolean plainOptions() {
            return options.lineEnding() == Tkv.LTYPE_KEEP && !options.widenHalfWidthKana()
                    && !options.composeDecomposed();
        }
    }

    static List<Case> conversions() {
        List<Case> cases = new ArrayList<>();
        for (JsonElement e : TABLE.getAsJsonArray("conversions")) {
            cases.add(new Case(e.getAsJsonObject()));
        }
        return cases;
    }

    /** The pull calls of a context: a byte[] (judged with the hint, or forced) with a writer. */
    @TestFactory
    Stream<DynamicTest> contextConversions() {
        return conversions().stream().map(k -> DynamicTest.dynamicTest(k.name, () -> {
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            int[] seen = {-1};
            try (Tkv t = new Tkv()) {
                k.options.applyTo(t);
                int r = t.convertBuffer(k.input, k.input.length, k.inType(), type(k.to), k.from != null,
                        (type, u) -> {
                            seen[0] = type;
                            return 0;
                        }, (buf, n, u) -> {
                            out.write(buf, 0, n);
                            return 0;
                        }, null);
                assertEquals(k.result, resultName(r), k.name + ": result");
                assertArrayEquals(k.output, out.toByteArray(), k.name + ": output");
                assertEquals(str(k.c, "type"), Tkv.formalName(seen[0]), k.name + ": type");
                assertRecord(k.c.getAsJsonObject("record"), Unconvertible.of(t), k.name);
            }
        }));
    }

    /** Reads at most one byte per call: every piece boundary of the coder is crossed. */
    static final class Trickle extends FilterInputStream {
        Trickle(byte[] data) {
            super(new ByteArrayInputStream(data));
        }

        @Override
        public int read(byte[] b, int off, int len) throws IOException {
            return super.read(b, off, Math.min(len, 1));
        }
    }

    /** The static methods: a byte[] whole, and a stream through the push coder a byte at a time. */
    @TestFactory
    Stream<DynamicTest> staticConversions() {
        // They take no hint: judged cases with a hint are the context's.
        return conversions().stream().filter(k -> k.from != null || k.hint == null)
                .map(k -> DynamicTest.dynamicTest(k.name, () -> {
                    int inType = k.inType();
                    ByteArrayOutputStream out = new ByteArrayOutputStream();
                    if (k.result.equals("0")) {
                        Conversion whole = Tkv.convertWithRecord(k.input, inType, type(k.to), k.options);
                        assertArrayEquals(k.output, whole.output(), k.name + ": output");
                        assertEquals(str(k.c, "type"), Tkv.formalName(whole.inputType()), k.name + ": type");
                        assertRecord(k.c.getAsJsonObject("record"), whole.unconvertible(), k.name);

                        Conversion c = Tkv.convert(new Trickle(k.input), out, inType, type(k.to), k.options);
                        assertArrayEquals(k.output, out.toByteArray(), k.name + ": streamed output");
                        assertEquals(k.output.length, c.outputLength());
                        assertEquals(str(k.c, "type"), Tkv.formalName(c.inputType()), k.name + ": streamed type");
                        assertRecord(k.c.getAsJsonObject("record"), c.unconvertible(), k.name);
                        Charset unicode = JDK_UNICODE.get(k.to);
                        if (unicode != null && k.plainOptions()) {
                            assertEquals(new String(k.output, unicode), Tkv.decode(k.input, inType, k.options),
                                    k.name + ": decode");
                        }
                    } else {
                        TkvException e = assertThrows(TkvException.class,
                                () -> Tkv.convert(new Trickle(k.input), out, inType, type(k.to), k.options));
                        assertEquals(k.result, resultName(e.status()), k.name + ": result");
                        // The stream has everything before the failure.
                        assertArrayEquals(k.output, out.toByteArray(), k.name + ": output before the failure");
                    }
                }));
    }

    /**
     * The tkv- charsets, for the cases whose output is a Unicode form without
     * a mark and whose options a charset has (it has only the error policy):
     * decoding gives the text of the expected bytes; a character cut off by
     * the end is malformed input, as in the JDK's own decoders (replaced by
     * U+FFFD under REPLACE).
     */
    @TestFactory
    Stream<DynamicTest> charsetDecoding() {
        return conversions().stream()
                .filter(k -> JDK_UNICODE.containsKey(k.to) && k.plainOptions() && k.hint == null)
                .map(k -> DynamicTest.dynamicTest(k.name, () -> {
                    Charset cs = Charset.forName(TkvCharsetProvider.PREFIX + (k.from == null ? "auto" : k.from));
                    CharsetDecoder d = cs.newDecoder().onMalformedInput(ACTIONS.get(k.errors))
                            .onUnmappableCharacter(ACTIONS.get(k.errors));
                    String expected = new String(k.output, JDK_UNICODE.get(k.to));
                    switch (k.result) {
                        case "0":
                            assertEquals(expected, d.decode(ByteBuffer.wrap(k.input)).toString(), k.name);
                            if (k.errors.equals("replace")) {
                                assertEquals(expected, new String(k.input, cs), k.name + ": String");
                                InputStream in = new Trickle(k.input);
                                assertEquals(expected, CharsetTest.readAll(new InputStreamReader(in, cs)),
                                        k.name + ": InputStreamReader");
                            }
                            break;
                        case "ECHAR":
                            assertThrows(CharacterCodingException.class, () -> d.decode(ByteBuffer.wrap(k.input)),
                                    k.name);
                            break;
                        case "EUEXPEOD":
                            if (k.errors.equals("strict")) {
                                assertThrows(CharacterCodingException.class,
                                        () -> d.decode(ByteBuffer.wrap(k.input)), k.name);
                            } else {
                                String cut = k.errors.equals("replace") ? d.replacement() : "";
                                assertEquals(expected + cut, d.decode(ByteBuffer.wrap(k.input)).toString(), k.name);
                            }
                            break;
                        default:
                            throw new AssertionError(k.name + ": result " + k.result + " not covered here");
                    }
                }));
    }

    /**
     * Encoding through the charsets: the cases from a Unicode form without a
     * mark, whose input the JDK decodes cleanly to text, to a type a charset
     * writes, with a charset's options.
     */
    @TestFactory
    Stream<DynamicTest> charsetEncoding() {
        return conversions().stream()
                .filter(k -> k.from != null && JDK_UNICODE.containsKey(k.from) && k.plainOptions()
                        && !k.result.equals("EUEXPEOD") && cleanText(k.input, JDK_UNICODE.get(k.from)) != null)
                .map(k -> DynamicTest.dynamicTest(k.name, () -> {
                    String text = cleanText(k.input, JDK_UNICODE.get(k.from));
                    CharsetEncoder e = Charset.forName(TkvCharsetProvider.PREFIX + k.to).newEncoder()
                            .onMalformedInput(ACTIONS.get(k.errors)).onUnmappableCharacter(ACTIONS.get(k.errors));
                    if (k.result.equals("ECHAR")) {
                        assertThrows(CharacterCodingException.class, () -> e.encode(CharBuffer.wrap(text)), k.name);
                        return;
                    }
                    ByteBuffer bb = e.encode(CharBuffer.wrap(text));
                    byte[] got = Arrays.copyOfRange(bb.array(), bb.arrayOffset(), bb.arrayOffset() + bb.limit());
                    assertArrayEquals(k.output, got, k.name);
                }));
    }

    /** The text of {@code data} when it is valid in {@code cs}, else null. */
    static String cleanText(byte[] data, Charset cs) {
        try {
            return cs.newDecoder().decode(ByteBuffer.wrap(data)).toString();
        } catch (CharacterCodingException e) {
            return null;
        }
    }

    static final String[] LINE_ENDING_NAMES = {"LF", "CR", "CRLF"};

    /**
     * Judgements: the type, the candidates (exactly one for a decided input,
     * none for empty input) and the line endings, from a byte[] (with the
     * hint through a context) and from a stream.
     */
    @TestFactory
    Stream<DynamicTest> detections() {
        List<DynamicTest> tests = new ArrayList<>();
        for (JsonElement e : TABLE.getAsJsonArray("detections")) {
            JsonObject c = e.getAsJsonObject();
            String name = str(c, "name");
            tests.add(DynamicTest.dynamicTest(name, () -> {
                byte[] data = CharsetTest.hex(str(c, "input"));
                String hint = str(c, "hint");
                List<Detection> found = new ArrayList<>();
                if (hint == null) {
                    found.add(Tkv.detect(data));
                    found.add(Tkv.detect(new Trickle(data)));
                } else {
                    try (Tkv t = new Tkv()) {
                        int[] lt = new int[1];
                        found.add(new Detection(t.judgesBuffer(null, lt, data, data.length, type(hint)), lt[0]));
                    }
                }
                List<String> candidates = new ArrayList<>();
                for (JsonElement x : c.getAsJsonArray("candidates")) {
                    candidates.add(x.getAsString());
                }
                List<String> newlines = new ArrayList<>();
                for (JsonElement x : (JsonArray) c.get("newlines")) {
                    newlines.add(x.getAsString());
                }
                newlines.sort(null);
                for (Detection d : found) {
                    assertEquals(str(c, "type"), d.name(), name + ": type");
                    List<String> got = new ArrayList<>();
                    for (int t : d.candidates()) {
                        got.add(Tkv.formalName(t));
                    }
                    assertEquals(candidates, got, name + ": candidates");
                    assertEquals(candidates.size() == 1, d.isDecided(), name + ": decided");
                    List<String> lines = new ArrayList<>();
                    for (int i = 0; i < 3; i++) {
                        if ((d.lineEndings() & (1 << i)) != 0) {
                            lines.add(LINE_ENDING_NAMES[i]);
                        }
                    }
                    lines.sort(null);
                    assertEquals(newlines, lines, name + ": line endings");
                }
            }));
        }
        return tests.stream();
    }
}
