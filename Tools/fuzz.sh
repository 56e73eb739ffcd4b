#!/bin/bash
# The libFuzzer targets of Tests/Fuzz (one per reader of outside files), in their own clang build.
#   Tools/fuzz.sh build            configure and build them in $FUZZ_DIR (default build/fuzz)
#   Tools/fuzz.sh regress          build, then run each target once over its seeds (no fuzzing)
#   Tools/fuzz.sh run [target...]  build, then fuzz each target for $FUZZ_TIME seconds (default 60),
#                                  $FUZZ_JOBS targets at a time (default 1)
# Seeds: Tests/Fuzz/Seeds/<target>/ plus the matching files of Game/, gathered into
# $FUZZ_DIR/seeds/<target>/ at every run. A fuzzing run keeps its corpus in $FUZZ_DIR/corpus/<target>/
# and what it finds in $FUZZ_DIR/findings/<target>/; an input found there that shows a fault is
# mended with a unit test, and then belongs in the seed folder of its target as a regression input.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
FUZZ_DIR=${FUZZ_DIR:-build/fuzz}
case "$FUZZ_DIR" in /*) ;; *) FUZZ_DIR="$here/$FUZZ_DIR" ;; esac
FUZZ_TIME=${FUZZ_TIME:-60}
FUZZ_JOBS=${FUZZ_JOBS:-1}
JOBS=${JOBS:-$(nproc)}
# Leaks inside Debian's libraries are not ours to report (see the file).
export LSAN_OPTIONS="suppressions=$here/Tests/Fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
TARGETS="level_file extension_config asset_walk save_file options_file exposed_variables script_element script_load
         cursor_file xml_numbers sound_decoder user_dirs"

# Largest input per target: room for whole level and script files, and for a "save.dat" longer
# than the bounded prefix its reader takes.
max_len() {
    case "$1" in
        save_file | options_file) echo 8192 ;;
        cursor_file | sound_decoder | level_file | script_load) echo 65536 ;;
        *) echo 16384 ;;
    esac
}

build() {
    sh "$here/Tools/deps.sh"
    local generator="Unix Makefiles"
    command -v ninja >/dev/null 2>&1 && generator=Ninja
    CC=clang CXX=clang++ cmake -S "$here" -B "$FUZZ_DIR" -G "$generator" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELTRA_FUZZ=ON >/dev/null
    cmake --build "$FUZZ_DIR" --parallel "$JOBS" --target fuzz_targets
}

# The seeds of one target: its checked-in folder and the game's own files of that kind.
gather_seeds() {
    local target=$1 out="$FUZZ_DIR/seeds/$1"
    rm -rf "$out"
    mkdir -p "$out"
    cp "$here/Tests/Fuzz/Seeds/$target/"* "$out/" 2>/dev/null || true
    local game="$here/Game" pattern=""
    case "$target" in
        level_file) pattern='-name *.xml ! -name extensionconfig.xml' ;;
        extension_config) pattern='-name extensionconfig.xml' ;;
        cursor_file) pattern='-iname *.cur' ;;
        exposed_variables | script_load) pattern='-iname *.lua' ;;
        sound_decoder) pattern='( -iname *.wav -o -iname *.ogg -o -iname *.mp3 )' ;;
        script_element | xml_numbers) pattern='-name *.xml' ;;
        asset_walk)
            # The game's asset folder as a tree description, walked once.
            (cd "$game/Assets" && find . -mindepth 1 \( -type d -printf '+%P/\n' -o -type f -printf '+%P\n' \)
             echo "=") >"$out/game_assets.txt"
            ;;
    esac
    if [ -n "$pattern" ]; then
        # shellcheck disable=SC2086
        set -f
        find "$game" -type f $pattern -print0 | while IFS= read -r -d '' f; do
            cp "$f" "$out/game_$(echo "${f#"$game"/}" | tr '/' '_')"
        done
        set +f
    fi
}

regress() {
    local failed=0 target
    for target in $TARGETS; do
        gather_seeds "$target"
        local count
        count=$(find "$FUZZ_DIR/seeds/$target" -type f | wc -l)
        if "$FUZZ_DIR/Tests/Fuzz/fuzz_$target" -runs=0 -timeout=30 -max_len="$(max_len "$target")" \
            "$FUZZ_DIR/seeds/$target" >"$FUZZ_DIR/regress_$target.log" 2>&1; then
            echo "fuzz regress: $target: $count seeds passed"
        else
            echo "fuzz regress: $target: FAILED (see $FUZZ_DIR/regress_$target.log)"
            tail -40 "$FUZZ_DIR/regress_$target.log"
            failed=$((failed + 1))
        fi
    done
    local total
    total=$(echo $TARGETS | wc -w)
    echo "fuzz regress: $((total - failed)) of $total targets ran over their seeds without a fault"
    [ "$failed" = 0 ]
}

fuzz_one() {
    local target=$1 dict=()
    gather_seeds "$target"
    # Words of the target's format, where it has a dictionary.
    [ -f "$here/Tests/Fuzz/Dicts/$target.dict" ] && dict=(-dict="$here/Tests/Fuzz/Dicts/$target.dict")
    mkdir -p "$FUZZ_DIR/corpus/$target" "$FUZZ_DIR/findings/$target"
    if "$FUZZ_DIR/Tests/Fuzz/fuzz_$target" -max_total_time="$FUZZ_TIME" -timeout=10 -rss_limit_mb=2048 \
        -max_len="$(max_len "$target")" "${dict[@]}" -print_final_stats=1 -artifact_prefix="$FUZZ_DIR/findings/$target/" \
        "$FUZZ_DIR/corpus/$target" "$FUZZ_DIR/seeds/$target" >"$FUZZ_DIR/fuzz_$target.log" 2>&1; then
        echo "fuzz: $target: no finding in ${FUZZ_TIME}s ($(grep -a -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$FUZZ_DIR/fuzz_$target.log" | grep -o '[0-9]*$') runs)"
    else
        echo "fuzz: $target: FINDING, see $FUZZ_DIR/fuzz_$target.log and $FUZZ_DIR/findings/$target/"
        return 1
    fi
}

command=${1:-run}
shift || true
case "$command" in
    build) build ;;
    regress) build && regress ;;
    run)
        build
        selected=${*:-$TARGETS}
        export -f fuzz_one gather_seeds max_len
        export here FUZZ_DIR FUZZ_TIME
        # shellcheck disable=SC2086
        printf '%s\n' $selected | xargs -P "$FUZZ_JOBS" -I{} bash -c 'fuzz_one {}'
        ;;
    *) echo "usage: $0 build|regress|run [target...]" >&2; exit 2 ;;
esac
