#!/usr/bin/env bash
# Installs what a fresh machine lacks to build and test sfxkit (Debian).
set -euo pipefail

# The build (mksfx compresses with zlib and libdeflate; the Linux layer's
# crypto is BearSSL's); the tests (other
# archivers, python3 for the end-to-end checks, tmux for the terminal); clang
# and its run-time libraries (the clang build, fuzzing); tic (terminfo entries
# for the terminal tests);
# musl (the portable Linux stub, linked statically against it); the package
# (dpkg-shlibdeps, file, help2man for its manual pages, lintian to check it); the screenshot (imagemagick); the benchmarks
# (ISA-L, strace); the Windows extractor (the mingw-w64 cross compiler; Wine
# and Xvfb to run its tests headless, fonts-wine for the symbols of its
# captions' buttons; osslsigncode and openssl for the signed-output test).
packages=(cmake g++ ninja-build zlib1g-dev libdeflate-dev libbearssl-dev ncurses-bin musl-tools
          libgtest-dev zip unzip p7zip-full libarchive-tools python3 tmux
          clang libclang-rt-14-dev
          dpkg-dev file help2man lintian
          imagemagick
          libisal-dev strace
          g++-mingw-w64-x86-64-win32 wine64 wine fonts-wine xvfb osslsigncode openssl)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" </dev/null
fi

# The arm64 Linux stub: Debian's cross compiler, musl for arm64 (through
# multiarch: the arm64 architecture is added to dpkg) and qemu-user to test
# it. Where any of it cannot be installed the arm64 stub and its journey are
# left out, with a line that says so.
arm64=(g++-aarch64-linux-gnu qemu-user-static musl-dev:arm64)
missing=()
for p in "${arm64[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "setup: installing ${missing[*]} (the arm64 stub)"
  if ! { dpkg --print-foreign-architectures | grep -qx arm64 || $SUDO dpkg --add-architecture arm64; } ||
     ! $SUDO apt-get update -qq ||
     ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" </dev/null; then
    echo "setup: the arm64 toolchain cannot be installed here: the arm64 stub is left out"
  fi
fi

# BearSSL's sources, for the portable stubs (cmake/bearssl.cmake: Debian's
# libbearssl.a is a glibc build, which a musl program cannot link): Debian's
# source package of the installed libbearssl-dev, unpacked in /usr/src/bearssl.
# apt-get source needs the archive's source lists (deb-src): where none is
# configured, one is added beside each binary list, for the same archives.
bearssl_version=$(dpkg-query -W -f='${Version}' libbearssl-dev)
bearssl_unpacked=$(dpkg-parsechangelog -l /usr/src/bearssl/debian/changelog -S Version 2>/dev/null || true)
if [ "$bearssl_unpacked" != "$bearssl_version" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "setup: unpacking BearSSL's sources ($bearssl_version) in /usr/src/bearssl (the portable stubs)"
  if [ -z "$(apt-cache showsrc bearssl 2>/dev/null)" ]; then
    for list in /etc/apt/sources.list.d/*.sources; do
      [ -f "$list" ] && grep -qx 'Types: deb' "$list" || continue
      sed 's/^Types: deb$/Types: deb-src/' "$list" |
        $SUDO tee "/etc/apt/sources.list.d/sfxkit-src-$(basename "$list")" >/dev/null
    done
    if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $SUDO tee /etc/apt/sources.list.d/sfxkit-src.list >/dev/null
    fi
    $SUDO apt-get update -qq
  fi
  bearssl_work=$(mktemp -d)
  if (cd "$bearssl_work" && chmod 755 . && apt-get source -qq "bearssl=$bearssl_version" >/dev/null 2>&1); then
    $SUDO rm -rf /usr/src/bearssl
    $SUDO mv "$bearssl_work"/bearssl-*/ /usr/src/bearssl
  else
    echo "setup: BearSSL's source package cannot be had here: the Linux stub is built with the system's C library"
  fi
  rm -rf "$bearssl_work"
fi
