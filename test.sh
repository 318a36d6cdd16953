#!/usr/bin/env bash
# Builds everything and runs all tests, then runs them once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, then runs each fuzz
# target for a while.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVM8KP_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The fuzz targets (clang, libFuzzer with ASan and UBSan), each about 30 s
# from a copy of its seed corpus: a fuzzer adds what it finds to the
# directory it runs on, and the repository stays as it is. A crash fails
# the run and shows the input that caused it.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DVM8KP_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
fuzz_dir=$(mktemp -d)
trap 'rm -rf "$fuzz_dir"' EXIT
fuzz_passed=0
fuzz_failed=0
for target in reply_decoder keyed_command request_framer; do
    work="$fuzz_dir/$target"
    mkdir -p "$work/artifacts"
    cp -r "fuzz/corpus/$target" "$work/corpus"
    if build-fuzz/fuzz/fuzz_$target -max_total_time=30 -artifact_prefix="$work/artifacts/" \
        "$work/corpus" >"$work/log" 2>&1; then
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
echo "fuzz: $fuzz_passed passed, $fuzz_failed failed"
[[ $fuzz_failed -eq 0 ]]
