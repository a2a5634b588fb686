#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the program in the
# current folder, where its bank file questions.dat lives.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/scripts/deps.sh"
ensure_packages "${RUNTIME_PACKAGES[@]}"
cmake -S "$here" -B "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DUCH_BUILD_TESTS=OFF -DUCH_BUILD_BENCH=OFF >/dev/null
cmake --build "$here/build/release" --parallel "$(nproc)"
exec "$here/build/release/src/uchebnaya-sistema" "$@"
