#!/usr/bin/env bash
# sfx.exe end to end under Wine (64-bit, headless): the programs that
# mksfx --windows and the resource tool make, run as a user would, with the
# box driver answering their boxes.
#
# usage: sfx_exe_test.sh GROUP SFX_EXE BOX_DRIVER PLANTED_DLL MKSFX SFX_RESOURCES
#   archives  the real archivers' archives of the Linux tests, no prompts:
#             bytes, DOS date and time, read-only attribute, exit status
#   prompts   confirmation, password right and wrong, target directory
#             made, overwrite question, Cancel, auto-start
#   instance  a second copy of a running program gets only its box
#   signed    an output signed with a throw-away certificate verifies and
#             extracts; a signed stub is unsigned in the output
#   library   a 3-D controls DLL or a bcrypt.dll beside the program is not loaded
#             (for AES entries, nor for a temporary folder's random name)
# Runs in the Wine session of scripts/test.sh, or in one of its own.
set -euo pipefail

group=$1
sfx=$(realpath "$2")
driver=$(realpath "$3")
planted=$(realpath "$4")
mksfx=$(realpath "$5")
resources=$(realpath "$6")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
cleanup() {
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
# A session of its own: it drives boxes (see wine_session_own).
source "$here/wine_session.sh"
trap 'wine_session_stop; cleanup' EXIT
wine_session_own || exit 1
source "$root/scripts/lib.sh"  # fail (counted) and ok
# expect WHAT COMMAND...: the command's success is the check WHAT.
expect() {
  local what=$1
  shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}

# Runs PROGRAM from folder DIR in the background; finish waits for it and
# leaves its exit status in `status`.
start() {
  local dir=$1 program=$2
  (cd "$dir" && exec timeout 120 wine "$program" >"$work/program.log" 2>&1) &
  running=$!
}
finish() {
  status=0
  wait "$running" || status=$?
}
# Answers the boxes: drive STEP...
drive() { timeout 150 wine "$driver" "$@" >"$work/driver.log" 2>&1 || { sed 's/^/    /' "$work/driver.log"; return 1; }; }

# One flow: flow NAME EXPECTED_STATUS PROGRAM DIR STEP...
flow() {
  local name=$1 expected=$2 program=$3 dir=$4
  shift 4
  start "$dir" "$program"
  local driven=0
  [ $# -eq 0 ] || drive program "$(dos "$program")" "$@" || driven=1
  [ "$driven" -eq 0 ] || kill "$running" 2>/dev/null || true
  finish
  if [ "$driven" -ne 0 ]; then
    fail "$name: the boxes were not as expected"
  elif [ "$status" -ne "$expected" ]; then
    fail "$name: exit status $status, expected $expected"
  else
    return 0
  fi
  return 1
}

case $group in
archives)
  source "$root/testing/e2e_tree.sh"
  make_e2e_tree "$work/src"
  make_e2e_archives "$work/src" "$work"
  for name in stored best nodirs sevenzip bsdtar python; do
    python3 "$root/extract/e2e_make_resource.py" "$work/$name.zip" "$work/resource.bin"
    "$resources" append "$sfx" "$work/$name.exe" ZIPRESOURCE ZIPDATA "$work/resource.bin" >/dev/null
    mkdir "$work/out-$name"
    if flow "$name" 0 "$work/$name.exe" "$work/out-$name"; then
      if python3 "$root/extract/e2e_check.py" --dos "$work/$name.zip" "$work/out-$name" >"$work/check.txt"; then
        ok "$name ($(tail -1 "$work/check.txt"))"
      else
        fail "$name: extracted files differ"
        sed 's/^/    /' "$work/check.txt" | head -20
      fi
    fi
  done
  # The builder's own Windows program from the folder (mksfx --windows finds
  # the stub of its build), byte for byte with dates and attributes: the
  # program is a ZIP file too, which the check reads.
  "$mksfx" -q --windows -o "$work/setup.exe" "$work/src"
  mkdir "$work/out-mksfx"
  if flow "mksfx --windows" 0 "$work/setup.exe" "$work/out-mksfx"; then
    if python3 "$root/extract/e2e_check.py" --dos "$work/setup.exe" "$work/out-mksfx" >"$work/check.txt" &&
      diff -r "$work/src" "$work/out-mksfx" >/dev/null; then
      ok "mksfx --windows output ($(tail -1 "$work/check.txt"))"
    else
      fail "mksfx --windows output differs from its folder"
      sed 's/^/    /' "$work/check.txt" | head -20
    fi
  fi
  ;;

prompts)
  mkdir -p "$work/tree/bin" "$work/tree/docs"
  echo "new text" >"$work/tree/docs/a.txt"
  echo "other" >"$work/tree/docs/b.txt"
  cp "$driver" "$work/tree/bin/driver.exe"
  build() {  # build NAME OPTIONS...
    local name=$1
    shift
    "$mksfx" -q --stub "$sfx" "$@" -o "$work/$name.exe" "$work/tree"
  }
  same() { cmp -s "$work/tree/$1" "$2"; }

  build confirm --confirm --description "Two texts and a driver."
  mkdir "$work/c1" "$work/c2"
  flow "confirm, yes" 0 "$work/confirm.exe" "$work/c1" \
    wait "$(dos "$work/confirm.exe")" text "Two texts and a driver." text "Would you like to proceed" \
    disabled "Self-Extracting: $(dos "$work/confirm.exe")" press 6 &&
    expect "confirm, yes: extracted" same docs/a.txt "$work/c1/docs/a.txt"
  flow "confirm, no" 6 "$work/confirm.exe" "$work/c2" \
    wait "$(dos "$work/confirm.exe")" press 7 wait "Critical Error" text "User aborted. Cannot continue." press 1 &&
    expect "confirm, no: status 6, nothing written" test ! -e "$work/c2/docs"

  printf 'secret\n' >"$work/password"
  build password --zipcrypto --password-file "$work/password"
  mkdir "$work/p1"
  # The check block holds one check byte: one wrong password in 256 passes
  # it. The wrong one typed is one that this archive's block refuses.
  "$resources" extract "$work/password.exe" ZIPRESOURCE ZIPDATA "$work/password.res" >/dev/null
  wrong=$(python3 "$root/testing/refused_password.py" "$work/password.res" secret)
  flow "password" 0 "$work/password.exe" "$work/p1" \
    wait "Enter The Password" text "This archive has been encrypted." type 1013 "$wrong" press 1 \
    wait "Password Error" text "An incorrect password was given." press 1 \
    wait "Enter The Password" press 1 wait "Password Error" text "A password is required" press 1 \
    wait "Enter The Password" type 1013 "secret" press 1 &&
    expect "password: wrong, empty, then right" same docs/b.txt "$work/p1/docs/b.txt"

  build target --ask-dir
  mkdir "$work/t1"
  target="$(dos "$work/t1")\\newdir"
  flow "target directory" 0 "$work/target.exe" "$work/t1" \
    wait "Enter Target Path" text "Please enter the drive:\\path" type 1013 "$target" press 1 \
    wait "Directory Not Found" text "That directory does not exist. Create it?" press 6 &&
    expect "target directory: made and filled" same docs/a.txt "$work/t1/newdir/docs/a.txt"
  flow "target directory, cancel" 6 "$work/target.exe" "$work/t1" \
    wait "Enter Target Path" press 2 wait "Critical Error" text "User aborted." press 1 &&
    ok "target directory, cancel: status 6"

  build overwrite --overwrite ask
  mkdir -p "$work/o1/docs"
  echo "kept" >"$work/o1/docs/a.txt"
  echo "replaced" >"$work/o1/docs/b.txt"
  flow "overwrite question" 0 "$work/overwrite.exe" "$work/o1" \
    wait "File Exists" text "a.txt' already exists" press 7 wait "File Exists" text "b.txt' already exists" press 6 &&
    expect "overwrite question: No keeps the file" test "$(cat "$work/o1/docs/a.txt")" = kept &&
    expect "overwrite question: Yes replaces it" same docs/b.txt "$work/o1/docs/b.txt"
  flow "overwrite question, cancel" 6 "$work/overwrite.exe" "$work/o1" \
    wait "File Exists" press 2 wait "Critical Error" text "User aborted." press 1 &&
    ok "overwrite question, cancel: status 6"

  # Cancel on the progress dialog while it writes 3,000 small files.
  mkdir -p "$work/many" "$work/m1"
  (cd "$work/many" && for i in $(seq 1 3000); do echo "$i" >"f$i.txt"; done)
  "$mksfx" -q --stub "$sfx" -o "$work/many.exe" "$work/many"
  flow "cancel" 6 "$work/many.exe" "$work/m1" \
    wait "Self-Extracting: $(dos "$work/many.exe")" press 2 wait "Critical Error" text "User aborted." press 1 &&
    expect "cancel: status 6 before the last file ($(ls "$work/m1" | wc -l) written)" \
      test "$(ls "$work/m1" | wc -l)" -lt 3000

  build autostart --run 'bin\driver.exe record started.txt 7' --announce
  mkdir "$work/a1"
  flow "auto-start" 7 "$work/autostart.exe" "$work/a1" \
    wait "Auto Start" text "Ready to auto-start the application 'bin\\driver.exe record started.txt 7'" press 6 &&
    expect "auto-start: the started program's status 7 is the extractor's" test -f "$work/a1/started.txt"
  # (A program named like the command would be found itself: Windows looks
  # in the program's own folder first.)
  build nostart --run 'missing.exe'
  mkdir "$work/a2"
  flow "auto-start, missing" 11 "$work/nostart.exe" "$work/a2" \
    wait "WinExec Error" text "Unable to auto-start the application 'missing.exe'." press 1 &&
    ok "auto-start, missing program: reported, status 11"
  ;;

