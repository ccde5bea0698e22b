#!/bin/sh
# Installs the Debian packages named as arguments that are missing, when run
# as root; otherwise does nothing (a user installs them by hand).
set -eu
[ "$(id -u)" = 0 ] || exit 0
missing=""
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -n "$missing" ] || exit 0
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq || true
# shellcheck disable=SC2086
apt-get install -y -qq $missing
