#!/usr/bin/python3
"""A slow line between a client and a server on this machine, for benchmarks.

  slow_relay.py relay --listen 127.0.0.2 --upstream 127.0.0.1 --ports 2141,31500-31599 \
                      --rtt-ms 60 [--rate-kbit 2000] [--trace FILE]
      Listens on every port given at the listen address and connects each connection to the same
      port at the upstream address. Every chunk read from either side is written to the other side
      RTT/2 after it was read, in order (the line's latency, half each way). With --rate-kbit each
      direction is also a line of that many kbit/s, shared by all connections. A TCP connect through
      the relay completes at once (the kernel answers the SYN), so the relay opens its own connection
      upstream one and a half RTT after the accept: when the server would see it over a real line
      (SYN there, SYN-ACK back, ACK there); bytes the client sent in the meantime go after it.
      Prints READY when listening; ends on SIGTERM or SIGINT, writing the trace and, on stderr, its
      own CPU time and how late deliveries were.
  slow_relay.py pingpong --host 127.0.0.2 --port P [--count N]
      Against a relay in front of `slow_relay.py echo --port P`: the time from connect to the first
      echo, and the median and spread of N one-byte round trips.
  slow_relay.py echo --port P
      A TCP echo server on 127.0.0.1.
  slow_relay.py count TRACE --rtt-ms 60 --transfers N [--up U --down D]
      Round trips the client waited for, from a relay's trace (see count()).

Trace lines: "<seconds> <connection> <port> <event> <bytes> [the control connection's text]", with
event one of
  open   the client connected (at the accept)
  c      a chunk from the client arrived at the relay
  ceof   the client ended its side
  d      a chunk was delivered to the client
  deof   the server's end was delivered to the client
  s      a chunk from the server arrived at the relay
  seof   the server ended its side
"""
import argparse
import asyncio
import resource
import signal
import socket
import statistics
import sys
import time


def parse_ports(text):
    ports = []
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            ports.extend(range(int(a), int(b) + 1))
        else:
            ports.append(int(part))
    return ports


class Line:
    """One direction of the line: its latency and, optionally, its rate, shared by all connections."""

    def __init__(self, delay, rate_bytes):
        self.delay = delay
        self.rate = rate_bytes
        self.free_at = 0.0

    def due(self, now, size):
        if not self.rate:
            return now + self.delay
        start = max(now, self.free_at)
        self.free_at = start + size / self.rate
        return self.free_at + self.delay


