"""tkv: judging and converting Japanese text encodings.

Every code type of libtkv: the ISO-2022-JP, Shift_JIS and EUC-JP families
and the Unicode forms.  Their names come from the library's registry:
``tkv.NAMES`` (formal names by type) and ``tkv.SHORT_NAMES`` (the tool's
short names).

    >>> import tkv
    >>> d = tkv.detect(data)                  # type, name, candidates, line endings
    >>> tkv.convert(data, "UTF-8")            # judged input to UTF-8 bytes
    >>> tkv.decode(data)                      # judged input to str
    >>> tkv.convert_file("in.txt", "out.txt", "e3", from_="s")
    >>> open("in.txt", encoding="tkv-eucjp-ms").read()

Importing the package registers the codecs ("tkv-<name>" for every type,
"tkv" for the judging decoder): see ``tkv.codecs_names()``.
"""

from __future__ import annotations

import errno
import os
import stat
from dataclasses import dataclass
from typing import BinaryIO, FrozenSet, NamedTuple, NoReturn, Optional, Tuple, Union

from . import _native
from ._codecs import _POLICY
from ._errors import Error, Record, TruncatedInputError, UnconvertibleError, UndecidedError
from ._types import NAMES, SHORT_NAMES, Type, TypeLike, candidates_of, type_index, type_name

__all__ = [
    "Detection", "Error", "Record", "Result", "TruncatedInputError", "Type", "UnconvertibleError",
    "UndecidedError", "codec_names", "convert", "convert_file", "decode", "detect", "type_index", "type_name",
    "NAMES", "SHORT_NAMES",
]

__version__ = "3.0.0"

Buffer = Union[bytes, bytearray, memoryview]  # and anything else with the buffer protocol

# Status values of the library (tkv.h).
_SUCCESS = 0
_ENOTEXISTS = -2
_EALLOC = -4
_EROPEN = -5
_EWOPEN = -6
_EREAD = -7
_EWRITE = -8
_ECTYPE = -20
_EUEXPEOD = -22
_ECHAR = -23

_LINE_ENDINGS = {"LF": 1, "CR": 2, "CRLF": 4}
_ERRORS = ("replace", "ignore", "strict")


class Detection(NamedTuple):
    """What judging found.

    ``type`` is the library's value: a type index, or the set of candidate
    flags (64 or more) when the evidence did not decide, 0 for empty input.
    ``name`` is the type's name, None when undecided or empty.
    ``candidates`` the candidate types (one when decided, none when empty).
    ``line_endings`` the kinds found among "LF", "CR", "CRLF" (empty when
    there are none, or when the type was not decided)."""

    type: int
    name: Optional[str]
    candidates: Tuple[Type, ...]
    line_endings: FrozenSet[str]

    @property
    def decided(self) -> bool:
        return 0 < self.type < 64


@dataclass(frozen=True)
class Result:
    """What ``convert_file`` did: the input type it read (judged or given)
    and the record of unconvertible characters."""

    type: Type
    record: Record


_LINE_ENDING_SETS = [frozenset(name for name, bit in _LINE_ENDINGS.items() if kinds & bit) for kinds in range(8)]
_SINGLE = {int(t): (t,) for t in Type if t != Type.EMPTY}


def _line_ending_set(ltype: int) -> FrozenSet[str]:
    return _LINE_ENDING_SETS[ltype] if 0 < ltype < 8 else _LINE_ENDING_SETS[0]


def _ltype(line_endings: Optional[str]) -> int:
    if line_endings is None:
        return 0
    if not isinstance(line_endings, str):
        raise TypeError("line_endings must be None, 'LF', 'CR' or 'CRLF'")
    value = _LINE_ENDINGS.get(line_endings.upper().replace(" ", ""))
    if value is None:
        raise ValueError("line_endings must be None, 'LF', 'CR' or 'CRLF', not %r" % (line_endings,))
    return value


def _check_errors(errors: str) -> None:
    if errors not in _ERRORS:
        raise ValueError("errors must be 'replace', 'ignore' or 'strict', not %r" % (errors,))


def _source(from_: Optional[TypeLike]) -> Tuple[int, bool]:
    """(in_type, force) for the library: a given type is forced."""
    if from_ is None:
        return 0, False
    return type_index(from_, "from_"), True


