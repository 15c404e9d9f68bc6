#!/usr/bin/env bash
# Runs a Windows program under Wine for the tests (ctest's emulator for the
# Windows build): in the session that scripts/test.sh made, or else in a
# session of its own for this one run.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
  source "$(dirname "$0")/wine_session.sh"
  trap wine_session_stop EXIT
  wine_session_start
  status=0
  wine "$@" || status=$?
  exit $status
fi
exec wine "$@"
