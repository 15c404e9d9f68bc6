#!/usr/bin/env bash
# Installs what a fresh machine lacks to build and test sfxkit (Debian).
set -euo pipefail

# The build (mksfx compresses with zlib and libdeflate); the tests (other
# archivers, python3 for the end-to-end checks, tmux for the terminal); clang
# and its run-time libraries (the clang build, fuzzing); tic (terminfo entries
# for the terminal tests);
# musl (the portable Linux stub, linked statically against it); the package
# (dpkg-shlibdeps, file); the screenshot (imagemagick); the benchmarks
# (ISA-L, strace); the Windows extractor (the mingw-w64 cross compiler; Wine
# and Xvfb to run its tests headless, fonts-wine for the symbols of its
# captions' buttons; osslsigncode and openssl for the signed-output test).
packages=(cmake g++ ninja-build zlib1g-dev libdeflate-dev ncurses-bin musl-tools
          libgtest-dev zip unzip p7zip-full libarchive-tools python3 tmux
          clang libclang-rt-14-dev
          dpkg-dev file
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
