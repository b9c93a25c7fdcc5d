#!/usr/bin/python3
"""Makes the starting corpora of the fuzz harnesses: make_corpus.py [OUT] (default: corpus/ beside
this file). Replies and name lists are captured from real servers (the service simulator on
pyftpdlib, and vsftpd when it is installed), the simulator's own user-info file and archive are
fetched from it, and further archives are made with Python's zipfile."""
import io
import select
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(HERE, "corpus")
SERVICE = os.path.join(HERE, "..", "service", "zelmor_service.py")
CUT = b"\x5a\x17"  # the reply harness reads its first two bytes as where to cut the stream


def put(harness, name, data):
    d = os.path.join(OUT, harness)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("latin-1"))


class RawSession:
    """An FTP client that keeps every byte the server sends on the control connection."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.log = b""
        self.buf = b""
        self.reply()

    def reply(self):
        lines = []
        while True:
            while b"\n" not in self.buf:
                chunk = self.sock.recv(4096)
                if not chunk:
                    return lines
                self.buf += chunk
            line, self.buf = self.buf.split(b"\n", 1)
            self.log += line + b"\n"
            lines.append(line)
            if len(lines) == 1 and line[3:4] != b"-":
                return lines
            if len(lines) > 1 and line[:3] == lines[0][:3] and line[3:4] == b" ":
                return lines

    def cmd(self, text):
        self.sock.sendall(text.encode("latin-1") + b"\r\n")
        return self.reply()

    def data(self, text):
        """A command with a data connection; gives the bytes that came over it."""
        pasv = self.cmd("PASV")[-1].decode("latin-1")
        nums = pasv[pasv.index("(") + 1:pasv.index(")")].split(",")
        port = int(nums[4]) * 256 + int(nums[5])
        d = socket.create_connection(("127.0.0.1", port), timeout=5)
        first = self.cmd(text)
        got = b""
        if first and first[0][:1] == b"1":
            while True:
                chunk = d.recv(65536)
                if not chunk:
                    break
                got += chunk
            d.close()
            self.reply()
        else:
            d.close()
        return got


def wait_port(proc):
    line = proc.stdout.readline().decode()
    if not line.startswith("READY"):
        raise SystemExit("simulator did not start: " + line)
    return int(line.split()[1])


def from_simulator():
    root = tempfile.mkdtemp()
    proc = subprocess.Popen(["/usr/bin/python3", SERVICE, root, "0"], stdout=subprocess.PIPE)
    try:
        port = wait_port(proc)
        s = RawSession(port)
        s.cmd("USER ZM0012345")
        s.cmd("PASS wrong")
        s = RawSession(port)
        for c in ("USER ZM0012345", "PASS *FIRST*", "SYST", "FEAT", "PWD", "TYPE I", "OPTS UTF8 ON", "HELP",
                  "NOOP", "BOGUS", "SIZE nothing", "CWD /nowhere"):
            s.cmd(c)
        names = s.data("NLST")
        listing = s.data("LIST")
        put("name_list", "pyftpdlib-nlst", names)
        put("name_list", "pyftpdlib-list", listing)
        for name in names.decode().split():
            s.cmd("SIZE " + name)
            body = s.data("RETR " + name)
            if name.endswith(".zif"):
                put("user_info", "simulator.zif", body)
            elif name.endswith(".zzf"):
                put("zip_incoming", "simulator.zzf", body)
                with zipfile.ZipFile(io.BytesIO(body)) as z:
                    for n in z.namelist():
                        if n.upper().endswith(".ZUI"):
                            put("instructions", "simulator.zui", z.read(n))
            s.cmd("DELE " + name)
        s.data("NLST")  # an empty folder
        s.cmd("QUIT")
        put("ftp_reply", "pyftpdlib-session", CUT + s.log)
    finally:
        proc.terminate()
        proc.wait()
        shutil.rmtree(root, ignore_errors=True)


def from_vsftpd():
    if not shutil.which("vsftpd"):
        print("vsftpd not installed: no vsftpd replies")
        return
    work = tempfile.mkdtemp()
    os.makedirs(os.path.join(work, "root"))
    os.makedirs(os.path.join(work, "empty"))
    for n in ("ZM0012345_0001.zzf", "ZM0012345_0001.zif", "naam met spatie.txt"):
        open(os.path.join(work, "root", n), "w").write("x")
    os.chmod(os.path.join(work, "root"), 0o555)
    port = 21000 + os.getpid() % 5000
    conf = os.path.join(work, "vsftpd.conf")
    open(conf, "w").write(
        "listen=YES\nlisten_address=127.0.0.1\nlisten_port=%d\nanonymous_enable=YES\nlocal_enable=NO\n"
        "anon_root=%s/root\nno_anon_password=YES\nsecure_chroot_dir=%s/empty\nbackground=NO\n"
        "run_as_launching_user=YES\nseccomp_sandbox=NO\n" % (port, work, work))
    proc = subprocess.Popen(["vsftpd", conf])
    try:
        for _ in range(50):
            try:
                s = RawSession(port)
                break
            except OSError:
                time.sleep(0.1)
        for c in ("USER anonymous", "PASS", "SYST", "FEAT", "PWD", "TYPE I", "TYPE A", "HELP", "NOOP", "BOGUS",
                  "SIZE nothing", "SIZE ZM0012345_0001.zzf", "MDTM ZM0012345_0001.zzf", "STAT", "CWD /nowhere",
                  "DELE ZM0012345_0001.zzf", "STOR x"):
            s.cmd(c)
        put("name_list", "vsftpd-nlst", s.data("NLST"))
        put("name_list", "vsftpd-list", s.data("LIST"))
        s.data("RETR ZM0012345_0001.zif")
        s.cmd("QUIT")
        put("ftp_reply", "vsftpd-session", CUT + s.log)
    finally:
        proc.terminate()
        proc.wait()
        shutil.rmtree(work, ignore_errors=True)


def zip_bytes(entries, compression=zipfile.ZIP_DEFLATED, comment=b"", zip64=False):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", compression) as z:
        z.comment = comment
        for name, data, *mode in entries:
            info = zipfile.ZipInfo(name)
            info.compress_type = compression
            if mode:
                info.external_attr = (0o100000 | mode[0]) << 16
                info.create_system = 3
            with z.open(info, "w", force_zip64=zip64) as f:
                f.write(data.encode("latin-1") if isinstance(data, str) else data)
    return buf.getvalue()


def archives():
    put("zip_incoming", "instructions-all.zzf", zip_bytes([
        ("BERICHT.TXT", "bericht\r\n"),
        ("ADMIN.CSV", "a;b\r\n"),
        ("RUN.SH", "#!/bin/sh\necho hi\n", 0o755),
        ("UIT.TXT", "uit\r\n"),
        ("ZM0012345_0002.zif", "[USER]\r\nENDDATE=31-12-2027\r\nSESSIONS=9\r\nSESSIONP=SNEXT\r\n"),
        ("INSTRUCT.ZUI",
         "FILE=BERICHT.TXT,DESTDIR=C:\\DATAXCH\\IN,CREATE=RENAME,\r\n"
         "FILE=ADMIN.CSV,DESTDIR=ADMIN,CREATE=RENAME,\r\n"
         "FILE=RUN.SH,DESTDIR=C:\\ZELMOR\\BIN,EXEC=INVIS,\r\n"
         "FILE=UIT.TXT,DESTDIR=\\\\HOST\\SHARE\\X,EXEC=YES,\r\n"),
    ]))
    put("zip_incoming", "hostile-names.zzf", zip_bytes([
        ("../../outside.txt", "climb"),
        ("/etc/absolute.txt", "absolute"),
        ("sub\\dir\\back.txt", "backslashes"),
        ("folder/", ""),
        (".hidden", "dot"),
        ("esc", "onto a link"),
        ("escf", "onto a link to a file"),
        ("ZM0012345_0001.zzf", "the archive's own name"),
        ("I.ZUI", "FILE=..,DESTDIR=C:\\..\\..,\r\nFILE=ESC,DESTDIR=ESC,\r\nFILE=A,DESTDIR=C:\\ESC\\X,\r\n"),
    ]))
    put("zip_incoming", "stored-with-comment.zzf",
        zip_bytes([("A.TXT", "stored"), ("B.ZUI", "FILE=A.TXT,DESTDIR=D:\\DATA,\r\n")], zipfile.ZIP_STORED,
                  comment=b"a comment"))
    put("zip_incoming", "zip64.zzf", zip_bytes([("BIG.DAT", "z" * 3000)], zip64=True))
    put("zip_incoming", "empty.zzf", zip_bytes([]))
    put("zip_incoming", "batch.zzm", zip_bytes([("zelmor01.bat", "echo batch\r\n"), ("DATA.TXT", "d")]))


def texts():
    # At the parser's limits: a line of 8192 characters, and a long multi-line reply.
    put("ftp_reply", "longest-line", CUT + b"220-" + b"x" * 8188 + b"\r\n220 ok\r\n")
    put("ftp_reply", "long-multiline", CUT + b"211-Features:\r\n" + b" MDTM\r\n" * 9000 + b"211 End\r\n")
    put("ini", "client-written.ini",
        "[GENERAL]\r\nZELMORID=ZM0012345\r\nCOUNTRY=0\r\nLANGUAGE=-1\r\nID=12345\r\nConnectiontype=2\r\n"
        "EXTRAINFO=0\r\n\r\n[ZELMOR1]\r\nPHONENUMBER=Zelmor 1\r\nACCESS=0\r\nMODEM=\r\nCOMNUMBER=\r\n"
        "INITSTRING=ATZE0\r\nDIALSTRING=ATDT\r\n\r\n[ZELMOR2]\r\nDEVICE=\r\nPHONENUMBER=Zelmor2\r\n\r\n"
        "[INTERNET]\r\nACCESS=0\r\nRASPROVIDER=\r\nFTPPORT=ftp\r\nSESSIONID=*FIRST*\r\n\r\n[FTPCLIENT]\r\n"
        "METHOD=APRO\r\n\r\n[CONTRACT]\r\nENDDATE=31-12-2027\r\nSESSIONSLEFT=0x10\r\n")
    put("ini", "hand-edited.ini",
        "; edited by hand\n[service]\nftphost = \"127.0.0.1\"\nmailport=0x19\n  [ general ]\ncountry=7\n"
        "language='1'\n[COMINST]\nDEVICE=COM1\nNUMBER=0900\n[]\n=novalue\nnokey\n[unclosed\nk=v\n")
    put("ini", "utf8-bom.ini", b"\xef\xbb\xbf[GENERAL]\r\nID=Gr\xc3\xbcn\r\n")
    put("ini", "utf16.ini", "\ufeff[GENERAL]\r\nID=42\r\n".encode("utf-16-le"))
    put("ini", "cp1252.ini", b"[GENERAL]\r\nID=Gr\xfcn\x80\r\n")
    put("identity", "zm.usr", b"ZM0012345\x00\x34\x12")
    put("identity", "long.usr", b"BE00000001230100")
    put("identity", "short.usr", b"ZM001")
    put("command_line", "store", "/COUNTRY=528\0/HERDNUMBER=12345\0/SERIAL=1")
    put("command_line", "belgium", "/country=56 /herdnumber=123 /serial=x")
    put("command_line", "unknown-country", "/COUNTRY=999\0/HERDNUMBER=1\0/SERIAL=1\0/M")
    put("command_line", "not-numeric", "/COUNTRY=ABC\0/HERDNUMBER=12A45\0/SERIAL=\0-AUTOMATION")
    put("command_line", "empty-value", "/COUNTRY=528 /HERDNUMBER= /SERIAL=1 /C")
    put("post_file", "windows.out",
        "FILE:C:\\ZELMOR\\MSG\\OUT\\BERICHT.TXT\r\nFILE:rel\\name.txt//LHA\r\nREM nothing\r\nFILE:\r\n\x1aafter eof")
    put("post_file", "unix.out", "FILE:/tmp/x\nFILE:  spaced  \nFILE:\\\\HOST\\SHARE\\F\n")
    put("post_file", "utf8.out", b"FILE:Gr\xc3\xbcn.txt\rFILE:D:\\x.txt\r")
    put("instructions", "all-forms.zui",
        "FILE=A,DESTDIR=C:\\DATAXCH\\IN,CREATE=RENAME,\r\nFILE=B,DESTDIR=ADMIN\\SUB,EXEC=YES,\r\n"
        "FILE=C,DESTDIR=\\\\?\\C:\\ZELMOR\\LOG,\r\nFILE=D,DESTDIR=\\\\.\\UNC\\H\\S,EXEC=INVIS,\r\n"
        "FILE=E,DESTDIR=/ROOTED,\r\nFILE=F,DESTDIR=C:\\ESC\\X,\r\nFILE=G,DESTDIR=ESC,\r\n"
        "FILE=H,DESTDIR=Z:\\..\\X,\r\nFILE=I,DESTDIR=C:\\IN. \\.. \\X,\r\nFILE=..\\J,DESTDIR=,\r\n")
    put("user_info", "plain.zif", "[USER]\r\nENDDATE=31-12-2027\r\nSESSIONS=99\r\nSESSIONP=SABC\r\n")
    put("user_info", "odd.zif", "sessions = x\nSESSIONP=\nENDDATE=a=b\n=x\nSESSIONS=1\n")


def modem_reply(flags, start, end, line):
    return bytes([flags, len(start), len(end)]) + start + end + line


def serial():
    put("modem_reply", "ok", modem_reply(1, b"", b"OK\r\n", b"ATZE0\r\r\nOK\r\n"))
    put("modem_reply", "connect", modem_reply(3, b"CONNECT", b"\r\n", b"ATDT0900\r\r\nCONNECT 9600/ARQ\r\n"))
    put("modem_reply", "no-carrier", modem_reply(0, b"\r\n", b"\r\n", b"\r\nNO CARRIER\r\n\r\nRING\r\n"))
    put("modem_reply", "first-data", modem_reply(2, b"", b"", b"x"))

    def block(n, data, head=b"\x01"):
        data = data.ljust(128 if head == b"\x01" else 1024, b"\x1a")
        return head + bytes([n & 0xFF, 0xFF - (n & 0xFF)]) + data + bytes([sum(data) & 0xFF])

    cut = b"\x00\x2a"
    put("xmodem_receive", "two-blocks", cut + block(1, b"een") + block(2, b"twee") + b"\x04")
    put("xmodem_receive", "one-k-block", cut + block(1, b"groot", b"\x02") + b"\x04")
    put("xmodem_receive", "repeated-block", cut + block(1, b"a") + block(1, b"a") + block(2, b"b") + b"\x04")
    put("xmodem_receive", "bad-checksum", cut + block(1, b"a")[:-1] + b"\x00" + block(1, b"a") + b"\x04")
    put("xmodem_receive", "noise-and-cancel", cut + b"+++\r\n" + block(1, b"a") + b"\x18\x18")
    put("xmodem_receive", "out-of-sequence", cut + block(1, b"a") + block(3, b"c"))
    if shutil.which("sx"):
        # What a real sender puts on the line: lrzsz's sx, answered NAK and then ACK.
        with tempfile.NamedTemporaryFile("wb", suffix=".txt") as f:
            f.write(b"Bericht van de service\r\n" * 12)
            f.flush()
            p = subprocess.Popen(["sx", "-q", f.name], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL)
            got = b""
            os.write(p.stdin.fileno(), b"\x15")
            while True:
                r, _, _ = select.select([p.stdout], [], [], 2)
                chunk = os.read(p.stdout.fileno(), 4096) if r else b""
                if not chunk:
                    break
                got += chunk
                os.write(p.stdin.fileno(), b"\x06")
            p.kill()
            p.wait()
        put("xmodem_receive", "sx-transmit", cut + got)
    else:
        print("sx not installed: no capture of a real Xmodem sender")


if __name__ == "__main__":
    from_simulator()
    from_vsftpd()
    archives()
    texts()
    serial()