def _raise_for(status: int, output: Union[bytes, str, None] = None, filename: Optional[str] = None,
               err: int = 0) -> NoReturn:
    """Turns a library result other than success into an exception."""
    if status >= 64:
        raise UndecidedError(candidates_of(status))
    if status == _EUEXPEOD:
        raise TruncatedInputError(output)
    if status == _EALLOC:
        raise MemoryError("libtkv could not allocate memory")
    if status in (_ENOTEXISTS, _EROPEN, _EREAD, _EWOPEN, _EWRITE):
        raise OSError(err, os.strerror(err) if err else "I/O error (status %d)" % status, filename)
    if status == _ECTYPE:
        raise ValueError("the library refused the code type")
    raise Error("libtkv ended with status %d" % status)


def detect(data: Buffer, hint: Optional[TypeLike] = None) -> Detection:
    """Judges the encoding and line endings of ``data`` (any bytes-like
    object, read in place).  ``hint`` (a type index or name) settles a tie
    between candidates in its favour."""
    h = 0 if hint is None else type_index(hint, "hint")
    result, ltype = _native.judge(data, h, True)
    if result < 0:
        _raise_for(result)
    if 0 < result < 64:
        return Detection(result, NAMES[result], _SINGLE[result], _line_ending_set(ltype))
    return Detection(result, None, candidates_of(result), _line_ending_set(ltype))


def convert(data: Buffer, to: TypeLike, *, from_: Optional[TypeLike] = None, line_endings: Optional[str] = None,
            widen_katakana: bool = False, compose: bool = False, errors: str = "replace") -> bytes:
    """Converts ``data`` (any bytes-like object) to the type ``to``.

    ``to`` and ``from_`` are type indexes or names: any name of the
    library's registry, short or formal (``tkv.SHORT_NAMES``,
    ``tkv.NAMES``), in any case.
    Without ``from_`` the input type is judged; UndecidedError when that
    leaves several candidates.  ``line_endings`` "LF", "CR" or "CRLF"
    rewrites them (None keeps them); ``widen_katakana`` widens half-width
    katakana; ``compose`` composes decomposed kana (UTF8-MAC).

    Characters the target cannot hold, and input that cannot be decoded,
    become the substitute "?" (``errors="replace"``), nothing ("ignore"),
    or, with "strict", the conversion stops at the first of them:
    UnconvertibleError tells where it was and holds the output before it.  TruncatedInputError when the
    input ends inside a character."""
    out_type = type_index(to, "to")
    in_type, force = _source(from_)
    ltype = _ltype(line_endings)
    _check_errors(errors)
    status, judged, output, raw = _native.convert(data, in_type, out_type, force, ltype, bool(widen_katakana),
                                                  bool(compose), _POLICY[errors])
    if status == _ECHAR:
        raise UnconvertibleError(Record._from_native(raw), output)
    if status != _SUCCESS:
        _raise_for(status, output)
    return output


def decode(data: Buffer, from_: Optional[TypeLike] = None, *, errors: str = "replace") -> str:
    """The text of ``data`` as str, read as ``from_`` or judged.  Errors as
    in ``convert``: the substitute "?" replaces what cannot be decoded."""
    in_type, force = _source(from_)
    _check_errors(errors)
    status, judged, text, raw = _decode_text(data, in_type, force, _POLICY[errors])
    if status == _ECHAR:
        raise UnconvertibleError(Record._from_native(raw), text)
    if status != _SUCCESS:
        _raise_for(status, text)
    assert text is not None
    return text


def convert_file(src: Union[str, "os.PathLike[str]", bytes, BinaryIO], dst: Union[str, "os.PathLike[str]", bytes],
                 to: TypeLike, *, from_: Optional[TypeLike] = None, line_endings: Optional[str] = None,
                 widen_katakana: bool = False, compose: bool = False, errors: str = "replace") -> Result:
    """Converts the file ``src`` (a path, or a binary file object such as
    ``sys.stdin.buffer``, read with readinto()) into the file ``dst``, in
    bounded memory.

    A regular file ``dst`` (or a new one) appears whole or not at all: the
    output goes to a temporary file in the same directory, which replaces
    ``dst`` only when the conversion succeeded (with "strict", only when
    nothing was unconvertible), and is removed if a signal ends the process
    meanwhile.  A symbolic link is followed: the file it points to is
    replaced, the link stays.  Any other existing ``dst`` (a device, a FIFO)
    is opened and written in place.  A path holding a NUL byte raises
    ``ValueError``.  The options are those of ``convert``.  Returns the input
    type and the record of unconvertible characters."""
    out_type = type_index(to, "to")
    in_type, force = _source(from_)
    ltype = _ltype(line_endings)
    _check_errors(errors)
    source = _path_bytes(src) if isinstance(src, (str, bytes, os.PathLike)) else src
    return _convert_file(source, _path_bytes(dst), in_type, out_type, force, ltype,
                         bool(widen_katakana), bool(compose), errors)


