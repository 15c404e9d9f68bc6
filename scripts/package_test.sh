#!/usr/bin/env bash
# Builds the Debian package (Release, the programs only, warnings as errors)
# and checks it:
# its name, version and dependencies; lintian's verdict (when lintian is
# installed) and the documents Debian asks for; that no installed file carries a path
# of the build and the stubs no test hook; and that the installed mksfx, run from the unpacked package,
# finds its stub, builds an archive and that archive extracts the same bytes
# in line mode. As root, when sfxkit is not installed already and
# SFXKIT_PACKAGE_INSTALL is not 0, the package is also installed with dpkg,
# used the same way and removed again.
#   scripts/package_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source=$(pwd)
build=build-package
source scripts/lib.sh
jobs=$JOBS
die_prefix="package test"

version=$(sed -nE 's/^project\(sfxkit VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || die "no project version in CMakeLists.txt"

# With the default compiler (GCC here), any warning an error: its Release
# build warns where the others do not.
sfx_configure programs "$build" -DSFX_WERROR=ON
# With mingw-w64 the package carries the Windows stub too.
targets=(sfx mksfx sfx_resources sfx_package_documents)
windows=no
if command -v x86_64-w64-mingw32-g++ >/dev/null && command -v x86_64-w64-mingw32-windres >/dev/null; then
  targets+=(sfx_windows)
  windows=yes
fi
# With the arm64 cross compiler and musl for arm64, the arm64 stub too.
arm64=no
if command -v aarch64-linux-gnu-g++ >/dev/null && [ -f /usr/lib/aarch64-linux-musl/musl-gcc.specs ]; then
  targets+=(sfx_arm64)
  arm64=yes
else
  echo "package test: no arm64 toolchain here: the package carries no arm64 stub"
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null || die "the Release build failed or warned"
rm -f "$build"/sfxkit_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log"; die "cpack failed"; }
deb=$(ls "$build"/sfxkit_*.deb)
echo "package test: built $(basename "$deb")"

scratch=$(mktemp -d)
installed=no
cleanup() {
  if [ "$installed" = yes ]; then dpkg -r sfxkit >/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# The control fields.
[ "$(dpkg-deb -f "$deb" Package)" = sfxkit ] || die "the package is not named sfxkit"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || die "version $(dpkg-deb -f "$deb" Version), not $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "package test: Depends: $depends"
depends_names=$(sed -E 's/ *\([^)]*\)//g; s/ *[,|] */\n/g' <<<"$depends")

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/mksfx usr/lib/sfxkit/sfx_resources usr/lib/sfxkit/sfx; do
  [ -x "$root/$f" ] || die "/$f is not in the package"
done
if [ "$windows" = yes ]; then
  [ -f "$root/usr/lib/sfxkit/sfx.exe" ] || die "/usr/lib/sfxkit/sfx.exe is not in the package"
fi
if [ "$arm64" = yes ]; then
  [ -x "$root/usr/lib/sfxkit/sfx-arm64" ] || die "/usr/lib/sfxkit/sfx-arm64 is not in the package"
fi

# Every library a program needs comes from a package the package depends on.
owner() {  # the package of a shared library, by the name the program asks for
  local path candidate
  path=$(ldconfig -p | awk -v lib="$1" '$1 == lib { print $NF; exit }')
  [ -n "$path" ] || return 1
  for candidate in "$path" "/usr$path" "$(readlink -f "$path")" "$(readlink -f "$path" | sed 's,^/usr,,')"; do
    if dpkg -S "$candidate" >/dev/null 2>&1; then
      dpkg -S "$candidate" | head -1 | cut -d: -f1
      return 0
    fi
  done
  return 1
}
for program in "$root"/usr/bin/* "$root"/usr/lib/sfxkit/sfx "$root"/usr/lib/sfxkit/sfx_resources; do
  for lib in $(objdump -p "$program" | awk '/NEEDED/ { print $2 }'); do
    case "$lib" in ld-linux*) continue ;; esac
    pkg=$(owner "$lib") || die "no package holds $lib, which $(basename "$program") needs"
    grep -qxF "$pkg" <<<"$depends_names" || die "$(basename "$program") needs $lib from $pkg, not a dependency"
  done
done

# --- The documents Debian asks for, and lintian ---
doc="$root/usr/share/doc/sfxkit"
# The copyright file: machine-readable, sfxkit's licence the LICENSE text.
head -1 "$doc/copyright" | grep -qF "copyright-format/1.0" || die "the copyright file is not machine-readable"
zlib_text=$(awk 'prev == "" && $0 == "License: Zlib" { on = 1; next } on && $0 == "" { exit } on { print } { prev = $0 }' \
              "$doc/copyright" | sed -E 's/^ //; s/^\.$//')
[ "$zlib_text" = "$(tail -n +3 LICENSE)" ] || die "the copyright file's Zlib licence is not the LICENSE text"
# Each stub the package carries has its paragraph (what is linked into it).
for stub in "$root"/usr/lib/sfxkit/*; do
  [ "$(basename "$stub")" = sfx_resources ] && continue
  grep -qE "^(Files:)? +usr/lib/sfxkit/$(basename "$stub")\$" "$doc/copyright" ||
    die "the copyright file has no paragraph for /usr/lib/sfxkit/$(basename "$stub")"
done
for component in musl mingw-w64 "GCC Runtime Library Exception"; do
  grep -qF "$component" "$doc/copyright" || die "the copyright file does not name $component"
done
# The changelog, its newest entry this version, gzip -9n (no name, no time).
[ "$(zcat "$doc/changelog.gz" | head -1 | sed -E 's/^sfxkit \(([^)]*)\).*/\1/')" = "$version" ] ||
  die "the changelog's newest entry is not $version"
# The manual pages, written from the programs' own --help: every option of
# each --help is in its page.
check_manual() {  # page program
  local page=$1 program=$2 option text
  [ -f "$root/$page" ] || die "/$page is not in the package"
  text=$(zcat "$root/$page" | sed 's/\\-/-/g')
  for option in $("$program" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
    grep -qF -- "$option" <<<"$text" || die "/$page does not have $option"
  done
}
check_manual usr/share/man/man1/mksfx.1.gz "$root/usr/bin/mksfx"
check_manual usr/share/man/man7/sfxkit-installer.7.gz "$root/usr/lib/sfxkit/sfx"
zcat "$root/usr/share/man/man7/sfxkit-installer.7.gz" | grep -q "another copy of this program is running" ||
  die "sfxkit-installer(7) does not give the exit statuses"
for gz in "$doc/changelog.gz" "$root"/usr/share/man/man*/*.gz; do
  [ "$(od -An -tu1 -j3 -N5 "$gz" | tr -s ' ')" = " 0 0 0 0 0" ] || die "$gz carries a name or a time (not gzip -n)"
done
# Owners and modes: root's, programs 0755, the rest 0644, folders 0755.
odd=$(dpkg-deb -c "$deb" | awk '$2 != "root/root" ||
        ($1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/) { print }')
[ -z "$odd" ] || die "owners or modes out of rule: $odd"
# lintian: no error and no warning (overrides: cmake/debian/lintian-overrides).
if command -v lintian >/dev/null; then
  lintian_out=$(lintian --fail-on none "$deb" 2>&1) || die "lintian could not run: $lintian_out"
  if grep -E '^[EW]: ' <<<"$lintian_out"; then die "lintian reports the errors or warnings above"; fi
  echo "package test: lintian: no error, no warning ($(grep -c '^[IP]: ' <<<"$lintian_out" || true) notes)"
else
  echo "package test: lintian left out (not installed; scripts/setup.sh installs it)"
fi
# --- end of the documents and lintian ---

# No installed file names the source or build folder.
if grep -rlF "$source" "$root"; then die "the files above carry a build path"; fi
# The shipped stubs carry no test hook (they link into test programs alone).
for stub in "$root"/usr/lib/sfxkit/*; do
  hooks=$(strings -a "$stub" | grep -F SFX_TEST_ | head -3 | tr '\n' ' ') || true
  [ -z "$hooks" ] || die "$(basename "$stub") carries test hooks: $hooks"
done
echo "package test: no test hook in the stubs ($(cd "$root/usr/lib/sfxkit" && echo *))"

# The Linux stub needs no shared library, not even the loader: an installer
# runs on any Linux of its architecture with nothing installed. It is small,
# and of musl it carries only parts under the MIT licence that --version
# prints (the other licences' parts are the regex, crypt and libm functions
# named below; found in the stub's debug information).
for name in sfx sfx-arm64; do
  stub=$root/usr/lib/sfxkit/$name
  [ -e "$stub" ] || continue
  needed=$(readelf -d "$stub" 2>&1 | awk '/NEEDED/ { print $NF }' | tr '\n' ' ')
  [ -z "$needed" ] || die "$name needs shared libraries: $needed (is musl-tools installed?)"
  readelf -l "$stub" | grep -q INTERP && die "$name asks for a program interpreter"
  file -b "$stub" | grep -q "statically linked" || die "file does not call $name static: $(file -b "$stub")"
  stub_size=$(stat -c %s "$stub")
  [ "$stub_size" -le 500000 ] || die "$name is $stub_size bytes, more than 500 KB"
  debug=$build/shell/sfx.debug
  [ "$name" = sfx-arm64 ] && debug=$build/arm64/sfx-arm64.debug
  if [ -f "$debug" ]; then
    other=$(nm "$debug" | awk '{ print $NF }' |
            grep -xE 'reg(comp|exec)|tre_[a-z_]*|crypt(_r)?|__crypt_(des|blowfish)|(sin|cos|tan|a?sinh?|a?cosh?|a?tanh?|atan2|log1p|log10|expm1|erfc?|lgamma|tgamma|cbrt|fma|exp2)[fl]?|j[01n][fl]?|y[01n][fl]?|__(sin|cos|tan|rem_pio2)[fl]?' |
            sort -u | tr '\n' ' ') || true
    [ -z "$other" ] || die "$name carries musl functions under other licences than the notices: $other"
  fi
  echo "package test: $name is static, no NEEDED entry, $stub_size bytes ($(file -b "$stub" | cut -d, -f1-2))"
done

# Builds a small tree with the mksfx under `prefix` (no --stub: it finds its
# own), runs the archive through a pipe (line mode) in an empty folder, and
# compares what came out.
check_installed() {
  local prefix=$1 work=$2 out
  out=$("$prefix/bin/mksfx" --version)
  [ "$(head -1 <<<"$out")" = "mksfx $version" ] || die "$prefix/bin/mksfx --version said '$out'"
  mkdir -p "$work/src/nested" "$work/out"
  printf 'hello from the package\n' >"$work/src/hello.txt"
  head -c 70000 /dev/urandom >"$work/src/nested/random.bin"
  seq 1 20000 >"$work/src/nested/numbers.txt"
  "$prefix/bin/mksfx" -q --description "package test" -o "$work/archive" "$work/src" ||
    die "$prefix/bin/mksfx could not build an archive"
  out=$(cd "$work/out" && "$work/archive" </dev/null 2>&1 | cat) || die "the archive failed: $out"
  grep -q "package test" <<<"$out" || die "the archive did not show its description: $out"
  diff -r "$work/src" "$work/out" || die "the archive's files differ from what went in"
  echo "package test: $prefix/bin/mksfx $version built an archive; it extracted $(find "$work/out" -type f | wc -l) files, the same bytes"
  if [ "$windows" = yes ]; then
    "$prefix/bin/mksfx" -q --windows -o "$work/setup.exe" "$work/src" || die "$prefix/bin/mksfx --windows failed"
    [ "$(head -c 2 "$work/setup.exe")" = MZ ] || die "mksfx --windows made no Windows program"
    "$prefix/bin/mksfx" --test "$work/setup.exe" >/dev/null || die "mksfx --test cannot read its Windows program"
    echo "package test: $prefix/bin/mksfx --windows built a Windows program"
  fi
  if [ "$arm64" = yes ]; then
    "$prefix/bin/mksfx" -q --arch arm64 -o "$work/arm64-setup" "$work/src" || die "$prefix/bin/mksfx --arch arm64 failed"
    file -b "$work/arm64-setup" | grep -q "ARM aarch64" || die "mksfx --arch arm64 made no arm64 program"
    "$prefix/bin/mksfx" --test "$work/arm64-setup" >/dev/null || die "mksfx --test cannot read its arm64 program"
    echo "package test: $prefix/bin/mksfx --arch arm64 built an arm64 program"
  fi
}
check_installed "$root/usr" "$scratch/unpacked"

# The plain install, as the README gives it, carries no build path either.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
if grep -rlF "$source" "$scratch/prefix"; then die "the files above carry a build path (cmake --install)"; fi
check_installed "$scratch/prefix" "$scratch/prefix-run"

# The real install, when that is safe here.
if [ "$(id -u)" -ne 0 ] || [ "${SFXKIT_PACKAGE_INSTALL:-1}" = 0 ]; then
  echo "package test: dpkg -i left out (needs root; SFXKIT_PACKAGE_INSTALL=0 leaves it out)"
  exit 0
fi
exec 9>/var/lock/sfxkit-package-test.lock
flock 9  # one package test at a time installs
if dpkg -s sfxkit >/dev/null 2>&1; then
  echo "package test: dpkg -i left out: sfxkit is installed on this machine already"
  exit 0
fi
installed=yes
dpkg -i "$deb" >/dev/null || die "dpkg -i failed"
[ "$(command -v mksfx)" = /usr/bin/mksfx ] || die "mksfx is not /usr/bin/mksfx after dpkg -i"
check_installed /usr "$scratch/installed"
dpkg -r sfxkit >/dev/null || die "dpkg -r failed"
installed=no
[ ! -e /usr/bin/mksfx ] && [ ! -e /usr/lib/sfxkit ] || die "dpkg -r left files behind"
echo "package test: installed with dpkg -i, used, removed with dpkg -r"
