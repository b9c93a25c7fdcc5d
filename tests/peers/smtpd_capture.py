#!/usr/bin/python3
"""SMTP peer for the tests: smtpd_capture.py MODE OUTDIR
Listens on 127.0.0.1 on a free port and prints "READY <port>". MODE:
  accept       takes every message; each one is parsed with the email package and written to
               OUTDIR/mail<N>.json (envelope, subject, text, attachments with their decoded
               bytes in base64) beside the raw OUTDIR/mail<N>.eml
  refuse-rcpt  answers 550 to every recipient
  refuse-data  answers 554 to the message itself
  silent       accepts connections and never says a word (a server that hangs)
Optional CERT and TLS after OUTDIR: STARTTLS with CERT.pem and CERT.key, TLS "offer" or
"require" (no mail in plain text); each mail records whether it came encrypted."""
import asyncio
import base64
import email
import email.policy
import json
import os
import sys

from aiosmtpd.smtp import SMTP

mode, outdir = sys.argv[1], sys.argv[2]
tls_context = None
if len(sys.argv) > 4:
    import ssl
    tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    tls_context.load_cert_chain(sys.argv[3] + ".pem", sys.argv[3] + ".key")


class Capture:
    count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if mode == "refuse-rcpt":
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if mode == "refuse-data":
            return "554 5.7.1 Message rejected"
        raw = envelope.original_content or envelope.content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        body = msg.get_body(preferencelist=("plain",))
        summary = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "from": str(msg["from"]),
            "to": str(msg["to"]),
            "subject": str(msg["subject"]),
            "date": str(msg["date"]),
            "content_type": msg.get_content_type(),
            "tls": session.ssl is not None,
            "text": body.get_content() if body is not None else None,
            "attachments": [
                {"filename": part.get_filename(),
                 "data": base64.b64encode(part.get_payload(decode=True) or b"").decode()}
                for part in msg.iter_attachments()
            ],
        }
        Capture.count += 1
        base = os.path.join(outdir, "mail%d" % Capture.count)
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        # Whole or not at all: the test waits for the name to appear.
        with open(base + ".tmp", "w") as f:
            json.dump(summary, f)
        os.rename(base + ".tmp", base + ".json")
        return "250 Message accepted for delivery"


async def hold(reader, writer):
    await reader.read()  # until the client gives up
    writer.close()


async def main():
    loop = asyncio.get_running_loop()
    if mode == "silent":
        server = await asyncio.start_server(hold, "127.0.0.1", 0)
    else:
        handler = Capture()
        server = await loop.create_server(lambda: SMTP(handler, hostname="helpdesk-test", tls_context=tls_context,
                                                         require_starttls=len(sys.argv) > 4 and sys.argv[4] == "require"), "127.0.0.1", 0)
    print("READY", server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
