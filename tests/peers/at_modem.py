#!/usr/bin/python3
"""A scripted AT modem on stdin/stdout (run behind a pseudo-terminal by socat):
at_modem.py RESULTS [HANGUP]
RESULTS: the answers to the dial commands, one per attempt, separated by '/', '_' for a blank
("BUSY/CONNECT_33600"); lines before an answer separated by '+' ("CARRIER_33600+CONNECT_33600");
"-" for silence (no ':' anywhere: socat's SYSTEM address cuts the command there). Any other command gets "OK". After CONNECT the modem hangs up after HANGUP
seconds (default: stays until the other end closes). Echo is on, as a modem leaves the factory,
until a command line with E0 (that line is still echoed). Each command line is appended to
at_modem.log in the working folder."""
import os
import sys
import time

results = sys.argv[1].replace("_", " ").split("/")
hangup = float(sys.argv[2]) if len(sys.argv) > 2 else None
echo = True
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
        with open("at_modem.log", "ab") as f:
            f.write(line + b"\n")
        if echo:
            os.write(1, line + b"\r")
        if line.startswith(b"ATD"):
            answer = results.pop(0) if results else "NO CARRIER"
            if answer == "-":
                continue
            os.write(1, b"".join(b"\r\n" + part.encode() + b"\r\n" for part in answer.split("+")))
            if answer.split("+")[-1].startswith("CONNECT") and hangup is not None:
                time.sleep(hangup)
                sys.exit(0)
        else:
            if b"E0" in line:
                echo = False
            elif b"E1" in line or b"Z" in line:
                echo = True
            os.write(1, b"\r\nOK\r\n")
