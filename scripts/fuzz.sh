#!/usr/bin/env bash
# Native fuzzing of the media stream code and the RTF reader (fuzz/), with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer.
#   scripts/fuzz.sh build                    configure and build the targets
#   scripts/fuzz.sh seeds                    rewrite the seeds in fuzz/corpus from our writers
#   scripts/fuzz.sh smoke TARGET...          each target over its corpus plus a bounded number
#                                            of new inputs (FUZZ_SMOKE_RUNS, default 20000;
#                                            5000 for partition, 3000 for mix), from a fixed
#                                            seed (FUZZ_SMOKE_SEED, default 1)
#   scripts/fuzz.sh run SECONDS [TARGET...]  long runs (all targets by default), at most
#                                            FUZZ_JOBS (default 4) at once
#   scripts/fuzz.sh list
# Targets build into $FUZZ_BUILD_DIR (default build/fuzz-native); long runs keep their logs,
# new inputs and any crashing input under build/fuzz-runs. The committed corpora are only read.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FUZZ_BUILD=${FUZZ_BUILD_DIR:-$ROOT/build/fuzz-native}
CORPUS=$ROOT/fuzz/corpus
TARGETS=(block_cursor info_record sound_query scan remove_sound remove_midi sound_size
         midi_compress lossless partition picture sound_headers pcm_session mix rtf_tokenizer
         rtf_reader)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

build() {
    if [ ! -f "$FUZZ_BUILD/build.ninja" ]; then
        local launcher=() ccache
        if ccache=$(command -v ccache); then
            launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$ccache" -DCMAKE_CXX_COMPILER_LAUNCHER="$ccache")
        fi
        cmake -G Ninja -S "$ROOT/fuzz/native" -B "$FUZZ_BUILD" \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}"
    fi
    cmake --build "$FUZZ_BUILD"
}

binary() {
    local bin=$FUZZ_BUILD/${1}_fuzz
    if [ ! -x "$bin" ]; then
        echo "fuzz: no target $1 (build first: scripts/fuzz.sh build)" >&2
        exit 2
    fi
    echo "$bin"
}

smoke() {
    local status=0 t
    for t in "$@"; do
        local bin work runs=${FUZZ_SMOKE_RUNS:-20000}
        # The partition target compresses every input it decodes: fewer runs keep it short.
        [ "$t" = partition ] && runs=${FUZZ_SMOKE_RUNS:-5000}
        # The mixer schedules whole streams per input: a few seconds' worth.
        [ "$t" = mix ] && runs=${FUZZ_SMOKE_RUNS:-3000}
        bin=$(binary "$t")
        work=$(mktemp -d)
        # New inputs land in the scratch folder first; the corpus folder is only read. A fixed
        # seed makes the smoke run the same on every machine; long runs keep random seeds.
        if "$bin" -seed="${FUZZ_SMOKE_SEED:-1}" -runs="$runs" -max_total_time=60 -timeout=10 \
            -rss_limit_mb=2048 \
            -artifact_prefix="$work/" -print_final_stats=1 "$work" "$CORPUS/$t" \
            >"$work/log" 2>&1; then
            echo "fuzz $t: $(grep -m1 'stat::number_of_executed_units' "$work/log" |
                awk '{print $2}') executions, no finding"
        else
            echo "fuzz $t: FINDING"
            tail -n 60 "$work/log"
            status=1
        fi
        rm -rf "$work"
    done
    return $status
}

run_one() {
    local t=$1 seconds=$2 out=$3
    local bin
    bin=$(binary "$t")
    mkdir -p "$out/$t/new"
    local started=$SECONDS rc=0
    "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$out/$t/" "$out/$t/new" "$CORPUS/$t" >"$out/$t/log" 2>&1 || rc=$?
    local execs
    execs=$(grep -m1 'stat::number_of_executed_units' "$out/$t/log" | awk '{print $2}')
    printf '%-14s %4ss  %12s executions  %s\n' "$t" "$((SECONDS - started))" "${execs:-?}" \
        "$([ $rc -eq 0 ] && echo 'no finding' || echo "FINDING (exit $rc, see $out/$t)")"
    return $rc
}

run() {
    local seconds=$1
    shift
    local list=("$@")
    [ ${#list[@]} -eq 0 ] && list=("${TARGETS[@]}")
    local out=$ROOT/build/fuzz-runs jobs=${FUZZ_JOBS:-4} status=0 t
    mkdir -p "$out"
    for t in "${list[@]}"; do
        binary "$t" >/dev/null
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
            wait -n || status=1
        done
        run_one "$t" "$seconds" "$out" &
    done
    while [ "$(jobs -rp | wc -l)" -gt 0 ]; do
        wait -n || status=1
    done
    return $status
}

case ${1:-} in
build) build ;;
seeds)
    build
    "$FUZZ_BUILD/make_seeds" "$CORPUS"
    ;;
smoke)
    shift
    [ $# -eq 0 ] && set -- "${TARGETS[@]}"
    smoke "$@"
    ;;
run)
    shift
    [ $# -ge 1 ] || { echo "usage: scripts/fuzz.sh run SECONDS [TARGET...]" >&2; exit 2; }
    run "$@"
    ;;
list) printf '%s\n' "${TARGETS[@]}" ;;
*)
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
