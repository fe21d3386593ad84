#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages the build needs that are missing:
# the compilers and libraries of the normal build, and clang 14 with its
# sanitizer and libFuzzer runtimes (the test build and the fuzz targets), and
# lld, which links the large test binaries fast.
set -euo pipefail
packages=(build-essential cmake ninja-build ccache libboost-dev libcli11-dev flex bison
          libz3-dev libeigen3-dev nlohmann-json3-dev libfplus-dev libgtest-dev
          libbenchmark-dev python3-dev swig clang-14 libclang-rt-14-dev lld)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
