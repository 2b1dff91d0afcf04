#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Each build has its own folder under
# build/; the test builds carry the file layer's failure hook and can be neither installed nor
# packaged, and build/release (scripts/start.sh) is left alone. The stages, each timed (the
# durations are printed as each ends and together at the end):
#   0. the formatting of every source file (clang-format, .clang-format),
#   1. the GoogleTest suites and the window tests (build/tests: gcc, warnings as errors),
#   2. the release package (build/package) as a user gets it: its file list, no trace of the
#      failure hook in its programs, and a minimal Debian 12 root made for the check where it
#      installs with what it declares and both programs start (scripts/package-check.sh). The
#      root is made from the mirror while the sanitizer build of stage 3 compiles: the one
#      waits on the network and the disk, the other on the processors;
#   3. the same suites built with clang, AddressSanitizer and UndefinedBehaviorSanitizer,
#   4. the package installed on this machine (and removed again however the run ends), once
#      the check of stage 2 passed: its menu entry and metadata validate, and the installed
#      window program protects and restores a folder on a virtual display (pictures of every
#      window in build/package/pictures),
#   5. the Windows build (MinGW-w64) of the core and kestravuna-cli, its tests under Wine, the
#      statically linked kestravuna-cli.exe without the hook, and folders protected on one
#      platform restored on the other with the installed kestravuna-cli
#      (scripts/windows-test.sh),
#   6. the suites that run threads of their own (protect checks its container and the encoder
#      codes on a second thread) built with clang and ThreadSanitizer; the sweeps that kill a
#      process at every file change test no thread and stay with the other builds,
#   7. every libFuzzer target of the ASan build for a bounded time (KESTRAVUNA_FUZZ_SECONDS,
#      default 60), two at a time.
# Every build compiles through ccache, whose cache lives outside the checkout (CCACHE_DIR,
# default /var/cache/kestravuna/ccache as root, else ~/.cache/kestravuna-ccache), so a fresh
# clone on a machine that ran the tests before compiles only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build test
jobs=$(nproc)
fuzz_seconds=${KESTRAVUNA_FUZZ_SECONDS:-60}

# The compiler cache: CMake takes these variables as every build folder's compiler launcher,
# the cross build's included. Paths below the checkout count relative to it, so that clones in
# other folders share the cache.
if [[ $(id -u) -eq 0 ]]; then default_cache=/var/cache/kestravuna/ccache; else
  default_cache=${XDG_CACHE_HOME:-$HOME/.cache}/kestravuna-ccache; fi
export CCACHE_DIR=${CCACHE_DIR:-$default_cache} CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
mkdir -p "$CCACHE_DIR"
ccache --zero-stats >/dev/null

# Stage timing: `stage NAME` ends the stage before it and starts NAME.
stage_names=() stage_seconds=() stage_name= stage_start=$(date +%s) run_start=$(date +%s)
end_stage() {
  [[ -n "$stage_name" ]] || return 0
  local took=$(($(date +%s) - stage_start))
  stage_names+=("$stage_name") stage_seconds+=("$took")
  printf '== %s: %d min %02d s\n' "$stage_name" $((took / 60)) $((took % 60))
  stage_name=
}
stage() {
  end_stage
  stage_name=$1 stage_start=$(date +%s)
  echo "== $1"
}
stage_summary() {
  local status=$1
  end_stage
  echo "== stage times"
  local i
  for i in "${!stage_names[@]}"; do
    printf '  %4d s  %s\n' "${stage_seconds[$i]}" "${stage_names[$i]}"
  done
  local total=$(($(date +%s) - run_start))
  printf '  %4d s  in all (%d min %02d s)%s\n' "$total" $((total / 60)) $((total % 60)) \
    "$( ((status == 0)) || echo ", ended by a failure")"
  echo "compiler cache: $(ccache --print-stats 2>/dev/null | awk -F'\t' '$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 } $1 == "cache_miss" { misses = $2 } END { printf "%d hits, %d misses", hits, misses }')"
}

# What the run leaves to undo, however it ends: the package check in the background, the
# package installed on this machine.
package_check= package_installed=
finish() {
  local status=$?
  [[ -z "$package_check" ]] || kill -- "-$package_check" 2>/dev/null || true
  [[ -z "$package_installed" ]] || remove_package || true
  stage_summary "$status"
}
remove_package() { DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq kestravuna; }
trap finish EXIT

stage "formatting"
if ! git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror; then
  echo "clang-format would change the files above: run"
  echo "  git ls-files '*.cpp' '*.h' | xargs clang-format -i"
  exit 1
fi
echo "formatting: every file as clang-format writes it"

stage "test build and tests"
cmake -S . -B build/tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRAVUNA_WERROR=ON -DKESTRAVUNA_TESTS=ON -DKESTRAVUNA_FAULT_INJECTION=ON
cmake --build build/tests -j "$jobs"
ctest --test-dir build/tests --output-on-failure -j "$jobs"

