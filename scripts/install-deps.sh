#!/bin/sh
# Installs the Debian packages the build, tests and demo need, and the tools the Makefile calls
# (make itself, git and clang-format for "make format"). Plain sh: a bare machine may have
# nothing else. Quick when all are present.
set -eu

packages="
  make build-essential cmake ninja-build pkg-config git clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libegl-dev libgl-dev libopengl-dev libgles-dev libgl1-mesa-dri libgbm-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-liberation2
  liblcms2-dev libjpeg62-turbo-dev libpng-dev libmpg123-dev zlib1g-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libvorbis-dev
  libavfilter-dev
  libinih-dev xvfb xauth clang libclang-rt-14-dev
  ffmpeg sox
"

# One dpkg-query for the lot; unknown names only print to stderr.
# shellcheck disable=SC2086 # one word per package
installed=" $(dpkg-query -W -f='${Package} ${Status}\n' $packages 2>/dev/null |
  sed -n 's/ install ok installed$//p' | tr '\n' ' ') "
missing=
for p in $packages; do
  case "$installed" in
    *" $p "*) ;;
    *) missing="$missing $p" ;;
  esac
done

[ -z "$missing" ] && exit 0

echo "install-deps: missing packages:$missing"
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: run as root (or install them with: sudo apt-get install$missing)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# shellcheck disable=SC2086 # one word per package
apt-get install -y -q --no-install-recommends $missing
