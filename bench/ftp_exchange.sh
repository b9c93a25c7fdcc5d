#!/usr/bin/env bash
# FTP benchmarks of the client against vsftpd on 127.0.0.1, side by side with lftp and curl.
#   bench/ftp_exchange.sh [--tls] [RUNS] [BIG_MB]
# 1. 200 files of 8 KB up and the same 200 down (fetched and deleted): the client's whole
#    unattended run against lftp doing the same commands on one connection.
# 2. One BIG_MB (default 512) file up and down: the client's run against curl's upload plus
#    download; and the client's peak memory with a file an eighth of that size.
# --tls: vsftpd offers explicit TLS with a certificate of a test authority made here; the client
# runs with its default FTPTLS=1 (TLS when offered) and lftp and curl are made to use TLS on the
# control and data connections, all three verifying the certificate against that authority.
# Prints medians and ratios. Needs root (vsftpd with a virtual user through PAM).
set -euo pipefail
TLS=0
if [ "${1:-}" = --tls ]; then TLS=1; shift; fi
RUNS=${1:-5}
BIG_MB=${2:-512}
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/zelmor-bench.XXXXXX)
port=${BENCH_PORT:-2121}
# Its own PAM service: two benches at once must not remove each other's.
pam=vsftpd-zelmor-bench-$$
trap 'kill $(cat "$work/vsftpd.pid" 2>/dev/null) 2>/dev/null || true; rm -f /etc/pam.d/$pam; rm -rf "$work"' EXIT
# Another server on the port would answer in its place, with other passwords.
if (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then echo "port $port is taken (BENCH_PORT names another)" >&2; exit 1; fi

need=(vsftpd libpam-pwdfile lftp curl time openssl)
missing=()
for p in "${need[@]}"; do dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then apt-get update -q >/dev/null; DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null; fi
bash "$top/scripts/setup" >/dev/null

# A release build: the tests' build carries the sanitizers. ZELMOR_CLIENT names another build
# to measure instead (an executable named zelmor-client, so that it finds its INI file).
if [ -n "${ZELMOR_CLIENT:-}" ]; then
  client=$ZELMOR_CLIENT
else
  cmake -S "$top" -B "$top/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELMOR_SANITIZE=OFF >/dev/null
  cmake --build "$top/build-release" --parallel --target zelmor-client >/dev/null
  client="$top/build-release/src/zelmor-client"
fi

# vsftpd with the virtual user ZM0012345 / *FIRST*
home="$work/vs/home/ZM0012345"
mkdir -p "$home" "$work/vs/empty"; chmod 755 "$work" "$work/vs" "$work/vs/home"; chown ftp:ftp "$home"
echo "ZM0012345:$(openssl passwd -6 '*FIRST*')" > "$work/vs/passwd"; chmod 600 "$work/vs/passwd"
printf 'auth required pam_pwdfile.so nodelay pwdfile=%s\naccount required pam_permit.so\n' "$work/vs/passwd" > "/etc/pam.d/$pam"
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
pasv_address=127.0.0.1
pasv_min_port=30000
pasv_max_port=30999
secure_chroot_dir=$work/vs/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
xferlog_enable=NO
max_per_ip=0
CONF
if [ "$TLS" = 1 ]; then
  mkdir -p "$work/certs"; /usr/bin/python3 "$top/tests/peers/make_certs.py" "$work/certs"
  # Every data connection must resume the control connection's session. A login or data in
  # plain text is refused, so that a run that fell back to plain text fails instead of counting.
  cat >> "$work/vs/vsftpd.conf" <<CONF
ssl_enable=YES
rsa_cert_file=$work/certs/good.pem
rsa_private_key_file=$work/certs/good.key
ssl_ciphers=HIGH
require_ssl_reuse=YES
force_local_logins_ssl=YES
force_local_data_ssl=YES
CONF
fi
/usr/sbin/vsftpd "$work/vs/vsftpd.conf" > "$work/vs/out.log" 2>&1 & echo $! > "$work/vsftpd.pid"
for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.05; done

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
# "m:ss.ss" or "h:mm:ss" from GNU time in seconds
secs() { awk -F: '{ if (NF==3) print $1*3600+$2*60+$3; else print $1*60+$2 }'; }
measure() { # measure OUTFILE command... : appends "seconds maxrss_kB"
  local out=$1; shift
  /usr/bin/time -v -o "$work/t" "$@" > /dev/null 2>&1 || echo "FAILED: $*" >&2
  echo "$(grep 'Elapsed (wall' "$work/t" | awk '{print $NF}' | secs) $(grep 'Maximum resident' "$work/t" | awk '{print $NF}') $(awk -F': ' '/User time|System time/ {s+=$2} END {print s}' "$work/t")" >> "$out"
}

# the client's data folder for a run: service address, identity, files to send
docs="$work/docs"
prepare_client() {
  rm -rf "$docs"; mkdir -p "$docs/ZELMOR/msg/out" "$docs/ZELMOR/msg/in"
  printf '[SERVICE]\r\nFTPHOST=127.0.0.1\r\n[INTERNET]\r\nFTPPORT=%s\r\n' "$port" > "$docs/ZELMOR/zelmor-client.ini"
  if [ "$TLS" = 1 ]; then printf 'FTPTLSCAFILE=%s\r\n' "$work/certs/ca.pem" >> "$docs/ZELMOR/zelmor-client.ini"; fi
  printf 'ZM0012345\0\0\0' > "$docs/ZELMOR/KSCOMWKS.USR"
}
run_client() { ZELMOR_SHARED_DOCS="$docs" QT_QPA_PLATFORM=offscreen measure "$1" "${2:-$client}"; }
# The same run without a window, as a scheduler starts it: the program for schedulers beside
# the window program (what the systemd units start).
run_headless() { ZELMOR_SHARED_DOCS="$docs" measure "$1" "$(dirname "${2:-$client}")/zelmor-client-headless"; }
# And as "zelmor-client --headless", which hands the run over to it.
run_via() { ZELMOR_SHARED_DOCS="$docs" measure "$1" "${2:-$client}" --headless; }
# ZELMOR_BASELINE names another build's zelmor-client, measured in the same rounds: a change
# is measured against the build before it under the same load.
baseline=${ZELMOR_BASELINE:-}

echo "== 200 files of 8 KB up, listed, fetched and deleted ($RUNS runs each, vsftpd$([ "$TLS" = 1 ] && echo ' with TLS'))"
if [ "$TLS" = 1 ]; then
  lftp_tls="set ftp:ssl-allow yes
set ftp:ssl-force yes
set ftp:ssl-protect-data yes
set ftp:ssl-protect-list yes
set ssl:verify-certificate yes
set ssl:ca-file $work/certs/ca.pem"
  curl_tls=(--ssl-reqd --cacert "$work/certs/ca.pem")
else
  lftp_tls="set ftp:ssl-allow no"
  curl_tls=()
fi
mkdir -p "$work/small/up" "$work/small/down"
for i in $(seq -w 1 200); do head -c 8192 /dev/urandom > "$work/small/up/f$i.dat"; done
cat > "$work/small.lftp" <<LFTP
$lftp_tls
open -u ZM0012345,*FIRST* -p $port 127.0.0.1
set net:connection-limit 1
set ftp:passive-mode on
set xfer:clobber on
set net:max-retries 2
lcd $work/small/up
mput *.dat
nlist > /dev/null
lcd $work/small/down
mget *.dat
mrm *.dat
bye
LFTP
for r in $(seq "$RUNS"); do
  rm -f "$work/small/down/"*
  measure "$work/lftp.small" lftp -f "$work/small.lftp"
  for mode in client headless via ${baseline:+base-client base-headless}; do
    prepare_client; cp "$work/small/up/"*.dat "$docs/ZELMOR/msg/out/"
    case $mode in base-*) "run_${mode#base-}" "$work/$mode.small" "$baseline" ;; *) "run_$mode" "$work/$mode.small" ;; esac
    n=$(ls "$docs/ZELMOR/msg/in" | wc -l); left=$(ls "$home" | wc -l)
    [ "$n" = 200 ] && [ "$left" = 0 ] && cmp -s <(cat "$work/small/up/"*) <(cat "$docs/ZELMOR/msg/in/"*) || echo "$mode run $r: $n files fetched, $left left on the server, or content differs"
  done
