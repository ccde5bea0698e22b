#!/bin/sh
# Builds everything and runs every test, once normally and once under
# AddressSanitizer and UndefinedBehaviorSanitizer, the Debian package's test
# and the tests of nodes on several hosts; then the house rules: the layout
# of .clang-format, the layers' way into the machine (and the layer check's
# own test), the manual pages rendered without a warning, a clang build with
# warnings as errors (its unit tests run) and the clang-tidy checks of
# .clang-tidy.
set -eu
cd "$(dirname "$0")"

packages="build-essential cmake pkg-config libgtest-dev libgmock-dev libncurses-dev libtelnet-dev zlib1g-dev
  libvterm-dev python3-pytest python3-pyte tmux telnet openbsd-inetd systemd iproute2 clang
  clang-format clang-tidy man-db groff-base glusterfs-server glusterfs-client"
had_inetd=$(dpkg-query -W -f='${Status}' openbsd-inetd 2>/dev/null || true)
# shellcheck disable=SC2086
tools/ensure-packages.sh $packages
# The tests run an inetd of their own in a network namespace of their own.
# The system's inetd that the package starts when it is installed here is
# stopped and disabled again, so that it answers nothing.
if [ "$(id -u)" = 0 ] && [ "$had_inetd" != "install ok installed" ]; then
  invoke-rc.d inetd stop >/dev/null 2>&1 || true
  update-rc.d inetd disable >/dev/null 2>&1 || true
  if [ -d /run/systemd/system ]; then systemctl disable --now inetd.service >/dev/null 2>&1 || true; fi
fi

tools/check-format.sh
tools/check-layers.sh
/usr/bin/python3 -m pytest -q -p no:cacheprovider tests/layers
tools/check-man.sh

jobs=$(nproc 2>/dev/null || echo 2)
for variant in build build-asan; do
  sanitize=OFF
  [ "$variant" = build-asan ] && sanitize=ON
  cmake -S . -B "$variant" -DDOOR_SANITIZE=$sanitize -DDOOR_TESTS=ON -DDOOR_BENCH=ON -DDOOR_WERROR=ON >/dev/null
  cmake --build "$variant" -j "$jobs"
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$variant" --output-on-failure -j "$jobs" --timeout 600
done

# The Debian package of the normal build, installed into this machine and
# removed again (as root only, and never over an installed scrawler package).
DOOR_BUILD_DIR="$PWD/build" /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/package

# Nodes on several hosts: a GlusterFS replica volume on two server hosts,
# mounted on three client hosts, every host a network namespace of its own
# (as root; tests/cluster builds it and takes it all down again).
DOOR_BUILD_DIR="$PWD/build" /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/cluster

cmake -S . -B build-clang -DCMAKE_CXX_COMPILER=clang++ -DDOOR_TESTS=ON -DDOOR_BENCH=OFF -DDOOR_WERROR=ON >/dev/null
cmake --build build-clang -j "$jobs"
ctest --test-dir build-clang --output-on-failure -j "$jobs" -LE e2e
tools/check-tidy.sh build-clang
