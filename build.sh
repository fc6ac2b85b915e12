#!/usr/bin/env bash
# Build, test and run the system.
#   ./build.sh build   configure and build both trees
#   ./build.sh test    build both trees (and one test program without sanitizers) and run every test
#                      (native, then win64 under Wine)
#   ./build.sh run     build and start the console on its own first-run kit in build/run
#   ./build.sh pictures
#                      run the window suites that take pictures twice and compare the two runs'
#                      pictures byte for byte
#   ./build.sh bench [COUNT] [--median N] [--sqlite-tuned]
#                      build the benchmark optimised (build/release) and run it against SQLite;
#                      --median N runs each side N times and prints each line's median; --sqlite-tuned adds
#                      SQLite as its users tune it as a second ratio column
set -euo pipefail

root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
cmd=${1:-build}

packages=(cmake ninja-build g++ ccache zlib1g-dev libjpeg-dev googletest libgtest-dev
          g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 xvfb xauth python3 netbase
          libsqlite3-dev libgcrypt20-dev libpcre2-dev lld fp-utils-3.2.2)

say() { printf '==> %s\n' "$*"; }

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
# A precompiled header is made during the build, moments before the files that use it: without the
# last three ccache would not cache those files.
export CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime
# The compiler's own dependency list, not a second preprocessor run, keys the cache: a cold
# build compiles each file once instead of preprocessing it twice.
export CCACHE_DEPEND=1
jobs=${ZDB_JOBS:-$(nproc)}  # ZDB_JOBS: fewer parallel jobs on a shared machine

configure() { # tree, extra cmake args...
  local tree=$1; shift
  if [ ! -f "build/$tree/build.ninja" ]; then
    say "configuring $tree"
    cmake -S . -B "build/$tree" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
          -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@" >/dev/null
  fi
}

# Progress lines and the re-configure chatter of a changed source list.
noise='^\[[0-9]+/[0-9]+\] |^-- |^ninja: no work to do|GLOB mismatch'

build_trees() {
  install_missing
  configure native
  configure win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
  say "building native"
  cmake --build build/native -j "$jobs" 2>&1 | { grep -Ev "$noise" || true; }
  say "building win64"
  cmake --build build/win64 -j "$jobs" 2>&1 | { grep -Ev "$noise" || true; }
}

# The work memory's block cache is compiled out under the address sanitizer: a small tree without
# it builds the one program that runs statements over that cache.
build_plain() {
  configure plain -DZDB_SANITIZE=OFF
  say "building the work-cache test without sanitizers"
  cmake --build build/plain -j "$jobs" --target engine_work_cache_tests 2>&1 | { grep -Ev "$noise" || true; }
}

started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
}

start_wine() {
  # A prefix of the test run's own, started afresh on the run's display: Wine's
  # desktop binds to the display that was set when its services started.
  export WINEPREFIX=$root/build/wineprefix-test
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  wineserver -k 2>/dev/null || true
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    say "creating the Wine prefix"
    DISPLAY= wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  wineserver -p 2>/dev/null || true  # fails harmlessly when one already runs
  # Start Wine's background services now, detached from any pipe: started by a
  # test they would inherit its output and CTest would wait for them forever.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

start_xvfb() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    started+=($!)
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && return 0; sleep 0.1; done
  done
  echo "Xvfb did not start" >&2
  return 1
}

