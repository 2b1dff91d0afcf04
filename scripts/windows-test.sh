#!/usr/bin/env bash
# The Windows build: cross-builds the core libraries, kestravuna-cli, the window program
# kestravuna.exe and their tests for 64-bit Windows with MinGW-w64, runs the tests under Wine in
# a throw-away prefix with one Wine server for the whole run, builds the release programs
# (linked statically, without the failure hook), the installer and the zip, checks that a folder protected on one
# platform restores on the other, both ways, and drives the window program and the installer
# on a virtual display, where the tests that make the program's windows run as well.
# Usage: scripts/windows-test.sh LINUX_CLI
set -euo pipefail
cd "$(dirname "$0")/.."
linux_cli=$(realpath "$1")
jobs=$(nproc)
bash scripts/install-deps.sh windows

export WINEPREFIX=$PWD/build/windows/wine-prefix WINEDEBUG=-all LANG=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or browser engine to install
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# One server for every test: otherwise each program starts its own, seconds apiece. It starts
# Wine's background services now, away from any pipe: started by the first test program, they
# would hold its output pipe open until the server ends. A fresh server is started on the
# finished prefix, since services that started while the prefix was being made can leave the
# session without its C: drive.
start_wine() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w
  "$wineserver" -p
  "$wine" wineboot --init </dev/null >/dev/null 2>&1
}
trap '"$wineserver" -k 2>/dev/null || true' EXIT
start_wine  # makes the prefix
# The designed fonts ("MS Sans Serif", the "Marlett" close symbol) for the window program.
cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
start_wine

windows_build() {  # build folder, then cache settings
  local folder=$1; shift
  cmake -S . -B "$folder" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DKESTRAVUNA_WERROR=ON "$@"
  cmake --build "$folder" -j "$jobs"
}

echo "-- tests"
# The slowest test (ten thousand files through an encrypted container) takes about 3 minutes
# under Wine, and up to 4 on a busy machine: one that runs 8 minutes has hung.
windows_build build/windows/tests -DKESTRAVUNA_TESTS=ON -DKESTRAVUNA_FAULT_INJECTION=ON \
  -DKESTRAVUNA_TEST_TIMEOUT=480
