#!/usr/bin/python3
"""The Zelmor service's modem side, for the demo and the tests.

zelmor_modem.py ROOT LINK [SCRIPT.json]

LINK becomes a pseudo-terminal (made by socat) for the client; this program sits on socat's
other end as an AT modem and, once "connected", as the service's modem server. Files move
with lrzsz (rx -X, sx -X) on this side. Prints "READY <LINK>" when the line can be opened,
and again ("READY <LINK>") after each hang-up, when the new line is there.

Service data in ROOT:
- users/<ID>/     files waiting for the user, sent in name order and deleted once sent
- received/<ID>/  files the user sent (offers); activity files in received/<ID>/act/; each one
                  also listed with its size in received.log
- state/<ID>.json the login number the service expects next and hands out; once it is
                  there, a login with another number is refused (SVRREJ)

SCRIPT (JSON, every key optional) changes the behaviour for a test:
  init         reply to any AT command that is not a dial     "OK"; null: silence
  echo         echo each AT command before its reply (an ISDN adapter does)  false
  factory_echo a Hayes modem as it leaves the factory: echo on (E1) until a command line
               with E0 takes effect (its own line is still echoed); Z and &F turn it on again  false
  info         lines the modem reports before each dial result ("CARRIER 33600")  []
  dial         replies per dial attempt, the last one repeats  ["CONNECT 38400"]; null: silence
  greeting     "S", "s", or null (never greets)                "S"
  greet_after  greetings of the client to ignore first         0
  login        "accept", "reject", "noconnect", "misplaced", "silent", or a literal answer
  login_number the number handed out at login                  state: previous number + 1
  offer_answer answer to WKSSFL/WKSACT                         "SVROK"; null: silence
  processing   the processing notice line, null: silence       "SVRACT:VERWERKT"
  refuse       names whose every upload is cancelled (CAN CAN) after the offer's answer  []
  announce     "colon" (SVRRFL:<name>) or "bare" (<name>)     "colon"
  names        names to announce instead of the file names (list; the files are sent in order)
  end          the answer when nothing is left                 "SVREND:*END*"; null: silence
  noise        bytes (latin-1 text) sent before every answer line
  drip         answer lines go a byte at a time, 10 ms apart     false
  unheard      true: the end of the next download is taken for not heard (the file stays
               waiting) and the line is closed, as a client killed before its end went out
  hangup       close the line at: "init", "dial", "greeting", "login", "offer", "upload",
               "activity", "processing", "request", "download", "block" (in the middle
               of the first block of a download)
  calls        list of scripts, one per call, each laid over the keys above
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(sys.argv[1])
LINK = os.path.abspath(sys.argv[2])
BASE = json.load(open(sys.argv[3])) if len(sys.argv) > 3 else {}
NAK, SOH, ACK, EOT = 0x15, 0x01, 0x06, 0x04


def log(*a):
    print(*a, file=sys.stderr, flush=True)


class HangUp(Exception):
    pass


class NewCall(Exception):
    """The client dials again on a line whose last call it left half-way."""


class Line:
    """socat's far end: a socket whose other side is the pty the client opens."""

    def __init__(self):
        self.sock, theirs = socket.socketpair()
        # -t: the pty goes as soon as our end is closed, so the client sees the hang-up at once.
        self.socat = subprocess.Popen(["socat", "-t", "0.05", "pty,raw,echo=0,link=" + LINK, "FD:%d" % theirs.fileno()],
                                      pass_fds=[theirs.fileno()])
        theirs.close()
        self.buf = b""
        for _ in range(500):
            if os.path.islink(LINK):
                break
            time.sleep(0.01)

    def close(self):
        self.sock.close()
        try:
            self.socat.wait(2)
        except subprocess.TimeoutExpired:
            self.socat.terminate()
            self.socat.wait()
        for _ in range(500):  # the next line may take the same name only when this one is gone
            if not os.path.lexists(LINK):
                break
            time.sleep(0.01)

    def reopen(self):
        """Hangs up and waits for the next call on a new line of the same name."""
        self.close()
        self.__init__()

    def write(self, data):
        self.sock.sendall(data)

    def more(self, timeout=None):
        self.sock.settimeout(timeout)
        try:
            data = self.sock.recv(4096)
        except socket.timeout:
            return False
        if not data:
            raise HangUp()
        self.buf += data
        return True

    def byte(self):
        while not self.buf:
            self.more()
        b, self.buf = self.buf[:1], self.buf[1:]
        return b

    def until(self, ends):
        """Bytes up to and including the first of ends."""
        while not any(e in self.buf for e in ends):
            self.more()
        cut = min(self.buf.index(e) + len(e) for e in ends if e in self.buf)
        text, self.buf = self.buf[:cut], self.buf[cut:]
        return text.decode("latin-1")

    def tool(self, argv, cwd):
        """Runs an lrzsz tool on this end of the line; True when it ended well."""
        self.buf = b""
        fd = self.sock.fileno()
        self.sock.settimeout(None)
        r = subprocess.run(argv, stdin=fd, stdout=fd, stderr=subprocess.DEVNULL, cwd=cwd, timeout=600)
        return r.returncode == 0


