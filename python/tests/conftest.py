"""Shared helpers: the tkv command-line tool as the reference for the
library's own results, and the repository's test data."""

import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

import tkv

ROOT = Path(__file__).resolve().parents[2]

# Every type a conversion can write, by the tool's short name.
TOOL_NAMES = {
    2: "j", 3: "j1", 4: "j2", 5: "j3", 6: "s", 7: "s1", 8: "s2", 9: "e", 10: "e1", 11: "e2", 12: "e3", 13: "e4",
    20: "u8", 21: "u8m", 22: "ub", 23: "ubm", 24: "ul", 25: "ulm", 26: "u32b", 27: "u32bm", 28: "u32l",
    29: "u32lm",
}

# The tool's names of the types in its judging output.
TOOL_TYPE_NAMES = {
    "ascii": 1, "iso-2022-jp": 2, "cp50221": 3, "iso-2022-jp-2004": 4, "iso-2022-jp-3": 5, "shift_jis": 6,
    "cp932": 7, "shift_jis-2004": 8, "euc-jp": 9, "cp20932": 10, "cp51932": 11, "eucJP-ms": 12,
    "euc-jis-2004": 13, "utf-8": 20, "utf-8_bom": 21, "utf-16be": 22, "utf-16be_bom": 23, "utf-16le": 24,
    "utf-16le_bom": 25, "utf-32be": 26, "utf-32be_bom": 27, "utf-32le": 28, "utf-32le_bom": 29,
}

_RECORD = re.compile(r"\((\d+) characters: start (\d+) ([0-9a-f]+): end (\d+) ([0-9a-f]+)\)")


def _find_tool():
    given = os.environ.get("TKV_TOOL")
    if given:
        return given
    for build in sorted((ROOT / "build").glob("*/cli/tkv")):
        if os.access(build, os.X_OK):
            return str(build)
    return shutil.which("tkv")


class Tool:
    """Runs the tkv tool, which calls the same library directly."""

    def __init__(self, path):
        self.path = path

    def judge(self, path):
        """(candidate types, line-ending kinds or None when unknown)."""
        out = subprocess.run([self.path, "-l", "-q", str(path)], capture_output=True, check=False).stdout
        line = out.decode().rstrip("\n")
        names, _, endings = line.rpartition(" ")
        if names == "":
            return frozenset(), frozenset()
        types = frozenset(TOOL_TYPE_NAMES[n] for n in names.split(", ") if n != "Empty")
        if endings == "CR,LF-unknown":
            kinds = None
        elif endings == "LF,CR-nothing":
            kinds = frozenset()
        else:
            kinds = frozenset(k.replace("CR/LF", "CRLF") for k in endings.split(","))
        return types, kinds

    def convert(self, path, to, from_=None, options=()):
        """(exit status, output bytes, record or None, stderr)."""
        argv = [self.path, "-E", "-v"]
        if from_ is not None:
            argv += ["-s", TOOL_NAMES[from_], "-f"]
        argv += ["-d", TOOL_NAMES[to], *options, str(path)]
        p = subprocess.run(argv, capture_output=True, check=False)
        err = p.stderr.decode("utf-8", "replace")
        m = _RECORD.search(err)
        record = None
        if m:
            count, first, first_code, last, last_code = m.groups()
            # The tool prints 1-based positions.
            record = tkv.Record(int(count), int(first) - 1, int(last) - 1, int(first_code, 16), int(last_code, 16))
        return p.returncode, p.stdout, record, err


@pytest.fixture(scope="session")
def tool():
    path = _find_tool()
    if not path or not os.access(path, os.X_OK):
        if os.environ.get("TKV_TOOL"):
            pytest.fail("TKV_TOOL=%s is not an executable" % os.environ["TKV_TOOL"])
        pytest.skip("the tkv tool is not built (set TKV_TOOL)")
    return Tool(path)


def data_files():
    """The repository's test texts in every encoding."""
    dirs = [ROOT / "tests" / "data" / "convert", ROOT / "tests" / "data" / "legacy", ROOT / "tests" / "data" / "judge",
            ROOT / "data" / "samples"]
    files = []
    for d in dirs:
        files += sorted(p for p in d.iterdir() if p.is_file() and p.suffix != ".py")
    return files
