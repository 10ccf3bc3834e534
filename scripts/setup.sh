#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, if it is missing.
# Idempotent; works as root or through sudo.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git python3
  libsdl2-dev libadplug-dev libgtest-dev libgmock-dev libbenchmark-dev
  libgif-dev libpng-dev libtomlplusplus-dev
  xvfb xauth
  clang libclang-rt-14-dev
  dosbox nasm
  libcups2-dev cups-daemon cups-client cups-server-common cups-core-drivers
  printer-driver-cups-pdf poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
