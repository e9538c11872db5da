"""Fixtures for the extension's tests: a DuckDB connection (the Python
package of the pinned version) with the extension loaded, and the tkv tool
as the reference for judging and conversion."""
import os
import re
import subprocess
from typing import List, Tuple

import duckdb
import pytest

EXTENSION = os.environ.get("TKV_DUCKDB_EXTENSION", "")
TOOL = os.environ.get("TKV_TOOL", "")


@pytest.fixture(scope="session")
def extension() -> str:
    if not os.path.isfile(EXTENSION):
        pytest.fail("TKV_DUCKDB_EXTENSION does not name the built extension: %r" % EXTENSION)
    return EXTENSION


def connect(extension: str) -> duckdb.DuckDBPyConnection:
    c = duckdb.connect(config={"allow_unsigned_extensions": "true"})
    c.execute("LOAD '%s'" % extension.replace("'", "''"))
    return c


@pytest.fixture
def con(extension):
    c = connect(extension)
    yield c
    c.close()


def run_tool(*args: str, data: bytes = b"", ok=(0,)) -> bytes:
    if not os.access(TOOL, os.X_OK):
        pytest.fail("TKV_TOOL does not name the tkv tool: %r" % TOOL)
    done = subprocess.run([TOOL, "-E", *args], input=data, stdout=subprocess.PIPE)
    assert done.returncode in ok, (args, done.returncode)
    return done.stdout


def tool_convert(data: bytes, src: str, dst: str) -> bytes:
    """The tool's conversion of data read as src (forced) into dst; it exits
    with 1 when characters became the substitute."""
    return run_tool("-s", src, "-f", "-d", dst, data=data, ok=(0, 1))


def tool_type_names() -> List[Tuple[List[str], str]]:
    """The names of each type as the tool's usage lists them: (short names,
    formal name)."""
    usage = subprocess.run([TOOL, "--help", "-E"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout.decode()
    types = []
    for line in usage.splitlines():
        m = re.match(r"^ {4}((?:[a-z0-9]+, +)+)(\S+)", line)
        if m:
            types.append(([s.strip() for s in m.group(1).split(",") if s.strip()], m.group(2)))
    assert len(types) >= 20, usage
    return types
