"""Exceptions and the record of unconvertible characters."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Optional, Tuple, Union

from ._types import Type


@dataclass(frozen=True)
class Record:
    """The record of unconvertible characters of one conversion.

    ``first_index`` and ``last_index`` are 0-based byte offsets in the input;
    ``first_code`` and ``last_code`` the UTF-16 value of a character the
    target lacks, or the input code of one that could not be decoded.  All
    four are None when ``count`` is 0."""

    count: int = 0
    first_index: Optional[int] = None
    last_index: Optional[int] = None
    first_code: Optional[int] = None
    last_code: Optional[int] = None

    @classmethod
    def _from_native(cls, raw: Tuple[int, int, int, int, int]) -> "Record":
        count, first_index, last_index, first_code, last_code = raw
        if count <= 0:
            return cls()
        return cls(count, first_index, last_index, first_code, last_code)

    def __bool__(self) -> bool:
        return self.count > 0


class Error(Exception):
    """Base class of the errors raised by tkv."""


class UndecidedError(Error, ValueError):
    """The input type could not be decided: several candidates remain.
    Pass ``from_`` to read it as one of them."""

    def __init__(self, candidates: Tuple[Type, ...]):
        self.candidates = candidates
        names = ", ".join(t.name for t in candidates) or "none"
        super().__init__("the input type cannot be decided between: %s" % names)


class UnconvertibleError(Error, ValueError):
    """Some characters could not be converted (``errors="strict"``).

    The whole input was converted all the same; ``output`` holds the result
    with the substitutes, ``record`` where the characters were."""

    def __init__(self, record: Record, output: Union[bytes, str, None] = None):
        self.record = record
        self.output = output
        super().__init__(
            "%d character%s could not be converted (first at byte %d, code %04x; last at byte %d, code %04x)"
            % (record.count, "" if record.count == 1 else "s", record.first_index or 0, record.first_code or 0,
               record.last_index or 0, record.last_code or 0))

    @property
    def count(self) -> int:
        return self.record.count

    @property
    def first_index(self) -> Optional[int]:
        return self.record.first_index

    @property
    def last_index(self) -> Optional[int]:
        return self.record.last_index

    @property
    def first_code(self) -> Optional[int]:
        return self.record.first_code

    @property
    def last_code(self) -> Optional[int]:
        return self.record.last_code


class TruncatedInputError(Error, ValueError):
    """The input ends inside a character.  ``output`` holds everything
    converted before it."""

    def __init__(self, output: Union[bytes, str, None] = None):
        self.output = output
        super().__init__("the input ends inside a character")
