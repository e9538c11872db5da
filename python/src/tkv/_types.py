"""Code types, their names and the lookup of a type given by index or name."""

from __future__ import annotations

import enum
from typing import Dict, Optional, Tuple, Union

from . import _native


class Type(enum.IntEnum):
    """The library's code types (the values of ``TYPE_*`` in tkv.h)."""

    EMPTY = 0
    ASCII = 1
    JIS = 2
    JIS_CP50221 = 3
    JIS_2004 = 4
    JIS_3 = 5
    SJIS = 6
    SJIS_CP932 = 7
    SJIS_2004 = 8
    EUC = 9
    EUC_CP20932 = 10
    EUC_CP51932 = 11
    EUC_MS = 12
    EUC_2004 = 13
    UTF8 = 20
    UTF8_BOM = 21
    UTF16BE = 22
    UTF16BE_BOM = 23
    UTF16LE = 24
    UTF16LE_BOM = 25
    UTF32BE = 26
    UTF32BE_BOM = 27
    UTF32LE = 28
    UTF32LE_BOM = 29

    @property
    def flag(self) -> int:
        """The type's flag bit, as used in an undecided judgement."""
        return _FLAGS.get(int(self), 0)


TypeLike = Union[int, str]

# The library's registry: every fact about a type that a front end shows or
# accepts (names, family, unit, byte order) comes from it.
_REGISTRY = _native.type_table()

# The formal name of each type ("CP932"), as the tool and every binding show it.
NAMES: Dict[int, str] = {row[0]: row[7] for row in _REGISTRY}

# The command-line tool's short names ("s1"), the second short names of the
# UTF-16 forms ("u16l") included.
SHORT_NAMES: Dict[str, int] = {}
for _row in _REGISTRY:
    if _row[6]:
        SHORT_NAMES[_row[6]] = _row[0]
    for _other in _row[9]:
        if _other.isalnum() and _other.islower():
            SHORT_NAMES[_other] = _row[0]

_FLAGS: Dict[int, int] = {row[0]: row[1] for row in _REGISTRY}

# The forms written with a byte-order mark.
MARKED = frozenset(row[0] for row in _REGISTRY if row[5])

# Family of each type: "ascii", "jis", "sjis", "euc", "utf8", "utf16", "utf32".
FAMILIES: Dict[int, str] = {
    row[0]: ("", "ascii", "jis", "sjis", "euc", "utf8", "utf16", "utf32")[row[2]] for row in _REGISTRY}


def status_name(status: int) -> Optional[str]:
    """The library's name of a status ("EUEXPEOD"), None for an unknown one."""
    return _native.status_name(status)


_BY_NAME: Dict[str, int] = {}
for _row in _REGISTRY:
    for _name in (_row[7], _row[8], *_row[9]):
        _BY_NAME[_name.lower()] = _row[0]
_BY_NAME.update(SHORT_NAMES)

# Types a conversion reads or writes (ASCII is read and written as Shift_JIS).
CONVERTIBLE = frozenset(int(t) for t in Type if t != Type.EMPTY)


def type_index(value: TypeLike, what: str = "type") -> int:
    """The index of a type given by index (int or Type) or name
    (case-insensitive short or formal name).  ValueError for anything that
    names no convertible type."""
    if isinstance(value, str):
        t = _BY_NAME.get(value.lower())
        if t is None:
            raise ValueError("unknown %s name: %r" % (what, value))
        return t
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("%s must be a type index or a name, not %s" % (what, type(value).__name__))
    if value not in CONVERTIBLE:
        raise ValueError("no such %s: %d" % (what, value))
    return int(value)


def type_name(value: int) -> Optional[str]:
    """The formal name of a single type, None for anything else."""
    return NAMES.get(value)


def candidates_of(result: int) -> Tuple[Type, ...]:
    """The types of a judging result: one for a decided type, those whose
    flag is set for an undecided one, none for empty input."""
    if result <= 0:
        return ()
    if result < 64:
        return (Type(result),)
    return tuple(t for t in Type if t != Type.EMPTY and result & t.flag)

