#!/bin/sh
# Builds the door and its tools (installing missing Debian packages first
# when run as root) and starts the wall in local mode in this terminal, in the
# directory run.sh was started from: SCRAWLER.DAT is created there on the
# first run. Arguments go to the door (its switches).
set -eu
here=$(pwd)
cd "$(dirname "$0")"

# What building the wall alone needs.
packages="build-essential cmake pkg-config libncurses-dev libtelnet-dev zlib1g-dev"
# shellcheck disable=SC2086
tools/ensure-packages.sh $packages

jobs=$(nproc 2>/dev/null || echo 2)
# A build directory of its own making has the wall and the tools the README
# goes on to use, without the tests and benchmarks; one already configured
# (by test.sh) is kept as it is.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DDOOR_TESTS=OFF -DDOOR_BENCH=OFF >/dev/null
fi
echo "run.sh: building the door and its tools in build/ ..."
cmake --build build -j "$jobs" --target scrawler board bridge ansiview lineecho sysop_console
door="$(pwd)/build/scrawler"
cd "$here"
exec "$door" "$@"
