#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (with sfx.exe,
# the Windows extractor, and its tests under Wine), then the build with
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, a
# warning-free Release build with clang, the Debian package, then short
# fuzz runs of the Deflate decoder and of the whole extractor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/lib.sh

jobs=$JOBS  # JOBS=N for fewer; every core by default
passed=0
failed=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Runs ctest in a build folder (further arguments go to ctest) and adds its
# counts to the totals.
run_ctest() {
  local status=0 dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log" || status=$?
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1 || true)
  if [ -n "$line" ]; then
    bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  else
    failed=$((failed + 1))
  fi
  return $status
}

status=0
sfx_configure tests build
cmake --build build -j "$jobs"
run_ctest build -LE wine || status=1

# The Windows stage: sfx.exe and the Windows layer's tests run under Wine
# (64-bit) in a fresh prefix on a headless X display of their own.
if [ ! -f build/win32/bin/sfx.exe ]; then
  echo "test: Windows stage skipped: mingw-w64 is not installed (scripts/setup.sh installs it)"
elif ! command -v wine >/dev/null || ! command -v Xvfb >/dev/null; then
  echo "test: Windows stage skipped: Wine or Xvfb is not installed (scripts/setup.sh installs them)"
else
  windows_start=$(date +%s)
  source platform/win32/wine_session.sh
  trap 'wine_session_stop; rm -f "$log"' EXIT
  if wine_session_start; then
    run_ctest build/win32 || status=1
    run_ctest build -L wine || status=1
  else
    failed=$((failed + 1))
    status=1
  fi
  wine_session_stop
  echo "test: Windows stage: $(($(date +%s) - windows_start)) s after the build (sfx.exe $(stat -c %s build/win32/bin/sfx.exe) bytes)"
fi

sfx_configure sanitize build-asan -DSFX_WINDOWS=OFF
cmake --build build-asan -j "$jobs"
run_ctest build-asan || status=1

# The build a packager makes, with the other compiler: Release with clang,
# the programs only, any warning an error.
if CC=clang CXX=clang++ sfx_configure programs build-clang -DSFX_WERROR=ON -DSFX_WINDOWS=OFF &&
  cmake --build build-clang -j "$jobs"; then
  passed=$((passed + 1))
else
  echo "test: the clang Release build failed or warned"
  failed=$((failed + 1))
  status=1
fi

# The Debian package installs and its mksfx builds a working archive.
if [ "$(id -u)" -eq 0 ] && [ "${SFXKIT_PACKAGE_INSTALL:-1}" != 0 ]; then
  echo "test: the package test installs sfxkit on this machine with dpkg -i, then removes it (SFXKIT_PACKAGE_INSTALL=0 leaves that out)"
fi
if bash scripts/package_test.sh; then passed=$((passed + 1)); else failed=$((failed + 1)); status=1; fi

if [ -x scripts/fuzz.sh ]; then
  if bash scripts/fuzz.sh 60; then passed=$((passed + 1)); else failed=$((failed + 1)); status=1; fi
fi
if [ -x scripts/fuzz_extract.sh ]; then
  if bash scripts/fuzz_extract.sh 30; then passed=$((passed + 1)); else failed=$((failed + 1)); status=1; fi
fi

echo "tests: $passed passed, $failed failed"
exit $status
