#!/usr/bin/env bash
# Xmodem against lrzsz, side by side in one run, 1 MB over a socat pseudo-terminal pair:
#   bench/xmodem.sh [RUNS]
# ours sending to "rx -X", ours receiving from "sx -X", and "sx -X" sending to "rx -X".
# The program measured holds the pseudo-terminal; the peer runs behind socat on a socket
# (lrzsz's rx on a raw pty loses its last ACK). Prints medians of wall time and CPU time
# (user + system) of the measured side, throughput ratios against lrzsz and CPU per MB.
# ZELMOR_BASELINE names another build's zelmor-xmodem-bench, run in the same rounds: a change
# is measured against the build before it under the same load.
set -euo pipefail
RUNS=${1:-5}
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/zelmor-xbench.XXXXXX)
pids=()
cleanup() { for p in "${pids[@]}"; do kill -- -"$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
for p in lrzsz socat; do dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || { apt-get update -q >/dev/null; apt-get install -y -q "$p" >/dev/null; }; done
cmake -S "$top" -B "$top/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELMOR_SANITIZE=OFF >/dev/null
cmake --build "$top/build-release" --parallel --target zelmor-xmodem-bench >/dev/null
tool="$top/build-release/bench/zelmor-xmodem-bench"
baseline=${ZELMOR_BASELINE:-}

mkdir -p "$work/src" "$work/logs"
head -c 1048576 /dev/urandom > "$work/src/file.dat"
MB=1.048576

# peer DIR COMMAND: socat with the command behind a pty linked at DIR/tty; waits for the link.
peer() {
  rm -f "$1/tty"
  setsid socat pty,raw,echo=0,link="$1/tty" SYSTEM:"cd $1 && exec $2" &
  pids+=($!); PEER=$!
  for _ in $(seq 200); do [ -e "$1/tty" ] && return; sleep 0.01; done
  echo "no pty" >&2; exit 1
}
# rusage OUT command...: wall and CPU seconds (user + system, to the microsecond) of the
# command and what it waited for, appended to OUT; exits with the command's code.
cat > "$work/rusage.c" <<'C'
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
static double secs(struct timeval t) { return t.tv_sec + t.tv_usec / 1e6; }
int main(int argc, char **argv)
{
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    pid_t pid = fork();
    if (pid == 0) { execvp(argv[2], argv + 2); _exit(127); }
    int status = 0;
    struct rusage ru;
    wait4(pid, &status, 0, &ru);
    clock_gettime(CLOCK_MONOTONIC, &b);
    FILE *f = fopen(argv[1], "a");
    fprintf(f, "%.4f %.6f\n", (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9, secs(ru.ru_utime) + secs(ru.ru_stime));
    fclose(f);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
C
cc -O2 -o "$work/rusage" "$work/rusage.c"
# timed OUT command...: wall and CPU seconds of the command, appended to OUT.
timed() {
  local out=$1; shift
  "$work/rusage" "$out" timeout 120 "$@" >/dev/null 2>"$work/err" || { echo "FAILED: $*" >&2; cat "$work/err" >&2; }
}
# settle: the peer has 10 s to end after the measured side is done.
settle() { for _ in $(seq 100); do kill -0 "$PEER" 2>/dev/null || return 0; sleep 0.1; done; echo "peer did not end" >&2; kill -- -"$PEER"; }
check() { # received padded file against the source
  cmp -s <(head -c 1048576 "$1") "$work/src/file.dat" || { echo "MISMATCH: $1" >&2; exit 1; }
}

# both_ways NAME TOOL: one build's tool sending to rx, then receiving from sx (round $r)
both_ways() {
  local name=$1 tool=$2 d
  d="$work/$name-send$r"; mkdir -p "$d"
  peer "$d" "rx -X -q got.dat"
  XBENCH_TIMES="$work/${name}_send_transfer" timed "$work/${name}_send" "$tool" send "$d/tty" "$work/src/file.dat" "$work/logs"
  settle; check "$d/got.dat"
  d="$work/$name-recv$r"; mkdir -p "$d"; cp "$work/src/file.dat" "$d/"
  peer "$d" "sx -X -q file.dat"
  XBENCH_TIMES="$work/${name}_recv_transfer" timed "$work/${name}_recv" "$tool" recv "$d/tty" "$d" got.dat "$work/logs"
  settle; check "$d/got.dat"
}

for r in $(seq "$RUNS"); do
  both_ways ours "$tool"
  if [ -n "$baseline" ]; then both_ways base "$baseline"; fi
  # sx -> rx (rx timed behind socat; sx timed on the pty)
  d="$work/c$r"; mkdir -p "$d"
  echo "exec '$work/rusage' rxtime rx -X -q got.dat" > "$d/rx.sh"
  peer "$d" "sh rx.sh"
  timed "$work/lrz_send" sh -c "exec sx -X -q '$work/src/file.dat' <'$d/tty' >'$d/tty'"
  settle; check "$d/got.dat"
  cat "$d/rxtime" >> "$work/lrz_recv"
done

med() { # column of a file, median
  awk -v c="$2" '{print $c}' "$1" | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'
}
lw=$(med "$work/lrz_send" 1)
report() { # name wall-file lrzsz-cpu-file
  local w c lc
  w=$(med "$2" 1); c=$(med "$2" 2); lc=$(med "$3" 2)
  awk -v n="$1" -v w="$w" -v lw="$lw" -v c="$c" -v lc="$lc" -v mb="$MB" 'BEGIN {
    printf "%-22s %6.2f s  %7.1f KB/s  %.2fx lrzsz throughput   CPU %.3f s/MB (lrzsz %.3f s/MB, %.2fx)\n",
      n, w, mb*1024/w, lw/w, c/mb, lc/mb, (lc > 0 ? c/lc : 0) }'
}
echo "1 MB Xmodem over a socat pty pair, medians of $RUNS runs"
awk -v w="$lw" -v mb="$MB" 'BEGIN { printf "%-22s %6.2f s  %7.1f KB/s\n", "lrzsz sx -> rx", w, mb*1024/w }'
report "ours send -> rx" "$work/ours_send" "$work/lrz_send"
report "sx -> ours receive" "$work/ours_recv" "$work/lrz_recv"
echo "the transfer alone (ours from its start to its finish, without loading the program; lrzsz still whole):"
report "ours send -> rx" "$work/ours_send_transfer" "$work/lrz_send"
report "sx -> ours receive" "$work/ours_recv_transfer" "$work/lrz_recv"
if [ -n "$baseline" ]; then
  echo "ZELMOR_BASELINE ($baseline), whole and the transfer alone:"
  report "baseline send -> rx" "$work/base_send" "$work/lrz_send"
  report "sx -> baseline receive" "$work/base_recv" "$work/lrz_recv"
  report "baseline send -> rx" "$work/base_send_transfer" "$work/lrz_send"
  report "sx -> baseline receive" "$work/base_recv_transfer" "$work/lrz_recv"
fi
