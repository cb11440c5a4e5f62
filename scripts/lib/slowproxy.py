#!/usr/bin/env python3
"""A loopback TCP relay that passes replies on at a fixed rate.

slowproxy.py LISTEN_PORT TARGET_PORT BYTES_PER_SECOND

Listens on 127.0.0.1:LISTEN_PORT and relays each connection to
127.0.0.1:TARGET_PORT; what comes back is held to the given rate, so that a
download on the loopback lasts long enough to be photographed. Stops on SIGTERM.
"""
import socket
import sys
import threading
import time


def pipe(source, sink, rate):
    started = time.monotonic()
    sent = 0
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
            sent += len(data)
            if rate:
                ahead = sent / rate - (time.monotonic() - started)
                if ahead > 0:
                    time.sleep(ahead)
    except OSError:
        pass
    finally:
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def main():
    listen_port, target_port, rate = (int(a) for a in sys.argv[1:4])
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", listen_port))
    server.listen(8)
    print(f"relaying 127.0.0.1:{listen_port} to {target_port}", file=sys.stderr, flush=True)
    while True:
        client, _ = server.accept()
        upstream = socket.create_connection(("127.0.0.1", target_port))
        threading.Thread(target=pipe, args=(client, upstream, 0), daemon=True).start()
        threading.Thread(target=pipe, args=(upstream, client, rate), daemon=True).start()


if __name__ == "__main__":
    main()
