package pelkin.tkv;

/**
 * Options of a conversion: line endings, widening of half-width katakana,
 * composing of decomposed kana, and leaving out substitutes. Immutable; made
 * with {@link #builder()}.
 *
 * <pre>{@code
 * Options o = Options.builder().lineEnding(Tkv.LTYPE_LF).widenHalfWidthKana(true).build();
 * byte[] out = Tkv.convert(data, 0, Tkv.TYPE_UTF8, o);
 * }</pre>
 */
public final class Options {

    /** No option: line endings kept, nothing widened, composed or left out. */
    public static final Options DEFAULT = builder().build();

    private final int lineEnding;
    private final boolean widenHalfWidthKana;
    private final boolean composeDecomposed;
    private final boolean suppressSubstitutes;
    private final int errors;
    private final long spillBudget;

    private Options(Builder b) {
        this.lineEnding = b.lineEnding;
        this.widenHalfWidthKana = b.widenHalfWidthKana;
        this.composeDecomposed = b.composeDecomposed;
        this.suppressSubstitutes = b.suppressSubstitutes;
        this.errors = b.errors;
        this.spillBudget = b.spillBudget;
    }

    public static Builder builder() {
        return new Builder();
    }

    /** A builder holding these options, to change some of them. */
    public Builder toBuilder() {
        Builder b = new Builder();
        b.lineEnding = lineEnding;
        b.widenHalfWidthKana = widenHalfWidthKana;
        b.composeDecomposed = composeDecomposed;
        b.suppressSubstitutes = suppressSubstitutes;
        b.errors = errors;
        b.spillBudget = spillBudget;
        return b;
    }

    /** {@link Tkv#LTYPE_KEEP}, {@link Tkv#LTYPE_LF}, {@link Tkv#LTYPE_CR} or {@link Tkv#LTYPE_CRLF}. */
    public int lineEnding() {
        return lineEnding;
    }

    public boolean widenHalfWidthKana() {
        return widenHalfWidthKana;
    }

    public boolean composeDecomposed() {
        return composeDecomposed;
    }

    public boolean suppressSubstitutes() {
        return suppressSubstitutes;
    }

    /** Bytes of a judged stream kept in memory before the rest goes to a temporary file; 0: the default. */
    /** The error policy, {@code Tkv.ERRORS_}; {@link #suppressSubstitutes()} makes it IGNORE. */
    public int errors() {
        return suppressSubstitutes ? Tkv.ERRORS_IGNORE : errors;
    }

    public long spillBudget() {
        return spillBudget;
    }

    void applyTo(Tkv t) {
        t.setLtype(lineEnding);
        t.setHankanaTo(widenHalfWidthKana);
        t.setUtfmacTo(composeDecomposed);
        t.setSuppress(suppressSubstitutes);
        t.setErrors(errors());
        t.setSpillBudget(spillBudget);
    }

    @Override
    public String toString() {
        return "Options[lineEnding=" + lineEnding + ", widenHalfWidthKana=" + widenHalfWidthKana
                + ", composeDecomposed=" + composeDecomposed + ", suppressSubstitutes=" + suppressSubstitutes
                + ", errors=" + errors
                + ", spillBudget=" + spillBudget + "]";
    }

    /** Builds {@link Options}; every option starts off. */
    public static final class Builder {
        private int lineEnding = Tkv.LTYPE_KEEP;
        private boolean widenHalfWidthKana;
        private boolean composeDecomposed;
        private boolean suppressSubstitutes;
        private int errors = Tkv.ERRORS_REPLACE;
        private long spillBudget;

        private Builder() {
        }

        /**
         * Line endings written: {@link Tkv#LTYPE_KEEP} (as in the input), {@link Tkv#LTYPE_LF},
         * {@link Tkv#LTYPE_CR} or {@link Tkv#LTYPE_CRLF}.
         *
         * @throws IllegalArgumentException for any other value
         */
        public Builder lineEnding(int ltype) {
            if (ltype != Tkv.LTYPE_KEEP && ltype != Tkv.LTYPE_LF && ltype != Tkv.LTYPE_CR
                    && ltype != Tkv.LTYPE_CRLF) {
                throw new IllegalArgumentException("not a line-ending type: " + ltype);
            }
            this.lineEnding = ltype;
            return this;
        }

        /** Write half-width katakana as full-width katakana. */
        public Builder widenHalfWidthKana(boolean on) {
            this.widenHalfWidthKana = on;
            return this;
        }

        /** Compose decomposed kana and letters (as macOS writes file names) into precomposed ones. */
        public Builder composeDecomposed(boolean on) {
            this.composeDecomposed = on;
            return this;
        }

        /**
         * The error policy: {@code Tkv.ERRORS_REPLACE} (the default), {@code ERRORS_IGNORE} or
         * {@code ERRORS_STRICT}, under which a conversion stops at the first character it cannot
         * convert and fails with {@link Tkv#ECHAR} (the static methods throw {@link TkvException};
         * the stream forms have written everything before it).
         */
        public Builder errors(int policy) {
            if (policy != Tkv.ERRORS_REPLACE && policy != Tkv.ERRORS_IGNORE && policy != Tkv.ERRORS_STRICT) {
                throw new IllegalArgumentException("not an error policy: " + policy);
            }
            this.errors = policy;
            return this;
        }

        /** Write nothing for a character the target cannot hold, instead of a substitute. */
        public Builder suppressSubstitutes(boolean on) {
            this.suppressSubstitutes = on;
            return this;
        }

        /**
         * Bytes of a stream's input kept in memory while it is judged (a
         * stream cannot be read twice); the rest goes to a temporary file in
         * {@code $TMPDIR}. 0 (the start) means the library's default, 4 MiB.
         *
         * @throws IllegalArgumentException when negative
         */
        public Builder spillBudget(long bytes) {
            if (bytes < 0) {
                throw new IllegalArgumentException("negative spill budget: " + bytes);
            }
            this.spillBudget = bytes;
            return this;
        }

        public Options build() {
            return new Options(this);
        }
    }
}
