"""The codecs registered with Python's codec registry.

"tkv-<name>" for every type (any name ``tkv.convert`` accepts, with "-",
"_" and blanks alike, e.g. "tkv-eucjp-ms", "tkv-cp932", "tkv-e3"), and "tkv"
(or "tkv-auto"), which judges the input type while decoding and cannot
encode.  Each has an incremental encoder and decoder, so
``open(path, encoding="tkv-eucjp-ms")`` works in text mode.

Errors: "strict" raises UnicodeDecodeError / UnicodeEncodeError, "replace"
writes the library's substitute "?", "ignore" leaves the character out.
"""

from __future__ import annotations

import codecs
import re
from typing import Any, Callable, Dict, List, Optional, Tuple, Union

from . import _native
from ._types import FAMILIES, MARKED, NAMES, SHORT_NAMES, Type, candidates_of

_EUEXPEOD = -22
_ECHAR = -23

_BOM_TYPES = MARKED


def _normal(name: str) -> str:
    return name.lower().replace("_", "-").replace(" ", "-")


# Canonical codec name of each type.
CANONICAL: Dict[int, str] = {int(t): "tkv-" + _normal(n) for t, n in NAMES.items() if t != Type.ASCII}
AUTO_NAME = "tkv"

_LOOKUP: Dict[str, int] = {}
for _t, _n in NAMES.items():
    if _t != Type.ASCII:
        _LOOKUP[_normal(_n)] = int(_t)
        _LOOKUP[_normal(_n).replace("-", "")] = int(_t)
for _n, _t in SHORT_NAMES.items():
    _LOOKUP[_n] = _t


def codec_names() -> Dict[str, Optional[Type]]:
    """The canonical codec names and the type each reads and writes (None
    for the judging decoder "tkv")."""
    names: Dict[str, Optional[Type]] = {AUTO_NAME: None}
    names.update((n, Type(t)) for t, n in sorted(CANONICAL.items()))
    return names


# The library's error policies (TKV_ERRORS_REPLACE, _IGNORE, _STRICT).
_POLICY = {"replace": 0, "ignore": 1, "strict": 2}


def _suppress(errors: str) -> bool:
    if errors in ("strict", "replace"):
        return False
    if errors == "ignore":
        return True
    raise ValueError("tkv codecs handle the errors 'strict', 'replace' and 'ignore', not %r" % (errors,))


def _describe(code: int) -> str:
    return "U+%04X" % code if code <= 0x10FFFF else "0x%X" % code


# ---------------------------------------------------------------------------
# Whole inputs.
# ---------------------------------------------------------------------------

# Unicode targets that Python's own encoders write exactly as the library
# does for text without lone surrogates (the tests hold both to it), and
# faster: (Python codec, byte-order mark).
_PYTHON_ENCODERS: Dict[int, Tuple[str, bytes]] = {
    Type.UTF8: ("utf-8", b""), Type.UTF8_BOM: ("utf-8", codecs.BOM_UTF8),
    Type.UTF16BE: ("utf-16-be", b""), Type.UTF16BE_BOM: ("utf-16-be", codecs.BOM_UTF16_BE),
    Type.UTF16LE: ("utf-16-le", b""), Type.UTF16LE_BOM: ("utf-16-le", codecs.BOM_UTF16_LE),
    Type.UTF32BE: ("utf-32-be", b""), Type.UTF32BE_BOM: ("utf-32-be", codecs.BOM_UTF32_BE),
    Type.UTF32LE: ("utf-32-le", b""), Type.UTF32LE_BOM: ("utf-32-le", codecs.BOM_UTF32_LE),
}


