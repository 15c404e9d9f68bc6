# Shared by the project's scripts and journeys: the job count, failure
# counting, and a terminal of their own (tmux on a private socket).
#   source scripts/lib.sh

# Jobs for builds and ctest: JOBS, else every core.
JOBS=${JOBS:-$(nproc)}

failures=0
# fail TEXT: counts one failure and says it (the script goes on).
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

# --- A terminal: term_start NAME WIDTH HEIGHT COMMAND -------------------------
# One tmux server per script (socket sfx<pid>), one window per session name.
# The command runs under `sh -c`; the session stays until term_stop.
term_socket="sfx$$"
term_session=
term() { tmux -L "$term_socket" "$@"; }
term_start() {
    local name=$1 width=$2 height=$3 command=$4
    term_session=$name
    # A tmux server can fail to come up on a busy machine: try again.
    for _ in 1 2 3; do
        term new-session -d -s "$name" -x "$width" -y "$height" "$command; sleep 600" && return 0
        sleep 1
    done
    fail "tmux did not start"
    return 1
}
# The screen's text (term_screen -e: with its colours).
term_screen() { term capture-pane -p "$@" -t "$term_session"; }
# term_wait TEXT [SECONDS]: until the screen shows TEXT (default 30 s, for a
# loaded machine); on failure the screen is shown.
term_wait() {
    local text=$1 tenths=$((${2:-30} * 10))
    for _ in $(seq "$tenths"); do
        term_screen | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    fail "never saw [$text] on the screen"
    term_screen | sed 's/^/    | /' >&2
    return 1
}
# term_keys KEY...: as tmux send-keys names them (Enter, Escape, C-c, text).
term_keys() { term send-keys -t "$term_session" "$@"; }
term_stop() {
    term kill-session -t "$term_session" 2>/dev/null || true
    term_session=
}
term_cleanup() { term kill-server 2>/dev/null || true; }

# --- Builds: sfx_configure KIND DIR [CMAKE_ARGS...] ---------------------------
# Configures the build folder DIR (Ninja) from the source tree SFX_SOURCE
# (default: the current folder) as one of the project's kinds of build,
# quietly; further arguments go to cmake after the kind's own.
#   programs  Release, the programs only (benchmarks, the package)
#   tests     RelWithDebInfo, warnings as errors: the normal test build
#   sanitize  Debug with AddressSanitizer and UndefinedBehaviorSanitizer,
#             warnings as errors
#   fuzz      clang, RelWithDebInfo, warnings as errors, the fuzz targets
#   plain     RelWithDebInfo, as a user builds it (demo, screenshots)
sfx_configure() {
    local kind=$1 dir=$2
    shift 2
    local flags
    case $kind in
        programs) flags=(-DCMAKE_BUILD_TYPE=Release -DSFX_TESTS=OFF) ;;
        tests) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSFX_WERROR=ON) ;;
        sanitize) flags=(-DCMAKE_BUILD_TYPE=Debug -DSFX_SANITIZE=ON -DSFX_WERROR=ON) ;;
        fuzz) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSFX_WERROR=ON -DCMAKE_C_COMPILER=clang
                     -DCMAKE_CXX_COMPILER=clang++ -DSFX_FUZZ=ON) ;;
        plain) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
        *) echo "sfx_configure: no build kind '$kind'" >&2; return 2 ;;
    esac
    cmake -S "${SFX_SOURCE:-.}" -B "$dir" -G Ninja "${flags[@]}" "$@" >/dev/null
}

# die TEXT: says TEXT after the script's name (die_prefix, default FAIL) on
# standard error and ends the script.
die() {
    echo "${die_prefix:-FAIL}: $*" >&2
    exit 1
}
# need TOOL...: ends the script, naming the first of the tools missing here.
need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup.sh)"
    done
}

