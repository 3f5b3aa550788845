#!/usr/bin/env bash
# Tests the Windows build under Wine: the suite's in-process tests through
# ctest (build-windows), then the process tests of the .exe files, driven from
# Linux (build/tests/windows_process_tests).
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEPREFIX="$PWD/build-windows/wine"
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

# One persistent server for all the runs: a server started and stopped for
# each program costs some 2.5 s a run. A new prefix takes some seconds to make.
"$wineserver" -p >/dev/null 2>&1 || true
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
scripts/wine_run.sh wineboot --init

ctest --preset windows -j"${JOBS:-$(nproc)}"
build/tests/windows_process_tests --gtest_filter='FatalErrors.*:ReferenceRun.*:ReferenceVerify.*:WindowsProgram.*'

# Wine's desktop process keeps the display of the program that started it, so
# the window tests, on an X server of their own, start a new server session.
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w >/dev/null 2>&1 || true
# Left out: resizing the window from outside (with no window manager Wine
# keeps its own size) and the no-display message (the same code as on Linux,
# its line ending in CR LF there).
build/tests/windows_process_tests --gtest_filter='WindowTest.Shows*:WindowTest.Shift*'
