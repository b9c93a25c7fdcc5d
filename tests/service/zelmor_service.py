#!/usr/bin/python3
"""A small simulation of the Zelmor service's FTP side, for the demo and the tests.

zelmor_service.py ROOT [PORT [RATE]] [--moves-on-delete]
(PORT 0 or missing: a free one; prints "READY <port>")
RATE: bytes per second each data connection may move, as on a slow line (0 or missing: no limit).
--moves-on-delete: the service takes the next session ID only once the ".zif" is deleted on the
server, not once it was fetched; and the first such delete is lost with the line (the control
connection drops before it is carried out).

Rules of the service:
- the user name is the service ID ("ZM0012345"), the password the current session ID,
  "*FIRST*" for a user the service has not seen yet;
- every file a user sends is taken in at once (moved to ROOT/received/<user>, and listed with
  its size in ROOT/received.log); an upload broken off is thrown away;
- for each session the user's folder holds a ".zif" user-info file with the contract data and
  the session ID of the next session, and a ".zzf" archive with an instruction entry; once the
  ".zif" was fetched whole, the next session must log in with that session ID (also when the
  session broke off before it logged out), and new files wait at that next login.
"""
import io
import json
import logging
import os
import re
import secrets
import shutil
import socket
import sys
import zipfile

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

args = [a for a in sys.argv[1:] if not a.startswith("--")]
moves_on_delete = "--moves-on-delete" in sys.argv[1:]
lose_next_delete = [moves_on_delete]
root = os.path.abspath(args[0])
port = int(args[1]) if len(args) > 1 else 0
rate = int(args[2]) if len(args) > 2 else 0
USER = re.compile(r"^[A-Z]{2}[0-9A-Z]{5,15}$")


def state_path(user):
    return os.path.join(root, "state", user + ".json")


def load_state(user):
    try:
        with open(state_path(user)) as f:
            return json.load(f)
    except FileNotFoundError:
        return {"password": "*FIRST*", "next": None, "sessions": 100, "served": 0}


def save_state(user, state):
    os.makedirs(os.path.dirname(state_path(user)), exist_ok=True)
    with open(state_path(user), "w") as f:
        json.dump(state, f)


def home(user):
    path = os.path.join(root, "users", user)
    os.makedirs(path, exist_ok=True)
    return path


def seed(user, state):
    """Leaves the files of the next session in the user's folder."""
    state["next"] = "S" + secrets.token_hex(6).upper()
    state["served"] += 1
    n = state["served"]
    with open(os.path.join(home(user), "%s_%04d.zif" % (user, n)), "w", newline="") as f:
        f.write("[USER]\r\nENDDATE=31-12-2027\r\nSESSIONS=%d\r\nSESSIONP=%s\r\n" % (state["sessions"], state["next"]))
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("BERICHT%04d.TXT" % n, "Bericht %d van de Zelmor-service voor %s.\r\n" % (n, user))
        z.writestr("REKENING.CSV", "datum;bedrag\r\n2026-12-11;12,50\r\n")
        z.writestr("INSTRUCT.ZUI", "FILE=BERICHT%04d.TXT,DESTDIR=C:\\DATAXCH\\IN,CREATE=RENAME,\r\n"
                                   "FILE=REKENING.CSV,DESTDIR=ADMIN,CREATE=RENAME,\r\n" % n)
    with open(os.path.join(home(user), "%s_%04d.zzf" % (user, n)), "wb") as f:
        f.write(buf.getvalue())
    save_state(user, state)


class ServiceAuthorizer(DummyAuthorizer):
    def has_user(self, username):
        return bool(USER.match(username))

    def validate_authentication(self, username, password, handler):
        if not USER.match(username) or password != load_state(username)["password"]:
            raise AuthenticationFailed("Login incorrect.")

    def get_home_dir(self, username):
        return home(username)

    def has_perm(self, username, perm, path=None):
        return path is None or os.path.abspath(path).startswith(home(username))

    def get_perms(self, username):
        return "elradfmw"

    def get_msg_login(self, username):
        return "Welkom bij de Zelmor-service."

    def get_msg_quit(self, username):
        return "Tot ziens."

    def impersonate_user(self, username, password):
        pass

    def terminate_impersonation(self, username):
        pass


def reset_by_peer(sock):
    """The connection ended with a reset (TCP state CLOSE), not with the peer's orderly end
    (CLOSE_WAIT). pyftpdlib takes both for the end of an upload."""
    try:
        return sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 8)[0] == 7
    except OSError:
        return False


def broken_off_on_reset(base):
    class ServiceDTP(base):
        def handle_close(self):
            if self.receive and not self._closed and reset_by_peer(self.socket):
                self.transfer_finished = False
                self._resp = ("426 Connection reset; transfer aborted.", logging.debug)
                self.close()
                return
            super().handle_close()
    return ServiceDTP


class ServiceHandler(FTPHandler):
    authorizer = ServiceAuthorizer()
    auth_failed_timeout = 0.01
    permit_foreign_addresses = False

    def on_login(self, username):
        state = load_state(username)
        # The files of a new session wait once the last user-info file was fetched.
        if state["next"] is None or not any(n.endswith(".zif") for n in os.listdir(home(username))):
            seed(username, state)

    def move_on(self, file):
        state = load_state(self.username)
        state["password"] = state["next"]
        state["sessions"] -= 1
        # the contract as the client last got it (a file fetched twice says the same twice)
        with open(file, encoding="latin-1") as f:
            state["contract"] = dict(line.strip().split("=", 1) for line in f if "=" in line)
        save_state(self.username, state)

    def on_file_sent(self, file):
        # The user has its user-info file: from now on its session ID counts, also when the
        # session breaks off before it says goodbye.
        if file.endswith(".zif") and not moves_on_delete:
            self.move_on(file)

    def ftp_DELE(self, path):
        if not (moves_on_delete and path.endswith(".zif")):
            return super().ftp_DELE(path)
        if lose_next_delete[0]:
            lose_next_delete[0] = False
            self.close()
            return None
        kept = os.path.join(root, "state", os.path.basename(path))
        if os.path.exists(path):
            shutil.copyfile(path, kept)
        result = super().ftp_DELE(path)
        if os.path.exists(kept):
            if not os.path.exists(path):
                self.move_on(kept)
            os.remove(kept)
        return result

    def on_file_received(self, file):
        target = os.path.join(root, "received", self.username)
        os.makedirs(target, exist_ok=True)
        # Every upload taken in, in order: a second copy would overwrite the first in received/.
        with open(os.path.join(root, "received.log"), "a") as log:
            log.write("%s\t%s\t%d\n" % (self.username, os.path.basename(file), os.path.getsize(file)))
        shutil.move(file, os.path.join(target, os.path.basename(file)))

    def on_incomplete_file_received(self, file):
        # An upload broken off is not taken in: the client still has the file and sends it again.
        try:
            os.remove(file)
        except OSError:
            pass


logging.basicConfig(level=logging.WARNING)
ServiceHandler.dtp_handler = broken_off_on_reset(DTPHandler)
if rate > 0:
    ThrottledDTPHandler.read_limit = ThrottledDTPHandler.write_limit = rate
    ServiceHandler.dtp_handler = broken_off_on_reset(ThrottledDTPHandler)
server = FTPServer(("127.0.0.1", port), ServiceHandler)
print("READY %d" % server.address[1], flush=True)
server.serve_forever()