# Unicode sources that Python's own decoders read as the library does, when
# the input is valid: (Python decoder, the form's byte-order mark).
_PYTHON_DECODERS: Dict[int, Tuple[Callable[..., Tuple[str, int]], bytes]] = {
    Type.UTF8: (codecs.utf_8_decode, codecs.BOM_UTF8), Type.UTF8_BOM: (codecs.utf_8_decode, codecs.BOM_UTF8),
    Type.UTF16BE: (codecs.utf_16_be_decode, codecs.BOM_UTF16_BE),
    Type.UTF16BE_BOM: (codecs.utf_16_be_decode, codecs.BOM_UTF16_BE),
    Type.UTF16LE: (codecs.utf_16_le_decode, codecs.BOM_UTF16_LE),
    Type.UTF16LE_BOM: (codecs.utf_16_le_decode, codecs.BOM_UTF16_LE),
    Type.UTF32BE: (codecs.utf_32_be_decode, codecs.BOM_UTF32_BE),
    Type.UTF32BE_BOM: (codecs.utf_32_be_decode, codecs.BOM_UTF32_BE),
    Type.UTF32LE: (codecs.utf_32_le_decode, codecs.BOM_UTF32_LE),
    Type.UTF32LE_BOM: (codecs.utf_32_le_decode, codecs.BOM_UTF32_LE),
}
# Every mark, longest first: the library takes any of them at the start as
# the input's type, whatever type it was given.
_MARKS = (codecs.BOM_UTF32_LE, codecs.BOM_UTF32_BE, codecs.BOM_UTF8, codecs.BOM_UTF16_LE, codecs.BOM_UTF16_BE)
_Raw = Tuple[int, int, int, int, int]
_NO_RECORD: _Raw = (0, -1, -1, 0, 0)


def _decode_text(data: Any, in_type: int, force: bool, policy: int) -> Tuple[int, int, Optional[str], _Raw]:
    """(status, judged type, text, raw record) of ``data`` read as
    ``in_type`` (forced) or judged."""
    if force and Type.ASCII <= in_type <= Type.EUC_2004:
        # ASCII reads as itself in every legacy type, but for the shifts of
        # ISO-2022-JP (ESC, SO, SI); Python's ASCII decoder is a copy.
        try:
            text = codecs.ascii_decode(data)[0]
        except UnicodeDecodeError:
            pass
        else:
            if not Type.JIS <= in_type <= Type.JIS_3 or not ("\x1b" in text or "\x0e" in text or "\x0f" in text):
                return 0, in_type, text, _NO_RECORD
    python = _PYTHON_DECODERS.get(in_type) if force else None
    if python is not None:
        # Valid Unicode input reads as Python reads it, less its own mark at
        # the start, which the library drops; Python's decoders are faster.
        # Anything else (invalid units, another form's mark) goes to the
        # library.
        decoder, own_mark = python
        head = bytes(data[:4])
        mark = next((m for m in _MARKS if head.startswith(m)), b"")
        if mark in (b"", own_mark):
            view = memoryview(data)[len(mark):] if mark else data
            try:
                return 0, in_type, decoder(view, "strict", True)[0], _NO_RECORD
            except UnicodeDecodeError:
                pass
    return _native.decode(data, in_type, force, policy)


