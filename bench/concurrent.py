#!/usr/bin/env python3
"""Concurrent download benchmark: many clients at once against the reference
update service, compared with nginx measured in the same run.

Every client is a curl process that fetches the whole DownloadUpdate reply of a
package with one file (64 MiB by default) and discards it; its size is checked.
Candidate: the reference service (POST DownloadUpdate). Baseline: nginx, started
here on 127.0.0.1 with a generated configuration, serving the identical reply
bytes (fetched once from the service) as a static file to the same clients.
For each number of clients the two run alternately; the medians over the
rounds are compared: aggregate throughput (all bytes / wall time of the
batch) and the clients' own times. The service's peak RSS is measured per
batch (the kernel's peak counter is reset before each).

Then, at --slow-clients-at clients, the service's batch runs alternately alone
and with one client that stalls half-way through its request and one that
trickles its request a byte every 100 ms; the change of the other clients'
median time is printed.

Usage: bench/concurrent.py BUILD_DIR [--clients 1,16,64] [--size-mib 64] [--rounds 3]
"""
import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PATH_OF_ENDPOINT = "/cgi-bin/orvexa/cgi"

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from download import envelope, free_port, make_package, settings  # noqa: E402


def find_nginx():
    for candidate in (shutil.which("nginx"), "/usr/sbin/nginx"):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def ensure_packages():
    """Installs the benchmark's Debian packages (scripts/lib/common.sh) when missing."""
    if find_nginx() and shutil.which("curl"):
        return
    subprocess.run(["bash", "-c", 'source "$1/scripts/lib/common.sh" && '
                    'tarvel_install_packages "${TARVEL_BENCH_PACKAGES[@]}"', "bash", ROOT],
                   check=True)
    if not find_nginx():
        sys.exit("nginx is not available")


def wait_for_text(path, text, proc, what):
    deadline = time.time() + 120
    while time.time() < deadline:
        if proc.poll() is not None:
            sys.exit("%s ended early" % what)
        with open(path, errors="replace") as f:
            if text in f.read():
                return
        time.sleep(0.05)
    sys.exit("%s did not start" % what)


def wait_for_port(port, proc, what):
    deadline = time.time() + 60
    while time.time() < deadline:
        if proc.poll() is not None:
            sys.exit("%s ended early" % what)
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.05)
    sys.exit("%s did not start listening" % what)


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


def reset_peak_rss(pid):
    try:
        with open("/proc/%d/clear_refs" % pid, "w") as f:
            f.write("5")
        return True
    except OSError:
        return False


def run_batch(commands, expected_size):
    """Starts every command at once; returns (wall seconds, [client seconds])."""
    start = time.perf_counter()
    procs = [subprocess.Popen(c, stdout=subprocess.PIPE, stderr=subprocess.PIPE) for c in commands]
    times = []
    for p in procs:
        out, err = p.communicate()
        if p.returncode != 0:
            sys.exit("a client failed: %s" % err.decode(errors="replace"))
        seconds, size, code = out.decode().split()
        if code != "200" or int(size) != expected_size:
            sys.exit("a client got status %s and %s bytes instead of %d" % (code, size,
                                                                           expected_size))
        times.append(float(seconds))
    return time.perf_counter() - start, times


