#!/bin/sh
# Builds the door (installing missing Debian packages first when run as root)
# and starts the wall in local mode in this terminal, in the directory run.sh
# was started from: SCRAWLER.DAT is created there on the first run. Arguments
# go to the door (its switches).
set -eu
here=$(pwd)
cd "$(dirname "$0")"

# What configuring the project needs (it also sets up the tests and benchmarks).
packages="build-essential cmake pkg-config libncurses-dev libtelnet-dev libgtest-dev libgmock-dev
  libvterm-dev"
# shellcheck disable=SC2086
tools/ensure-packages.sh $packages

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build >/dev/null
cmake --build build -j "$jobs" --target scrawler >/dev/null
door="$(pwd)/build/scrawler"
cd "$here"
exec "$door" "$@"
