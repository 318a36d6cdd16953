#!/usr/bin/env bash
# Checks the source format; builds the programs, the benchmarks and the
# Debian package as they ship (optimised) and checks the package; builds the
# tests with AddressSanitizer, UndefinedBehaviorSanitizer and Qt's
# assertions and runs them all; then runs each fuzz target for a while.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test
jobs=$(nproc)
start=$SECONDS
# Prints how long the run has taken so far, after each step.
lap() { echo "== $1 ($(( (SECONDS - start) / 60 ))m$(( (SECONDS - start) % 60 ))s)"; }

# The source files follow .clang-format.
if command -v clang-format >/dev/null; then
    git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror
    lap "format checked"
else
    echo "clang-format not found: the format is not checked"
fi

# Every tree: warnings are errors; debug information is only what a
# backtrace or a sanitizer report needs (file and line), which compiles and
# links much faster than full information; mold or lld links where one is
# installed; without a compiler cache the Qt headers are precompiled once
# per kind of target, and each floor compiles its sources in batches (unity
# build) (cmake/build_options.cmake).
options=(-G Ninja -DVM8KP_WERROR=ON -DVM8KP_DEBUG_INFO=lines -DVM8KP_UNITY=ON)
# Where the machine has a compiler cache, a fresh clone anywhere shares the
# objects of earlier clones of the same sources: paths are taken relative to
# the clone and the working folder is not part of an object's key.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

# The shipped tree: the programs and benchmarks as the package has them;
# its one test builds the Debian package and runs what it installs.
cmake -S . -B build "${options[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVM8KP_TESTS=OFF >/dev/null
cmake --build build -j "$jobs"
lap "programs built"
ctest --test-dir build --output-on-failure -L package
lap "package tested"

# The tests, each once, in the sanitized tree: a debug build (Qt's
# assertions on) with ASan and UBSan, where a memory or undefined-behaviour
# fault fails the test that caused it.
cmake -S . -B build-asan "${options[@]}" -DCMAKE_BUILD_TYPE=Debug -DVM8KP_SANITIZE=ON -DVM8KP_BENCHES=OFF >/dev/null
cmake --build build-asan -j "$jobs"
lap "tests built"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
lap "tests passed"

# The fuzz targets (clang, libFuzzer with ASan and UBSan), each about 30 s
# from a copy of its seed corpus: a fuzzer adds what it finds to the
# directory it runs on, and the repository stays as it is. A crash fails
# the run and shows the input that caused it. The fuzz tree builds only the
# targets and what they link; the targets run side by side.
cmake -S . -B build-fuzz "${options[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DVM8KP_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
lap "fuzz targets built"
fuzz_dir=$(mktemp -d)
trap 'rm -rf "$fuzz_dir"' EXIT
targets=(reply_decoder keyed_command request_framer)
declare -A fuzz_pid
for target in "${targets[@]}"; do
    work="$fuzz_dir/$target"
    mkdir -p "$work/artifacts"
    cp -r "fuzz/corpus/$target" "$work/corpus"
    build-fuzz/fuzz/fuzz_$target -max_total_time=30 -artifact_prefix="$work/artifacts/" \
        "$work/corpus" >"$work/log" 2>&1 &
    fuzz_pid[$target]=$!
done
fuzz_passed=0
fuzz_failed=0
for target in "${targets[@]}"; do
    work="$fuzz_dir/$target"
    if wait "${fuzz_pid[$target]}"; then
        echo "fuzz_$target: $(grep -o 'Done [0-9]* runs' "$work/log" | tail -1), no crash"
        fuzz_passed=$((fuzz_passed + 1))
    else
        fuzz_failed=$((fuzz_failed + 1))
        echo "fuzz_$target FAILED:"
        tail -n 60 "$work/log"
        for input in "$work"/artifacts/*; do
            [[ -f "$input" ]] || continue
            echo "input $(basename "$input") (hex):"
            od -An -tx1 -v "$input"
        done
    fi
done
lap "fuzzed"
echo "fuzz: $fuzz_passed passed, $fuzz_failed failed"
[[ $fuzz_failed -eq 0 ]]
