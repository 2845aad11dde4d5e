#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (ASan, UBSan, every library they link built
# for fuzzing) and runs one of them, or all of them one after the other, for SECONDS each.
#
#   scripts/fuzz.sh [--runs N] [--build DIR] [--work DIR] TARGET|all SECONDS
#
# TARGET is a name of fuzz/ without "fuzz_" (framereader, tsqltranslator, …). A target stops at
# SECONDS or after N executions, whichever comes first. The build goes to --build (build/fuzz);
# new inputs the fuzzer finds go to WORK/corpus/TARGET (the seeds in fuzz/corpus/TARGET are only
# read), an input that breaks a target to WORK/findings/TARGET, its log to WORK/logs; WORK is
# the build folder unless --work says otherwise. Exit status: 0 without findings, 1 with, 77
# when clang or libFuzzer cannot be had on this machine.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/fuzz"
runs=""
work=""
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --build) build="$2"; shift 2 ;;
        --work) work="$2"; shift 2 ;;
        *) break ;;
    esac
done
if [ $# -ne 2 ]; then
    echo "usage: scripts/fuzz.sh [--runs N] [--build DIR] [--work DIR] TARGET|all SECONDS" >&2
    exit 2
fi
target="$1"
seconds="$2"
work="${work:-$build}"

# A clang whose C++23 library support the code needs (std::expected) and that has libFuzzer.
probe() {
    local dir
    dir="$(mktemp -d)"
    printf '#include <expected>\nextern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long)\n{ return std::expected<int, int>(0).value(); }\n' > "$dir/probe.cpp"
    "$1" -std=c++2b -fsanitize=fuzzer,address,undefined "$dir/probe.cpp" -o "$dir/probe" > /dev/null 2>&1
    local status=$?
    rm -rf "$dir"
    return $status
}
find_clang() {
    local candidate
    for candidate in clang++-19 clang++; do
        if command -v "$candidate" > /dev/null && probe "$candidate"; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}
clang="$(find_clang)" || {
    bash "$root/scripts/install-deps.sh" clang-19 libclang-rt-19-dev llvm > /dev/null 2>&1
    clang="$(find_clang)"
} || {
    echo "fuzz: skipped: clang/libFuzzer missing (Debian packages clang-19 libclang-rt-19-dev)"
    exit 77
}

# ccache, where there is one, hashes paths relative to the clone, so that another clone hits too.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
if [ ! -f "$build/build.ninja" ]; then
    mkdir -p "$build"
    launcher=()
    command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # -O1 and line tables only: fast to build, fast to run, readable stacks; Debug keeps the
    # assertions on.
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_COMPILER="$clang" \
        -DTARVO_FUZZ=ON -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_BENCH=OFF "${launcher[@]}" \
        > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
fi

if [ "$target" = all ]; then
    targets=()
    for source in "$root"/fuzz/fuzz_*.cpp; do
        name="$(basename "$source" .cpp)"
        targets+=("${name#fuzz_}")
    done
    build_target=TarvoFuzzers
else
    target="${target#fuzz_}"
    if [ ! -f "$root/fuzz/fuzz_$target.cpp" ]; then
        echo "fuzz: no target $target in fuzz/" >&2
        exit 2
    fi
    targets=("$target")
    build_target="fuzz_$target"
fi
# One build at a time in a build folder, however many runs start together.
flock "$build/.build.lock" cmake --build "$build" --parallel "$(nproc)" --target "$build_target" \
    > "$build/build.log" 2>&1 || { tail -50 "$build/build.log"; exit 1; }

# Leaks are real findings too; a small quarantine keeps the runs fast and their memory small.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:quarantine_size_mb=64:max_malloc_fill_size=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
symbolizer="$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer)" \
    && export ASAN_SYMBOLIZER_PATH="$symbolizer"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# Runs the target $1 and prints its line; fails when it found something.
run_target() {
    local name="$1" corpus findings log options seeds before after result executions last cov
    local ft corp rate verdict
    corpus="$work/corpus/$name"
    findings="$work/findings/$name"
    log="$work/logs/$name.log"
    mkdir -p "$corpus" "$findings" "$(dirname "$log")"
    # libFuzzer's time-out is wall-clock time: at nice 19 on a busy machine an input of 0.1 s
    # has waited 14 s for the processor, so only what takes a minute counts as a hang.
    options=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$findings/")
    [ -n "$runs" ] && options+=(-runs="$runs")
    [ -f "$root/fuzz/$name.dict" ] && options+=(-dict="$root/fuzz/$name.dict")
    # A target's own options: "key = value" lines of fuzz/TARGET.options.
    if [ -f "$root/fuzz/$name.options" ]; then
        while read -r option; do
            options+=("-$option")
        done < <(sed -n 's/^\([a-z_]*\) *= *\(.*\)$/\1=\2/p' "$root/fuzz/$name.options")
    fi
    seeds=()
    [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
    # slow-unit-* files are inputs libFuzzer found slow, not faults.
    before=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
    "$build/fuzz/fuzz_$name" "${options[@]}" "$corpus" "${seeds[@]}" > "$log" 2>&1
    result=$?
    after=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    last=$(grep -E '^#[0-9]+' "$log" | tail -1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<< "$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<< "$last")
    corp=$(sed -n 's/.* corp: \([0-9]*\/[0-9a-zA-Z]*\).*/\1/p' <<< "$last")
    rate=$(sed -n 's/.* exec\/s: \([0-9]*\).*/\1/p' <<< "$last")
    if [ "$result" -eq 0 ] && [ "$after" -eq "$before" ]; then
        verdict="no findings"
    else
        verdict="FINDING (exit $result): $(grep -m1 -E 'ERROR:|property broken|runtime error' "$log")"
        result=1
    fi
    printf 'fuzz_%-20s %12s executions, %s exec/s, cov %s ft %s, corpus %s: %s\n' "$name" \
        "${executions:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$verdict"
    [ "$result" -eq 0 ] || return 1
}

# As many targets at a time as there are processors; each runs on one.
status=0
running=0
for name in "${targets[@]}"; do
    if [ "$running" -ge "$(nproc)" ]; then
        wait -n || status=1
        running=$((running - 1))
    fi
    run_target "$name" &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n || status=1
    running=$((running - 1))
done
[ "$status" -eq 0 ] || echo "fuzz: findings are in $work/findings, logs in $work/logs"
exit $status
