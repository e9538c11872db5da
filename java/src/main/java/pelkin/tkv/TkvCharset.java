package pelkin.tkv;

import java.nio.charset.Charset;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CharsetEncoder;

/**
 * A code type of the library as a {@link Charset}: "tkv-" and the type's
 * formal name, with its other names as aliases; {@code tkv-auto} decodes
 * input whose type is judged and has no encoder. Decoders and encoders run
 * on the library's push coder.
 */
public final class TkvCharset extends Charset {
    private final int type;
    private final int[] facts;

    TkvCharset(String canonicalName, String[] aliases, int type) {
        super(canonicalName, aliases);
        this.type = type;
        this.facts = type == Tkv.TYPE_EMPTY ? null : NativeCoder.typeFacts(type);
    }

    /** The code type, {@link Tkv#TYPE_EMPTY} for the judged {@code tkv-auto}. */
    public int type() {
        return type;
    }

    @Override
    public boolean contains(Charset cs) {
        return cs == this;
    }

    @Override
    public boolean canEncode() {
        return type != Tkv.TYPE_EMPTY;
    }

    @Override
    public CharsetDecoder newDecoder() {
        return new TkvCharsetDecoder(this, type);
    }

    @Override
    public CharsetEncoder newEncoder() {
        if (type == Tkv.TYPE_EMPTY) {
            throw new UnsupportedOperationException(name() + " only decodes");
        }
        return new TkvCharsetEncoder(this, type, facts[1], facts[2], facts[3] != 0, facts[4] != 0);
    }
}