def _encode_text(text: str, out_type: int, policy: int) -> Tuple[int, bytes, _Raw, Optional[bytes]]:
    """(status, output, raw record, input) of ``text`` converted to
    ``out_type``; the record's offsets are in ``input``, the form the library
    read the text in (None: the str's own UTF-16 units, two bytes a
    character)."""
    if not text:
        return 0, b"", _NO_RECORD, b""
    if text.isascii() and Type.JIS <= out_type <= Type.EUC_2004:
        return 0, text.encode("ascii"), _NO_RECORD, b""  # every legacy type writes ASCII as itself
    python = _PYTHON_ENCODERS.get(out_type)
    if python is not None:
        try:
            return 0, python[1] + text.encode(python[0]), _NO_RECORD, b""
        except UnicodeEncodeError:
            pass  # lone surrogates: the library says what becomes of them
    # The library reads str as UTF-16LE, which Python writes fastest, or, for a
    # UTF-16 target, as UTF-8 (UTF-16 to UTF-16 passes some units unchecked).
    # A mark goes in front when the text itself starts with U+FEFF, so that
    # this character is not taken for one.
    if Type.UTF16BE <= out_type <= Type.UTF16LE_BOM:
        pivot, pivot_type, mark = "utf-8", int(Type.UTF8_BOM), codecs.BOM_UTF8
    else:
        pivot, pivot_type, mark = "utf-16-le", int(Type.UTF16LE_BOM), codecs.BOM_UTF16_LE
    # A lone high surrogate at the very end would leave the library waiting
    # for its other half: a NUL after it has the library treat it as it
    # treats one inside the text, and the NUL's own unit is cut off again.
    tail = 0
    if "\ud800" <= text[-1] <= "\udbff":
        text += "\0"
        tail = 4 if out_type >= Type.UTF32BE else 2 if out_type >= Type.UTF16BE else 1
    elif pivot == "utf-16-le" and text[0] != "\ufeff":
        # A str of Python's two-byte form is read in place.
        done = _native.encode_units(text, out_type, policy)
        if done is not None:
            return done[0], done[1], done[2], None
    data = text.encode(pivot, "surrogatepass")
    if text[0] == "\ufeff":
        data = mark + data
    else:
        pivot_type -= 1
    status, _, out, raw = _native.convert(data, pivot_type, out_type, True, 0, False, False, policy)
    if tail:
        out = out[:-tail]
    if raw[0] > 0 and pivot_type in _BOM_TYPES:
        raw = (raw[0], raw[1] - len(mark), raw[2] - len(mark), raw[3], raw[4])
        data = data[len(mark):]
    return status, out, raw, data


def _decode(data: Any, in_type: int, errors: str, name: str) -> str:
    _suppress(errors)
    status, judged, text, raw = _decode_text(data, in_type, in_type != 0, _POLICY[errors])
    return _decoded(data, status, text, raw, errors, name)


def _decoded(data: Any, status: int, text: Optional[str], raw: _Raw, errors: str, name: str) -> str:
    if status >= 64:
        names = ", ".join(t.name for t in candidates_of(status))
        raise UnicodeDecodeError(name, bytes(data), 0, len(data),
                                 "the input type cannot be decided between " + names)
    if status == _EUEXPEOD:
        if errors == "strict":
            raise UnicodeDecodeError(name, bytes(data), max(len(data) - 1, 0), len(data),
                                     "the input ends inside a character")
        return (text or "") + ("?" if errors == "replace" else "")
    if status not in (0, _ECHAR):
        raise UnicodeError("%s: libtkv ended with status %d" % (name, status))
    if status == _ECHAR or (errors == "strict" and raw[0] > 0):
        count, first, _, code, _ = raw
        raise UnicodeDecodeError(name, bytes(data), first, first + 1,
                                 "cannot be decoded (%s; %d such character%s)"
                                 % (_describe(code), count, "" if count == 1 else "s"))
    assert text is not None
    return text


def _encode(text: str, out_type: int, errors: str, name: str) -> bytes:
    _suppress(errors)
    status, out, raw, data = _encode_text(text, out_type, _POLICY[errors])
    if status not in (0, _ECHAR):
        raise UnicodeError("%s: libtkv ended with status %d" % (name, status))
    if errors == "strict" and raw[0] > 0:
        count, first, _, code, _ = raw
        if data is None:
            start = first // 2
        else:
            pivot = "utf-8" if Type.UTF16BE <= out_type <= Type.UTF16LE_BOM else "utf-16-le"
            start = len(data[:first].decode(pivot, "surrogatepass"))
        raise UnicodeEncodeError(name, text, start, start + 1,
                                 "cannot be encoded (%s; %d such character%s)"
                                 % (_describe(code), count, "" if count == 1 else "s"))
    return out


# ---------------------------------------------------------------------------
# Streams.  Everything incremental goes through _open_text_stream.
# ---------------------------------------------------------------------------