stage "release package and its check in a minimal Debian 12 root (made in the background)"
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRAVUNA_WERROR=ON \
  -DKESTRAVUNA_TESTS=OFF -DKESTRAVUNA_FAULT_INJECTION=OFF
cmake --build build/package -j "$jobs"
(cd build/package && rm -f ./*.deb && cpack)
# The search for the hook finds it where it is, so its absence from the package means something.
bash scripts/check-fault-hook.sh present build/tests/cli/kestravuna-cli
package_log=build/package/package-check.log
# In a process group of its own, so that a failing run ends it with everything it started.
setsid bash scripts/package-check.sh build/package/kestravuna_*.deb >"$package_log" 2>&1 &
package_check=$!

stage "sanitizer build (ASan + UBSan) and tests"
CC=clang CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRAVUNA_WERROR=ON -DKESTRAVUNA_SANITIZE=ON -DKESTRAVUNA_FUZZ=ON -DKESTRAVUNA_FAULT_INJECTION=ON
cmake --build build/sanitize -j "$jobs"
# The sweeps' second round on an exFAT image stays with the first stage: it tests the file
# system, and the code it reaches there (named staging files, substitute names) runs under the
# sanitizers in the volume tests on exFAT and NTFS images.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs" -E '^InterruptionSweepsOnExfat$'

stage "the package check in the minimal Debian 12 root (waiting for it)"
package_status=0
wait "$package_check" || package_status=$?
package_check=
cat "$package_log"
if ((package_status != 0)); then
  echo "the package check failed (status $package_status): the package is not installed here"
  exit 1
fi

stage "the package installed on this machine: its files validate, the window program runs"
package_installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ./build/package/kestravuna_*.deb
desktop-file-validate /usr/share/applications/org.example.Kestravuna.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.example.Kestravuna.metainfo.xml
bash scripts/window-smoke.sh /usr/bin/kestravuna build/package/pictures

stage "Windows build, its tests under Wine, and the round trip with the installed kestravuna-cli"
bash scripts/windows-test.sh /usr/bin/kestravuna-cli
package_installed=
remove_package

stage "ThreadSanitizer build and the tests that run threads"
# The window tests stay out: Qt's libraries are not built for ThreadSanitizer. The sweeps that
# kill a run at every file change, or fail several changes in a row, and the restore of
# thousands of files killed at random changes, start one process per point and test no thread;
# the sweep that kills while both threads work stays, and so does
# the one that stops runs by signals, which reach whichever thread works. Their second round on
# an exFAT image tests the file system, not threads, and stays out as a whole.
CC=clang CXX=clang++ cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRAVUNA_WERROR=ON -DKESTRAVUNA_THREAD_SANITIZE=ON -DKESTRAVUNA_FAULT_INJECTION=ON \
  -DKESTRAVUNA_APP=OFF
cmake --build build/tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -j "$jobs" \
  -E 'InterruptionTest\.((Protect|Restore)KilledAtEveryFileChangeLosesNothing|ProtectAndRestoreWithFailingFileChangesInARowLoseNothing)|OpenFileLimitTest\.ARestoreKilled|InterruptionSweepsOnExfat'

stage "fuzz targets, ${fuzz_seconds}s each, two at a time"
# Runs one target; its verdict goes to its log's last line.
fuzz_one() {
  local fuzzer=$1 name corpus log dir
  name=$(basename "$fuzzer")
  corpus=build/sanitize/fuzz-corpus/$name
  mkdir -p "$corpus"
  local seeds=()
  for dir in */fuzz/seeds/"$name"; do [[ -d "$dir" ]] && seeds+=("$dir"); done
  log=build/sanitize/fuzz-$name.log
  if "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="build/sanitize/fuzz-$name-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    echo "fuzz $name: clean ($(grep -o 'Done [0-9]* runs' "$log" | tail -1))"
  else
    echo "fuzz $name: FAILED"; tail -n 60 "$log"
  fi
}
fuzzers=()
for fuzzer in build/sanitize/fuzzers/*; do [[ -x "$fuzzer" ]] && fuzzers+=("$fuzzer"); done
((${#fuzzers[@]})) || { echo "fuzz: no targets in build/sanitize/fuzzers"; exit 1; }
fuzz_results=build/sanitize/fuzz-results.log
: >"$fuzz_results"
running=0
for fuzzer in "${fuzzers[@]}"; do
  if ((running == 2)); then wait -n || true; running=$((running - 1)); fi
  fuzz_one "$fuzzer" >>"$fuzz_results" &
  running=$((running + 1))
done
wait
cat "$fuzz_results"
passed=$(grep -c ': clean (' "$fuzz_results" || true)
failed=$(grep -c ': FAILED$' "$fuzz_results" || true)
echo "fuzz: $passed passed, $failed failed"
((failed == 0 && passed == ${#fuzzers[@]}))
