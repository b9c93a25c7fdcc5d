#!/bin/sh
# Stands in for pppd in the tests: "call ENTRY nodetach [file OPTIONS]".
# Runs the peer file's connect script (chat) on its device as pppd does, then prints what
# pppd prints on the way up; a line "# standin: fail" in the peer file ends at once with an
# error, a failed connect script too. Up, it stays until SIGTERM.
peers="${ZELMOR_PPP_PEERS:-/etc/ppp/peers}"
entry="$2"
echo "args: $*" >> "$peers/../standin.log"
# pppd reads "file PATH" as more options: what it holds and who may read it.
while [ $# -gt 0 ]; do
  if [ "$1" = file ]; then
    echo "options file mode $(stat -c %a "$2"): $(tr '\n' ' ' < "$2")" >> "$peers/../standin.log"
  fi
  shift
done
set -- call "$entry"
if [ ! -r "$peers/$entry" ]; then
  echo "In file $peers/$entry: unable to open"
  exit 2
fi
if grep -q '^# standin: fail' "$peers/$entry"; then
  echo "Modem hangup"
  exit 1
fi
device=$(grep -v '^#' "$peers/$entry" | head -n 1)
connect=$(sed -n 's/^connect "\(.*\)"$/\1/p' "$peers/$entry")
if [ -n "$connect" ]; then
  started=$(date +%s)
  sh -c "$connect" <"$device" >"$device" 2>>"$peers/../chat.log"
  rc=$?
  echo "chat ended with $rc after $(( $(date +%s) - started )) s" >> "$peers/../standin.log"
  if [ $rc -ne 0 ]; then
    echo "Connect script failed"
    exit 8
  fi
fi
trap 'echo "Terminating on signal 15"; exit 5' TERM
echo "Using interface ppp0"
echo "Connect: ppp0 <--> $device"
echo "CHAP authentication succeeded"
echo "local  IP address 10.64.64.64"
while :; do sleep 0.05; done
