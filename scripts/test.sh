#!/usr/bin/env bash
# Installs what is missing, builds the project and runs every test through CTest.
# KV_WARNINGS_AS_ERRORS=1 makes every compiler warning fail the build (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default -DCMAKE_COMPILE_WARNING_AS_ERROR="${KV_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build --preset default -- -j2
ctest --preset default
