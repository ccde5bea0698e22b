#!/bin/sh
# Renders every manual page under man/ as man(1) shows it, at 80 columns, and
# fails on any warning of groff or man (an unknown macro, a line that cannot
# be broken, a bad escape).
set -eu
cd "$(dirname "$0")/.."
status=0
for page in man/*.[1-9]; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page:" >&2
    echo "$warnings" >&2
    status=1
  fi
done
exit $status
