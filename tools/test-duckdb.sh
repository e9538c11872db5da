#!/usr/bin/env bash
# Builds the DuckDB extension and runs its tests: `cmake --workflow --preset
# duckdb` fetches the pinned DuckDB (duckdb/DUCKDB_VERSION) with pip into a
# virtual environment under build/duckdb, compiles the extension against the
# headers of that version's source distribution, and runs the tests with its
# Python package.
set -euo pipefail
cd "$(dirname "$0")/.."

TKV_SETUP_EXTRA="${TKV_SETUP_EXTRA:-} python3-venv" tools/setup-debian.sh
cmake --workflow --preset duckdb