class _PushTextStream:
    """Pieces of input through the library's coder: text comes as the input
    does (all at the end when the type is judged)."""

    def __init__(self, in_type: int, errors: str, name: str):
        self._strict = errors == "strict"
        self._errors = errors
        self._name = name
        self._stream = _native.Stream(in_type, _POLICY[errors])
        self.pending = self._stream.pending

    def push(self, data: Any) -> str:
        status, text, count = self._stream.push(data)
        if status or (count and self._strict):
            self._fail(bytes(data))
        return text

    def end(self) -> str:
        status, _, text, raw = self._stream.end()
        if status == _EUEXPEOD and not self._strict:
            # The character cut off at the end: a substitute like any other.
            return text + ("?" if self._errors == "replace" else "")
        if status != 0 or (self._strict and raw[0] > 0):
            self._raise(b"", status, raw)
        return text

    def _fail(self, piece: bytes) -> None:
        status, _, _, raw = self._stream.end()
        self._raise(piece, status, raw)

    def _raise(self, piece: bytes, status: int, raw: _Raw) -> None:
        # Positions are given within the piece at hand (the input before it is
        # not kept).
        offset = self._stream.offset - len(piece)
        start = min(max(raw[1] - offset, 0), len(piece)) if raw[0] > 0 else len(piece)
        if status >= 64:
            reason = "the input type cannot be decided between " + ", ".join(t.name for t in candidates_of(status))
        elif status == _EUEXPEOD:
            reason = "the input ends inside a character"
        elif status not in (0, _ECHAR):
            raise UnicodeError("%s: libtkv ended with status %d" % (self._name, status))
        else:
            reason = "cannot be decoded (%s at byte %d; %d such character%s)" % (
                _describe(raw[3]), raw[1], raw[0], "" if raw[0] == 1 else "s")
        raise UnicodeDecodeError(self._name, piece, start, min(start + 1, max(len(piece), 1)), reason)


def _open_text_stream(in_type: int, errors: str, name: str) -> _PushTextStream:
    """A decoder of pieces of input into str, as the library converts them."""
    _suppress(errors)
    return _PushTextStream(in_type, errors, name)


# Escape sequences (with at most three intermediate bytes) and the shifts SO
# and SI of the ISO-2022-JP family.
_SHIFT_BYTES = re.compile(rb"\x1b[\x20-\x2f]{0,3}[\x30-\x7e]|[\x0e\x0f]")
_SHIFTING = frozenset(t for t, family in FAMILIES.items() if family == "jis")
# Whether the library takes a sequence as a shift in a type (it writes no
# text for it) rather than as text, asked once per sequence and type.
_TAKEN: Dict[Tuple[int, bytes], bool] = {}
# Shift states met so far, by number: the bytes that enter them.
_STATES: List[bytes] = [b""]
_STATE_NUMBERS: Dict[bytes, int] = {b"": 0}


def _taken(in_type: int, sequence: bytes) -> bool:
    key = (in_type, sequence)
    taken = _TAKEN.get(key)
    if taken is None:
        status, _, text, _ = _native.decode(sequence, in_type, True, _POLICY["replace"])
        taken = _TAKEN[key] = status == 0 and text == ""
    return taken


class _Shifts:
    """The shift state of ISO-2022-JP input that the decoder has converted:
    the last escape sequence the library took and whether SO is in force,
    in the order they came.  The library's coder keeps the state inside;
    this follows the same bytes so that a decoder's state can name it."""

    def __init__(self, in_type: int) -> None:
        self.in_type = in_type
        self.held = b""  # input the coder holds, not yet converted
        self.number = 0

    def follow(self, data: Any, pending: bytes) -> None:
        seen = self.held + bytes(data)
        done = seen[:len(seen) - len(pending)]
        self.held = seen[len(done):]
        if b"\x1b" not in done and b"\x0e" not in done and b"\x0f" not in done:
            return
        state = _STATES[self.number]
        for m in _SHIFT_BYTES.finditer(done):
            b = m.group()
            if not _taken(self.in_type, b):
                continue
            if b == b"\x0e":
                state = state.replace(b"\x0e", b"") + b
            elif b == b"\x0f":
                state = state.replace(b"\x0e", b"")
            else:
                state = b"\x0e" + b if b"\x0e" in state else b
        number = _STATE_NUMBERS.get(state)
        if number is None:
            number = _STATE_NUMBERS[state] = len(_STATES)
            _STATES.append(state)
        self.number = number

    def enter(self, number: int) -> bytes:
        """The bytes that put a fresh decoder in state ``number`` (no text)."""
        self.number = number
        return _STATES[number]


