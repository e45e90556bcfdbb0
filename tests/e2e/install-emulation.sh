#!/usr/bin/env bash
# Installs what the end-to-end tests need to run 32-bit Windows programs on a
# kernel that cannot execute 32-bit x86 code: Wine's 32-bit half (wine32:i386),
# gcc-multilib for the small preload library, and QEMU's user-mode emulator
# qemu-i386 from bookworm-backports, which runs Wine's i386 loader.
#
# Idempotent: every step is skipped when its result is already present.
# Run as root (scripts/install-deps.sh tests calls it).
#
# QEMU comes from bookworm-backports because bookworm's own QEMU 7.2 crashes
# the 32-bit server on exit in most runs. The suite is added to the Debian
# source that is already configured, so no mirror is named here. qemu-user is
# unpacked into a private folder instead of installed, so nothing else on the
# machine changes: $TARNWICK_QEMU_DIR/usr/bin/qemu-i386.
set -euo pipefail

qemu_dir=${TARNWICK_QEMU_DIR:-/opt/tarnwick-qemu}
export DEBIAN_FRONTEND=noninteractive

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

updated=no
update_once() {
  if [ $updated = no ]; then
    apt-get update
    updated=yes
  fi
}

# The Debian source file (deb822 format) whose Suites line names bookworm.
debian_source() {
  grep -l -E '^Suites:.*\bbookworm\b' /etc/apt/sources.list.d/*.sources 2>/dev/null \
    | xargs -r grep -l -E '^URIs:.*/debian/?$' | head -n 1
}

add_backports_suite() {
  local source
  source=$(debian_source)
  if [ -z "$source" ]; then
    echo "install-emulation: no Debian bookworm source in /etc/apt/sources.list.d" >&2
    return 1
  fi
  if ! grep -q -E '^Suites:.*bookworm-backports' "$source"; then
    # Only the stanza of the main archive (the one that lists plain
    # "bookworm") gains the suite.
    sed -i -E '/^Suites:.*\bbookworm\b( |$)/ s/$/ bookworm-backports/' "$source"
    updated=no
  fi
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  updated=no
fi

missing=()
for p in wine32:i386 gcc-multilib; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  update_once
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ ! -x "$qemu_dir/usr/bin/qemu-i386" ]; then
  add_backports_suite
  update_once
  download=$(mktemp -d)
  chmod 755 "$download"
  (cd "$download" && apt-get download -t bookworm-backports qemu-user)
  # qemu-user links against a few shared libraries; those of bookworm
  # suffice (checked below by running it).
  mkdir -p "$qemu_dir"
  dpkg -x "$download"/qemu-user_*.deb "$qemu_dir"
  rm -rf "$download"
fi

if ! "$qemu_dir/usr/bin/qemu-i386" --version >/dev/null; then
  echo "install-emulation: $qemu_dir/usr/bin/qemu-i386 does not run" >&2
  ldd "$qemu_dir/usr/bin/qemu-i386" | grep 'not found' >&2 || true
  exit 1
fi