instance)
  mkdir -p "$work/tree" "$work/o1" "$work/o2" "$work/o3"
  echo text >"$work/tree/a.txt"
  "$mksfx" -q --stub "$sfx" --confirm -o "$work/setup.exe" "$work/tree"
  cp "$work/setup.exe" "$work/other.exe"
  start "$work/o1" "$work/setup.exe"
  first=$running
  if drive program "$(dos "$work/setup.exe")" wait "$(dos "$work/setup.exe")"; then
    running=""
    if flow "second copy" 9 "$work/setup.exe" "$work/o2" \
      wait " Cannot continue." text "Sorry, but only one instance of this application is allowed." press 1; then
      ok "second copy: only its box, status 9"
    fi
    if flow "a copy under another name" 6 "$work/other.exe" "$work/o3" \
      wait "$(dos "$work/other.exe")" press 7 wait "Critical Error" press 1; then
      ok "a copy under another name is another program"
    fi
    drive program "$(dos "$work/setup.exe")" wait "$(dos "$work/setup.exe")" press 6 || fail "first copy: its question went away"
  else
    fail "first copy: no question"
  fi
  running=$first
  finish
  if [ "$status" -eq 0 ] && [ -f "$work/o1/a.txt" ]; then ok "first copy: extracted"; else fail "first copy: status $status"; fi
  ;;

