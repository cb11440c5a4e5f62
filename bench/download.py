#!/usr/bin/env python3
"""Download benchmark: the checker's whole run against the reference update
service, compared with a baseline measured in the same run.

Baseline ("curl+md5sum"): fetch the same DownloadUpdate reply with curl into a
file, then md5sum it. Candidate: tarvelwebsetup-check --no-install, which
queries, downloads (streaming the attachment to disk), verifies size and MD5.
The two are run alternately; the medians are compared. Peak RSS of the checker
is reported for a small and a large package to show it stays flat.

Usage: bench/download.py BUILD_DIR [--sizes-mib 64,1024] [--rounds 3]
"""
import argparse
import json
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import time


def settings(build_dir):
    text = open(os.path.join(build_dir, "settings", "tarvelsettings.h")).read()
    return dict(re.findall(r'(\w+)\[\] = "([^"]*)"', text))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_package(folder, size):
    block = os.urandom(1 << 20)
    with open(os.path.join(folder, "setup.exe"), "wb") as f:
        left = size
        while left > 0:
            n = min(left, len(block))
            f.write(block[:n])
            left -= n
    with open(os.path.join(folder, "package.json"), "w") as f:
        json.dump({"name": "Tarvel", "version": "3.1.0.7", "files": ["setup.exe"]}, f)


def wait_for_port(port, proc):
    deadline = time.time() + 120
    while time.time() < deadline:
        if proc.poll() is not None:
            sys.exit("the reference service ended early")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.1)
    sys.exit("the reference service did not start listening")


def timed(cmd, **kw):
    """Runs cmd; returns (seconds, peak RSS in KiB)."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, **kw)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("%s failed with %d" % (cmd[0], proc.returncode))
    return elapsed, usage.ru_maxrss


def envelope(s):
    ns2 = s["schemaNamespaceUri"]
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://www.w3.org/2003/05/soap-envelope" '
        'xmlns:x="%s"><SOAP-ENV:Body><x:DownloadUpdateRequest><x:DownloadUpdateRequestBODY>'
        "<x:Credential><x:machineid>BENCHMARK</x:machineid></x:Credential>"
        '<x:DownloadUpdateRequestPart UUID="%s"><x:Version><x:Major>3</x:Major>'
        "<x:Minor>1</x:Minor><x:Maintanence>0</x:Maintanence><x:Build>7</x:Build>"
        "</x:Version></x:DownloadUpdateRequestPart></x:DownloadUpdateRequestBODY>"
        "</x:DownloadUpdateRequest></SOAP-ENV:Body></SOAP-ENV:Envelope>"
        % (ns2, s["applicationGuid"])
    ).encode()


def bench_size(build_dir, s, size, rounds, work):
    package = os.path.join(work, "package-%d" % size)
    os.mkdir(package)
    make_package(package, size)
    port = free_port()
    service = subprocess.Popen(
        [os.path.join(build_dir, "tools", "updateservice", "tarvel-update-service"),
         "--package", package, "--listen", "127.0.0.1:%d" % port],
        stderr=subprocess.DEVNULL)
    try:
        wait_for_port(port, service)
        url = "http://127.0.0.1:%d/cgi-bin/orvexa/cgi" % port
        request = os.path.join(work, "request.xml")
        with open(request, "wb") as f:
            f.write(envelope(s))
        reply = os.path.join(work, "reply.bin")
        checker = os.path.join(build_dir, "tools", "check", "tarvelwebsetup-check")
        env = dict(os.environ, TMPDIR=work, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        baseline, candidate, rss = [], [], []
        for _ in range(rounds):
            t1, _ = timed(["curl", "-sS", "-o", reply, "-H",
                           'Content-Type: application/soap+xml; charset=utf-8; action="%s"'
                           % s["downloadUpdateAction"], "--data-binary", "@" + request, url])
            t2, _ = timed(["md5sum", reply], stdout=subprocess.DEVNULL)
            baseline.append(t1 + t2)
            os.remove(reply)
            t, peak = timed([checker, "--endpoint", url, "--no-install"],
                            stdout=subprocess.DEVNULL, env=env)
            candidate.append(t)
            rss.append(peak)
        return statistics.median(baseline), statistics.median(candidate), max(rss)
    finally:
        service.terminate()
        service.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--sizes-mib", default="64,1024")
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    s = settings(args.build_dir)
    with tempfile.TemporaryDirectory(prefix="tarvel-bench-") as work:
        print("%-10s %14s %12s %8s %14s" % ("package", "curl+md5sum s", "checker s", "ratio",
                                             "checker RSS"))
        for mib in (int(x) for x in args.sizes_mib.split(",")):
            base, cand, rss = bench_size(args.build_dir, s, mib << 20, args.rounds, work)
            print("%-10s %14.2f %12.2f %8.2f %11.1f MiB" % ("%d MiB" % mib, base, cand,
                                                            cand / base, rss / 1024.0))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
