"""Appends the metadata DuckDB reads from the end of an extension file.

The last 512 bytes of the file are eight fields of 32 bytes, last field
first, then a signature of 256 bytes (zeros: the extension is unsigned and
loads with allow_unsigned_extensions).  The fields: "4" (the format), the
platform, the DuckDB version the extension was built for, the extension's
own version and the ABI type ("CPP": built against DuckDB's C++ interface,
so the version must equal the loading DuckDB's exactly).  Before them comes
a WebAssembly custom-section header, which DuckDB writes on every platform.

usage: metadata.py FILE PLATFORM DUCKDB_VERSION EXTENSION_VERSION
"""
import sys


def field(text: str) -> bytes:
    data = text.encode("ascii")
    if len(data) > 32:
        raise SystemExit("metadata field too long: %r" % text)
    return data + b"\0" * (32 - len(data))


def main() -> None:
    path, platform, duckdb_version, extension_version = sys.argv[1:5]
    fields = ["4", platform, duckdb_version, extension_version, "CPP", "", "", ""]
    # Section id 0, payload length 531 (LEB128), name length 16, the name,
    # then the length of the content, 512 (LEB128).
    header = b"\0" + bytes([0x93, 0x04, 16]) + b"duckdb_signature" + bytes([0x80, 0x04])
    footer = b"".join(field(f) for f in reversed(fields)) + b"\0" * 256
    with open(path, "ab") as out:
        out.write(header + footer)


if __name__ == "__main__":
    main()
