#!/usr/bin/python3
"""FTP peer with explicit TLS: ftpd_pyftpdlib_tls.py ROOT CMDLOG CERT MODE USER:PASS [...]
As ftpd_pyftpdlib.py, with CERT.pem and CERT.key as the server's certificate. MODE "offer"
lets the client choose; "require" refuses a login and data in plain text."""
import logging
import os
import shutil
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_FTPHandler
from pyftpdlib.servers import FTPServer

root, cmdlog, cert, mode = sys.argv[1:5]
auth = DummyAuthorizer()
for account in sys.argv[5:]:
    user, pw = account.split(":", 1)
    home = os.path.join(root, user)
    os.makedirs(home, exist_ok=True)
    auth.add_user(user, pw, home, perm="elradfmwMT")


class Handler(TLS_FTPHandler):
    authorizer = auth
    auth_failed_timeout = 0.01
    permit_foreign_addresses = False
    certfile = cert + ".pem"
    keyfile = cert + ".key"
    tls_control_required = mode == "require"
    tls_data_required = mode == "require"

    def on_file_received(self, file):
        os.makedirs(os.path.join(root, "received"), exist_ok=True)
        shutil.move(file, os.path.join(root, "received", os.path.basename(file)))

    def pre_process_command(self, line, cmd, arg):
        with open(cmdlog, "a") as f:
            f.write(line + "\n")
        return super().pre_process_command(line, cmd, arg)


logging.basicConfig(level=logging.WARNING)
srv = FTPServer(("127.0.0.1", 0), Handler)
print("READY %d" % srv.address[1], flush=True)
srv.serve_forever()
