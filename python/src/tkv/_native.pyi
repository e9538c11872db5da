# The extension module (src/native.cpp): libtkv called directly.
from typing import Any, Optional, Tuple

# (count, first index, last index, first code, last code)
_Record = Tuple[int, int, int, int, int]

VERSION: float

def judge(data: Any, hint: int, line_endings: bool) -> Tuple[int, int]: ...
def convert(data: Any, in_type: int, out_type: int, force: bool, ltype: int, widen: bool, compose: bool,
            suppress: bool) -> Tuple[int, int, bytes, _Record]: ...
def decode(data: Any, in_type: int, force: bool, suppress: bool) -> Tuple[int, int, Optional[str], _Record]: ...
def convert_file(src: bytes, fd: int, in_type: int, out_type: int, force: bool, ltype: int, widen: bool,
                 compose: bool, suppress: bool) -> Tuple[int, int, _Record, int]: ...
