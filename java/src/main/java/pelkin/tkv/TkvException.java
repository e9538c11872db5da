package pelkin.tkv;

/**
 * A judging or converting call that did not succeed: the library's negative
 * status, or an undecided judgement (the status is then the set of candidate
 * flags, and {@link #candidates()} lists the types, one of which the caller
 * may pass as the input type).
 */
public class TkvException extends RuntimeException {

    private static final long serialVersionUID = 1L;

    private final int status;
    private final int savedErrno;

    TkvException(int status, int savedErrno) {
        super(describe(status, savedErrno));
        this.status = status;
        this.savedErrno = savedErrno;
    }

    /** A negative status ({@code Tkv.E...}), or the set of candidate flags (64 or more) when undecided. */
    public int status() {
        return status;
    }

    /** Whether judging could not choose between the {@link #candidates()}. */
    public boolean isUndecided() {
        return status >= 64;
    }

    /** The candidate types ({@code Tkv.TYPE_} values) of an undecided judgement; empty otherwise. */
    public int[] candidates() {
        return isUndecided() ? Tkv.typesOfFlags(status) : new int[0];
    }

    /** The system's error number saved with an I/O status, 0 when there is none. */
    public int savedErrno() {
        return savedErrno;
    }

    private static String describe(int status, int savedErrno) {
        if (status >= 64) {
            return "the encoding could not be decided between " + Tkv.formalName(status)
                    + "; give the input type";
        }
        String text;
        switch (status) {
            case Tkv.EOF: text = "end of input"; break;
            case Tkv.ENOTEXISTS: text = "the file does not exist"; break;
            case Tkv.ENOTFILE: text = "not a regular file"; break;
            case Tkv.EALLOC: text = "out of memory"; break;
            case Tkv.EROPEN: text = "the input could not be opened"; break;
            case Tkv.EWOPEN: text = "the output could not be opened"; break;
            case Tkv.EREAD: text = "the input could not be read"; break;
            case Tkv.EWRITE: text = "the output could not be written"; break;
            case Tkv.ECTYPE: text = "unknown code type"; break;
            case Tkv.EBOM: text = "bad byte-order mark"; break;
            case Tkv.EUEXPEOD: text = "the input ends inside a character"; break;
            case Tkv.ECHAR: text = "bad character"; break;
            case Tkv.ELTYPE: text = "unknown line-ending type"; break;
            default: text = "failed"; break;
        }
        return text + " (status " + status + (savedErrno != 0 ? ", errno " + savedErrno : "") + ")";
    }
}