done
l=$(awk '{print $1}' "$work/lftp.small" | median); c=$(awk '{print $1}' "$work/client.small" | median)
lm=$(awk '{print $2}' "$work/lftp.small" | median); cm=$(awk '{print $2}' "$work/client.small" | median)
echo "lftp   median ${l}s  peak ${lm} kB  cpu $(awk '{print $3}' "$work/lftp.small" | median)s"
echo "client median ${c}s  peak ${cm} kB  cpu $(awk '{print $3}' "$work/client.small" | median)s  (whole unattended run: start, exchange, processing, exit)"
h=$(awk '{print $1}' "$work/headless.small" | median)
echo "headless median ${h}s  peak $(awk '{print $2}' "$work/headless.small" | median) kB  cpu $(awk '{print $3}' "$work/headless.small" | median)s  (the same run by zelmor-client-headless: no window)"
echo "via      median $(awk '{print $1}' "$work/via.small" | median)s  cpu $(awk '{print $3}' "$work/via.small" | median)s  (zelmor-client --headless, handing over to it)"
if [ -n "$baseline" ]; then
  for mode in base-client base-headless; do
    echo "$mode (ZELMOR_BASELINE) median $(awk '{print $1}' "$work/$mode.small" | median)s  cpu $(awk '{print $3}' "$work/$mode.small" | median)s"
  done
