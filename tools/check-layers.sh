#!/bin/sh
# Fails when a file of src/ includes a header its layer may not use. Each
# layer has a list of what it may include: a name ending in / is a directory,
# any other a header; a name after ! is refused even where a directory of the
# list holds it. A file takes the first rule its path begins with. Headers
# in <> are the host's: above src/pc only the C++ library's (no name.h).
# Run on another tree: tools/check-layers.sh DIR.
set -eu
cd "${1:-$(dirname "$0")/..}"

# What code above the machine may use of it: its instructions, the back doors
# of native.h, the trace's events, and the data-sheet and ABI facts (pc/abi).
machine="pc/abi/ pc/cpu.h pc/native.h pc/regs.h pc/memory.h pc/caller_terminal.h pc/trace_events.h"
# The sysop's half of the door (door/sysop.h), which the core never includes.
sysop="door/sysop.h door/hotkeys.h door/statusbar.h door/dosshell.h"
# The device models: each knows its pins (the port bus, memory, the time, its
# IRQ and activity lines), not the machine, its host or its idle loop.
devices="pc/abi/ pc/activity_line.h pc/poll_source.h pc/portbus.h pc/memory.h pc/config.h
  pc/regs.h pc/interrupts.h pc/caller_terminal.h pc/trace.h pc/trace_events.h pc/uart_fifo.h
  pc/uart.h pc/clock.h pc/keyboard.h pc/pic.h pc/speaker.h pc/video.h"
below_door="console/ serial/ modem/ shell/ rtl/ $machine"
sysop_refused=$(for h in $sysop; do printf '!%s ' "$h"; done)

rules=$(cat <<EOF
src/wall/main.cpp: wall/ door/ rtl/ pc/config.h pc/machine.h pc/host/backends.h
src/wall/: wall/ door/ $below_door
src/door/startup.cpp: door/ $below_door
src/door/sysop. src/door/hotkeys. src/door/statusbar. src/door/statuspages.cpp
  src/door/sysopchat.cpp src/door/sysopfile.cpp src/door/dosshell.: door/ $below_door
src/door/: $sysop_refused door/ $below_door
src/console/: console/ rtl/ $machine
src/modem/: modem/ serial/ rtl/ $machine
src/serial/: serial/ rtl/ $machine
src/shell/: shell/ rtl/ $machine
src/rtl/: rtl/ $machine
src/pc/uart. src/pc/uart_fifo.h src/pc/keyboard. src/pc/clock. src/pc/pic. src/pc/speaker.
  src/pc/video. src/pc/portbus.: $devices
src/pc/: pc/
EOF
)

find src \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 grep -H '^#include' | awk -v rules="$rules" '
BEGIN {
  # A line that begins with a space goes on with the rule above it.
  n = split(rules, lines, "\n")
  for (i = 1; i <= n; ++i) {
    if (lines[i] ~ /^[ \t]/) rule[nrules] = rule[nrules] " " lines[i]
    else if (lines[i] != "") rule[++nrules] = lines[i]
  }
  for (r = 1; r <= nrules; ++r) {
    gsub(/[ \t]+/, " ", rule[r])
    colon = index(rule[r], ": ")
    nfiles[r] = split(substr(rule[r], 1, colon - 1), f, " ")
    for (j = 1; j <= nfiles[r]; ++j) file[r, j] = f[j]
    allowed[r] = " " substr(rule[r], colon + 2) " "
  }
}
function rule_of(path,   r, j) {
  for (r = 1; r <= nrules; ++r)
    for (j = 1; j <= nfiles[r]; ++j)
      if (index(path, file[r, j]) == 1) return r
  return 0
}
function may(r, header,   entry, k, m, e) {
  if (index(allowed[r], " !" header " ")) return 0
  m = split(allowed[r], e, " ")
  for (k = 1; k <= m; ++k) {
    entry = e[k]
    if (entry == "" || substr(entry, 1, 1) == "!") continue
    if (entry == header) return 1
    if (substr(entry, length(entry)) == "/" && index(header, entry) == 1) return 1
  }
  return 0
}
{
  colon = index($0, ":")
  path = substr($0, 1, colon - 1)
  line = substr($0, colon + 1)
  r = rule_of(path)
  if (!r) {
    print path ": in no layer"
    bad = 1
  } else if (match(line, /^#include "[^"]*"/)) {
    header = substr(line, 11, RLENGTH - 11)
    own = path; sub(/^src\//, "", own); sub(/\.cpp$/, ".h", own)
    if (header == own || may(r, header)) next
  } else if (match(line, /^#include <[^>]*\.h>/)) {
    if (index(path, "src/pc/") == 1) next
  } else {
    next
  }
  print path ": " line
  bad = 1
}
END { exit bad }
' || {
  echo "a layer reaches past what it may use (tools/check-layers.sh lists it)" >&2
  exit 1
}