class Call:
    def __init__(self, line, script):
        self.line, self.s = line, script
        self.user = None

    def opt(self, key, default=None):
        return self.s.get(key, default)

    def hang_at(self, where):
        if self.opt("hangup") == where:
            log("hanging up at", where)
            raise HangUp()

    def answer(self, text):
        noise = self.opt("noise")
        if noise:
            self.line.write(noise.encode("latin-1"))
        data = text.encode("latin-1") + b"\r\n"
        if self.opt("drip", False):
            for i in range(len(data)):
                self.line.write(data[i:i + 1])
                time.sleep(0.01)
        else:
            self.line.write(data)

    def reply(self, cmd, text, info=()):
        if self.opt("echo", False):
            self.line.write(cmd.encode("latin-1") + b"\r" + text.encode() + b"\r\n")
        else:
            self.line.write(b"".join(b"\r\n" + t.encode() + b"\r\n" for t in list(info) + [text]))

    def factory_echo(self, cmd):
        """Echoes the command line while echo is on, then applies its Z, &F, E0 and E1."""
        if self.echo_on:
            self.line.write(cmd.encode("latin-1") + b"\r")
        body, i = cmd.upper()[2:], 0
        while i < len(body):
            c = body[i]
            if c in "&%\\":  # an extended command: its letter is not one of ours
                self.echo_on = self.echo_on or body[i:i + 2] == "&F"
                i += 2
                continue
            if c == "Z":
                self.echo_on = True
            elif c == "E":
                self.echo_on = body[i + 1:i + 2] == "1"
            i += 1

    def modem(self):
        dials = 0
        replies = self.opt("dial", ["CONNECT 38400"])
        self.echo_on = self.opt("factory_echo", False)
        while True:
            cmd = self.line.until([b"\r"]).strip()
            if not cmd:
                continue
            log("modem <", cmd)
            if self.opt("factory_echo", False):
                self.factory_echo(cmd)
            if cmd.upper().startswith("ATD"):
                self.hang_at("dial")
                reply = replies[min(dials, len(replies) - 1)]
                dials += 1
                if reply is None:
                    continue
                self.reply(cmd, reply, self.opt("info", []))
                if "CONNECT" in reply.upper():
                    return
            else:
                self.hang_at("init")
                reply = self.opt("init", "OK")
                if reply is not None:
                    self.reply(cmd, reply)

    def greeting(self):
        seen = 0
        while True:
            b = self.line.byte()
            if b in (b"S", b"s"):
                seen += 1
                log("greeting", seen)
                self.hang_at("greeting")
                if seen > self.opt("greet_after", 0) and self.opt("greeting", "S") is not None:
                    self.line.write(self.opt("greeting", "S").encode())
                    break
        while self.line.byte() != b"\n":  # S sent before our answer arrived, then the LF
            pass

    def login(self, text):
        # WKSCNN:<id>:SVR001:<n>
        parts = text.split(":")
        self.user = parts[1] if len(parts) > 1 else "?"
        self.hang_at("login")
        state_path = os.path.join(ROOT, "state", self.user + ".json")
        state = json.load(open(state_path)) if os.path.exists(state_path) else {"login": 0}
        given = parts[3] if len(parts) > 3 else ""
        log("login of", self.user, "with", given, "expected", state["login"])
        number = self.opt("login_number", state["login"] + 1)
        kind = self.opt("login", "accept")
        if kind == "accept" and os.path.exists(state_path) and given != str(state["login"]):
            log("login number", given, "refused")
            kind = "reject"
        head = ("SVRCON:" + self.user)[:16].ljust(16, "_")
        if kind == "accept":
            state["login"] = number
            os.makedirs(os.path.dirname(state_path), exist_ok=True)
            json.dump(state, open(state_path, "w"))
            self.answer(head + ":SVR001:%04d" % number)
        elif kind == "reject":
            self.answer("SVRREJ:" + self.user)
        elif kind == "noconnect":
            self.answer("SVRERR:ONBEKEND")
        elif kind == "misplaced":
            self.answer("SVRCON:" + self.user + "X:SVR001:%04d" % number)
        elif kind != "silent":
            self.answer(kind)

    def receive(self, name, folder, hang):
        if self.opt("offer_answer", "SVROK") is None:
            return
        self.answer(self.opt("offer_answer", "SVROK"))
        if self.opt("hangup") == hang:
            self.line.write(bytes([NAK]))
            time.sleep(0.2)
            self.hang_at(hang)
        target = os.path.join(ROOT, "received", self.user, folder)
        os.makedirs(target, exist_ok=True)
        safe = os.path.basename(name.replace("\\", "/")) or "unnamed"
        if safe in self.opt("refuse", []):
            # The receiver gives up before its start: the sender waits for it and hears CAN CAN.
            self.line.write(bytes([0x18, 0x18]))
            log("refused", safe)
            return
        with tempfile.TemporaryDirectory() as tmp:
            # "./" keeps a name with a leading dash from rx's options.
            ok = self.line.tool(["rx", "-X", "-q", "./" + safe], tmp)
            log("rx", safe, "ok" if ok else "failed")
            if ok:
                # Every file taken in, in order: a second copy would overwrite the first.
                with open(os.path.join(ROOT, "received.log"), "a") as received:
                    received.write("%s\t%s\t%d\n" % (self.user, safe, os.path.getsize(os.path.join(tmp, safe))))
                shutil.move(os.path.join(tmp, safe), os.path.join(target, safe))

    def send_next(self):
        self.hang_at("request")
        home = os.path.join(ROOT, "users", self.user)
        waiting = sorted(os.listdir(home)) if os.path.isdir(home) else []
        if not waiting:
            if self.opt("end", "SVREND:*END*") is not None:
                self.answer(self.opt("end", "SVREND:*END*"))
            return
        names = self.opt("names")
        shown = names.pop(0) if names else waiting[0]
        self.answer(("SVRRFL:" + shown) if self.opt("announce", "colon") == "colon" else shown)
        path = os.path.join(home, waiting[0])
        if self.opt("hangup") in ("download", "block"):
            while self.line.byte()[0] != NAK:
                pass
            data = open(path, "rb").read()[:128].ljust(128, b"\x1a")
            block = bytes([SOH, 1, 254]) + data + bytes([sum(data) & 0xFF])
            # "block": the line drops in the middle of the first block.
            self.line.write(block if self.opt("hangup") == "download" else block[:60])
            time.sleep(0.2)
            self.hang_at(self.opt("hangup"))
        ok = self.line.tool(["sx", "-X", "-q", waiting[0]], home)
        log("sx", waiting[0], "ok" if ok else "failed")
        if ok and self.opt("unheard", False):
            log("end of", waiting[0], "not heard")
            raise HangUp()
        if ok:
            os.remove(path)

    def serve(self):
        self.modem()
        log("connected")
        self.greeting()
        log("greeted")
        while True:
            raw = self.line.until([b"\n", b"\r"])
            text = raw.strip()
            log("line <", text)
            if text.upper().startswith("AT"):
                self.line.buf = raw.encode("latin-1") + self.line.buf
                raise NewCall()
            if text.startswith("WKSCNN:"):
                self.login(text)
            elif text.startswith("WKSSFL:"):
                self.hang_at("offer")
                self.receive(text[7:], "", "upload")
            elif text.startswith("WKSACT:"):
                self.hang_at("offer")
                self.receive(text[7:], "act", "activity")
                self.hang_at("processing")
                if self.opt("processing", "SVRACT:VERWERKT") is not None:
                    self.answer(self.opt("processing", "SVRACT:VERWERKT"))
            elif text.startswith("WKSRFL:") or text.startswith("WKSRNX:"):
                self.send_next()
            elif text.startswith("WKSCLS:"):
                return


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    calls = BASE.get("calls", [])
    n = 0
    line = Line()
    print("READY " + LINK, flush=True)
    try:
        serve(line, calls, n)
    finally:
        line.close()


def serve(line, calls, n):
    while True:
        script = dict(BASE)
        script.update(calls[n] if n < len(calls) else {})
        n += 1
        try:
            Call(line, script).serve()
            log("call ended")
        except NewCall:
            log("new call on an open line")
        except HangUp:
            log("line closed")
            line.reopen()
            print("READY " + LINK, flush=True)


if __name__ == "__main__":
    main()