# ---------------------------------------------------------------------------
# Codec classes, one set per type.
# ---------------------------------------------------------------------------

def _codec_info(in_type: int) -> codecs.CodecInfo:
    name = CANONICAL.get(in_type, AUTO_NAME)
    bom = in_type in _BOM_TYPES
    shifting = in_type in _SHIFTING

    def encode(text: str, errors: str = "strict") -> Tuple[bytes, int]:
        if in_type == 0:
            raise UnicodeError("the judging codec %r only decodes: name a type to encode, e.g. 'tkv-utf-8'" % name)
        return _encode(text, in_type, errors, name), len(text)

    def decode(data: Any, errors: str = "strict") -> Tuple[str, int]:
        return _decode(data, in_type, errors, name), len(data)

    class IncrementalEncoder(codecs.IncrementalEncoder):
        # Each piece is converted whole (ISO-2022-JP output returns to ASCII at
        # its end), so that every piece a text file writes is complete: Python's
        # text files never ask for a final piece.  Only the byte-order mark
        # makes a state: it comes before the first piece only.
        def __init__(self, errors: str = "strict"):
            super().__init__(errors)
            _suppress(errors)
            self._started = False

        def encode(self, text: str, final: bool = False) -> bytes:
            if not text:
                return b""
            if in_type == 0:
                return encode(text, self.errors)[0]
            out_type = in_type - 1 if bom and self._started else in_type
            self._started = True
            return _encode(text, out_type, self.errors, name)

        def reset(self) -> None:
            self._started = False

        # As Python's UTF-16 codec: 0 once the mark is written, 2 before.
        def getstate(self) -> int:
            return 0 if self._started else 2

        def setstate(self, state: Union[int, str]) -> None:
            self._started = not state

    class IncrementalDecoder(codecs.IncrementalDecoder):
        def __init__(self, errors: str = "strict"):
            super().__init__(errors)
            self._stream = _open_text_stream(in_type, errors, name)
            self._shifts = _Shifts(in_type) if shifting else None

        def decode(self, data: Any, final: bool = False) -> str:
            text = self._stream.push(data)
            if self._shifts is not None:
                self._shifts.follow(data, self._stream.pending() or b"")
            return text + self._stream.end() if final else text

        def reset(self) -> None:
            self._stream = _open_text_stream(in_type, self.errors, name)
            self._shifts = _Shifts(in_type) if shifting else None

        # The state is the input not yet turned into text, and in the
        # ISO-2022-JP family the number of the shift state it was reached in:
        # a fresh decoder told that state and fed with that input goes on
        # where this one stands.  Judged input is held whole until the end;
        # its state is then only "somewhere inside" (flag 1), which
        # TextIOWrapper never needs to seek back into.
        def getstate(self) -> Tuple[bytes, int]:
            pending = self._stream.pending()
            if pending is None:
                return b"", 1
            return pending, self._shifts.number if self._shifts is not None else 0

        def setstate(self, state: Tuple[bytes, int]) -> None:
            self.reset()
            if self._shifts is not None and state[1]:
                self._stream.push(self._shifts.enter(state[1]))
            if state[0]:
                self.decode(state[0])

    return codecs.CodecInfo(encode, decode, incrementalencoder=IncrementalEncoder,
                            incrementaldecoder=IncrementalDecoder, name=name)


_CACHE: Dict[int, codecs.CodecInfo] = {}


def search(name: str) -> Optional[codecs.CodecInfo]:
    n = _normal(name)
    if n in ("tkv", "tkv-auto"):
        t = 0
    elif n.startswith("tkv-") and n[4:] in _LOOKUP:
        t = _LOOKUP[n[4:]]
    else:
        return None
    info = _CACHE.get(t)
    if info is None:
        info = _CACHE[t] = _codec_info(t)
    return info


_registered = False


def register() -> None:
    global _registered
    if not _registered:
        codecs.register(search)
        _registered = True
