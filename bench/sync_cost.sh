#!/usr/bin/env bash
# What the client's syncs cost per file, on a disk file system.
#   bench/sync_cost.sh [RUNS] [FILES]
# The client's data folder on three file systems, in turn, the rest the same:
#   ext4        made in a file on a loop device (the file on the machine's own disk), mounted
#               under /tmp: every sync the client makes goes to that disk
#   ext4-nosync the same ext4 with every fsync and fdatasync made a no-op by eatmydata
#               (Debian's LD_PRELOAD library; the client has no switch of its own for that)
#   tmpfs       no disk at all
# Two exchanges against vsftpd on 127.0.0.1 (its folder on tmpfs every time): FILES files of 8 KB
# up from msg/out (as .edi, which this vsftpd leaves out of its name list, so that the run fetches
# nothing back), and FILES files of 8 KB down (each fetched, placed and deleted on the server),
# by the program for schedulers. Prints the median wall time of each and ms per file; the syncs'
# cost per file is ext4 less ext4-nosync. With strace installed, also the syncs per file.
# Needs root (loop device, mounts, vsftpd with a virtual user through PAM).
set -euo pipefail
RUNS=${1:-5}
FILES=${2:-200}
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/zelmor-syncbench.XXXXXX)
port=${BENCH_PORT:-2122}
pam=vsftpd-zelmor-syncbench-$$
loop=
cleanup() {
  kill "$(cat "$work/vsftpd.pid" 2>/dev/null)" 2>/dev/null || true
  sleep 0.2
  for m in "$work/ext4" "$work/tmpfs" "$work/srv"; do mountpoint -q "$m" && umount "$m"; done
  [ -n "$loop" ] && losetup -d "$loop"
  rm -f /etc/pam.d/$pam
  rm -rf "$work"
}
trap cleanup EXIT
if (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then echo "port $port is taken (BENCH_PORT names another)" >&2; exit 1; fi

need=(vsftpd libpam-pwdfile time openssl eatmydata e2fsprogs)
missing=()
for p in "${need[@]}"; do dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then apt-get update -q >/dev/null; DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null; fi

if [ -n "${ZELMOR_CLIENT:-}" ]; then
  client=$ZELMOR_CLIENT
else
  flock /tmp/zelmor-build.lock bash -c "cmake -S '$top' -B '$top/build-release' -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELMOR_SANITIZE=OFF >/dev/null &&
    cmake --build '$top/build-release' --parallel 2 --target zelmor-client zelmor-client-headless >/dev/null"
  client="$top/build-release/src/zelmor-client"
fi
headless="$(dirname "$client")/zelmor-client-headless"

# The file systems
mkdir -p "$work/ext4" "$work/tmpfs" "$work/srv"
truncate -s 1G "$work/ext4.img"
loop=$(losetup -f --show "$work/ext4.img")
mkfs.ext4 -q -F "$loop"
mount "$loop" "$work/ext4"
mount -t tmpfs -o size=512m tmpfs "$work/tmpfs"
mount -t tmpfs -o size=512m tmpfs "$work/srv"
backing=$(df --output=source,fstype "$work" | tail -1)

# vsftpd with the virtual user ZM0012345 / *FIRST*, its folder on tmpfs
home="$work/srv/home/ZM0012345"
mkdir -p "$home" "$work/srv/empty"; chmod 755 "$work" "$work/srv" "$work/srv/home"; chown ftp:ftp "$home"
echo "ZM0012345:$(openssl passwd -6 '*FIRST*')" > "$work/srv/passwd"; chmod 600 "$work/srv/passwd"
printf 'auth required pam_pwdfile.so nodelay pwdfile=%s\naccount required pam_permit.so\n' "$work/srv/passwd" > "/etc/pam.d/$pam"
cat > "$work/srv/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
guest_enable=YES
guest_username=ftp
virtual_use_local_privs=YES
user_sub_token=\$USER
local_root=$work/srv/home/\$USER
chroot_local_user=YES
allow_writeable_chroot=YES
pam_service_name=$pam
delay_failed_login=0
pasv_enable=YES
pasv_address=127.0.0.1
pasv_min_port=31000
pasv_max_port=31999
secure_chroot_dir=$work/srv/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
xferlog_enable=NO
max_per_ip=0
hide_file={*.edi}
CONF
/usr/sbin/vsftpd "$work/srv/vsftpd.conf" > "$work/vsftpd.log" 2>&1 & echo $! > "$work/vsftpd.pid"
for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.05; done

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
mkdir -p "$work/files"
for i in $(seq -w 1 "$FILES"); do head -c 8192 /dev/urandom > "$work/files/f$i.dat"; done
mkdir -p "$work/edi"
for i in $(seq -w 1 "$FILES"); do cp "$work/files/f$i.dat" "$work/edi/f$i.edi"; done

# prepare FS: a fresh data folder on that file system
prepare() {
  docs="$work/$1/docs"
  rm -rf "$docs"; mkdir -p "$docs/ZELMOR/msg/out" "$docs/ZELMOR/msg/in"
  printf '[SERVICE]\r\nFTPHOST=127.0.0.1\r\n[INTERNET]\r\nFTPPORT=%s\r\nFTPTLS=0\r\n' "$port" > "$docs/ZELMOR/zelmor-client.ini"
  printf 'ZM0012345\0\0\0' > "$docs/ZELMOR/KSCOMWKS.USR"
  sync -f "$docs"
}
# one KIND (up or down) on VARIANT; appends the wall time in seconds to $work/VARIANT.KIND
run() {
  local variant=$1 kind=$2 fs=${1%-nosync} wrap=()
  [ "$variant" = ext4-nosync ] && wrap=(eatmydata)
  prepare "$fs"
  rm -f "$home"/*
  if [ "$kind" = up ]; then cp "$work/edi/"*.edi "$docs/ZELMOR/msg/out/"; else cp "$work/files/"*.dat "$home/"; chown ftp:ftp "$home"/*; fi
  sync -f "$docs"
  local t0 t1
  t0=$(date +%s.%N)
  ZELMOR_SHARED_DOCS="$docs" "${wrap[@]}" "$headless" > "$work/out.log" 2>&1 || echo "$variant $kind: exit $?" >&2
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc >> "$work/$variant.$kind"
  local got
  if [ "$kind" = up ]; then got=$(ls "$home" | grep -c '\.edi$' || true); else got=$(ls "$docs/ZELMOR/msg/in" | grep -c '\.dat$' || true); fi
  [ "$got" = "$FILES" ] || { echo "$variant $kind: $got of $FILES files arrived" >&2; tail -5 "$work/out.log" >&2; }
}

echo "== syncs per file: $FILES files of 8 KB up, then $FILES down ($RUNS runs each; the loop file on $backing)"
for r in $(seq "$RUNS"); do
  for variant in ext4 ext4-nosync tmpfs; do
    run "$variant" up
    run "$variant" down
  done
done
if command -v strace > /dev/null; then
  for kind in up down; do
    prepare ext4; rm -f "$home"/*
    if [ "$kind" = up ]; then cp "$work/edi/"*.edi "$docs/ZELMOR/msg/out/"; else cp "$work/files/"*.dat "$home/"; chown ftp:ftp "$home"/*; fi
    ZELMOR_SHARED_DOCS="$docs" strace -f -qq -e trace=fsync,fdatasync,syncfs -o "$work/strace.$kind" "$headless" > /dev/null 2>&1 || true
    echo "$kind: $(awk -v n="$FILES" 'END {printf "%.1f", NR/n}' "$work/strace.$kind") syncs per file (fsync and fdatasync of the whole run, over $FILES files)"
  done
fi
printf '%-12s %10s %10s %10s %10s\n' variant "up s" "ms/file" "down s" "ms/file"
for variant in ext4 ext4-nosync tmpfs; do
  u=$(median < "$work/$variant.up"); d=$(median < "$work/$variant.down")
  printf '%-12s %10.3f %10.2f %10.3f %10.2f\n' "$variant" "$u" "$(echo "$u * 1000 / $FILES" | bc -l)" "$d" "$(echo "$d * 1000 / $FILES" | bc -l)"
done
eu=$(median < "$work/ext4.up"); nu=$(median < "$work/ext4-nosync.up")
ed=$(median < "$work/ext4.down"); nd=$(median < "$work/ext4-nosync.down")
printf 'syncs on ext4: %.2f ms per uploaded file, %.2f ms per downloaded file (ext4 less ext4-nosync)\n' \
  "$(echo "($eu - $nu) * 1000 / $FILES" | bc -l)" "$(echo "($ed - $nd) * 1000 / $FILES" | bc -l)"
