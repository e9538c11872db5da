package pelkin.tkv;

import java.nio.charset.Charset;
import java.nio.charset.spi.CharsetProvider;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.Iterator;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.regex.Pattern;

/**
 * Makes every code type of the library a {@link Charset} named "tkv-" and
 * one of the type's names ({@code tkv-cp932}, {@code tkv-s1},
 * {@code tkv-eucjp-ms}, ...), plus {@code tkv-auto} for judged input. The
 * names come from the library's registry when the provider is loaded.
 */
public final class TkvCharsetProvider extends CharsetProvider {
    /** Prefix of every charset name. */
    public static final String PREFIX = "tkv-";
    /** The judged charset: decodes input of any type, encodes nothing. */
    public static final String AUTO = PREFIX + "auto";

    private static final Pattern LEGAL = Pattern.compile("[A-Za-z0-9][A-Za-z0-9\\-+:_.]*");
    private static final int LAST_TYPE = 63; // types are numbered below the first flag

    // Built once: the JDK makes a new provider for many lookups.
    private static final List<Charset> CHARSETS;
    private static final Map<String, Charset> BY_NAME;

    static {
        List<Charset> all = new ArrayList<>();
        Map<String, Charset> names = new HashMap<>();
        add(all, names, new TkvCharset(AUTO, new String[0], Tkv.TYPE_EMPTY));
        for (int type = 1; type <= LAST_TYPE; type++) {
            String[] typeNames = NativeCoder.typeNames(type);
            if (typeNames == null) {
                continue;
            }
            Set<String> aliases = new LinkedHashSet<>();
            for (int i = 0; i < typeNames.length; i++) {
                String n = typeNames[i];
                if (i != 1 && n != null && LEGAL.matcher(n).matches()) {
                    aliases.add(PREFIX + n);
                }
            }
            String canonical = PREFIX + typeNames[1];
            aliases.removeIf(a -> a.equalsIgnoreCase(canonical) || names.containsKey(key(a)));
            add(all, names, new TkvCharset(canonical, aliases.toArray(new String[0]), type));
        }
        CHARSETS = Collections.unmodifiableList(all);
        BY_NAME = names;
    }

    public TkvCharsetProvider() {
        // the charsets are the class's
    }

    private static void add(List<Charset> all, Map<String, Charset> names, Charset cs) {
        all.add(cs);
        names.putIfAbsent(key(cs.name()), cs);
        for (String alias : cs.aliases()) {
            names.putIfAbsent(key(alias), cs);
        }
    }

    private static String key(String name) {
        return name.toLowerCase(Locale.ROOT);
    }

    @Override
    public Iterator<Charset> charsets() {
        return CHARSETS.iterator();
    }

    @Override
    public Charset charsetForName(String charsetName) {
        return charsetName == null ? null : BY_NAME.get(key(charsetName));
    }
}
