#!/usr/bin/env bash
# Installs what is missing, builds and runs every test with CTest.
#   ./test.sh             the ordinary build
#   ./test.sh --sanitize  also the AddressSanitizer + UndefinedBehaviorSanitizer build
# With CI=true the sanitizer build runs too.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/scripts/deps.sh"
. "$here/scripts/test_postgres.sh"
ensure_packages "${RUNTIME_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

sanitize=0
[ "${CI:-}" = "true" ] && sanitize=1
for arg in "$@"; do
    case "$arg" in
        --sanitize) sanitize=1 ;;
        *) echo "unknown option: $arg" >&2; exit 2 ;;
    esac
done

export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"

# Every C++ file as .clang-format lays it out: a file that is not fails the run
# before anything is built.
(cd "$here" && find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run -Werror)

build_and_test() { # folder, extra cmake options...
    local dir="$1"; shift
    cmake -S "$here" -B "$dir" -DUCH_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" --parallel "$jobs"
    (cd "$dir" && ctest --output-on-failure --parallel "$jobs")
}

# The journal tests run against a throw-away PostgreSQL server as well as SQLite.
start_test_postgres
trap stop_test_postgres EXIT

build_and_test "$here/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "$sanitize" -eq 1 ]; then
    # The runtime's own tracking of the thread-local storage of libraries loaded
    # while running (Qt's image plugins, the pages library) can meet a slot that
    # was never filled and crash the leak check at exit, depending on how the
    # test program happens to be laid out; leaks are still checked, that storage
    # is not scanned.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0"
    export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    build_and_test "$here/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DUCH_SANITIZE=ON -DUCH_BUILD_BENCH=OFF
fi
