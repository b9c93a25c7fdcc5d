#!/usr/bin/python3
"""A scripted AT modem on stdin/stdout (run behind a pseudo-terminal by socat):
at_modem.py RESULTS [HANGUP]
RESULTS: the answers to the dial commands, one per attempt, separated by '/', '_' for a blank
("BUSY/CONNECT_33600"); "-" for silence. Any other command gets "OK". After CONNECT the
modem hangs up after HANGUP seconds (default: stays until the other end closes)."""
import os
import sys
import time

results = sys.argv[1].replace("_", " ").split("/")
hangup = float(sys.argv[2]) if len(sys.argv) > 2 else None
buf = b""
while True:
    data = os.read(0, 1024)
    if not data:
        break
    buf += data
    while b"\r" in buf:
        line, buf = buf.split(b"\r", 1)
        line = line.strip().upper()
        if not line:
            continue
        os.write(1, line + b"\r")  # echo, as modems do
        if line.startswith(b"ATD"):
            answer = results.pop(0) if results else "NO CARRIER"
            if answer == "-":
                continue
            os.write(1, b"\r\n" + answer.encode() + b"\r\n")
            if answer.startswith("CONNECT") and hangup is not None:
                time.sleep(hangup)
                sys.exit(0)
        else:
            os.write(1, b"\r\nOK\r\n")