def _path_bytes(path: Union[str, "os.PathLike[str]", bytes]) -> bytes:
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("embedded null byte")  # as open() and os.stat() say
    return encoded


def _resolve_links(path: bytes) -> bytes:
    """The file that ``path`` names through symbolic links (for a dangling
    link, the file it would create)."""
    current = path
    for _ in range(40):
        try:
            if not stat.S_ISLNK(os.lstat(current).st_mode):
                return current
        except OSError:
            return current
        link = os.readlink(current)
        current = link if link.startswith(b"/") else os.path.join(os.path.dirname(current), link)
    raise OSError(errno.ELOOP, os.strerror(errno.ELOOP), os.fsdecode(path))


def _umask() -> int:
    # Read where the system tells it, since setting it to read it back
    # would race with other threads creating files.
    try:
        with open("/proc/self/status", encoding="ascii") as f:
            for line in f:
                if line.startswith("Umask:"):
                    return int(line.split()[1], 8)
    except (OSError, ValueError):
        pass
    mask = os.umask(0o22)
    os.umask(mask)
    return mask


def _convert_into(src: Union[bytes, BinaryIO], fd: int, dst: bytes, in_type: int, out_type: int, force: bool,
                  ltype: int, widen: bool, compose: bool, errors: str) -> Tuple[int, "Record"]:
    """Converts into the open descriptor ``fd``; (judged type, record), or
    the exception of a failure."""
    if isinstance(src, bytes):
        status, judged, raw, err = _native.convert_file(src, fd, in_type, out_type, force, ltype, widen, compose,
                                                        _POLICY[errors])
    else:
        status, judged, raw, err = _native.convert_reader(src, fd, in_type, out_type, force, ltype, widen,
                                                          compose, _POLICY[errors])
    if status == _ECHAR:
        raise UnconvertibleError(Record._from_native(raw))
    if status != _SUCCESS:
        filename = dst if status in (_EWOPEN, _EWRITE) else src if isinstance(src, bytes) else None
        _raise_for(status, None, None if filename is None else os.fsdecode(filename), err)
    return judged, Record._from_native(raw)


def _convert_file(src: Union[bytes, BinaryIO], dst: bytes, in_type: int, out_type: int, force: bool, ltype: int,
                  widen: bool, compose: bool, errors: str) -> Result:
    target = _resolve_links(dst)
    try:
        existing: Optional[os.stat_result] = os.stat(target)
    except FileNotFoundError:
        existing = None
    if existing is not None and stat.S_ISDIR(existing.st_mode):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), os.fsdecode(dst))
    if existing is not None and not stat.S_ISREG(existing.st_mode):
        # A device or a FIFO: nothing to keep and nothing to rename over
        # (replacing /dev/null with a file would be a disaster).
        fd = os.open(target, os.O_WRONLY | os.O_TRUNC | os.O_CLOEXEC)
        try:
            judged, record = _convert_into(src, fd, dst, in_type, out_type, force, ltype, widen, compose, errors)
        finally:
            os.close(fd)
        return Result(Type(judged), record)

    directory = os.path.dirname(target) or b"."
    tmp: Optional[bytes]
    fd, tmp, registration = _native.temp_create(directory)
    try:
        judged, record = _convert_into(src, fd, dst, in_type, out_type, force, ltype, widen, compose, errors)
        # The mode a newly created file would get (the temporary file is
        # 0600), or the mode of the file being replaced.
        mode = existing.st_mode & 0o7777 if existing is not None else 0o666 & ~_umask()
        os.fchmod(fd, mode)
        os.fsync(fd)
        os.close(fd)
        fd = -1
        os.replace(tmp, target)
        tmp = None
    finally:
        if fd >= 0:
            os.close(fd)
        if tmp is not None:
            try:
                os.unlink(tmp)
            except OSError:
                pass
        _native.temp_forget(registration)
    return Result(Type(judged), record)


from ._codecs import codec_names, register as _register_codecs  # noqa: E402
from ._codecs import _decode_text  # noqa: E402

_register_codecs()
