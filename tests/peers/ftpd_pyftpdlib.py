#!/usr/bin/python3
"""FTP peer for the tests: ftpd_pyftpdlib.py ROOT CMDLOG [--pasv-once] USER:PASS [USER:PASS ...]
Listens on 127.0.0.1 on a free port, each user at home in ROOT/USER, every command received
appended to CMDLOG (one per line). A file received is taken away into ROOT/received, as the
service takes in what it is sent; one broken off is thrown away, as the service does.
--pasv-once: every PASV after the first is refused (425), as by a firewall that lets one data
port through. Prints "READY <port>" when listening."""
import logging
import os
import shutil
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, cmdlog = sys.argv[1], sys.argv[2]
auth = DummyAuthorizer()
pasv_once = "--pasv-once" in sys.argv[3:]
pasv_given = [0]
for account in [a for a in sys.argv[3:] if not a.startswith("--")]:
    user, pw = account.split(":", 1)
    home = os.path.join(root, user)
    os.makedirs(home, exist_ok=True)
    auth.add_user(user, pw, home, perm="elradfmwMT")


class LoggingHandler(FTPHandler):
    authorizer = auth
    auth_failed_timeout = 0.01  # the default waits 3 s after a wrong password
    permit_foreign_addresses = False
    # Names are bytes: one that is not UTF-8 is listed and found as it is, as on a server
    # whose files come from many systems.
    unicode_errors = "surrogateescape"

    def on_file_received(self, file):
        os.makedirs(os.path.join(root, "received"), exist_ok=True)
        shutil.move(file, os.path.join(root, "received", os.path.basename(file)))

    def on_incomplete_file_received(self, file):
        try:
            os.remove(file)
        except OSError:
            pass

    def ftp_PASV(self, line):
        pasv_given[0] += 1
        if pasv_once and pasv_given[0] > 1:
            self.respond("425 Can't open data connection.")
            return
        return super().ftp_PASV(line)

    def pre_process_command(self, line, cmd, arg):
        with open(cmdlog, "a", errors="surrogateescape") as f:
            f.write(line + "\n")
        return super().pre_process_command(line, cmd, arg)


logging.basicConfig(level=logging.WARNING)
srv = FTPServer(("127.0.0.1", 0), LoggingHandler)
srv.max_cons = 64
print("READY %d" % srv.address[1], flush=True)
srv.serve_forever()
