#!/bin/sh
# Fails when code above the machine (src/ outside src/pc) reaches into it past
# its instructions (pc/cpu.h), its services and the back doors of
# pc/native.h: only a program's main.cpp boots and wires the machine.
set -eu
cd "$(dirname "$0")/.."
if git grep -n -e 'TheMachine()' -e '#include "pc/machine.h"' -- 'src/*' ':!src/pc' ':!*/main.cpp'; then
  echo "above src/pc: use pc/cpu.h, the machine's services or pc/native.h" >&2
  exit 1
fi
