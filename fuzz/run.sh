#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in their own folder, makes the
# seed corpora and runs each harness for a short time.
#   FUZZ_DIR      build folder (build-fuzz)
#   FUZZ_SECONDS  seconds per harness (20)
#   FUZZERS       which harnesses (all)
#   FUZZ_JOBS     build jobs (nproc)
# Inputs that crashed, hung or leaked are left in $FUZZ_DIR/artifacts; the
# status is 1 when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${FUZZ_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
fuzzers=${FUZZERS:-readers decode headers plist geocoder updateanswer}
jobs=${FUZZ_JOBS:-$(nproc)}

# clang and its libFuzzer runtime are needed here only, not for the program.
fuzzer_rt() { clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null; }
if ! command -v clang++ >/dev/null || [ ! -f "$(fuzzer_rt)" ]; then
    echo "The fuzz build needs clang and its libFuzzer runtime (Debian: clang libclang-rt-dev); installing them."
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends clang libclang-rt-dev
fi

cmake -S . -B "$dir" -G Ninja -C fuzz/cache.cmake >/dev/null
cmake --build "$dir" --target fuzzers -j "$jobs"

seeds="$dir/corpus/seeds"
rm -rf "$seeds"
bash fuzz/make-corpus.sh "$dir" "$seeds" >/dev/null

# Per harness: longest input, the time after which one input is a hang, and
# the memory at which it is out of memory. The pixel decoders may decode up
# to 256 megapixels, which costs about 2.5 GB here (libjxl's and libheif's
# own buffers, the picture, its scaled copy); the others stay in 2 GB.
declare -A max_len=([readers]=32768 [decode]=32768 [headers]=32768 [plist]=4096 [geocoder]=16384 [updateanswer]=8192)
declare -A timeout=([readers]=30 [decode]=120 [headers]=60 [plist]=10 [geocoder]=10 [updateanswer]=10)
declare -A rss=([readers]=2048 [decode]=3072 [headers]=3072 [plist]=2048 [geocoder]=2048 [updateanswer]=2048)
declare -A dict=([readers]=photo [decode]=photo [headers]=photo [plist]=plist [geocoder]=geocoder [updateanswer]=updateanswer)

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

mkdir -p "$dir/artifacts"
found=0
for h in $fuzzers; do
    work="$dir/corpus/$h"
    mkdir -p "$work"
    log="$dir/fuzz-$h.log"
    echo "== $h: ${seconds}s, log in $log"
    if ! "$dir/fuzz/fuzz_$h" "$work" "$seeds/$h" -max_total_time="$seconds" -rss_limit_mb="${rss[$h]}" \
        -max_len="${max_len[$h]}" -timeout="${timeout[$h]}" -dict="fuzz/dict/${dict[$h]}.dict" \
        -artifact_prefix="$dir/artifacts/$h-" -print_final_stats=1 >"$log" 2>&1; then
        found=1
        echo "   FOUND something: $(grep -m1 -E '==[0-9]+==ERROR|ERROR: libFuzzer|check failed|runtime error' "$log" || tail -1 "$log")"
    fi
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb))' "$log" | sed 's/^/   /' || true
done
[ "$found" -eq 0 ] || { echo "artifacts in $dir/artifacts"; exit 1; }
