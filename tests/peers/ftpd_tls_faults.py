#!/usr/bin/python3
"""FTP peer with explicit TLS for the faults a real server does not show:
ftpd_tls_faults.py ROOT CMDLOG CERTS MODE. One user ZM0012345 / *FIRST*, files in ROOT, uploads
stored in ROOT/../received; CERTS is the folder of make_certs.py. The control connection has the
certificate "good". MODE: inject-234 (plain text after the 234 to AUTH TLS, in the same write:
a whole reply and the start of another) | data-other-cert (every data connection shows the
certificate "other", made for another host). Prints "READY <port>"."""
import os
import socket
import ssl
import sys
import threading

root, cmdlog, certs, mode = sys.argv[1:5]


def context(name):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(certs, name + ".pem"), os.path.join(certs, name + ".key"))
    return ctx


control_ctx = context("good")
data_ctx = context("other" if mode == "data-other-cert" else "good")


def serve(c):
    buf = b""
    user = None
    pasv = None
    prot = False

    def send(s):
        c.sendall((s + "\r\n").encode())

    def lines():
        nonlocal buf
        while True:
            while b"\n" in buf:
                line, buf = buf.split(b"\n", 1)
                yield line.decode(errors="replace").rstrip("\r")
            chunk = c.recv(4096)
            if not chunk:
                return
            buf += chunk

    send("220 tls fault peer")
    for line in lines():
        with open(cmdlog, "a") as log:
            log.write(line + "\n")
        cmd, _, arg = line.partition(" ")
        cmd = cmd.upper()
        if cmd == "AUTH":
            c.sendall(b"234 Proceed with negotiation.\r\n530 Login" if mode == "inject-234" else b"234 Proceed.\r\n")
            buf = b""
            c = control_ctx.wrap_socket(c, server_side=True)
        elif cmd == "PBSZ":
            send("200 PBSZ=0")
        elif cmd == "PROT":
            prot = arg.upper() == "P"
            send("200 Protection set.")
        elif cmd == "USER":
            user = arg
            send("331 password")
        elif cmd == "PASS":
            send("230 ok" if (user, arg) == ("ZM0012345", "*FIRST*") else "530 Login incorrect.")
        elif cmd == "TYPE":
            send("200 type " + arg)
        elif cmd == "PASV":
            pasv = socket.socket()
            pasv.bind(("127.0.0.1", 0))
            pasv.listen(1)
            p = pasv.getsockname()[1]
            send("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (p >> 8, p & 255))
        elif cmd in ("RETR", "STOR", "NLST") and pasv is not None:
            d, _ = pasv.accept()
            pasv.close()
            pasv = None
            send("150 opening data connection")
            try:
                if prot:
                    d = data_ctx.wrap_socket(d, server_side=True)
                if cmd == "STOR":
                    data = b""
                    while chunk := d.recv(65536):
                        data += chunk
                    os.makedirs(os.path.join(root, "..", "received"), exist_ok=True)
                    with open(os.path.join(root, "..", "received", os.path.basename(arg)), "wb") as out:
                        out.write(data)
                elif cmd == "NLST":
                    d.sendall("".join(n + "\r\n" for n in sorted(os.listdir(root))).encode())
                else:
                    with open(os.path.join(root, os.path.basename(arg)), "rb") as src:
                        d.sendall(src.read())
                if prot:
                    try:
                        d.unwrap()
                    except (OSError, ssl.SSLError):
                        pass
                d.close()
                send("226 Transfer complete.")
            except (OSError, ssl.SSLError):
                d.close()
                send("425 TLS handshake on the data connection failed.")
        elif cmd == "QUIT":
            send("221 bye")
            break
        else:
            send("502 not implemented")
    c.close()


s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0))
s.listen(8)
print("READY %d" % s.getsockname()[1], flush=True)
while True:
    conn, _ = s.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
