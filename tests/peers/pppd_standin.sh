#!/bin/sh
# Stands in for pppd in the tests: "call ENTRY [file OPTIONS]... nodetach [file OPTIONS]".
# Reads the peer file and every option file as pppd does, runs the connect script (chat) on the
# device they name, then prints what pppd prints on the way up; a line "# standin: fail" ends
# at once with an error, a failed connect script too. Up, it stays until SIGTERM.
peers="${ZELMOR_PPP_PEERS:-/etc/ppp/peers}"
echo "args: $*" >> "$peers/../standin.log"
entry=""
files=""
while [ $# -gt 0 ]; do
  case "$1" in
    call) entry="$2"; shift ;;
    file)
      # What an option file holds and who may read it.
      echo "options file mode $(stat -c %a "$2"): $(tr '\n' ' ' < "$2")" >> "$peers/../standin.log"
      files="$files $2"
      shift ;;
  esac
  shift
done
if [ ! -r "$peers/$entry" ]; then
  echo "In file $peers/$entry: unable to open"
  exit 2
fi
# The options of the peer file and of each option file, in pppd's order.
options=$(cat "$peers/$entry" $files)
if printf '%s\n' "$options" | grep -q '^# standin: fail'; then
  echo "Modem hangup"
  exit 1
fi
device=$(printf '%s\n' "$options" | grep '^/' | head -n 1)
connect=$(printf '%s\n' "$options" | sed -n 's/^connect "\(.*\)"$/\1/p' | head -n 1)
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