class Relay:
    def __init__(self, args):
        self.args = args
        half = args.rtt_ms / 2000.0
        rate = args.rate_kbit * 1000 / 8 if args.rate_kbit else 0
        self.up = Line(half, rate)
        self.down = Line(half, rate)
        self.trace = []
        self.lateness = []
        self.next_id = 0
        self.t0 = time.monotonic()
        self.ctrl_port = parse_ports(args.ports)[0]

    def log(self, conn, port, event, size, data=b""):
        if self.args.trace:
            # The control connection's words too, for reading the trace (in plain text only).
            text = data[:120].decode("latin-1").encode("unicode_escape").decode().replace(" ", "_") \
                if data and port == self.ctrl_port else ""
            self.trace.append((time.monotonic() - self.t0, conn, port, event, size, text))

    async def pump(self, queue, writer, conn, port, to_client):
        """Writes each queued chunk at its due time; None ends the side."""
        loop = asyncio.get_running_loop()
        # Bytes that waited for the server's side to open are not late: they wait on purpose.
        started = loop.time()
        try:
            while True:
                due, data = await queue.get()
                # The loop wakes up to a millisecond after its timer (epoll counts in whole
                # milliseconds): aimed half a millisecond early, it is on time on average.
                wait = due - loop.time() - 0.0005
                if wait > 0:
                    await asyncio.sleep(wait)
                self.lateness.append(loop.time() - max(due, started))
                if data is None:
                    if to_client:
                        self.log(conn, port, "deof", 0)
                    if writer.can_write_eof():
                        writer.write_eof()
                    return
                writer.write(data)
                if to_client:
                    self.log(conn, port, "d", len(data), data)
                await writer.drain()
        except (ConnectionError, OSError):
            pass

    async def read(self, reader, queue, line, conn, port, from_client):
        loop = asyncio.get_running_loop()
        try:
            while True:
                data = await reader.read(262144)
                now = loop.time()
                if not data:
                    self.log(conn, port, "ceof" if from_client else "seof", 0)
                    queue.put_nowait((line.due(now, 0), None))
                    return
                self.log(conn, port, "c" if from_client else "s", len(data), data)
                queue.put_nowait((line.due(now, len(data)), data))
        except (ConnectionError, OSError):
            queue.put_nowait((loop.time(), None))

    async def handle(self, creader, cwriter, port):
        loop = asyncio.get_running_loop()
        conn = self.next_id
        self.next_id += 1
        opened = loop.time()
        self.log(conn, port, "open", 0)
        cwriter.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        to_server = asyncio.Queue()
        to_client = asyncio.Queue()
        # The client's bytes are read at once (their time is what the trace tells); they wait in the
        # queue until the server's side exists.
        from_client = asyncio.ensure_future(self.read(creader, to_server, self.up, conn, port, True))
        await asyncio.sleep(max(0.0, opened + 3 * self.up.delay - loop.time()))
        try:
            sreader, swriter = await asyncio.open_connection(self.args.upstream, port)
        except OSError:
            from_client.cancel()
            cwriter.close()
            return
        swriter.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        tasks = [
            from_client,
            asyncio.ensure_future(self.pump(to_server, swriter, conn, port, False)),
            asyncio.ensure_future(self.read(sreader, to_client, self.down, conn, port, False)),
            asyncio.ensure_future(self.pump(to_client, cwriter, conn, port, True)),
        ]
        await asyncio.gather(*tasks, return_exceptions=True)
        for w in (cwriter, swriter):
            w.close()

    async def run(self):
        servers = []
        for port in parse_ports(self.args.ports):
            servers.append(await asyncio.start_server(
                lambda r, w, p=port: self.handle(r, w, p), self.args.listen, port, reuse_address=True))
        print("READY", flush=True)
        stop = asyncio.Event()
        loop = asyncio.get_running_loop()
        for sig in (signal.SIGTERM, signal.SIGINT):
            loop.add_signal_handler(sig, stop.set)
        await stop.wait()
        for s in servers:
            s.close()

    def finish(self):
        if self.args.trace:
            with open(self.args.trace, "w") as f:
                for t, conn, port, event, size, text in self.trace:
                    f.write(f"{t:.6f} {conn} {port} {event} {size} {text}\n".rstrip() + "\n")
        ru = resource.getrusage(resource.RUSAGE_SELF)
        late = sorted(self.lateness) or [0.0]
        print(f"relay: cpu user {ru.ru_utime:.2f} s sys {ru.ru_stime:.2f} s; {len(late)} deliveries, late by "
              f"median {statistics.median(late) * 1000:.2f} ms, 99th {late[int(len(late) * 0.99)] * 1000:.2f} ms, "
              f"max {late[-1] * 1000:.2f} ms", file=sys.stderr, flush=True)


