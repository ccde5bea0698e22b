#!/bin/sh
# Runs clang-tidy with the checks of .clang-tidy over the sources of a build
# directory's compile_commands.json (default: build); fails on any finding.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 6 ] && jobs=6
git ls-files -z 'src/*.cpp' 'tools/*.cpp' |
  xargs -0 -P "$jobs" -n 8 clang-tidy -p "$build" --quiet --warnings-as-errors='*' 2>/dev/null
