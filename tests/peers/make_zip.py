#!/usr/bin/python3
"""Builds a zip archive for the tests with Python's zipfile: make_zip.py OUT ENTRIES.json
ENTRIES is a list of {"name": path in the archive, "text": content, "repeat": n (optional,
content repeated n times), "mode": unix permissions (optional), "declare": a false
uncompressed size written into both headers (optional: an archive that lies about its size)}."""
import json
import struct
import sys
import zipfile

out, entries = sys.argv[1], json.load(open(sys.argv[2]))
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for e in entries:
        info = zipfile.ZipInfo(e["name"])
        info.compress_type = zipfile.ZIP_DEFLATED
        if "mode" in e:
            info.external_attr = (0o100000 | e["mode"]) << 16
            info.create_system = 3
        z.writestr(info, e.get("text", "") * e.get("repeat", 1))

lies = {e["name"].encode(): e["declare"] for e in entries if "declare" in e}
if lies:
    data = bytearray(open(out, "rb").read())
    eocd = data.rindex(b"PK\x05\x06")
    count, = struct.unpack_from("<H", data, eocd + 10)
    at, = struct.unpack_from("<I", data, eocd + 16)
    for _ in range(count):
        name_len, extra_len, comment_len = struct.unpack_from("<HHH", data, at + 28)
        local, = struct.unpack_from("<I", data, at + 42)
        name = bytes(data[at + 46:at + 46 + name_len])
        if name in lies:
            struct.pack_into("<I", data, at + 24, lies[name])     # central directory
            struct.pack_into("<I", data, local + 22, lies[name])  # local header
        at += 46 + name_len + extra_len + comment_len
    open(out, "wb").write(data)