run_tests() {
  trap cleanup EXIT
  local status=0
  say "checking the sources"; python3 cmake/check-sources.py || status=1
  say "checking the engine core layers and the cursor's rooms"; python3 cmake/check-layers.py || status=1
  say "checking the UI libraries' rooms"; python3 cmake/check-rooms.py || status=1
  rm -rf build/native/test-results build/win64/test-results
  mkdir -p build/native/test-results build/win64/test-results
  # The native suite runs beside the Windows one, whose window tests take turns on the display
  # and would otherwise leave most of the machine idle; its report follows the Windows one.
  say "testing native and win64 side by side"
  (
    cd build/native
    rc=0
    ctest -j "$jobs" --output-on-failure --output-junit test-results/ctest.junit || rc=1
    say "work-cache test (no sanitizers)"
    ../plain/engine/sql/engine_work_cache_tests --gtest_output=xml:test-results/engine_work_cache_tests.xml || rc=1
    # The benchmark with a small count, from the native tree just built: an optimised
    # tree of its own would cost more than the run is worth here.
    if [ -x tools/zdbbench ]; then
      say "benchmark (1,000 records)"
      tools/zdbbench 1000 || rc=1
    fi
    exit $rc
  ) </dev/null >build/native/test-results/run.log 2>&1 &
  local native=$!
  started+=($native)
  start_xvfb
  start_wine
  say "testing win64"
  (cd build/win64 && ctest -j "$jobs" --output-on-failure --output-junit test-results/ctest.junit) || status=1
  wait "$native" || status=1
  say "testing native (beside win64)"
  cat build/native/test-results/run.log
  python3 - build/native/test-results build/win64/test-results <<'PY' || status=1
import glob, sys, xml.etree.ElementTree as ET
passed = failed = skipped = 0
reports = []
for d in sys.argv[1:]:
    seen = set()
    for f in glob.glob(d + "/*.xml"):
        try:
            root = ET.parse(f).getroot()
        except ET.ParseError:
            continue  # a crashed executable leaves a partial file; CTest reports it below
        failing = 0
        for case in root.iter("testcase"):
            if case.get("result") == "suppressed":
                continue  # a disabled test: a child-process entry point, run only by its parent
            failure = case.find("failure")
            if failure is not None:
                failing += 1
                failed += 1
                reports.append((case.get("classname", "") + "." + case.get("name", ""),
                                failure.get("message") or failure.text or ""))
            elif case.get("result") == "skipped" or case.find("skipped") is not None:
                skipped += 1
            else:
                passed += 1
        if failing:
            seen.add(f.rsplit("/", 1)[-1][:-4])
    # An executable that failed with no failing case (it died, ended before its runner
    # finished, or a sanitizer objected at exit) counts as one failure.
    try:
        for case in ET.parse(d + "/ctest.junit").getroot().iter("testcase"):
            name = case.get("name")
            if case.get("status") == "fail" and name not in seen:
                failed += 1
                out = case.find("system-out")
                reports.append((name + " (ended with no failing case)",
                                "\n".join(((out.text if out is not None else "") or "").splitlines()[-30:])))
    except (OSError, ET.ParseError):
        pass
# The failures again, last, where a reader of a long log's tail finds them.
for name, text in reports[:20]:
    print("FAILED " + name)
    for l in text.splitlines()[:30]:
        print("    " + l)
line = f"{passed} passed, {failed} failed"
print(line + (f", {skipped} skipped" if skipped else ""))
sys.exit(1 if failed else 0)
PY
  return $status
}

case "$cmd" in
  build) build_trees ;;
  test)  build_trees; build_plain; run_tests ;;
  run)
    build_trees
    # The console on a first-run kit in build/run, started with "local" so that it
    # starts the server beside it. The kit is made once; the language table is
    # rewritten at every run, the user's data and settings stay. Delete build/run
    # for a fresh first run.
    rundir=build/run
    if [ -d "$rundir" ]; then
      build/native/tools/zdb-console-kit "$rundir" --language-only
    else
      say "making a first-run kit in $rundir"
      build/native/tools/zdb-console-kit "$rundir"
    fi
    cp build/win64/console/Admin.exe "$rundir/"
    rm -rf "$rundir/Help" && cp -r build/win64/console/Help "$rundir/Help"
    rm -f "$rundir/Admin.chm"
    [ ! -f build/win64/console/Admin.chm ] || cp build/win64/console/Admin.chm "$rundir/"
    cp build/win64/rirada/Rirada.exe "$rundir/DbServer/"
    export WINEPREFIX=$root/build/wineprefix-run
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      say "creating the Wine prefix of the run"
      DISPLAY= wineboot -i >/dev/null 2>&1 || true
      wineserver -w || true
    fi
    # Every process of the run lives in its prefix: ending its Wine server ends the
    # server program the console started.
    trap 'wineserver -k 2>/dev/null || true; for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT
    [ -n "${DISPLAY:-}" ] || start_xvfb
    say "starting the console (user Admin; the first-run password is shown at the first connection)"
    (cd "$rundir" && wine Admin.exe local "${@:2}") ;;
  pictures)
    # Both runs must save the same bytes: what differs from run to run (ports,
    # clocks, memory figures, temporary names) is pinned when a picture is taken.
    install_missing
    configure win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
    say "building the window suites"
    cmake --build build/win64 -j "$jobs" --target ui_bars_tests ui_editors_tests console_tests 2>&1 | { grep -Ev "$noise" || true; }
    trap cleanup EXIT
    start_xvfb
    start_wine
    status=0
    rm -rf build/pictures
    for run in 1 2; do
      say "taking the pictures, run $run"
      rm -rf build/screenshots build/win64/screenshots build/win64/console/*.bmp
      (cd build/win64 && ctest -R '^(ui_bars_tests|ui_editors_tests|console_tests)$' --output-on-failure) || status=1
      mkdir -p "build/pictures/$run/win64/console"
      cp -r build/screenshots "build/pictures/$run/" 2>/dev/null || true
      cp -r build/win64/screenshots "build/pictures/$run/win64/" 2>/dev/null || true
      cp build/win64/console/*.bmp "build/pictures/$run/win64/console/" 2>/dev/null || true
    done
    python3 cmake/compare-pictures.py build/pictures/1 build/pictures/2 || status=1
    exit $status ;;
  bench)
    install_missing
    # Optimised, without sanitizers, in a tree of its own; only the benchmark and
    # the engine libraries it needs are built.
    configure release -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DZDB_SANITIZE=OFF
    say "building the benchmark"
    cmake --build build/release -j "$jobs" --target zdbbench 2>&1 | { grep -Ev "$noise" || true; }
    build/release/tools/zdbbench "${@:2}" ;;
  *) echo "usage: $0 build|test|run|pictures|bench" >&2; exit 2 ;;
esac
