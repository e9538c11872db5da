package pelkin.tkv;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.util.Arrays;
import java.util.HashMap;
import java.util.HashSet;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;

import org.junit.jupiter.api.Test;

/**
 * Tkv's public int constants stay compile-time constants (callers switch on
 * them), so they are copies of the library's numbers; this walks them all and
 * checks each against the library's registry, so that drift fails the build.
 */
class ConstantsTest {

    @Test
    void publicConstantsAgreeWithTheRegistry() throws IllegalAccessException {
        Map<String, Integer> constants = new TreeMap<>();
        for (Field f : Tkv.class.getFields()) {
            int m = f.getModifiers();
            if (f.getType() == int.class && Modifier.isStatic(m) && Modifier.isFinal(m)) {
                constants.put(f.getName(), f.getInt(null));
            }
        }
        Set<Integer> types = new HashSet<>();
        Set<String> statuses = new HashSet<>();
        Map<String, Integer> familyOfWord = new HashMap<>();
        Map<Integer, String> wordOfFamily = new HashMap<>();
        for (Map.Entry<String, Integer> c : constants.entrySet()) {
            String name = c.getKey();
            int value = c.getValue();
            if (name.startsWith("TYPE_")) {
                String x = name.substring("TYPE_".length());
                String[] names = NativeCoder.typeNames(value);
                if (x.equals("EMPTY")) {
                    assertNull(names, "the registry has no row for the empty input");
                    continue;
                }
                assertNotNull(names, name + " is no type of the registry");
                assertTrue(types.add(value), name + " repeats a value");
                assertEquals(value, NativeCoder.lookupType(names[1]), name);
                int[] facts = NativeCoder.typeFacts(value); // flag, family, unit, big-endian, mark
                assertEquals(constants.get("FLAG_" + x), facts[0], "FLAG_" + x);
                assertEquals(x.endsWith("_BOM"), facts[4] == 1, name + ": byte-order mark");
                String[] words = x.replaceFirst("_BOM$", "").split("_", 2);
                assertEquals(words[0].endsWith("BE"), facts[3] == 1, name + ": big-endian");
                // One leading word per family: SJIS_2004 is of SJIS's family, JIS_3 is not.
                String word = words[0].replaceFirst("[BL]E$", "");
                assertEquals(familyOfWord.computeIfAbsent(word, w -> facts[1]), facts[1], name + ": family");
                assertEquals(wordOfFamily.computeIfAbsent(facts[1], f -> word), word, name + ": family");
                // The qualifier names the variant, as one of the registry's names ends with it.
                if (words.length == 2) {
                    String q = words[1];
                    assertTrue(Arrays.stream(names).anyMatch(n -> n != null
                            && (n.equalsIgnoreCase(q) || n.toUpperCase().endsWith("-" + q))),
                            name + " is none of " + Arrays.toString(names));
                }
            } else if (name.startsWith("FLAG_")) {
                assertTrue(constants.containsKey("TYPE_" + name.substring("FLAG_".length())), name + " has no type");
            } else if (name.equals("SUCCESS") || name.matches("E[A-Z]+")) {
                assertEquals(name, NativeCoder.statusName(value), name);
                statuses.add(name);
            }
        }
        // Nothing of the registry lacks its constant.
        for (int t = 0; t < 64; t++) {
            if (NativeCoder.typeNames(t) != null) {
                assertTrue(types.contains(t), "no TYPE_ constant for " + Tkv.formalName(t));
            }
        }
        for (int s = 0; s > -64; s--) {
            String n = NativeCoder.statusName(s);
            if (n != null) {
                assertTrue(statuses.contains(n), "no constant for status " + n);
            }
        }
    }
}