fi
echo "client/lftp wall time: $(awk -v a="$c" -v b="$l" 'BEGIN {printf "%.2f", a/b}')x (target at most 1.05x), headless/lftp: $(awk -v a="$h" -v b="$l" 'BEGIN {printf "%.2f", a/b}')x (target at most 0.90x, and no more CPU than lftp)"

[ "$BIG_MB" = 0 ] && exit 0
echo
echo "== one ${BIG_MB} MB file up and down (client against curl)"
head -c $((BIG_MB * 1048576)) /dev/urandom > "$work/big.bin"
small_mb=$((BIG_MB / 8))
head -c $((small_mb * 1048576)) "$work/big.bin" > "$work/eighth.bin"
U="ftp://127.0.0.1:$port"
for r in $(seq "$RUNS"); do
  : > "$work/curl.one"
  measure "$work/curl.one" curl -sS --disable-epsv ${curl_tls[@]+"${curl_tls[@]}"} -u 'ZM0012345:*FIRST*' -T "$work/big.bin" "$U/big.bin"
  measure "$work/curl.one" curl -sS --disable-epsv ${curl_tls[@]+"${curl_tls[@]}"} -u 'ZM0012345:*FIRST*' -o "$work/big.down" "$U/big.bin"
  cmp -s "$work/big.bin" "$work/big.down" || echo "curl run $r: content differs"
  curl -sS --disable-epsv ${curl_tls[@]+"${curl_tls[@]}"} -u 'ZM0012345:*FIRST*' -Q 'DELE big.bin' -I "$U/" > /dev/null; rm -f "$work/big.down"
  awk '{s+=$1; if ($2>m) m=$2} END {print s, m}' "$work/curl.one" >> "$work/curl.big"
  prepare_client; cp "$work/big.bin" "$docs/ZELMOR/msg/out/big.bin"
  run_client "$work/client.big"
  cmp -s "$work/big.bin" "$docs/ZELMOR/msg/in/big.bin" || echo "client run $r: content differs"
  prepare_client; cp "$work/eighth.bin" "$docs/ZELMOR/msg/out/big.bin"
  run_client "$work/client.eighth"
done
cu=$(awk '{print $1}' "$work/curl.big" | median); cl=$(awk '{print $1}' "$work/client.big" | median)
echo "curl   median ${cu}s for up+down, $(awk -v s="$cu" -v m="$BIG_MB" 'BEGIN {printf "%.0f", 2*m/s}') MB/s, peak $(awk '{print $2}' "$work/curl.big" | median) kB"
echo "client median ${cl}s for up+down, $(awk -v s="$cl" -v m="$BIG_MB" 'BEGIN {printf "%.0f", 2*m/s}') MB/s (whole run)"
echo "client/curl throughput: $(awk -v a="$cu" -v b="$cl" 'BEGIN {printf "%.2f", a/b}')x (target at least 0.90x)"
echo "client peak memory: $(awk '{print $2}' "$work/client.big" | median) kB with ${BIG_MB} MB, $(awk '{print $2}' "$work/client.eighth" | median) kB with ${small_mb} MB"
