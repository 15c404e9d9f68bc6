#!/usr/bin/env bash
# Line mode through pipes: answers, asking again, and the end of input at
# each kind of box.
set -u
demo="$1"
source "$(dirname "$0")/../../../scripts/lib.sh"
check() {  # name, input, args, expected substrings...
    local name="$1" input="$2" args="$3"
    shift 3
    local out
    out=$(printf "$input" | "$demo" $args 2>&1)
    for want in "$@"; do
        if [[ "$out" != *"$want"* ]]; then
            fail "$name: missing [$want] in:"
            echo "$out"
        fi
    done
}
check "yes and default directory" 'y\n\n' "" "[Yes/No]? " "== Self-Extracting: C:\\DEMO.EXE ==" \
    "Processing File: /SFXDEMO/README.TXT" "[/SFXDEMO]: " "[OK]? " "question=6 input=1 text=/SFXDEMO dialog=1"
check "typed directory, answers in any case" 'YES\nD:\\OUT\nok\n' "" "text=D:\\OUT dialog=1"
check "anything else asks again" 'perhaps\nn\n' "" $'[Yes/No]? \n[Yes/No]? ' "question=7"
check "end of input at a Yes/No box is No" '' "" "question=7 input=0"
check "end of input at the input box is Cancel" 'y\n' "" "question=6 input=2"
check "end of input at an OK box is OK" 'y\n\n' "" "[OK]? " "dialog=1"
check "masked text shows asterisks" 'y\nsecret\n\n' "password" "[]: " "text=secret"
# The description is told once, not at every step.
out=$(printf "y\n\n" | "$demo" 2>&1)
count=$(grep -c "sfxkit demo archive" <<<"$out")
[ "$count" = 1 ] || fail "description told $count times"
[ "$failures" -eq 0 ]
