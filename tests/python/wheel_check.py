# SPDX-License-Identifier: MIT
"""What a wheel holds and says about itself, read with the standard library alone (no wheel or
packaging module, whose own reading could share a fault with what built the wheel):
    python3 tests/python/wheel_check.py WHEEL PLATFORM LIBRARY VERSION LICENCE LICENCE_FILE EPOCH
Each problem is printed; the exit status is 1 when there is any. Checked: the file name and the
WHEEL file's tag are py3-none-PLATFORM, and the root is not pure; METADATA names the package, the
version and the licence; the package holds the module as committed, the platform's library byte
for byte as built (of the platform's machine) and no other, the licence's text, nothing else;
RECORD lists every other entry once with its true hash and size; every entry is dated EPOCH."""

import base64
import email.parser
import hashlib
import os
import struct
import sys
import time
import zipfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir)

# The library's name and what its header must say: (format, machine).
PLATFORMS = {
    "manylinux2014_x86_64": ("libtarnquist.so.1", ("ELF", 62)),
    "manylinux2014_aarch64": ("libtarnquist.so.1", ("ELF", 183)),
    "win_amd64": ("tarnquist.dll", ("PE32+", 0x8664)),
}


def binary_kind(data):
    """(format, machine) of a 64-bit ELF or PE file, or None."""
    if data[:4] == b"\x7fELF" and data[4] == 2 and data[5] == 1:  # 64-bit, little-endian
        return "ELF", struct.unpack_from("<H", data, 18)[0]
    if data[:2] == b"MZ":
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] == b"PE\0\0":
            machine = struct.unpack_from("<H", data, pe + 4)[0]
            magic = struct.unpack_from("<H", data, pe + 24)[0]
            return ("PE32+" if magic == 0x20B else "PE32"), machine
    return None


def record_hash(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).decode("ascii").rstrip("=")


def problems(wheel_path, platform, library, version, licence, licence_file, epoch):
    name, kind = PLATFORMS[platform]
    expected_name = "tarnquist-%s-py3-none-%s.whl" % (version, platform)
    if os.path.basename(wheel_path) != expected_name:
        yield "named %s, not %s" % (os.path.basename(wheel_path), expected_name)
    info = "tarnquist-%s.dist-info/" % version
    with zipfile.ZipFile(wheel_path) as wheel:
        entries = wheel.infolist()
        files = {entry.filename: wheel.read(entry) for entry in entries}

    # A zip's time has two-second steps: an odd second is stored as the even one before it.
    date = time.gmtime(epoch - epoch % 2)[:6]
    for entry in entries:
        if entry.date_time != date:
            yield "%s is dated %s, not SOURCE_DATE_EPOCH %s" % (entry.filename, entry.date_time, date)
    if len(files) != len(entries):
        yield "an entry appears twice"

    with open(os.path.join(ROOT, "python", "tarnquist", "__init__.py"), "rb") as module:
        expected = {"tarnquist/__init__.py": module.read()}
    with open(library, "rb") as built:
        expected["tarnquist/" + name] = built.read()
    with open(licence_file, "rb") as text:
        expected[info + "LICENSE"] = text.read()
    wanted = set(expected) | {info + part for part in ("METADATA", "WHEEL", "RECORD", "top_level.txt")}
    for missing in sorted(wanted - set(files)):
        yield "no " + missing
    for extra in sorted(set(files) - wanted):
        yield "also holds " + extra
    for path, data in sorted(expected.items()):
        if path in files and files[path] != data:
            yield "%s is not the bytes it was made from" % path
    library_data = files.get("tarnquist/" + name, b"")
    if binary_kind(library_data) != kind:
        yield "the library is %s, not %s" % (binary_kind(library_data), kind)

    parser = email.parser.BytesHeaderParser()
    tags = parser.parsebytes(files.get(info + "WHEEL", b""))
    if tags.get_all("Tag") != ["py3-none-" + platform]:
        yield "WHEEL's tags are %s" % tags.get_all("Tag")
    if tags.get("Root-Is-Purelib") != "false":
        yield "WHEEL's Root-Is-Purelib is %s: the library inside makes it platform-specific" % tags.get("Root-Is-Purelib")
    metadata = parser.parsebytes(files.get(info + "METADATA", b""))
    licences = [metadata.get("License-Expression"), metadata.get("License")]
    for field, want in (("Name", "tarnquist"), ("Version", version), ("License-File", "LICENSE"),
                        ("Requires-Python", ">=3.8")):
        if metadata.get(field) != want:
            yield "METADATA's %s is %s, not %s" % (field, metadata.get(field), want)
    if licence not in licences:
        yield "METADATA names the licence %s, not %s" % (licences, licence)

    listed = {}
    for line in files.get(info + "RECORD", b"").decode("utf-8").splitlines():
        path, digest, size = line.rsplit(",", 2)
        if path in listed:
            yield "RECORD lists %s twice" % path
        listed[path] = (digest, size)
    if listed.pop(info + "RECORD", None) != ("", ""):
        yield "RECORD does not list itself, without a hash"
    for path in sorted(set(files) - {info + "RECORD"}):
        data = files[path]
        if listed.get(path) != (record_hash(data), str(len(data))):
            yield "RECORD has %s for %s, which is %s, %d bytes" % (listed.get(path), path, record_hash(data), len(data))
    for path in sorted(set(listed) - set(files)):
        yield "RECORD lists %s, which the wheel does not hold" % path


if __name__ == "__main__":
    wheel_path, platform, library, version, licence, licence_file, epoch = sys.argv[1:]
    found = list(problems(wheel_path, platform, library, version, licence, licence_file, int(epoch)))
    for problem in found:
        print("%s: %s" % (os.path.basename(wheel_path), problem), file=sys.stderr)
    sys.exit(1 if found else 0)
