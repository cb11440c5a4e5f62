#!/usr/bin/env python3
"""Checks tarvel-update-service's DownloadUpdate reply without gSOAP.

Serves a small package (files in a subfolder, an empty file, sizes that need
DIME padding), posts a DownloadUpdate request with Python's own HTTP client,
takes the DIME message apart by hand and compares every record, id, href,
size and MD5 with the package files. Also checks that another path than the
service's endpoint gets a 404.

Usage: check_reference_dime.py --service EXE --schema-namespace URI --guid GUID
"""

import argparse
import hashlib
import http.client
import json
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ENVELOPE_12 = "http://www.w3.org/2003/05/soap-envelope"

# public path -> content
PACKAGE = {
    "setup.exe": bytes((i * 7919 + (i >> 9)) & 0xFF for i in range(200_003)),
    "docs/readme.txt": b"Tarvel readme, 41 bytes long, not padded.",
    "docs/empty.dat": b"",
    "lib/data.bin": bytes(range(256)) * 300 + b"xy",
}
VERSION = (3, 1, 0, 7)


class CheckFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


def write_package(folder):
    for path, content in PACKAGE.items():
        full = os.path.join(folder, *path.split("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(content)
    manifest = {
        "name": "Tarvel",
        "version": ".".join(map(str, VERSION)),
        "files": list(PACKAGE),
    }
    with open(os.path.join(folder, "package.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f)


def start_service(executable, folder):
    process = subprocess.Popen(
        [executable, "--package", folder, "--listen", "127.0.0.1:0"],
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
    )
    first = process.stderr.readline().decode("utf-8", "replace")
    match = re.search(r" at http://127\.0\.0\.1:(\d+)(/\S+)", first)
    if not match:
        process.kill()
        process.wait()
        raise CheckFailed("the service did not start: " + first.strip())
    return process, int(match.group(1)), match.group(2)


def download_request(schema, guid):
    v = "".join(
        "<t:%s>%d</t:%s>" % (name, number, name)
        for name, number in zip(("Major", "Minor", "Maintanence", "Build"), VERSION)
    )
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<e:Envelope xmlns:e="%s" xmlns:t="%s"><e:Body>'
        "<t:DownloadUpdateRequest><t:DownloadUpdateRequestBODY>"
        "<t:Credential><t:machineid></t:machineid></t:Credential>"
        '<t:DownloadUpdateRequestPart UUID="%s"><t:Version>%s</t:Version>'
        "</t:DownloadUpdateRequestPart></t:DownloadUpdateRequestBODY>"
        "</t:DownloadUpdateRequest></e:Body></e:Envelope>" % (ENVELOPE_12, schema, guid, v)
    ).encode("utf-8")


def post(port, path, body):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    try:
        connection.request(
            "POST",
            path,
            body,
            {"Content-Type": "application/soap+xml; charset=utf-8", "Connection": "close"},
        )
        response = connection.getresponse()
        return response.status, response.getheader("Content-Type", ""), response.read()
    finally:
        connection.close()


def padded(length):
    return (length + 3) & ~3


def parse_dime(data):
    """Returns the DIME message as a list of (id, type_format, type, payload),
    chunked records joined, checking the framing on the way."""
    records = []
    offset = 0
    chunk = None  # the record being continued: [id, type_format, type, payload]
    first = True
    while True:
        check(offset + 12 <= len(data), "DIME record header cut short at %d" % offset)
        b0, b1, options_len, id_len, type_len, data_len = struct.unpack_from(
            ">BBHHHI", data, offset
        )
        version, begin, end, chunked = b0 >> 3, bool(b0 & 4), bool(b0 & 2), bool(b0 & 1)
        type_format, reserved = b1 >> 4, b1 & 0x0F
        check(version == 1, "DIME version %d at %d" % (version, offset))
        check(reserved == 0, "reserved bits set at %d" % offset)
        check(begin == first, "message-begin flag wrong at %d" % offset)
        offset += 12
        fields = []
        for length in (options_len, id_len, type_len, data_len):
            end_of_field = offset + padded(length)
            check(end_of_field <= len(data), "DIME record cut short at %d" % offset)
            check(
                data[offset + length : end_of_field] == b"\0" * (end_of_field - offset - length),
                "padding is not zero at %d" % offset,
            )
            fields.append(data[offset : offset + length])
            offset = end_of_field
        _, record_id, record_type, payload = fields
        if chunk is None:
            chunk = [record_id.decode("ascii"), type_format, record_type.decode("ascii"), payload]
        else:
            # A continuation says "unchanged" and names nothing.
            check(type_format == 0 and not record_id and not record_type,
                  "chunk continuation with its own id or type at %d" % offset)
            chunk[3] += payload
        if not chunked:
            records.append(tuple(chunk))
            chunk = None
        first = False
        if end:
            check(not chunked, "message ends inside a chunked record")
            check(offset == len(data), "%d bytes after the message end" % (len(data) - offset))
            return records


def check_download(port, path, schema, guid):
    status, content_type, body = post(port, path, download_request(schema, guid))
    check(status == 200, "DownloadUpdate answered %d" % status)
    check(content_type.startswith("application/dime"), "content type " + content_type)
    records = parse_dime(body)

    soap_id, soap_format, soap_type, envelope = records[0]
    check(soap_format in (1, 2), "SOAP record type format %d" % soap_format)
    check(soap_type in (ENVELOPE_12, "application/soap+xml"), "SOAP record type " + soap_type)
    root = ET.fromstring(envelope)
    check(root.tag == "{%s}Envelope" % ENVELOPE_12, "root " + root.tag)
    q = lambda name: "{%s}%s" % (schema, name)  # noqa: E731

    parts = root.findall(".//" + q("ApplicationPart"))
    check(len(parts) == 1, "%d application parts" % len(parts))
    described = {}
    for element in parts[0].findall(q("ApplicationPartFile")):
        a = element.attrib
        check(a["PublicFilePath"] not in described, "file listed twice: " + a["PublicFilePath"])
        described[a["PublicFilePath"]] = (a.get("AttachmentUUID"), int(a["Size"]), a["MD5"])
    check(set(described) == set(PACKAGE), "files described: %s" % sorted(described))
    total = sum(len(c) for c in PACKAGE.values())
    check(int(parts[0].get("Size")) == total, "part Size %s, files %d" % (parts[0].get("Size"), total))

    hrefs = [f.get("href") for f in root.iter(q("file"))]
    attachments = {record_id: payload for record_id, _, _, payload in records[1:]}
    check(len(attachments) == len(records) - 1, "two attachments with the same id")
    check(len(attachments) == len(PACKAGE), "%d attachments" % len(attachments))
    check(len(hrefs) == len(PACKAGE), "%d file references" % len(hrefs))
    check(set(hrefs) == set(attachments), "hrefs %s, attachment ids %s" % (hrefs, list(attachments)))

    for public_path, content in PACKAGE.items():
        attachment_id, size, md5 = described[public_path]
        check(attachment_id in attachments, "no attachment for " + public_path)
        payload = attachments[attachment_id]
        expected_md5 = hashlib.md5(content).hexdigest()
        check(size == len(content) == len(payload), "size of %s: described %d, sent %d, file %d"
              % (public_path, size, len(payload), len(content)))
        check(md5 == expected_md5, "MD5 of %s described as %s" % (public_path, md5))
        check(hashlib.md5(payload).hexdigest() == expected_md5, "bytes of %s differ" % public_path)
    return len(records) - 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--schema-namespace", required=True)
    parser.add_argument("--guid", required=True)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        write_package(folder)
        process, port, path = start_service(args.service, folder)
        try:
            count = check_download(port, path, args.schema_namespace, args.guid)
            status, _, _ = post(port, path + "/other", download_request(args.schema_namespace, args.guid))
            check(status == 404, "a wrong path answered %d" % status)
        except (CheckFailed, OSError, ET.ParseError, KeyError, ValueError) as error:
            print("FAIL:", error)
            return 1
        finally:
            process.send_signal(signal.SIGTERM)
            try:
                log = process.communicate(timeout=30)[1].decode("utf-8", "replace")
            except subprocess.TimeoutExpired:
                process.kill()
                log = process.communicate()[1].decode("utf-8", "replace")
            sys.stdout.write(log)
        if process.returncode != 0:
            print("FAIL: the service exited with", process.returncode)
            return 1
    print("OK: %d attachments agree with the package" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
