#!/usr/bin/python3
"""proftpd for the tests: ftpd_proftpd.py DIR CERT MODE. As ftpd_vsftpd.py: anonymous login (any
password) with uploads, downloads and deletes in DIR/root/up; CERT names DIR/CERT.pem and
DIR/CERT.key (an EC key). MODE: "tls" offers explicit TLS (proftpd, too, insists by default that
every data connection resumes the control connection's TLS session); "plain" knows no TLS;
"force" refuses a login and data in plain text. Listens on 127.0.0.1 on a free port and prints
"READY <port>"; proftpd dies with this script, also when it is killed. Exits 77 with the reason
when proftpd or its TLS module is not installed or this is not root. Debian lets one FTP server
package be installed at a time, and vsftpd is the one: scripts/setup unpacks proftpd's packages
into PROFTPD_DIR (by default /opt/zelmor-peers/proftpd) instead."""
import ctypes
import os
import signal
import socket
import subprocess
import sys
import time

work, cert, mode = sys.argv[1], sys.argv[2], sys.argv[3]
if os.geteuid() != 0:
    print("ftpd_proftpd.py: proftpd needs root here", file=sys.stderr)
    sys.exit(77)
base = os.environ.get("PROFTPD_DIR", "/opt/zelmor-peers/proftpd")
binary, modules = base + "/usr/sbin/proftpd", base + "/usr/lib/proftpd"
if not os.access(binary, os.X_OK) or not os.path.exists(modules + "/mod_tls.so"):
    print(f"ftpd_proftpd.py: proftpd with mod_tls is not unpacked in {base} (run scripts/setup)", file=sys.stderr)
    sys.exit(77)
root = os.path.join(work, "root")
os.makedirs(os.path.join(root, "up"), exist_ok=True)
for d in (work, root):
    os.chmod(d, 0o755)
ftp = __import__("pwd").getpwnam("ftp")
os.chown(os.path.join(root, "up"), ftp.pw_uid, ftp.pw_gid)

s = socket.socket()
s.bind(("127.0.0.1", 0))
port = s.getsockname()[1]
s.close()

conf = f"""ServerType standalone
ServerName "test"
DefaultAddress 127.0.0.1
SocketBindTight on
Port {port}
UseIPv6 off
User ftp
Group nogroup
PidFile {work}/proftpd.pid
ScoreboardFile {work}/proftpd.scoreboard
DelayTable none
SystemLog {work}/proftpd.log
TransferLog none
WtmpLog off
UseReverseDNS off
RequireValidShell off
AllowOverwrite on
MaxInstances 20
TimeoutLogin 20
TimeoutIdle 60
<Anonymous {root}>
  User ftp
  Group nogroup
  UserAlias anonymous ftp
  AnonRequirePassword off
  RequireValidShell off
  <Limit WRITE>
    AllowAll
  </Limit>
</Anonymous>
"""
if mode in ("tls", "force"):
    conf += f"""ModulePath {modules}
LoadModule mod_tls.c
<IfModule mod_tls.c>
  TLSEngine on
  TLSLog {work}/tls.log
  TLSProtocol TLSv1.2 TLSv1.3
  TLSECCertificateFile {work}/{cert}.pem
  TLSECCertificateKeyFile {work}/{cert}.key
  TLSVerifyClient off
  TLSRenegotiate none
  TLSRequired {"on" if mode == "force" else "off"}
</IfModule>
"""
path = os.path.join(work, "proftpd.conf")
with open(path, "w") as f:
    f.write(conf)

libc = ctypes.CDLL("libc.so.6", use_errno=True)
with open(os.path.join(work, "proftpd.stderr"), "wb") as err:
    proc = subprocess.Popen([binary, "--nodaemon", "--quiet", "--config", path], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=err, start_new_session=True)
# proftpd forks a process for every connection, which takes the ftp user's id and so loses any
# parent-death signal: a watcher ends the whole process group when this script dies, however.
me = os.getpid()
if os.fork() == 0:
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    signal.signal(signal.SIGTERM, lambda *_: None)
    libc.prctl(1, signal.SIGTERM)
    while os.getppid() == me:
        signal.pause()
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except OSError:
        pass
    os._exit(0)
for _ in range(200):
    try:
        socket.create_connection(("127.0.0.1", port), 0.2).close()
        break
    except OSError:
        if proc.poll() is not None:
            log = os.path.join(work, "proftpd.log")
            sys.exit(f"proftpd ended at once ({proc.returncode}): " + (open(log).read() if os.path.exists(log) else ""))
        time.sleep(0.05)
else:
    sys.exit("proftpd did not listen")
print(f"READY {port}", flush=True)
signal.signal(signal.SIGTERM, lambda *_: (os.killpg(proc.pid, signal.SIGKILL), sys.exit(0)))
proc.wait()
