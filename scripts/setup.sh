#!/usr/bin/env bash
# Installs what a fresh machine lacks to build and test sfxkit (Debian).
set -euo pipefail

packages=(cmake g++ clang libclang-rt-14-dev ninja-build libgtest-dev libgmock-dev zlib1g-dev
          libncurses-dev dpkg-dev file zip unzip p7zip-full libarchive-tools tmux imagemagick attr python3
          libdeflate-dev libisal-dev strace)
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