def count(path, rtt_ms, transfers, up=0, down=0):
    """Round trips the client waited for. Between two events of the client (a connect, a chunk, an
    end), if something was delivered to it in between, it waited from its previous event to the
    last such delivery: that time over the RTT is the round trips it spent there. A wait counts
    as one wait when it is at least half an RTT. The transfer phase runs from the first data
    connection to the last event on a data connection."""
    rtt = rtt_ms / 1000.0
    events = []
    ctrl_port = None
    with open(path) as f:
        for line in f:
            t, conn, port, event, size = line.split()[:5]
            events.append((float(t), int(conn), int(port), event))
            if ctrl_port is None:
                ctrl_port = int(port)
    data_times = [e[0] for e in events if e[2] != ctrl_port]
    first_data = min(data_times) if data_times else 0.0
    last_data = max(data_times) if data_times else 0.0
    total = {"wait": 0.0, "waits": 0}
    phase = {"wait": 0.0, "waits": 0}
    prev_client = None
    last_delivery = None
    for t, conn, port, event in events:
        if event in ("s", "seof"):
            continue
        if event in ("d", "deof"):
            last_delivery = t
            continue
        if prev_client is not None and last_delivery is not None and last_delivery > prev_client:
            wait = last_delivery - prev_client
            for acc, inside in ((total, True), (phase, first_data <= t <= last_data + rtt)):
                if inside:
                    acc["wait"] += wait
                    if wait >= rtt / 2:
                        acc["waits"] += 1
        prev_client = t
    out = {}
    for name, acc in (("total", total), ("transfers", phase)):
        out[name + "_rt"] = acc["wait"] / rtt / transfers if rtt else 0.0
        out[name + "_waits"] = acc["waits"] / transfers
    out["data_connections"] = len({e[1] for e in events if e[2] != ctrl_port})
    # Per upload and per download: from one data connection's open to the next one's, the
    # uploads being the first `up` and the downloads the last `down` (the last one's without a
    # next left out); what a DELE in between costs is in the downloads' figure.
    opens = [e[0] for e in events if e[2] != ctrl_port and e[3] == "open"]
    if rtt and up and len(opens) > up:
        out["per_upload_rt"] = (opens[up] - opens[0]) / up / rtt
    if rtt and down and len(opens) >= down >= 2:
        out["per_download_rt"] = (opens[-1] - opens[-down]) / (down - 1) / rtt
    return out


async def echo_server(port):
    async def handle(r, w):
        w.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        while data := await r.read(65536):
            w.write(data)
            await w.drain()
        w.close()
    server = await asyncio.start_server(handle, "127.0.0.1", port, reuse_address=True)
    print("READY", flush=True)
    async with server:
        await server.serve_forever()


def pingpong(host, port, n):
    start = time.monotonic()
    s = socket.create_connection((host, port))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    s.sendall(b"x")
    s.recv(1)
    first = time.monotonic() - start
    times = []
    for _ in range(n):
        t = time.monotonic()
        s.sendall(b"x")
        s.recv(1)
        times.append(time.monotonic() - t)
    s.close()
    times.sort()
    print(f"connect to first echo {first * 1000:.1f} ms; {n} round trips: median {statistics.median(times) * 1000:.2f} ms, "
          f"min {times[0] * 1000:.2f}, max {times[-1] * 1000:.2f}")


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    r = sub.add_parser("relay")
    r.add_argument("--listen", default="127.0.0.2")
    r.add_argument("--upstream", default="127.0.0.1")
    r.add_argument("--ports", required=True)
    r.add_argument("--rtt-ms", type=float, default=0.0)
    r.add_argument("--rate-kbit", type=float, default=0.0)
    r.add_argument("--trace")
    p = sub.add_parser("pingpong")
    p.add_argument("--host", default="127.0.0.2")
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--count", type=int, default=50)
    e = sub.add_parser("echo")
    e.add_argument("--port", type=int, required=True)
    c = sub.add_parser("count")
    c.add_argument("trace")
    c.add_argument("--rtt-ms", type=float, required=True)
    c.add_argument("--transfers", type=int, required=True)
    c.add_argument("--up", type=int, default=0)
    c.add_argument("--down", type=int, default=0)
    args = ap.parse_args()
    if args.cmd == "relay":
        relay = Relay(args)
        try:
            asyncio.run(relay.run())
        finally:
            relay.finish()
    elif args.cmd == "echo":
        try:
            asyncio.run(echo_server(args.port))
        except KeyboardInterrupt:
            pass
    elif args.cmd == "pingpong":
        pingpong(args.host, args.port, args.count)
    else:
        res = count(args.trace, args.rtt_ms, args.transfers, args.up, args.down)
        print(" ".join(f"{k}={v:.2f}" if isinstance(v, float) else f"{k}={v}" for k, v in res.items()))


if __name__ == "__main__":
    main()
