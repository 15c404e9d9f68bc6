#!/usr/bin/env bash
# The exit statuses told to users are the ones of run/exit_status.h (and the
# fatal run statuses 1 to 8 of run/extract_run.h): each is in the stub's
# --help, in docs/run.md's table and in the README's, and none of those names
# a status the headers do not have.
# Usage: exit_statuses_test.sh SOURCE_DIR SFX
set -euo pipefail
source "$1/scripts/lib.sh"
src=$1
sfx=$2

# The headers' statuses, one number a line: every EXIT_ name's, and the
# fatal RunStatus range as "FIRST-LAST".
header=$(sed -nE 's/^#define EXIT_[A-Z_]+ +([0-9]+).*/\1/p' "$src/run/exit_status.h" | sort -n | uniq)
fatal=$(sed -n '/^enum RunStatus/,/^};/p' "$src/run/extract_run.h" | sed -nE 's/^ +[A-Za-z]+ = ([1-9][0-9]*),.*/\1/p' | sort -n)
[ "$(wc -l <<<"$header")" -ge 5 ] || fail "run/exit_status.h: too few statuses read: $header"
[ "$(wc -l <<<"$fatal")" -ge 5 ] || fail "run/extract_run.h: too few fatal statuses read: $fatal"
[ "$(seq "$(head -1 <<<"$fatal")" "$(tail -1 <<<"$fatal")")" = "$fatal" ] || fail "the fatal statuses are no range: $fatal"
expected=$(printf '%s-%s\n%s\n' "$(head -1 <<<"$fatal")" "$(tail -1 <<<"$fatal")" "$header" | sort -n)

# compare WHERE LISTED: the statuses LISTED names against the headers'.
compare() {
    local where=$1 listed
    listed=$(sort -n <<<"$2")
    local missing extra
    missing=$(comm -23 <(sort <<<"$expected") <(sort <<<"$listed") | tr '\n' ' ')
    extra=$(comm -13 <(sort <<<"$expected") <(sort <<<"$listed") | tr '\n' ' ')
    [ -z "$missing" ] || fail "$where lacks the status(es) $missing"
    [ -z "$extra" ] || fail "$where names the status(es) $extra, which run/exit_status.h does not have"
    [ -n "$missing$extra" ] || ok "$where: $(tr '\n' ' ' <<<"$listed")"
}

# --help: after "Exit status:", the lines "  N    meaning" or "  N-M  meaning".
help=$("$sfx" --help)
compare "--help" "$(sed -n '/^Exit status:/,$p' <<<"$help" | sed -nE 's/^  ([0-9]+(-[0-9]+)?) .*/\1/p')"

# A Markdown table whose first column is "Status": rows "| N |" or "| N to M |".
table() {
    sed -n '/^| Status |/,/^$/p' "$1" | sed -nE 's/^\| ([0-9]+)( to ([0-9]+))? \|.*/\1 \3/p' |
        sed -E 's/ ([0-9]+)$/-\1/; s/ $//'
}
compare "docs/run.md" "$(table "$src/docs/run.md")"
compare "README.md" "$(table "$src/README.md")"

[ "$failures" -eq 0 ] || exit 1
echo "exit statuses: --help, docs/run.md and README.md agree with the headers"
