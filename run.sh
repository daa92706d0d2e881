#!/bin/sh
# The README's commands on a bare Debian machine: installs what is missing (make included),
# then runs the make target named, e.g. "sh run.sh test".
set -eu
cd "$(dirname "$0")"
if [ $# -eq 0 ]; then
  echo "usage: sh run.sh TARGET...   (make targets: test, build, ...; see README.md)" >&2
  exit 2
fi
sh scripts/install-deps.sh
exec make "$@"