signed)
  mkdir -p "$work/tree/sub" "$work/out" "$work/out2"
  head -c 100000 /dev/urandom >"$work/tree/sub/data.bin"
  echo text >"$work/tree/a.txt"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
    -subj "/CN=sfxkit throw-away test signer" >/dev/null 2>&1
  sign() { osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "sfxkit test" -in "$1" -out "$2" >/dev/null; }
  verify() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.txt" 2>&1; }
  "$mksfx" -q --stub "$sfx" -o "$work/setup.exe" "$work/tree"
  sign "$work/setup.exe" "$work/signed.exe"
  if ! verify "$work/signed.exe"; then
    fail "signed output: the signature does not verify"
    sed 's/^/    /' "$work/verify.txt" | tail -5
  elif flow "signed output" 0 "$work/signed.exe" "$work/out" && diff -r "$work/tree" "$work/out" >/dev/null; then
    ok "signed output: verifies and extracts"
  else
    fail "signed output: does not extract its tree"
  fi
  "$mksfx" --list "$work/signed.exe" >/dev/null || fail "signed output: mksfx --list cannot read it"
  # A signed stub: its table is dropped, the output signs and runs again.
  sign "$sfx" "$work/signed-stub.exe"
  "$mksfx" -q --stub "$work/signed-stub.exe" -o "$work/from-signed.exe" "$work/tree"
  if verify "$work/from-signed.exe"; then
    fail "output of a signed stub claims a signature"
  else
    sign "$work/from-signed.exe" "$work/resigned.exe"
    if verify "$work/resigned.exe" && flow "signed stub" 0 "$work/resigned.exe" "$work/out2" &&
      diff -r "$work/tree" "$work/out2" >/dev/null; then
      ok "signed stub: unsigned output, signed again, extracts"
    else
      fail "signed stub: the output does not sign and extract"
    fi
  fi
  ;;

