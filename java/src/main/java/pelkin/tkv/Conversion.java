package pelkin.tkv;

/**
 * The outcome of a conversion: the input type (as judged, or as given), the
 * output type, the record of unconvertible characters, and the output bytes
 * when the conversion collected them.
 */
public final class Conversion {

    private final int inputType;
    private final int outputType;
    private final Unconvertible unconvertible;
    private final byte[] output;
    private final long outputLength;

    Conversion(int inputType, int outputType, Unconvertible unconvertible, byte[] output, long outputLength) {
        this.inputType = inputType;
        this.outputType = outputType;
        this.unconvertible = unconvertible;
        this.output = output;
        this.outputLength = outputLength;
    }

    /** The input's code type: the judged one, or the one given. */
    public int inputType() {
        return inputType;
    }

    public int outputType() {
        return outputType;
    }

    /** The record of characters that could not be converted. */
    public Unconvertible unconvertible() {
        return unconvertible;
    }

    /** The output, or null when it went to a stream. */
    public byte[] output() {
        return output;
    }

    /** Number of bytes written. */
    public long outputLength() {
        return outputLength;
    }

    @Override
    public String toString() {
        return "Conversion[" + Tkv.formalName(inputType) + " -> " + Tkv.formalName(outputType) + ", " + outputLength
                + " bytes, " + unconvertible + "]";
    }
}
