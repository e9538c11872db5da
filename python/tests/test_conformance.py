"""The table of cases shared by every front end (tests/conformance/cases.json),
through the package's functions: the same bytes, statuses, records and
judgements as the library's own tests and the tool."""

import io
import json
import os

import pytest

import tkv
from conftest import ROOT

with open(ROOT / "tests" / "conformance" / "cases.json", encoding="utf-8") as _f:
    CASES = json.load(_f)

_NEWLINES = {"keep": None, "lf": "LF", "cr": "CR", "crlf": "CRLF"}


def _options(case):
    return dict(from_=case["from"], line_endings=_NEWLINES[case["newline"]], widen_katakana=case["widen"],
                compose=case["compose"], errors=case["errors"])


def _record(record):
    got = {"count": record.count}
    if record.count:
        got.update(first_index=record.first_index, first_code=record.first_code, last_index=record.last_index,
                   last_code=record.last_code)
    return got


# Judged conversions with a hint are the library's and the tool's: convert()
# takes no hint.
CONVERSIONS = [c for c in CASES["conversions"] if c["from"] or not c.get("hint")]


@pytest.mark.parametrize("case", CONVERSIONS, ids=[c["name"] for c in CONVERSIONS])
def test_convert(case, tmp_path):
    data = bytes.fromhex(case["input"])
    want = bytes.fromhex(case["output"])
    if case["result"] == "EUEXPEOD":
        with pytest.raises(tkv.TruncatedInputError) as e:
            tkv.convert(data, case["to"], **_options(case))
        assert e.value.output == want
    elif case["result"] == "ECHAR":
        with pytest.raises(tkv.UnconvertibleError) as e:
            tkv.convert(data, case["to"], **_options(case))
        assert e.value.output == want
        assert _record(e.value.record) == case["record"]
    else:
        assert tkv.convert(data, case["to"], **_options(case)) == want
        # The record, through the file interface, which returns it.
        out = tmp_path / "out"
        result = tkv.convert_file(io.BytesIO(data), os.fspath(out), case["to"], **_options(case))
        assert out.read_bytes() == want
        assert _record(result.record) == case["record"]
        assert (tkv.type_name(result.type) or "Empty") == case["type"]


@pytest.mark.parametrize("case", CASES["detections"], ids=[c["name"] for c in CASES["detections"]])
def test_detect(case):
    d = tkv.detect(bytes.fromhex(case["input"]), hint=case.get("hint"))
    assert [tkv.type_name(t) for t in d.candidates] == case["candidates"]
    assert d.name == (case["type"] if case["type"] != "Empty" else None)
    assert sorted(d.line_endings) == sorted(case["newlines"])