library)
  mkdir -p "$work/tree" "$work/downloads" "$work/out"
  echo text >"$work/tree/a.txt"
  "$mksfx" -q --stub "$sfx" -o "$work/downloads/setup.exe" "$work/tree"
  cp "$planted" "$work/downloads/CTL3DV2.DLL"
  cp "$planted" "$work/downloads/CTL3D.DLL"
  if flow "planted library" 0 "$work/downloads/setup.exe" "$work/out" && [ -f "$work/out/a.txt" ]; then
    if [ -e "$work/out/planted-dll-loaded.txt" ]; then
      fail "planted library: the DLL beside the program was loaded"
    else
      ok "planted library: not loaded, extraction done"
    fi
  fi
  # An AES archive with a bcrypt.dll planted beside it: its entries are
  # decrypted by the system's (Wine is told to prefer a real DLL for this
  # program, as Windows has no other kind, or it would take its own for
  # the planted one).
  printf 'secret\n' >"$work/password"
  "$mksfx" -q --stub "$sfx" --password-file "$work/password" -o "$work/downloads/setup-aes.exe" "$work/tree"
  cp "$(dirname "$planted")/bcrypt.dll" "$work/downloads/bcrypt.dll"
  wine reg add 'HKCU\Software\Wine\AppDefaults\setup-aes.exe\DllOverrides' /v bcrypt /t REG_SZ /d native,builtin /f \
    >/dev/null 2>&1
  mkdir -p "$work/out-aes"
  if flow "planted bcrypt" 0 "$work/downloads/setup-aes.exe" "$work/out-aes" \
    wait "Enter The Password" type 1013 "secret" press 1; then
    if [ -e "$work/out-aes/planted-dll-loaded.txt" ]; then
      fail "planted bcrypt: the DLL beside the program was loaded"
    elif cmp -s "$work/tree/a.txt" "$work/out-aes/a.txt"; then
      ok "planted bcrypt: not loaded, the AES entry decrypted by the system's"
    else
      fail "planted bcrypt: a.txt did not come out as it went in"
    fi
  fi
  wine reg delete 'HKCU\Software\Wine\AppDefaults\setup-aes.exe' /f >/dev/null 2>&1 || true
  # A temporary-folder installer with that bcrypt.dll beside it: the
  # folder's name comes from the system's random source, never the planted
  # one's zeros.
  mkdir -p "$work/tree-temp" "$work/here"
  cp "$driver" "$work/tree-temp/start.exe"
  "$mksfx" -q --stub "$sfx" --temp --run "start.exe record $(dos "$work/record.txt") 0" \
    -o "$work/downloads/setup-temp.exe" "$work/tree-temp"
  wine reg add 'HKCU\Software\Wine\AppDefaults\setup-temp.exe\DllOverrides' /v bcrypt /t REG_SZ /d native,builtin /f \
    >/dev/null 2>&1
  if flow "planted bcrypt, temporary folder" 0 "$work/downloads/setup-temp.exe" "$work/here"; then
    ran=$(sed -n 2p "$work/record.txt" 2>/dev/null | tr -d '\r')
    if [ -e "$work/here/planted-dll-loaded.txt" ]; then
      fail "planted bcrypt, temporary folder: the DLL beside the program was loaded"
    elif [[ ${ran##*\\} =~ ^sfx-[0-9a-f]{16}$ ]] && [ "${ran##*\\}" != sfx-0000000000000000 ]; then
      ok "planted bcrypt, temporary folder: not loaded, the program ran in ${ran##*\\}"
    else
      fail "planted bcrypt, temporary folder: the program ran in [$ran]"
    fi
  fi
  wine reg delete 'HKCU\Software\Wine\AppDefaults\setup-temp.exe' /f >/dev/null 2>&1 || true
  ;;

*)
  echo "unknown group $group" >&2
  exit 2
  ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all $group checks passed"
