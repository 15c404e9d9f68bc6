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
