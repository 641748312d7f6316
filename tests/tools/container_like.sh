#!/bin/bash
# container_like.sh DIR COMMAND...: runs COMMAND in a place shaped like a container, as root, in
# its own mount and network namespaces: "/" an overlay over the machine's root with /.dockerenv
# in its upper layer, /proc and a sysfs of its own network namespace, /dev from the machine, one
# veth pair as its only interfaces, and DIR (the programs under test) at the same path.
# Exits 77 where the namespaces or the overlay cannot be made here.
set -eu
[ $# -ge 2 ] || { echo "usage: container_like.sh DIR COMMAND..." >&2; exit 2; }
if [ -z "${CONTAINER_LIKE_INSIDE:-}" ]; then
  unshare -m -n --propagation private true 2>/dev/null || { echo "no mount and network namespace of our own here" >&2; exit 77; }
  CONTAINER_LIKE_INSIDE=1 exec unshare -m -n --propagation private "$0" "$@"
fi
keep=$(realpath "$1")
shift
base=$(mktemp -d)
mount -t tmpfs tmpfs "$base"
mkdir "$base/upper" "$base/work" "$base/root"
: >"$base/upper/.dockerenv"
mount -t overlay overlay -o "lowerdir=/,upperdir=$base/upper,workdir=$base/work" "$base/root" 2>/dev/null ||
  { echo "no overlay over / here" >&2; exit 77; }
mount -t proc proc "$base/root/proc"
mount -t sysfs sysfs "$base/root/sys"
mount --rbind /dev "$base/root/dev"
mkdir -p "$base/root$keep"
mount --rbind "$keep" "$base/root$keep"
ip link add eth0 type veth peer name eth1
ip link set lo up
exec chroot "$base/root" "$@"
