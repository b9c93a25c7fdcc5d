#!/usr/bin/python3
"""vsftpd for the tests: ftpd_vsftpd.py DIR CERT MODE. Anonymous login (any password) with
uploads, downloads and deletes in DIR/root/up; CERT names DIR/CERT.pem and DIR/CERT.key.
MODE: "tls" offers explicit TLS and, as vsftpd does by default, insists that every data
connection resumes the control connection's TLS session; "plain" knows no TLS; "force" refuses
a login in plain text, anonymous or with a local user's name (no local user can log in). Listens on 127.0.0.1 on a free port and prints "READY <port>"; vsftpd
dies with this script, also when it is killed. Needs root."""
import ctypes
import os
import signal
import socket
import subprocess
import sys
import time

work, cert, mode = sys.argv[1], sys.argv[2], sys.argv[3]
if os.geteuid() != 0:
    sys.exit("ftpd_vsftpd.py: vsftpd needs root here")
root = os.path.join(work, "root")
os.makedirs(os.path.join(root, "up"), exist_ok=True)
os.makedirs(os.path.join(work, "empty"), exist_ok=True)
for d in (work, root, os.path.join(work, "empty")):
    os.chmod(d, 0o755)
ftp = __import__("pwd").getpwnam("ftp")
os.chown(os.path.join(root, "up"), ftp.pw_uid, ftp.pw_gid)

s = socket.socket()
s.bind(("127.0.0.1", 0))
port = s.getsockname()[1]
s.close()

conf = f"""listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port={port}
background=NO
anonymous_enable=YES
no_anon_password=YES
local_enable={"YES" if mode == "force" else "NO"}
write_enable=YES
anon_upload_enable=YES
anon_other_write_enable=YES
anon_umask=022
anon_root={root}
secure_chroot_dir={work}/empty
pasv_enable=YES
pasv_address=127.0.0.1
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
xferlog_enable=NO
"""
if mode in ("tls", "force"):
    conf += f"""ssl_enable=YES
allow_anon_ssl=YES
rsa_cert_file={work}/{cert}.pem
rsa_private_key_file={work}/{cert}.key
require_ssl_reuse=YES
ssl_ciphers=HIGH
force_anon_logins_ssl={"YES" if mode == "force" else "NO"}
force_anon_data_ssl={"YES" if mode == "force" else "NO"}
force_local_logins_ssl={"YES" if mode == "force" else "NO"}
force_local_data_ssl={"YES" if mode == "force" else "NO"}
"""
for name in ("pem", "key"):
    path = os.path.join(work, f"{cert}.{name}")
    if os.path.exists(path):
        os.chmod(path, 0o644)
path = os.path.join(work, "vsftpd.conf")
with open(path, "w") as f:
    f.write(conf)

libc = ctypes.CDLL("libc.so.6", use_errno=True)
proc = subprocess.Popen(["/usr/sbin/vsftpd", path], preexec_fn=lambda: libc.prctl(1, signal.SIGKILL))
for _ in range(200):
    try:
        socket.create_connection(("127.0.0.1", port), 0.2).close()
        break
    except OSError:
        if proc.poll() is not None:
            sys.exit(f"vsftpd ended at once ({proc.returncode})")
        time.sleep(0.05)
else:
    sys.exit("vsftpd did not listen")
print(f"READY {port}", flush=True)
signal.signal(signal.SIGTERM, lambda *_: (proc.kill(), sys.exit(0)))
proc.wait()