class SlowClients:
    """One client that sends half its request and stalls, one that trickles its
    request a byte at a time; each starts over when the service drops it."""

    def __init__(self, port, request):
        self.port, self.request = port, request
        self.stopping = threading.Event()
        self.threads = [threading.Thread(target=self.stall, daemon=True),
                        threading.Thread(target=self.trickle, daemon=True)]

    def __enter__(self):
        for t in self.threads:
            t.start()
        time.sleep(0.3)  # both are connected before the batch starts
        return self

    def __exit__(self, *exc):
        self.stopping.set()
        for t in self.threads:
            t.join()

    def stall(self):
        while not self.stopping.is_set():
            with socket.create_connection(("127.0.0.1", self.port)) as s:
                s.sendall(self.request[:len(self.request) // 2])
                s.settimeout(0.2)
                while not self.stopping.is_set():
                    try:
                        if not s.recv(4096):
                            break  # dropped at the deadline
                    except socket.timeout:
                        pass

    def trickle(self):
        while not self.stopping.is_set():
            with socket.create_connection(("127.0.0.1", self.port)) as s:
                try:
                    for i in range(len(self.request)):
                        if self.stopping.is_set():
                            return
                        s.sendall(self.request[i:i + 1])
                        time.sleep(0.1)
                except OSError:
                    pass  # dropped at the deadline


def describe(times):
    return "%.2f/%.2f/%.2f" % (min(times), statistics.median(times), max(times))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--clients", default="1,16,64")
    parser.add_argument("--size-mib", type=int, default=64)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--slow-clients-at", type=int, default=16)
    args = parser.parse_args()
    ensure_packages()
    nginx = find_nginx()
    s = settings(args.build_dir)
    counts = [int(x) for x in args.clients.split(",")]
    service_exe = os.path.join(args.build_dir, "tools", "updateservice", "tarvel-update-service")

    with tempfile.TemporaryDirectory(prefix="tarvel-bench-") as work:
        os.chmod(work, 0o755)  # nginx's workers may run as another user
        package = os.path.join(work, "package")
        os.mkdir(package)
        make_package(package, args.size_mib << 20)
        request = envelope(s)
        request_file = os.path.join(work, "request.xml")
        with open(request_file, "wb") as f:
            f.write(request)

        port = free_port()
        service_log = os.path.join(work, "service.log")
        with open(service_log, "w") as log:
            service = subprocess.Popen(
                [service_exe, "--package", package, "--listen", "127.0.0.1:%d" % port,
                 "--max-clients", str(max(counts + [64]))], stderr=log)
        nginx_proc = None
        try:
            wait_for_text(service_log, " at http://", service, "the reference service")
            url = "http://127.0.0.1:%d%s" % (port, PATH_OF_ENDPOINT)
            action = s["downloadUpdateAction"]
            curl = ["curl", "-sS", "-o", "/dev/null", "-w", "%{time_total} %{size_download} "
                    "%{http_code}\n"]
            service_cmd = curl + ["-H", 'Content-Type: application/soap+xml; charset=utf-8; '
                                  'action="%s"' % action, "--data-binary", "@" + request_file,
                                  url]

            www = os.path.join(work, "www")
            os.mkdir(www, 0o755)
            reply = os.path.join(www, "reply.bin")
            subprocess.run(service_cmd[:3] + [reply] + service_cmd[4:], check=True,
                           stdout=subprocess.DEVNULL)
            os.chmod(reply, 0o644)
            size = os.path.getsize(reply)

            nginx_port = free_port()
            conf = os.path.join(work, "nginx.conf")
            with open(conf, "w") as f:
                f.write(NGINX_CONF % {"work": work, "port": nginx_port, "www": www})
            nginx_proc = subprocess.Popen([nginx, "-p", work, "-c", conf, "-e",
                                           os.path.join(work, "nginx-error.log")],
                                          stderr=subprocess.DEVNULL)
            wait_for_port(nginx_port, nginx_proc, "nginx")
            nginx_cmd = curl + ["http://127.0.0.1:%d/reply.bin" % nginx_port]

            print("reply %d bytes; %d cores, load average at start %s" % (
                size, os.cpu_count(), " ".join("%.2f" % x for x in os.getloadavg())))
            print("%-8s %12s %12s %7s %22s %22s %12s" % (
                "clients", "nginx MiB/s", "service MiB/s", "ratio", "nginx client s",
                "service client s", "service RSS"))
            results = {}
            for n in counts:
                base_rate, cand_rate, base_times, cand_times, rss = [], [], [], [], []
                for _ in range(args.rounds):
                    wall, times = run_batch([nginx_cmd] * n, size)
                    base_rate.append(n * size / wall / 2**20)
                    base_times += times
                    resettable = reset_peak_rss(service.pid)
                    wall, times = run_batch([service_cmd] * n, size)
                    cand_rate.append(n * size / wall / 2**20)
                    cand_times += times
                    rss.append(peak_rss_kib(service.pid) if resettable else -1)
                b, c = statistics.median(base_rate), statistics.median(cand_rate)
                results[n] = c / b
                print("%-8d %12.0f %12.0f %7.2f %22s %22s %8.1f MiB" % (
                    n, b, c, c / b, describe(base_times), describe(cand_times),
                    max(rss) / 1024.0))
                sys.stdout.flush()

            n = args.slow_clients_at
            alone, with_slow = [], []
            for _ in range(args.rounds):
                alone.append(statistics.median(run_batch([service_cmd] * n, size)[1]))
                with SlowClients(port, request_head(request, s, port)):
                    with_slow.append(statistics.median(run_batch([service_cmd] * n, size)[1]))
            a, w = statistics.median(alone), statistics.median(with_slow)
            print("slow clients, %d downloading: median client time %.2f s alone, %.2f s with "
                  "one stalled and one trickling client: %+.1f%%" % (n, a, w, 100 * (w - a) / a))
            print("load average at end %s" % " ".join("%.2f" % x for x in os.getloadavg()))
            if 16 in results:
                print("target: service >= 0.5x nginx at 16 clients: %s (%.2f)" % (
                    "met" if results[16] >= 0.5 else "NOT met", results[16]))
            print("target: slow clients change the others' median by < 10%%: %s" % (
                "met" if abs(w - a) / a < 0.10 else "NOT met"))
        finally:
            if nginx_proc:
                nginx_proc.terminate()
                nginx_proc.wait()
            service.terminate()
            service.wait()


def request_head(envelope_bytes, s, port):
    """The whole HTTP request of a DownloadUpdate, as a client sends it."""
    action = s["downloadUpdateAction"]
    return ("POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
            'Content-Type: application/soap+xml; charset=utf-8; action="%s"\r\n'
            "Content-Length: %d\r\nConnection: close\r\nSOAPAction: \"%s\"\r\n\r\n"
            % (PATH_OF_ENDPOINT, port, action, len(envelope_bytes), action)
            ).encode() + envelope_bytes


NGINX_CONF = """
daemon off;
worker_processes auto;
pid %(work)s/nginx.pid;
error_log %(work)s/nginx-error.log;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    client_body_temp_path %(work)s/client_body;
    proxy_temp_path %(work)s/proxy;
    fastcgi_temp_path %(work)s/fastcgi;
    uwsgi_temp_path %(work)s/uwsgi;
    scgi_temp_path %(work)s/scgi;
    default_type application/dime;
    server {
        listen 127.0.0.1:%(port)d;
        root %(www)s;
    }
}
"""


if __name__ == "__main__":
    main()
