#!/usr/bin/env bash
# The FTP exchange over a slow line: the client against lftp through a relay that delays every
# chunk by half the round trip each way (bench/slow_relay.py).
#   bench/slow_line.sh [UP] [DOWN] [RUNS]        (defaults 40 80 3)
# UP files of 8 KB go up, the folder is listed, DOWN files come down (the UP just sent and DOWN-UP
# that were on the server before), each deleted. vsftpd listens on 127.0.0.1 with `pasv_address`
# 127.0.0.2; the relay listens on 127.0.0.2 on the control port and on every port of the passive
# range. For each line (RTTS, in ms) and each server (MODES: plain, tls), RUNS rounds of: the
# client's program for schedulers (release build), lftp with its defaults, lftp with
# `set ftp:sync-mode off`; each run with a relay of its own, whose trace gives the round trips
# the tool waited for. Prints medians of wall time and CPU, ratios and round trips per transfer.
# Environment: RTTS="0 20 60", MODES="plain tls", RATE_KBIT (a rate cap per direction, none by
# default), BENCH_PORT (2141; the passive range is 31500-31599), ZELMOR_CLIENT (another build's
# zelmor-client-headless), ZELMOR_BASELINE (an earlier build's, run as "baseline" beside the
# client in the same rounds), TOOLS (default "client lftp lftp-nosync"), KEEP=1 keeps the work
# folder with the traces. Needs root.
set -euo pipefail
UP=${1:-40}
DOWN=${2:-80}
RUNS=${3:-3}
RTTS=${RTTS:-0 20 60}
MODES=${MODES:-plain tls}
RATE_KBIT=${RATE_KBIT:-0}
[ "$DOWN" -ge "$UP" ] || { echo "DOWN ($DOWN) must be at least UP ($UP): the files sent come back" >&2; exit 1; }
top=$(cd "$(dirname "$0")/.." && pwd)
relay_py="$top/bench/slow_relay.py"
work=$(mktemp -d /tmp/zelmor-slow.XXXXXX)
port=${BENCH_PORT:-2141}
pasv_min=31500 pasv_max=31599
pam=vsftpd-zelmor-slow-$$
vs_pid=
stop_vsftpd() { if [ -n "$vs_pid" ]; then kill "$vs_pid" 2>/dev/null || true; wait "$vs_pid" 2>/dev/null || true; vs_pid=; fi; }
cleanup() { stop_vsftpd; rm -f /etc/pam.d/$pam; if [ "${KEEP:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi; }
trap cleanup EXIT
for a in 127.0.0.1 127.0.0.2; do
  if (exec 3<>/dev/tcp/$a/$port) 2>/dev/null; then echo "port $port is taken on $a (BENCH_PORT names another)" >&2; exit 1; fi
done

need=(vsftpd libpam-pwdfile lftp time openssl)
missing=()
for p in "${need[@]}"; do dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then apt-get -o DPkg::Lock::Timeout=600 update -q >/dev/null; DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}" >/dev/null; fi

if [ -n "${ZELMOR_CLIENT:-}" ]; then
  client=$ZELMOR_CLIENT
else
  cmake -S "$top" -B "$top/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELMOR_SANITIZE=OFF >/dev/null
  flock /tmp/zelmor-build.lock cmake --build "$top/build-release" --parallel 2 --target zelmor-client-headless >/dev/null
  client="$top/build-release/src/zelmor-client-headless"
fi

# A test authority and a server certificate for both loopback addresses.
mkdir -p "$work/certs"
(cd "$work/certs"
 openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem -days 30 \
   -subj "/CN=Bench CA" -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
 openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout srv.key -out srv.csr -subj "/CN=localhost"
 printf 'subjectAltName=IP:127.0.0.2,IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n' > ext
 openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 30 -extfile ext) >/dev/null 2>&1

home="$work/vs/home/ZM0012345"
mkdir -p "$home" "$work/vs/empty"; chmod 755 "$work" "$work/vs" "$work/vs/home"; chown ftp:ftp "$home"
echo "ZM0012345:$(openssl passwd -6 '*FIRST*')" > "$work/vs/passwd"; chmod 600 "$work/vs/passwd"
printf 'auth required pam_pwdfile.so nodelay pwdfile=%s\naccount required pam_permit.so\n' "$work/vs/passwd" > "/etc/pam.d/$pam"
start_vsftpd() { # start_vsftpd plain|tls
  cat > "$work/vs/vsftpd.conf" <<CONF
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
local_root=$work/vs/home/\$USER
chroot_local_user=YES
allow_writeable_chroot=YES
pam_service_name=$pam
delay_failed_login=0
pasv_enable=YES
pasv_address=127.0.0.2
pasv_min_port=$pasv_min
pasv_max_port=$pasv_max
secure_chroot_dir=$work/vs/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
xferlog_enable=NO
max_per_ip=0
CONF
  if [ "$1" = tls ]; then
    # As bench/ftp_exchange.sh --tls: every data connection resumes the control connection's
    # session, and nothing goes in plain text.
    cat >> "$work/vs/vsftpd.conf" <<CONF
ssl_enable=YES
rsa_cert_file=$work/certs/srv.pem
rsa_private_key_file=$work/certs/srv.key
ssl_ciphers=HIGH
require_ssl_reuse=YES
force_local_logins_ssl=YES
force_local_data_ssl=YES
CONF
  fi
  /usr/sbin/vsftpd "$work/vs/vsftpd.conf" > "$work/vs/out.log" 2>&1 & vs_pid=$!
  for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && return; sleep 0.05; done
  echo "vsftpd did not start" >&2; cat "$work/vs/out.log" >&2; exit 1
}

# The files: UP to send, DOWN-UP already on the server.
mkdir -p "$work/up" "$work/there" "$work/down"
for i in $(seq -f '%04g' 1 "$UP"); do head -c 8192 /dev/urandom > "$work/up/u$i.dat"; done
for i in $(seq -f '%04g' 1 $((DOWN - UP))); do head -c 8192 /dev/urandom > "$work/there/t$i.dat"; done
# What comes down, in the order of the names (the sent files and those that were there).
expected=$(cd "$work" && ls up/*.dat there/*.dat 2>/dev/null | awk -F/ '{print $2, $0}' | sort | cut -d' ' -f2 | xargs cat | sha1sum)
transfers=$((UP + 1 + DOWN))
prepare_server() {
  rm -rf "${home:?}/"*
  if [ "$DOWN" -gt "$UP" ]; then cp "$work/there/"*.dat "$home/"; fi
  chown -R ftp:ftp "$home"
}
check() { # check NAME FOLDER: every file came down whole and nothing is left on the server
  local got left
  got=$(cd "$2" && ls | sort | xargs cat 2>/dev/null | sha1sum); left=$(ls "$home" | wc -l)
  [ "$got" = "$expected" ] && [ "$left" = 0 ] || echo "  $1: $(ls "$2" | wc -l) files fetched, $left left on the server, or content differs" >&2
}

median() { sort -n | awk '{a[NR]=$1} END {if (NR) print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2); else print "nan"}'; }
secs() { awk -F: '{ if (NF==3) print $1*3600+$2*60+$3; else print $1*60+$2 }'; }

relay_pid=
# The relay (and the echo server of its check) in the real-time class where allowed: it uses
# little CPU, and the line's latency must not depend on what else the machine runs.
if chrt -f 1 true 2>/dev/null; then rt_prio="chrt -f 1"; else rt_prio="nice -n -10"; fi
start_relay() { # start_relay RTT TRACE
  rm -f "$work/relay.out"
  # Above the tools' priority: on a busy machine the relay's wake-ups set the line's latency.
  $rt_prio /usr/bin/python3 "$relay_py" relay --listen 127.0.0.2 --upstream 127.0.0.1 \
    --ports "$port,$pasv_min-$pasv_max" --rtt-ms "$1" --rate-kbit "$RATE_KBIT" --trace "$2" \
    > "$work/relay.out" 2> "$work/relay.err" & relay_pid=$!
  for _ in $(seq 200); do grep -q READY "$work/relay.out" 2>/dev/null && return; sleep 0.05; done
  echo "the relay did not start" >&2; cat "$work/relay.err" >&2; exit 1
}
stop_relay() { # stop_relay NAME: appends "cpu late_median_ms late_max_ms" to NAME.relay
  kill -TERM "$relay_pid"; wait "$relay_pid" 2>/dev/null || true
  sed -n 's/^relay: cpu user \([0-9.]*\) s sys \([0-9.]*\) s;.*median \([0-9.]*\) ms, 99th \([0-9.]*\) ms, max \([0-9.]*\) ms$/\1 \2 \3 \4 \5/p' \
    "$work/relay.err" | awk '{print $1+$2, $3, $4, $5}' >> "$work/$1.relay"
}
measure() { # measure NAME command...: appends "wall user sys" to NAME.time
  local name=$1; shift
  timeout 900 /usr/bin/time -f '%e %U %S' -o "$work/t" "$@" > "$work/$name.log" 2>&1 || echo "  FAILED: $name: $*" >&2
  tail -1 "$work/t" >> "$work/$name.time"
}

lftp_script() { # lftp_script MODE SYNC FILE
  local tls
  if [ "$1" = tls ]; then
    tls="set ftp:ssl-allow yes
set ftp:ssl-force yes
set ftp:ssl-protect-data yes
set ftp:ssl-protect-list yes
set ssl:verify-certificate yes
set ssl:ca-file $work/certs/ca.pem"
  else
    tls="set ftp:ssl-allow no"
  fi
  cat > "$3" <<LFTP
$tls
$([ "$2" = off ] && echo 'set ftp:sync-mode off')
open -u ZM0012345,*FIRST* -p $port 127.0.0.2
set net:connection-limit 1
set ftp:passive-mode on
set xfer:clobber on
set net:max-retries 2
lcd $work/up
mput *.dat
nlist > /dev/null
lcd $work/down
mget *.dat
mrm *.dat
bye
LFTP
}

run_tool() { # run_tool TOOL MODE RTT R
  local name="$1-$2-$3" trace="$work/trace/$1-$2-$3-$4"
  prepare_server
  start_relay "$3" "$trace"
  case $1 in
    client|baseline)
      local docs="$work/docs" bin=$client
      [ "$1" = baseline ] && bin=$ZELMOR_BASELINE
      rm -rf "$docs"; mkdir -p "$docs/ZELMOR/msg/out" "$docs/ZELMOR/msg/in"
      printf '[SERVICE]\r\nFTPHOST=127.0.0.2\r\n[INTERNET]\r\nFTPPORT=%s\r\n' "$port" > "$docs/ZELMOR/zelmor-client.ini"
      [ "$2" = tls ] && printf 'FTPTLSCAFILE=%s\r\n' "$work/certs/ca.pem" >> "$docs/ZELMOR/zelmor-client.ini"
      printf 'ZM0012345\0\0\0' > "$docs/ZELMOR/KSCOMWKS.USR"
      cp "$work/up/"*.dat "$docs/ZELMOR/msg/out/"
      ZELMOR_SHARED_DOCS="$docs" measure "$name" "$bin"
      stop_relay "$name"
      check "$name run $4" "$docs/ZELMOR/msg/in" ;;
    lftp|lftp-nosync)
      rm -f "$work/down/"*
      measure "$name" lftp -f "$work/$1-$2.lftp"
      stop_relay "$name"
      check "$name run $4" "$work/down" ;;
  esac
  /usr/bin/python3 "$relay_py" count "$trace" --rtt-ms "$3" --transfers "$transfers" --up "$UP" --down "$DOWN" >> "$work/$name.rt"
}

mkdir -p "$work/trace"
tools=${TOOLS:-client lftp lftp-nosync}
[ -n "${ZELMOR_BASELINE:-}" ] && tools="$tools baseline"
# The relay itself: one-byte ping-pongs through it to an echo server show the line's round trip.
echo "== the relay ($rt_prio): connect to the first echo, and one-byte round trips"
echo_port=$pasv_max
$rt_prio /usr/bin/python3 "$relay_py" echo --port "$echo_port" > "$work/echo.out" 2>&1 & echo_pid=$!
for _ in $(seq 100); do grep -q READY "$work/echo.out" 2>/dev/null && break; sleep 0.05; done
for rtt in $RTTS; do
  start_relay "$rtt" "$work/pingpong.trace"
  echo "  RTT $rtt ms: $(/usr/bin/python3 "$relay_py" pingpong --host 127.0.0.2 --port "$echo_port" --count 50)"
  stop_relay pingpong
done
kill "$echo_pid"; wait "$echo_pid" 2>/dev/null || true
echo "== $UP files of 8 KB up, the list, $DOWN down, each deleted ($transfers transfers); $RUNS runs each; lines: $RTTS ms$([ "$RATE_KBIT" != 0 ] && echo ", $RATE_KBIT kbit/s each way")"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for mode in $MODES; do
  lftp_script "$mode" on "$work/lftp-$mode.lftp"
  lftp_script "$mode" off "$work/lftp-nosync-$mode.lftp"
  start_vsftpd "$mode"
  for rtt in $RTTS; do
    for r in $(seq "$RUNS"); do
      # Alternate the order so that no tool always runs first after a change of load.
      set -- $tools; order=
      for i in $(seq 0 $(($# - 1))); do j=$(( (i + r - 1) % $# + 1 )); order="$order ${!j}"; done
      for tool in $order; do run_tool "$tool" "$mode" "$rtt" "$r"; done
    done
  done
  stop_vsftpd
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

field() { awk -v k="$2" '{for (i=1;i<=NF;i++) {split($i,a,"="); if (a[1]==k) print a[2]}}' "$1"; }
echo
echo "| line | server | tool | wall | user | sys | client / this | round trips per transfer (in the transfers / whole run) | waits per transfer | per upload / per download | from wall time | relay CPU | relay late (median / 99th / max) |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for mode in $MODES; do
  for rtt in $RTTS; do
    c=$(awk '{print $1}' "$work/client-$mode-$rtt.time" | median)
    for tool in $tools; do
      f="$work/$tool-$mode-$rtt"
      w=$(awk '{print $1}' "$f.time" | median)
      u=$(awk '{print $2}' "$f.time" | median); s=$(awk '{print $3}' "$f.time" | median)
      ratio=$(awk -v a="$c" -v b="$w" 'BEGIN {printf "%.2fx", a/b}')
      if [ "$rtt" = 0 ]; then rt="-"; waits="-"; kinds="-"; fromwall="-"
      else
        rt="$(field "$f.rt" transfers_rt | median) / $(field "$f.rt" total_rt | median)"
        waits=$(field "$f.rt" transfers_waits | median)
        kinds="$(field "$f.rt" per_upload_rt | median) / $(field "$f.rt" per_download_rt | median)"
        w0=nan; [ -f "$work/$tool-$mode-0.time" ] && w0=$(awk '{print $1}' "$work/$tool-$mode-0.time" | median)
        fromwall=$(awk -v a="$w" -v b="$w0" -v r="$rtt" -v n="$transfers" 'BEGIN {if (b == "nan" || b == "") print "-"; else printf "%.2f", (a-b)/(r/1000)/n}')
      fi
      rc=$(awk '{print $1}' "$f.relay" | median); lm=$(awk '{print $2}' "$f.relay" | median); l99=$(awk '{print $3}' "$f.relay" | median); lx=$(awk '{print $4}' "$f.relay" | sort -n | tail -1)
      echo "| $rtt ms | $mode | $tool | ${w} s | ${u} s | ${s} s | $ratio | $rt | $waits | $kinds | $fromwall | ${rc} s | ${lm} / ${l99} / ${lx} ms |"
    done
  done
done
echo
echo "client / lftp (defaults) and client / lftp (sync-mode off), wall time:"
[ -f "$work/lftp-nosync-$(set -- $MODES; echo $1)-$(set -- $RTTS; echo $1).time" ] && for mode in $MODES; do
  for rtt in $RTTS; do
    c=$(awk '{print $1}' "$work/client-$mode-$rtt.time" | median)
    l=$(awk '{print $1}' "$work/lftp-$mode-$rtt.time" | median); n=$(awk '{print $1}' "$work/lftp-nosync-$mode-$rtt.time" | median)
    echo "  $rtt ms $mode: $(awk -v a="$c" -v b="$l" 'BEGIN {printf "%.2fx", a/b}'), $(awk -v a="$c" -v b="$n" 'BEGIN {printf "%.2fx", a/b}')"
  done
done
echo
echo "lftp scripts (the plain server's; the TLS server's have the ssl settings of bench/ftp_exchange.sh --tls):"
[ -f "$work/lftp-plain.lftp" ] && sed "s|$work|WORK|g" "$work/lftp-plain.lftp" | sed 's/^/    /'
echo "  and with 'set ftp:sync-mode off' before the open."
