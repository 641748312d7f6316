#!/usr/bin/env python3
"""An independent model of receipts and per-vendor identifiers, written from docs/receipt.md
rather than from the library's code, over identifier.py's model of the Computer ID and Python's
own hmac, hashlib and base64. The receipts and app ids pinned in tests/support/golden_receipts.cpp come
from this script; rerun it after a deliberate change of either format and compare.

    python3 tests/reference/receipt.py
"""
import base64
import hashlib
import hmac
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import identifier as cid  # noqa: E402

# The keys of the tests: two vendors.
KEYS = {
    "A": b"tarnquist test key of vendor A!!",
    "B": b"another vendor, another key 0123",
}
RANDOM_VALUES = (412, 7, 9998, 1230)

def digest8(key, label, facts):
    return hmac.new(key, b"tarnquist-receipt/1\0" + label + facts, hashlib.sha256).digest()[:8]

def taken_addresses(user, cpu, adapters):
    """The addresses the adapter source takes, in its order: the rule of identifier.adapter_list."""
    work = cid.user_entry(user) + cid.processor_entry(cpu)
    taken = []
    for kind, address, _ in adapters:
        if len(address) < 6 or kind not in (6, 71):
            continue
        entry = cid.address_entry(address)
        if entry in work or len(taken) == 40:
            continue
        work += entry
        taken.append(bytes(address[:6]))
    return taken

def parts(machine, adapter_mode):
    """The identifier's first and second part and its flags, or None without an identifier."""
    line = cid.identifier(machine, adapter_mode, RANDOM_VALUES)
    if "Cannot" in line:
        return None
    text = line[len("ComputerID: "):].rstrip("\n")
    return text[:19], text[20:39], {"MDAy": 2, "MDA0": 4, "MDBj": 12}[text[40:44]]

def receipt(machine, adapter_mode, key):
    user, cpu, adapters, serial = machine
    if parts(machine, adapter_mode) is None:
        return None
    first, second, flags = parts(machine, adapter_mode)
    body = bytes([flags])
    present = 1 | (2 if serial is not None else 0)
    taken = taken_addresses(user, cpu, adapters)
    adapter_digests = sorted(digest8(key, b"A", a) for a in taken)
    body += bytes([present, len(adapter_digests)])
    body += digest8(key, b"K", b"")[:4]
    body += bytes(8) if flags & 8 else digest8(key, b"F", first.encode())
    body += digest8(key, b"S", (b"F" if flags & 2 else b"H") + second.encode())
    body += digest8(key, b"P", cpu.to_bytes(4, "big"))
    if serial is not None:
        body += digest8(key, b"D", serial[-12:].encode("latin-1"))
    for d in adapter_digests:
        body += d
    body += hashlib.sha256(b"tqr1." + body).digest()[:4]
    return "tqr1." + base64.urlsafe_b64encode(body).decode().rstrip("=")

def app_id(machine, adapter_mode, key):
    user, cpu, adapters, serial = machine
    if parts(machine, adapter_mode) is None:
        return None
    first, _, flags = parts(machine, adapter_mode)
    first_text = first if flags & 8 else cid.source_text(cid.adapter_list(user, cpu, adapters))
    if flags & 2:
        second_text = cid.source_text(cid.filtered_list(user, cpu, adapters))
    else:
        second_text = cid.source_text(cid.host_list(user, cpu, serial))
    message = b"tarnquist-app-id/1\0" + bytes([flags])
    for text in (first_text, second_text):
        message += bytes([len(text)]) + text.encode("latin-1")
    return "tqa1-" + hmac.new(key, message, hashlib.sha256).hexdigest()

if __name__ == "__main__":
    for name, machine in cid.MACHINES.items():
        for adapter_mode, mode in ((False, "host"), (True, "adapter")):
            for key_name, key in KEYS.items():
                print("%-14s %-7s %s receipt %s" % (name, mode, key_name, receipt(machine, adapter_mode, key)))
                print("%-14s %-7s %s app-id  %s" % (name, mode, key_name, app_id(machine, adapter_mode, key)))
