// Judging and converting one input.
#include "run.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform.h"
#include "type_names.h"

namespace tkvcli {

namespace {

// The name of the temporary file in which the library keeps input that
// cannot be read twice while it is judged (made in $TMPDIR, else /tmp).
std::string spill_file_name() {
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tkv-spill-XXXXXX";
}

const char *last_component(const std::string &path) {
    size_t cut = path.rfind('/');
    if (cut == std::string::npos) cut = path.rfind('\\');
    return path.c_str() + (cut == std::string::npos ? 0 : cut + 1);
}

int observe(int type, void *runner) {
    return static_cast<InputRunner *>(runner)->on_judged(type);
}

int write_output(const char *data, size_t length, void *runner) {
    return static_cast<InputRunner *>(runner)->on_output(data, length);
}

} // namespace

std::string InputRunner::name_of(int value) const {
    return type_name(value, o_.has(OPT_QUIET));
}

int InputRunner::saved_errno() const {
    return tkv_->saved_errno != 0 ? tkv_->saved_errno : errno;
}

// Reports a failure of the library; status 2.
int InputRunner::report_failure(int status) {
    const int e = saved_errno();
    const std::string &pname = console_.program;
    switch (status) {
    case ENOTEXISTS:
        console_.put(stderr, M_NOT_EXISTS, {pname, e, std::strerror(e), sname_});
        break;
    case EALLOC:
        console_.put(stderr, M_ALLOC_ERROR, {pname});
        break;
    case EROPEN:
        console_.put(stderr, M_OPEN_ERROR, {pname, e, std::strerror(e), sname_});
        break;
    case EWOPEN:
        // The tool reports its own output files when it opens them: this is
        // the library's temporary copy of the input.
        console_.put(stderr, M_OPEN_ERROR, {pname, e, std::strerror(e), spill_file_name()});
        break;
    case EWRITE:
        console_.put(stderr, M_OUTPUT_ERROR, {pname, e, std::strerror(e), spill_file_name()});
        break;
    case EREAD:
        console_.put(stderr, M_INPUT_ERROR, {pname, e, std::strerror(e), sname_});
        break;
    case EBOM:
        console_.put(stderr, M_BAD_BOM, {pname, sname_});
        break;
    case EUEXPEOD:
        console_.put(stderr, M_UNEXPECTED_EOF, {pname, sname_});
        break;
    case ECHAR:
        console_.put(stderr, M_BAD_CHAR, {pname, sname_});
        break;
    default:
        console_.put(stderr, M_UNKNOWN_ERROR, {pname, status, e, std::strerror(e), sname_});
        break;
    }
    return 2;
}

// A write, flush, close or rename of the output that failed: message 18,
// naming the file written (or standard output) and the reason; status 2.
int InputRunner::report_output_failure(int e) {
    console_.put(stderr, M_OUTPUT_ERROR,
                 {console_.program, e, std::strerror(e), oname_.empty() ? std::string(o_.dest) : oname_});
    output_failed_ = true;
    return 2;
}

int InputRunner::on_output(const char *data, size_t length) {
    // A large output into a pipe: a larger pipe, once the output has shown
    // to be large (a small one leaves the pipe as it is).
    constexpr size_t kLargeOutput = size_t{1} << 18;
    if (!output_widened_ && (output_bytes_ += length) >= kLargeOutput) {
        widen_output_pipe(fileno(out_));
        output_widened_ = true;
    }
    errno = 0;
    if (std::fwrite(data, 1, length, out_) < length || (flush_pieces_ && std::fflush(out_) != 0)) {
        report_output_failure(errno != 0 ? errno : EIO);
        return EWRITE;
    }
    return 0;
}

// Opens the output file of this input: the destination, or the input's name
// in the destination directory.  Returns 0, or -1 after reporting the failure.
int InputRunner::open_output() {
    if (o_.dest_kind == DEST_DIRECTORY)
        oname_ = std::string(o_.dest) + "/" + last_component(sname_);
    else
        oname_ = o_.dest;
    const int e = file_.open(oname_);
    if (e == OutputFile::kWrittenBefore) {
        // Two inputs of the run with the same name in one directory: the
        // second would silently replace what the first wrote.
        console_.put(stderr, M_WRITTEN_BEFORE, {console_.program, oname_});
        oname_.clear();
        return -1;
    }
    if (e != 0) {
        console_.put(stderr, M_OPEN_ERROR, {console_.program, e, std::strerror(e), oname_});
        oname_.clear();
        return -1;
    }
    out_ = file_.stream();
    return 0;
}

int InputRunner::on_judged(int type) {
    if (static_cast<unsigned>(type) > 63) {
        console_.put(o_.info, M_SKIP, {console_.program, name_of(type), sname_});
        exec_sts_ = 2;
        observer_stopped_ = true;
        return -1;
    }
    if (o_.has(OPT_VERBOSE)) {
        const int out = o_.output_type;
        Operation op = OP_CONVERT;
        // "Copy" only when the library copies the input byte for byte: the
        // same type (ASCII is read as Shift_JIS) and nothing to change.
        const auto read_as = [](int t) { return t == TYPE_ASCII ? TYPE_SJIS : t; };
        const bool changes = (tkv_->utfmac_to && tkv_->utfmac_exists) || tkv_->hankana_to ||
                             (tkv_->mode & LTYPE_MASK) != 0;
        if (read_as(type) == read_as(out) && !changes) {
            op = OP_COPY;
        } else {
            const int bom = tkv_cmp_bom(type, out);
            op = bom == 1 ? OP_ADD_BOM : bom == -1 ? OP_DELETE_BOM : OP_CONVERT;
        }
        console_.put(o_.info, M_OPERATION,
                     {sname_, name_of(type), o_.dest, name_of(out), console_.operation_word(op)});
    }
    if (!o_.has(OPT_TEST) && o_.has(OPT_DEST) && open_output() != 0) {
        exec_sts_ = 2;
        observer_stopped_ = true;
        return -1;
    }
    stype_ = type;
    // Standard input read to its end while it was judged cannot pause any
    // more: its text goes out in the output's large writes.
    if (flush_pieces_ && std::feof(stdin)) flush_pieces_ = false;
    return 0;
}

// Ends the output of one input.  An output file is put in place when the
// conversion is to be kept and its last bytes reach the disk, else removed;
// so a run over many inputs never holds more than one file open.  Standard
// output is flushed.  A failure is reported like a failed write unless the
// writer has already reported one.  Returns the status it adds (0 or 2).
int InputRunner::finish_output(bool wrote, bool keep) {
    int sts = 0;
    if (file_.is_open()) {
        if (keep && !output_failed_) {
            const int e = file_.commit();
            if (e != 0) sts = report_output_failure(e);
        } else {
            file_.discard();
        }
    } else if (wrote) {
        errno = 0;
        const int rc = std::fflush(stdout);
        const int e = errno != 0 ? errno : EIO;
        if ((rc != 0 || std::ferror(stdout)) && !output_failed_) sts = report_output_failure(e);
        std::clearerr(stdout);
    }
    out_ = stdout;
    return sts;
}

int InputRunner::convert(bool is_stdin, const char *path) {
    exec_sts_ = 0;
    oname_.clear();
    observer_stopped_ = false;
    output_failed_ = false;
    out_ = stdout;
    // Standard input from a pipe or a terminal may pause: what is converted
    // so far goes out then, not when the output's buffer is full.
    flush_pieces_ = is_stdin && !stdin_is_regular_file();
    // The record of unconvertible characters belongs to this input only (an
    // empty input or a copy runs no converter that would reset it).
    tkv_->nochar_count = 0;
    tkv_->saved_errno = 0;
    const TkvWriter writer = o_.has(OPT_TEST) ? nullptr : write_output;
    const int in = o_.input_type;
    const int out = o_.output_type;
    // A forced conversion reads its input once, from the front: a large
    // file through a mapped window.  (Judging reads it twice, and the
    // library reads a file twice on its own.)
    const bool mapped = !is_stdin && o_.force && mapped_.open(path);
    int r;
    if (is_stdin)
        r = tkv_convert_stream(tkv_, stdin, in, out, o_.force, observe, writer, this);
    else if (mapped)
        r = tkv_convert_reader(tkv_, MappedInput::read, &mapped_, in, out, o_.force, observe, writer, this);
    else
        r = tkv_convert_file(tkv_, path, in, out, o_.force, observe, writer, this);
    if (mapped) {
        if (r == EREAD && mapped_.error() != 0) tkv_->saved_errno = mapped_.error();
        mapped_.close();
    }
    int sts;
    if (r == EWRITE && output_failed_) {
        sts = 2; // the writer has reported it
    } else if (r < -1) {
        sts = report_failure(r);
    } else if (observer_stopped_ || tkv_->nochar_count == 0) {
        sts = exec_sts_;
    } else {
        if (o_.has(OPT_VERBOSE)) {
            console_.put(o_.info, M_NOCHAR,
                         {tkv_->nochar_count, tkv_->first_nochar_index + 1,
                          static_cast<unsigned long long>(tkv_->first_nochar),
                          tkv_->last_nochar_index + 1,
                          static_cast<unsigned long long>(tkv_->last_nochar),
                          name_of(stype_), sname_, name_of(out), o_.dest});
        }
        sts = 1;
    }
    const int out_sts = finish_output(writer != nullptr && !observer_stopped_, sts < 2);
    return std::max(sts, out_sts);
}

int InputRunner::judge(bool is_stdin, const char *path) {
    int type = -1;
    int lt = 0;
    int *type_out = o_.has(OPT_ALL) ? &type : nullptr;
    int *ltype_out = o_.has(OPT_LINE) ? &lt : nullptr;
    tkv_->saved_errno = 0;
    const int r = is_stdin ? tkv_judges_stream(tkv_, type_out, ltype_out, stdin, o_.input_type)
                           : tkv_judges_file(tkv_, type_out, ltype_out, path, o_.input_type);
    if (r < -1) return report_failure(r);
    const int value = type_out ? type : r;
    const bool verbose = o_.has(OPT_VERBOSE);
    FILE *info = o_.info;
    if (static_cast<unsigned>(value) > 63 && verbose)
        console_.put(info, M_CONSIDER, {name_of(value), sname_});

    std::string text;
    if (o_.has(OPT_LINE)) {
        if (value == -1) {
            text = " CR,LF-unknown";
        } else if (lt == ECTYPE) {
            if (verbose) console_.put(info, M_NEWLINE_SKIPPED, {sname_});
            text = " CR,LF-unknown";
        } else if (lt == 0) {
            text = " LF,CR-nothing";
        } else {
            if (lt & LTYPE_LF) text += ",LF";
            if (lt & LTYPE_CR) text += ",CR";
            if (lt & LTYPE_CRLF) text += ",CR/LF";
            if (!text.empty()) text[0] = ' ';
            if (lt > LTYPE_CR && lt != LTYPE_CRLF && verbose)
                console_.put(info, M_MIXED_NEWLINES, {sname_, text});
        }
    }

    const std::string name = name_of(value);
    if ((o_.has(OPT_MULTI) && !o_.has(OPT_NONAME)) || o_.has(OPT_NAME)) {
        console_.put(info, M_NAMED_RESULT, {sname_, name, text});
    } else {
        put_text(info, name + text + "\n");
    }
    errno = 0;
    const int rc = std::fflush(info);
    if (rc != 0 || std::ferror(info)) {
        const int e = errno != 0 ? errno : EIO;
        std::clearerr(info);
        console_.put(stderr, M_OUTPUT_ERROR, {console_.program, e, std::strerror(e), o_.dest});
        return 2;
    }
    return 1;
}

int InputRunner::run(const char *input) {
    const bool is_stdin = std::strcmp(input, "-") == 0;
    if (is_stdin) {
        sname_ = kStdinName;
    } else {
        const PathKind kind = path_kind(input);
        if (kind == PathKind::Missing) {
            // "Does not exist" only when it does not; a loop of links, a
            // directory that may not be searched or a name too long have
            // their own reasons.
            const int e = errno;
            if (e == ENOENT || e == ENOTDIR)
                console_.put(stderr, M_NO_INPUT, {console_.program, input});
            else
                console_.put(stderr, M_OPEN_ERROR, {console_.program, e, std::strerror(e), input});
            return 2;
        }
        if (kind != PathKind::Regular) {
            console_.put(stderr, M_NOT_REGULAR, {console_.program, input});
            return 2;
        }
        sname_ = input;
    }
    return o_.has(OPT_DTYPE) ? convert(is_stdin, input) : judge(is_stdin, input);
}

} // namespace tkvcli