# These make symbolic links, which Wine does not implement (on Windows they need a privilege
# or developer mode); they run on Linux.
needs_symbolic_links=(
  ZarLZFileErrors.DestinationThatIsTheSourceIsRefusedAndTheSourceKept
  UnpackArchiveTest.NeverOverwritesWhatDiffersFromTheArchivedCopy
  PackFolderTest.WhichEntriesArePacked
  ProtectorTest.FailuresBeforeTheDeletionLeaveEveryFile
)
# The sweep that fails several file changes in a row checks the runs' own clean-up, which is
# the same code on both systems; under Wine, where every process start is slow, it would take
# minutes more. The sweep that fails one change at a time runs here.
linux_only=(
  'Containers/InterruptionTest.ProtectAndRestoreWithFailingFileChangesInARowLoseNothing/.*'
)
exclude=$(IFS='|'; echo "^(${needs_symbolic_links[*]}|${linux_only[*]})\$")
# Wine's session now and then goes wrong: a program ends at once printing nothing, or the C:
# drive is gone for every program after it (seen in CI; each of those tests passes on a fresh
# server). Only such a fault earns a second run, by name, on a fresh server: a failed test that
# printed nothing at all, or any failed test when the session has lost its C: drive. A test
# that printed its own failure on a healthy session fails the stage at once, as does one that
# hung. The log counts and names the retries.
log=build/windows/tests/ctest.log
failed_tests=build/windows/tests/Testing/Temporary/LastTestsFailed.log
test_log=build/windows/tests/Testing/Temporary/LastTest.log
# What the named test printed, from CTest's log of the last run.
output_of() {
  awk -v name="$1" '
    $0 ~ /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); current = ($0 == name); next }
    current && /^Output:$/ { getline; inside = 1; next }
    inside && /^<end of output>$/ { inside = 0; current = 0; next }
    inside { print }' "$test_log"
}
# Whether the session still has its C: drive: cmd.exe lives there.
drive_present() {
  local probe=build/windows/tests/drive-probe.txt
  "$wine" cmd /c 'if exist C:\windows\system32 (echo drive-present)' </dev/null >"$probe" 2>&1 || true
  grep -q drive-present "$probe"
}
if ! ctest --test-dir build/windows/tests --output-on-failure -j "$jobs" -E "$exclude" | tee "$log"; then
  hung=$(grep -oE 'Test +#[0-9]+: [^ ]+ .*\*\*\*Timeout' "$log" | awk '{ print $3 }' | paste -sd' ')
  if [[ -n "$hung" ]]; then
    echo "under Wine, these tests hung (480 s) and are not run again: $hung" >&2
    exit 1
  fi
  mapfile -t failed < <(cut -d: -f2- "$failed_tests")
  if drive_present; then
    session="the session kept its C: drive"
    for name in "${failed[@]}"; do
      if [[ -n "$(output_of "$name" | tr -d '[:space:]')" ]]; then
        echo "under Wine, $name failed with output of its own ($session): no retry" >&2
        exit 1
      fi
    done
  else
    session="the session lost its C: drive"
  fi
  count=${#failed[@]}
  listed=${failed[*]}
  names=$(printf '%s\n' "${failed[@]}" | sed 's/[][\\.^$*+?(){}|]/\\&/g' | paste -sd'|')
  echo "-- under Wine ($session), on a fresh server: the $count failed tests once more"
  start_wine
  ctest --test-dir build/windows/tests --output-on-failure -R "^($names)\$"
  echo "under Wine, retries: $count tests passed only when run again on a fresh server ($session): $listed"
else
  echo "under Wine, retries: none, every test passed at its first run"
fi

echo "-- release kestravuna-cli.exe, kestravuna.exe, the installer and the zip"
windows_build build/windows/release -DKESTRAVUNA_TESTS=OFF -DKESTRAVUNA_FAULT_INJECTION=OFF
cmake --build build/windows/release --target installer windows_zip
exe=build/windows/release/cli/kestravuna-cli.exe
window_exe=build/windows/release/app/win32/kestravuna.exe
# Linked statically: only DLLs of the system itself.
for program in "$exe" "$window_exe"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$program" | awk '/DLL Name/ { print tolower($3) }' | sort -u)
  for dll in $dlls; do
    case "$dll" in
      kernel32.dll | msvcrt.dll | shell32.dll | user32.dll | advapi32.dll | ws2_32.dll) ;;
      gdi32.dll | comctl32.dll | msimg32.dll | ole32.dll) ;;
      *) echo "$(basename "$program") needs $dll beside it" >&2; exit 1 ;;
    esac
  done
  echo "$(basename "$program") imports only: $(echo $dlls)"
done
# What users get never carries the failure hook; the test build's program shows that the search
# finds it.
bash scripts/check-fault-hook.sh present build/windows/tests/cli/kestravuna-cli.exe
bash scripts/check-fault-hook.sh absent "$exe" "$window_exe"

echo "-- protected on one platform, restored on the other"
bash scripts/windows-round-trip.sh "$linux_cli" "$exe"

echo "-- the password typed at a Windows console, an umlaut included, and Ctrl-C during a run"
start_wine
console_work=$(mktemp -d)
python3 cli/tests/wine_console_prompt.py "$wine" "$exe" "$console_work" \
  build/windows/tests/cli/kestravuna-cli.exe
rm -rf "$console_work"

echo "-- the window program and the installer, driven on a virtual display"
"$wineserver" -k
"$wineserver" -w
bash scripts/windows-gui-test.sh "$window_exe" build/windows/pictures \
  build/windows/release/Kestravuna-Setup-*.exe

echo "-- the tests that make the program's windows, on a virtual display"
# Without a display Wine makes no windows, so the test run above skipped them; here a skip fails.
# Their output goes to a file: a pipe would stay open as long as the Wine server started here.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
log=build/windows/tests/on-display.log
if ! xvfb-run -a -s "-screen 0 1024x768x24" "$wine" \
     build/windows/tests/app/win32/win32_window_tests.exe --gtest_filter='OnDisplayTest.*' \
     </dev/null >"$log" 2>&1 || grep -q '^\[  SKIPPED \]' "$log"; then
  cat "$log"
  echo "the window tests on a virtual display failed" >&2
  exit 1
fi
"$wineserver" -k 2>/dev/null || true
echo "on a virtual display: $(grep -E '^\[  PASSED  \]' "$log")"
