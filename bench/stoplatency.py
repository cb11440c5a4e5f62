#!/usr/bin/env python3
"""Stop latency benchmark: how long the checker takes to end after SIGINT
(what the dialog's cancel button does) in each state of a download, against
the reference update service behind a relay that can stall or slow its
replies. Target: the worst run of every state within 1 s.

States:
  query stall     the service never answers GetUpdateInfo
  download stall  the DownloadUpdate reply stops after its first 256 KiB
  trickle         after its first 64 KiB the reply comes one byte every 0.3 s
  while writing   the reply streams at full speed into the working folder
  while hashing   the digest of the downloaded file (1 GiB by default) is
                  being computed: SIGINT once the checker has printed
                  "Verifying..." and read 16 MiB of the file since
  signature check osslsigncode checks the installer (only with --signed-build,
                  a build whose checker checks a publisher, and
                  --signed-installer, an installer of that publisher; 1 GiB is
                  appended to it, so that the check lasts seconds)

Baseline: the stop while writing, which the attachment sink always saw at
its next block; the ratio compares each state's median with it.

Usage: bench/stoplatency.py BUILD_DIR [--runs 5] [--size-mib 1024]
                            [--signed-build DIR --signed-installer FILE]
"""
import argparse
import json
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

STATES = ["query stall", "download stall", "trickle", "while writing", "while hashing"]


