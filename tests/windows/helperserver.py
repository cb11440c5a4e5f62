#!/usr/bin/env python3
"""Loopback servers for the Wine tests of the client's transport.

  helperserver.py relay --listen PORT --to PORT [--tls CERT KEY]
      relays every connection to 127.0.0.1:TO, speaking TLS to the client
      when a certificate and key are given (an https front for the
      reference service);
  helperserver.py reply --listen PORT --mode 404|stall-header|stall-body
      reads a request and answers 404, or stalls before the reply's header,
      or after the header and part of the body, until the client hangs up;
  helperserver.py proxy --listen PORT --resolve NAME...
      an HTTP forward proxy (absolute URI and CONNECT) on which only the
      given names resolve, all to 127.0.0.1; it logs each request line.

Each listens on 127.0.0.1 (PORT 0: a free port), prints "listening PORT" on
stderr once ready and runs until it is killed or idle for 120 s."""
import argparse
import select
import socket
import ssl
import sys
import threading
import time

IDLE_SECONDS = 120


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None, b""
        data += chunk
    head, rest = data.split(b"\r\n\r\n", 1)
    return head + b"\r\n\r\n", rest


def pipe(a, b):
    sockets = [a, b]
    while sockets:
        readable, _, _ = select.select(sockets, [], [], 60)
        if not readable:
            return
        for s in readable:
            other = b if s is a else a
            try:
                data = s.recv(65536)
            except OSError:
                return
            if not data:
                sockets.remove(s)
                try:
                    other.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
            else:
                other.sendall(data)


def hold_until_closed(conn):
    conn.settimeout(90)
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass


def serve(args, handle, wrap=None):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.listen))
    listener.listen(16)
    listener.settimeout(IDLE_SECONDS)
    print("listening %d" % listener.getsockname()[1], file=sys.stderr, flush=True)
    while True:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            return

        def run(conn=conn):
            try:
                if wrap:
                    conn = wrap(conn)
                handle(args, conn)
            except (OSError, ssl.SSLError):
                pass
            finally:
                conn.close()

        threading.Thread(target=run, daemon=True).start()


def relay(args, conn):
    upstream = socket.create_connection(("127.0.0.1", args.to))
    try:
        pipe(conn, upstream)
    finally:
        upstream.close()


def reply(args, conn):
    head, rest = read_head(conn)
    if head is None:
        return
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":", 1)[1])
    while len(rest) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        rest += chunk
    if args.mode == "404":
        body = b"<html><body>Not Found</body></html>"
        conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: "
                     + str(len(body)).encode() + b"\r\nConnection: close\r\n\r\n" + body)
        conn.shutdown(socket.SHUT_WR)
        hold_until_closed(conn)
    elif args.mode == "stall-header":
        hold_until_closed(conn)
    else:
        # The start of an envelope whose body never comes: the client waits
        # in the middle of reading the reply.
        start = (b'<?xml version="1.0" encoding="UTF-8"?>\n<env:Envelope xmlns:env='
                 b'"http://www.w3.org/2003/05/soap-envelope"><env:Body>')
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\n"
                     b"Content-Length: 1000000\r\n\r\n" + start + b" " * 65536)
        hold_until_closed(conn)


def proxy(args, conn):
    head, rest = read_head(conn)
    if head is None:
        return
    line = head.split(b"\r\n", 1)[0].decode("latin-1")
    print("proxy: " + line, file=sys.stderr, flush=True)
    method, target, version = line.split(" ", 2)
    if method == "CONNECT":
        host, port = target.rsplit(":", 1)
        path = None
    else:
        if not target.startswith("http://"):
            conn.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
            return
        authority, _, path = target[7:].partition("/")
        host, _, port = authority.partition(":")
        port = port or "80"
        path = "/" + path
    if host.lower() not in args.resolve:
        conn.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        return
    upstream = socket.create_connection(("127.0.0.1", int(port)))
    try:
        if path is None:
            conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            if rest:
                upstream.sendall(rest)
        else:
            lines = head.split(b"\r\n")
            lines[0] = ("%s %s %s" % (method, path, version)).encode("latin-1")
            lines = [l for l in lines if not l.lower().startswith(b"proxy-")]
            upstream.sendall(b"\r\n".join(lines) + rest)
        pipe(conn, upstream)
    finally:
        upstream.close()


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("relay")
    p.add_argument("--listen", type=int, required=True)
    p.add_argument("--to", type=int, required=True)
    p.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    p = sub.add_parser("reply")
    p.add_argument("--listen", type=int, required=True)
    p.add_argument("--mode", choices=["404", "stall-header", "stall-body"], required=True)
    p = sub.add_parser("proxy")
    p.add_argument("--listen", type=int, required=True)
    p.add_argument("--resolve", nargs="+", required=True)
    args = parser.parse_args()
    if args.command == "relay":
        wrap = None
        if args.tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(args.tls[0], args.tls[1])
            wrap = lambda conn: context.wrap_socket(conn, server_side=True)
        serve(args, relay, wrap)
    elif args.command == "reply":
        serve(args, reply)
    else:
        args.resolve = [name.lower() for name in args.resolve]
        serve(args, proxy)


if __name__ == "__main__":
    main()
