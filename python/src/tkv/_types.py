"""Code types, their names and the lookup of a type given by index or name."""

from __future__ import annotations

import enum
from typing import Dict, Optional, Tuple, Union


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
        if self == 0:
            return 0
        # Two unused bits lie between EUC-JIS-2004 (13) and UTF-8 (20).
        return 0x40 << (self - 1) if self <= 13 else 0x200000 << (self - 20)


TypeLike = Union[int, str]

# The name of each type: the formal names the command-line tool accepts.
NAMES: Dict[int, str] = {
    Type.ASCII: "ASCII",
    Type.JIS: "ISO-2022-JP",
    Type.JIS_CP50221: "CP50221",
    Type.JIS_2004: "ISO-2022-JP-2004",
    Type.JIS_3: "ISO-2022-JP-3",
    Type.SJIS: "Shift_JIS",
    Type.SJIS_CP932: "CP932",
    Type.SJIS_2004: "Shift_JIS-2004",
    Type.EUC: "EUC-JP",
    Type.EUC_CP20932: "CP20932",
    Type.EUC_CP51932: "CP51932",
    Type.EUC_MS: "eucJP-ms",
    Type.EUC_2004: "EUC-JIS-2004",
    Type.UTF8: "UTF-8",
    Type.UTF8_BOM: "UTF-8-BOM",
    Type.UTF16BE: "UTF-16BE",
    Type.UTF16BE_BOM: "UTF-16BE-BOM",
    Type.UTF16LE: "UTF-16LE",
    Type.UTF16LE_BOM: "UTF-16LE-BOM",
    Type.UTF32BE: "UTF-32BE",
    Type.UTF32BE_BOM: "UTF-32BE-BOM",
    Type.UTF32LE: "UTF-32LE",
    Type.UTF32LE_BOM: "UTF-32LE-BOM",
}

# The command-line tool's short names.
SHORT_NAMES: Dict[str, int] = {
    "j": 2, "j1": 3, "j2": 4, "j3": 5,
    "s": 6, "s1": 7, "s2": 8,
    "e": 9, "e1": 10, "e2": 11, "e3": 12, "e4": 13,
    "u8": 20, "u8m": 21,
    "ub": 22, "u16b": 22, "ubm": 23, "u16bm": 23,
    "ul": 24, "u16l": 24, "ulm": 25, "u16lm": 25,
    "u32b": 26, "u32bm": 27, "u32l": 28, "u32lm": 29,
}

_BY_NAME: Dict[str, int] = {name.lower(): int(t) for t, name in NAMES.items()}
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

