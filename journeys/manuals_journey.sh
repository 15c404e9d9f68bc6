#!/usr/bin/env bash
# The licence and the manual pages as a user meets them: --version of mksfx
# and of an installer it made (through a pipe and in a terminal), and `man`
# showing mksfx(1) and sfxkit-installer(7) in a terminal, each page with
# every option and exit status its program's --help gives.
source "$(dirname "$0")/lib.sh"

licence="Licence: zlib (see LICENSE)"
out=$("$MKSFX" --version 2>&1)
expect_status "mksfx --version" "$?" 0
expect_text "mksfx --version" "$licence" <<<"$out"

mkdir "$work/src"
printf 'hello\n' >"$work/src/hello.txt"
"$MKSFX" -q -o "$work/setup" "$work/src" || fail "mksfx could not build the installer"
out=$("$work/setup" --version 2>&1 | cat)
expect_status "installer --version, piped" "${PIPESTATUS[0]}" 0
expect_text "installer --version, piped" "sfxkit self-extractor" <<<"$out"
expect_text "installer --version, piped" "$licence" <<<"$out"
in_terminal version "$work" "./setup --version"
status=$(terminal_status)
screen=$(term_screen -S -)  # with what scrolled off: the notices are longer than the screen
expect_status "installer --version, terminal" "$status" 0
expect_text "installer --version, terminal" "$licence" <<<"$screen"
term_stop

# page_has NAME PAGE PROGRAM: the page, as man shows it, has every option
# and every exit status that PROGRAM --help lists.
page_has() {
    local name=$1 page=$2 program=$3 text option code missing=""
    text=$(MANWIDTH=200 man -l "$page" 2>&1 | tr -s ' ')
    for option in $("$program" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
        grep -qF -- "$option" <<<"$text" || missing+=" $option"
    done
    for code in $("$program" --help | sed -n '/^Exit status:/,$p' | sed -nE 's/^  ([0-9][0-9-]*) .*/\1/p'); do
        grep -qE "^ $code( |$)" <<<"$text" || missing+=" status-$code"
    done
    if [ -z "$missing" ]; then ok "$name: every option and exit status of --help"; else
        fail "$name: lacks$missing"
    fi
    expect_text "$name" "$licence" <<<"$text"
}

if ! command -v help2man >/dev/null; then
    echo "journeys: manual pages left out (help2man is not installed; scripts/setup.sh installs it)"
    journey_end
fi
for page in mksfx.1 sfxkit-installer.7; do
    title=$(tr a-z A-Z <<<"${page%.*}")"(${page##*.})"
    in_terminal "man-${page%.*}" "$work" "man -l '$SFX_MANUALS/$page.gz'"
    term_wait "$title" && ok "man $page: shows $title"
    term_keys q
    expect_status "man $page" "$(terminal_status)" 0
    term_stop
done
page_has "mksfx(1)" "$SFX_MANUALS/mksfx.1.gz" "$MKSFX"
page_has "sfxkit-installer(7)" "$SFX_MANUALS/sfxkit-installer.7.gz" "$work/setup"

journey_end
