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
    private final String statusName;

    TkvException(int status, int savedErrno) {
        this(status, savedErrno, status >= 64 ? null : NativeCoder.statusName(status));
    }

    private TkvException(int status, int savedErrno, String statusName) {
        super(describe(status, savedErrno, statusName));
        this.status = status;
        this.savedErrno = savedErrno;
        this.statusName = statusName;
    }

    /** A negative status ({@code Tkv.E...}), or the set of candidate flags (64 or more) when undecided. */
    public int status() {
        return status;
    }

    /**
     * The library's name of the {@link #status()} ("EUEXPEOD" for {@code Tkv.EUEXPEOD}), which the
     * message begins with; null for an undecided judgement or a status the library does not know.
     */
    public String getStatusName() {
        return statusName;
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

    // The names come from the library's registry, so a status it adds needs no change here.
    private static String describe(int status, int savedErrno, String statusName) {
        if (status >= 64) {
            return "the encoding could not be decided between " + Tkv.formalName(status)
                    + "; give the input type";
        }
        return (statusName != null ? statusName : "unknown status") + " (status " + status
                + (savedErrno != 0 ? ", errno " + savedErrno : "") + ")";
    }
}