# --- Screenshots (scripts/screenshot*.sh) -------------------------------------
# shot_start PNG TOOLS TARGETS [BUILD_DIR] [OUTPUT_PNG]: the common start,
# from the script's own arguments (named from the folder it was started in):
# output (OUTPUT_PNG, else docs/PNG), build (BUILD_DIR, else build-shot), a
# plain build of TARGETS (space-separated) made there, and root, the source
# tree, the current folder from then on. Ends the script when one of TOOLS
# (space-separated) is missing.
shot_start() {
    local png=$1 tools=$2 targets=$3 top
    top=$(dirname "${BASH_SOURCE[0]}")/..
    build=$(realpath -m "${4:-$top/build-shot}")
    output=$(realpath -m "${5:-$top/docs/$png}")
    cd "$top"
    root=$(pwd)
    die_prefix=screenshot
    # shellcheck disable=SC2086
    need $tools
    sfx_configure plain "$build"
    # shellcheck disable=SC2086
    cmake --build "$build" --target $targets >/dev/null
}
# shot_terminal: work, the folder a terminal picture's program is in:
# SFXDEMO under TMPDIR when it is free (the caption shows the program's own
# path: a plain one), else a fresh one; it and the terminal go at the end.
shot_terminal() {
    work=${TMPDIR:-/tmp}/SFXDEMO
    mkdir -m 700 "$work" 2>/dev/null || work=$(mktemp -d)
    trap 'term_cleanup; rm -rf "$work"' EXIT
}
# shot_svg CAPTURE: the terminal's capture (text with colours) as the PNG
# output, through SVG (scripts/ansi_to_svg.py) and convert.
shot_svg() {
    python3 "$root/scripts/ansi_to_svg.py" "$1" "$work/shot.svg"
    convert "$work/shot.svg" "$output"
}
# shot_wine: a Windows picture's Wine session (platform/win32/wine_session.sh)
# with driver, the box driver, work, a fresh folder, both gone at the end,
# and downloads, the prefix's C:\Downloads (so that the caption shows a
# Windows path) with its folder out for the extraction.
shot_wine() {
    driver=$build/win32/bin/box_driver.exe
    source platform/win32/wine_session.sh
    work=$(mktemp -d)
    trap 'wine_session_stop; rm -rf "$work"' EXIT
    wine_session_start
    downloads=$WINEPREFIX/drive_c/Downloads
    mkdir -p "$downloads/out"
}

# --- Benchmarks (scripts/bench_*.sh) ------------------------------------------
# bench_start NAME TARGETS [BUILD_DIR] [WORK_DIR] [ROUNDS] [REV]: the common
# start, from the benchmark's own arguments. Sets root (the source tree, the
# current folder), build (BUILD_DIR, else a Release build of TARGETS, a
# space-separated list, made in build-bench), work (WORK_DIR, else a new
# folder bench-NAME-* under TMPDIR), rounds (default 5) and rev.
bench_start() {
    local name=$1 targets=$2
    shift 2
    root=$(pwd)
    build=${1:-}
    work=${2:-}
    rounds=${3:-5}
    rev=${4:-}
    [ -n "$work" ] || work=$(mktemp -d "${TMPDIR:-/tmp}/bench-$name-XXXXXX")
    mkdir -p "$work"
    work=$(realpath "$work")
    if [ -z "$build" ]; then
        build=$root/build-bench
        # shellcheck disable=SC2086
        bench_build "$root" "$build" $targets
    fi
    build=$(realpath "$build")
}
# bench_build SOURCE DIR TARGET...: a Release build of the programs TARGET.
bench_build() {
    local source=$1 dir=$2
    shift 2
    SFX_SOURCE=$source sfx_configure programs "$dir"
    cmake --build "$dir" --target "$@" >/dev/null
}
# bench_baseline TARGETS PROGRAM: with a rev, that revision's build of
# TARGETS in WORK_DIR/baseline-SHORT/build, made once (while PROGRAM, a path
# inside it, is missing). Sets short and baseline_build (empty without rev).
bench_baseline() {
    local targets=$1 program=$2 source
    baseline_build=
    [ -n "$rev" ] || return 0
    short=$(git rev-parse --short "$rev")
    source=$work/baseline-$short
    if [ ! -x "$source/build/$program" ]; then
        rm -rf "$source"
        mkdir -p "$source"
        git archive "$rev" | tar -x -C "$source"
        # shellcheck disable=SC2086
        bench_build "$source" "$source/build" $targets
    fi
    baseline_build=$source/build
}
