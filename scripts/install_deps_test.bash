#!/usr/bin/env bash
# Tests scripts/install-deps against stand-ins for dpkg-query, apt-get and id on a PATH of
# their own: what it installs, prints and answers when everything is there, when a package
# is missing (as root and as anyone else), on a machine without dpkg, and for a wrong group.
#
#   install_deps_test.bash INSTALL_DEPS
#
# The stand-in dpkg-query knows the packages in INSTALLED ("name status" lines, "ii" when
# installed); apt-get writes each call to a log; id -u answers UID_ANSWER.
set -uo pipefail
script="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/bare"
for tool in awk grep; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
  ln -s "$(command -v "$tool")" "$work/bare/$tool"
done
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/bash
# dpkg-query -W -f=FORMAT PACKAGE...: one line per known package, an error for the others.
shift 2
status=0
for package in "$@"; do
  line="$(grep "^$package " <<<"$INSTALLED")" || { echo "no packages found matching $package" >&2; status=1; continue; }
  echo "$line"
done
exit "$status"
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/bash
echo "$*" >>"$APT_LOG"
EOF
cat >"$work/bin/id" <<'EOF'
#!/bin/bash
echo "$UID_ANSWER"
EOF
chmod +x "$work/bin/"*

failed=0
# run NAME PATH UID INSTALLED EXPECTED_STATUS EXPECTED_OUTPUT EXPECTED_APT_CALLS GROUP...
run() {
  local name="$1" path="$2" uid="$3" installed="$4" status="$5" output="$6" calls="$7"
  shift 7
  : >"$work/apt.log"
  local got got_status got_calls
  got="$(env -i PATH="$path" INSTALLED="$installed" UID_ANSWER="$uid" APT_LOG="$work/apt.log" \
    "$BASH" "$script" "$@" 2>&1)"
  got_status=$?
  got_calls="$(cat "$work/apt.log")"
  if [[ $got_status != "$status" || $got != "$output" || $got_calls != "$calls" ]]; then
    echo "FAIL: $name (install-deps $*)"
    echo "  status $got_status, expected $status"
    echo "  output: '$got'"
    echo "  expected: '$output'"
    echo "  apt-get calls: '$got_calls'"
    echo "  expected: '$calls'"
    failed=1
  fi
}

all=$'build-essential ii \ncmake ii \nclang-format ii '
no_cmake=$'build-essential ii \nclang-format ii '
cmake_removed=$'build-essential ii \ncmake rc \nclang-format ii '

run "everything installed: silent, no apt-get" "$work/bin" 0 "$all" 0 "" "" build format
run "everything installed, not root" "$work/bin" 1000 "$all" 0 "" "" build
run "a package missing, not root: the sudo line" "$work/bin" 1000 "$no_cmake" 1 \
  $'install-deps: missing Debian packages; install them with:\nsudo apt-get install cmake' \
  "" build format
run "a package removed, its configuration kept, is missing" "$work/bin" 1000 \
  "$cmake_removed" 1 \
  $'install-deps: missing Debian packages; install them with:\nsudo apt-get install cmake' \
  "" build
run "a package missing, as root: update, then install only it" "$work/bin" 0 "$no_cmake" 0 \
  "install-deps: installing cmake" \
  $'update -qq\ninstall -y -qq --no-install-recommends cmake' build format
run "no dpkg: the list told, the build goes on" "$work/bare" 0 "" 0 \
  "install-deps: not a Debian system; make sure these are installed: build-essential cmake" \
  "" build
run "a wrong group" "$work/bin" 0 "$all" 2 \
  "usage: scripts/install-deps GROUP...   (groups: build test format fuzz package bench)" \
  "" build nonsense
run "no group" "$work/bin" 0 "$all" 2 \
  "usage: scripts/install-deps GROUP...   (groups: build test format fuzz package bench)" ""
exit "$failed"
