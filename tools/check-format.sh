#!/bin/sh
# Fails when a C++ file of the tree is not as clang-format lays it out after
# .clang-format; "tools/check-format.sh -i" lays them out.
set -eu
cd "$(dirname "$0")/.."
if [ "${1:-}" = -i ]; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i
else
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
fi
