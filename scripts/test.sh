#!/usr/bin/env bash
# Installs what is missing, builds the project and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -- -j2
ctest --preset default