def bytes_read(pid):
    """What the process has read so far (files and sockets), from /proc."""
    try:
        with open("/proc/%d/io" % pid) as f:
            for line in f:
                if line.startswith("rchar:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


def make_package(folder, size, installer=None):
    block = os.urandom(1 << 20)
    with open(os.path.join(folder, "setup.exe"), "wb") as f:
        if installer:
            with open(installer, "rb") as signed:
                f.write(signed.read())
        for _ in range(size >> 20):
            f.write(block)
    with open(os.path.join(folder, "package.json"), "w") as f:
        json.dump({"name": "Tarvel", "version": "3.1.0.7", "files": ["setup.exe"]}, f)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n"):
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body


class Relay(threading.Thread):
    """Passes requests on to the service and its replies back, as the state
    says; one connection at a time, until stopped."""

    def __init__(self, upstream_port, state):
        super().__init__(daemon=True)
        self.upstream_port = upstream_port
        self.state = state
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.requests = 0

    def run(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            with conn:
                request = read_request(conn)
                self.requests += 1
                download = b"DownloadUpdate" in request.split(b"\r\n\r\n")[0]
                try:
                    self.serve(conn, request, download)
                except OSError:
                    pass

    def hold(self, conn):
        while conn.recv(65536):
            pass

    def serve(self, conn, request, download):
        if self.state == "query stall" and not download:
            self.hold(conn)
            return
        with socket.create_connection(("127.0.0.1", self.upstream_port)) as up:
            up.sendall(request)
            sent = 0
            while True:
                chunk = up.recv(65536)
                if not chunk:
                    return
                if download and self.state == "download stall" and sent + len(chunk) > 256 << 10:
                    conn.sendall(chunk[: (256 << 10) - sent])
                    self.hold(conn)
                    return
                if download and self.state == "trickle" and sent + len(chunk) > 64 << 10:
                    conn.sendall(chunk[: (64 << 10) - sent])
                    for i in range((64 << 10) - sent, len(chunk)):
                        conn.sendall(chunk[i : i + 1])
                        time.sleep(0.3)
                    return
                conn.sendall(chunk)
                sent += len(chunk)

    def close(self):
        self.listener.close()


def one_stop(checker, endpoint, state, relay, env):
    """Starts the checker, waits for the state, sends SIGINT; returns the
    seconds from the signal to the end of the process, before it, and from the
    signal to the worker's end ("Done."; the process then still removes the
    working folder, which for a whole 1 GiB file takes the file system a
    while)."""
    start = time.perf_counter()
    proc = subprocess.Popen([checker, "--endpoint", endpoint, "--no-install", "--progress"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    receiving = threading.Event()
    verifying = threading.Event()
    checking = threading.Event()
    done = []  # when the worker's last line came

    def watch():
        for line in proc.stderr:
            if line.startswith(b"value "):
                receiving.set()

    def watch_lines():
        for line in proc.stdout:
            if line.strip() == b"Verifying...":
                verifying.set()
            elif line.strip().endswith(b": succeeded"):
                checking.set()  # the only file: the publisher check comes next
            elif line.strip() == b"Done.":
                done.append(time.perf_counter())

    threading.Thread(target=watch, daemon=True).start()
    threading.Thread(target=watch_lines, daemon=True).start()
    if state == "while hashing":
        if not verifying.wait(120):
            proc.kill()
            sys.exit("%s: the verification never started" % state)
        start_read = bytes_read(proc.pid)
        deadline = time.time() + 60
        while bytes_read(proc.pid) < start_read + (16 << 20) and time.time() < deadline:
            time.sleep(0.005)
    elif state == "signature check":
        if not checking.wait(120):
            proc.kill()
            sys.exit("%s: the publisher check never started" % state)
        time.sleep(0.3)  # osslsigncode is running: the check lasts seconds
    elif state == "query stall":
        deadline = time.time() + 30
        while relay.requests < 1 and time.time() < deadline:
            time.sleep(0.01)
        time.sleep(0.3)  # the request is out, the reply awaited
    else:
        if not receiving.wait(30):
            proc.kill()
            sys.exit("%s: the download never started" % state)
        if state != "while writing":
            time.sleep(0.5)  # past the bytes that come at once
    before = time.perf_counter() - start
    stop = time.perf_counter()
    proc.send_signal(signal.SIGINT)
    try:
        proc.wait(60)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return 60.0, before, 60.0
    ended = time.perf_counter()
    if proc.returncode != 130:
        sys.exit("%s: the checker ended with %d, not 130" % (state, proc.returncode))
    return ended - stop, before, (done[0] if done else ended) - stop


def checker_of(build_dir):
    return os.path.join(build_dir, "tools", "check", "tarvelwebsetup-check")


def wait_for_service(port, service):
    deadline = time.time() + 120
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            if time.time() > deadline or service.poll() is not None:
                sys.exit("the reference service did not start")
            time.sleep(0.1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--signed-build", help="a build whose checker checks the publisher")
    parser.add_argument("--signed-installer", help="an installer signed by that publisher")
    args = parser.parse_args()
    states = list(STATES)
    service_bin = os.path.join(args.build_dir, "tools", "updateservice", "tarvel-update-service")
    if bool(args.signed_build) != bool(args.signed_installer):
        sys.exit("--signed-build and --signed-installer go together")
    with tempfile.TemporaryDirectory(prefix="tarvel-stop-bench-") as work:
        # (checker, package, states): the signature check needs its own of both.
        setups = [(checker_of(args.build_dir), os.path.join(work, "package"), STATES)]
        if args.signed_build:
            setups.append((checker_of(args.signed_build), os.path.join(work, "signed"),
                           ["signature check"]))
            states.append("signature check")
        tmp = os.path.join(work, "tmp")
        os.mkdir(tmp)
        env = dict(os.environ, TMPDIR=tmp, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        results = {}
        worker_results = {}
        for checker, package, setup_states in setups:
            os.mkdir(package)
            make_package(package, args.size_mib << 20,
                         args.signed_installer if "signature check" in setup_states else None)
            port = free_port()
            service = subprocess.Popen([service_bin, "--package", package, "--listen",
                                        "127.0.0.1:%d" % port], stderr=subprocess.DEVNULL)
            try:
                wait_for_service(port, service)
                for state in setup_states:
                    relay = Relay(port, state)
                    relay.start()
                    endpoint = "http://127.0.0.1:%d/cgi-bin/orvexa/cgi" % relay.port
                    latencies = []
                    workers = []
                    for _ in range(args.runs):
                        relay.requests = 0
                        latency, _, worker = one_stop(checker, endpoint, state, relay, env)
                        latencies.append(latency)
                        workers.append(worker)
                        # The setup logs stay; nothing else may.
                        if [e for e in os.listdir(tmp) if not e.startswith("TarvelWebSetup-")]:
                            sys.exit("%s: the working folder was left behind" % state)
                    relay.close()
                    results[state] = latencies
                    worker_results[state] = workers
            finally:
                service.terminate()
                service.wait()
        baseline = statistics.median(results["while writing"])
        print("%-15s %5s %10s %10s %22s %16s" % ("stop while", "runs", "median s", "worst s",
                                                  "ratio to while writing",
                                                  "worker worst s"))
        for state in states:
            latencies = results[state]
            print("%-15s %5d %10.3f %10.3f %22.2f %16.3f" % (
                state, len(latencies), statistics.median(latencies), max(latencies),
                statistics.median(latencies) / baseline if baseline > 0 else 0.0,
                max(worker_results[state])))
        worst = max(max(v) for v in results.values())
        print("worst stop: %.3f s (target 1 s): %s" % (worst, "met" if worst <= 1.0
                                                         else "MISSED"))


if __name__ == "__main__":
    main()
