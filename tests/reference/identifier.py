#!/usr/bin/env python3
"""An independent model of how a Computer ID is formed, written from the format's definition
rather than from the program's code: Rijndael-256 straight from its definition (checked here
against the independent vectors of tests/vectors), CFB-8, Base64, the entries, the fold and the
assembly. The golden identifiers pinned in tests/support/golden_lines.cpp come from this script;
rerun it after a deliberate change of the format and compare.

    python3 tests/reference/identifier.py --check-vectors
    python3 tests/reference/identifier.py           # prints the golden lines
"""
import base64
import os
import sys

# ---- Rijndael with a 256-bit block, from the definition --------------------------------------

def xtime(a):
    a <<= 1
    return (a ^ 0x11B) & 0xFF if a & 0x100 else a

def gmul(a, b):
    r = 0
    while b:
        if b & 1:
            r ^= a
        a = xtime(a)
        b >>= 1
    return r

def sbox_entry(x):
    inv = 0 if x == 0 else next(y for y in range(1, 256) if gmul(x, y) == 1)
    r = inv
    for s in (1, 2, 3, 4):
        r ^= ((inv << s) | (inv >> (8 - s))) & 0xFF
    return r ^ 0x63

SBOX = [sbox_entry(x) for x in range(256)]
NB = 8
SHIFTS = (0, 1, 3, 4)

def expand_key(key):
    nk = len(key) // 4
    nr = max(nk, NB) + 6
    words = [list(key[4 * i:4 * i + 4]) for i in range(nk)]
    rcon = 1
    for i in range(nk, NB * (nr + 1)):
        t = list(words[i - 1])
        if i % nk == 0:
            t = [SBOX[b] for b in t[1:] + t[:1]]
            t[0] ^= rcon
            rcon = xtime(rcon)
        elif nk > 6 and i % nk == 4:
            t = [SBOX[b] for b in t]
        words.append([a ^ b for a, b in zip(words[i - nk], t)])
    return words, nr

def encrypt_block(key, block):
    words, nr = expand_key(key)
    state = [[block[4 * c + r] for r in range(4)] for c in range(NB)]  # state[column][row]

    def add(rnd):
        for c in range(NB):
            for r in range(4):
                state[c][r] ^= words[rnd * NB + c][r]

    add(0)
    for rnd in range(1, nr + 1):
        sub = [[SBOX[state[c][r]] for r in range(4)] for c in range(NB)]
        shifted = [[sub[(c + SHIFTS[r]) % NB][r] for r in range(4)] for c in range(NB)]
        if rnd != nr:
            mixed = []
            for col in shifted:
                a = col
                mixed.append([
                    gmul(a[0], 2) ^ gmul(a[1], 3) ^ a[2] ^ a[3],
                    a[0] ^ gmul(a[1], 2) ^ gmul(a[2], 3) ^ a[3],
                    a[0] ^ a[1] ^ gmul(a[2], 2) ^ gmul(a[3], 3),
                    gmul(a[0], 3) ^ a[1] ^ a[2] ^ gmul(a[3], 2),
                ])
            shifted = mixed
        state[:] = shifted
        add(rnd)
    return bytes(state[c][r] for c in range(NB) for r in range(4))

def cfb8(key, iv, data):
    register = bytearray(iv)
    out = bytearray()
    for b in data:
        o = b ^ encrypt_block(key, bytes(register))[0]
        out.append(o)
        register = register[1:] + bytes([o])
    return bytes(out)

# ---- The identifier's format ------------------------------------------------------------------

KEY_TEXT = b"k7Qm#2vX!pR9$wLz4@Nc8&Hf1*Td6^Bs"
IV_TEXT = b"Gy3(Ue5)Ja0[Ok7]Wi2{Ln9}Rb4<Vh8>"
FOLD_INITIAL_VALUE = (0x5A, 0xC3, 0x17, 0x8E, 0x29, 0xB4)
ADDRESS_BYTE_ORDER = (3, 4, 5, 0, 1, 2)
KEYWORDS = ("bluetooth", "tunnel", "vpn", "remote ndis", "rndis", "juniper", "dynadock")

def user_entry(user):
    field = "NoUser" if user is None else "%6s" % user
    return "".join("%02x" % (ord(ch) & 0xFF) for ch in field[:6])

def processor_entry(value):
    return "0000" + "%08X" % value

def address_entry(address):
    return "".join("%02X" % address[i] for i in ADDRESS_BYTE_ORDER)

def adapter_list(user, cpu, adapters):
    work = user_entry(user) + processor_entry(cpu)
    count = 2
    for kind, address, _ in adapters:
        if len(address) < 6 or kind not in (6, 71):
            continue
        entry = address_entry(address)
        if entry in work:
            continue
        work += entry
        count += 1
    return None if count == 2 else "%02d%s" % (count, work)

def excluded(description):
    text = ""
    for ch in description[:511]:
        if ord(ch) > 255:
            break
        text += ch
    lowered = "".join(c.lower() if "A" <= c <= "Z" else c for c in text)
    return any(k in lowered for k in KEYWORDS)

def filtered_list(user, cpu, adapters):
    work = user_entry(user) + processor_entry(cpu)
    eligible = [a for a in adapters if not excluded(a[2]) and len(a[1]) >= 6]
    kinds = {a[0] for a in eligible}
    chosen = 6 if 6 in kinds else 71 if 71 in kinds else None
    for kind, address, _ in eligible:
        if kind != chosen:
            continue
        entry = address_entry(address)
        if entry in work:
            continue
        return "03" + work + entry
    return None

def host_list(user, cpu, serial):
    if serial is None:
        return None
    return "03" + user_entry(user) + processor_entry(cpu) + serial[-12:]

def strtol(text, base):
    """C's strtol over a short text: blanks, one sign, an optional 0x for base 16, digits."""
    i = 0
    while i < len(text) and text[i] in " \t\n\v\f\r":
        i += 1
    sign = 1
    if i < len(text) and text[i] in "+-":
        sign = -1 if text[i] == "-" else 1
        i += 1
    if base == 16 and text[i:i + 2].lower() == "0x" and i + 2 < len(text) and \
            text[i + 2] in "0123456789abcdefABCDEF":
        i += 2
    value = 0
    while i < len(text) and text[i].lower() in "0123456789abcdef"[:base]:
        value = value * base + int(text[i], 16)
        i += 1
    return sign * value

def source_text(entry_list):
    if entry_list is None:
        return ""
    acc = list(FOLD_INITIAL_VALUE)
    count = strtol(entry_list[:2], 10)
    for k in range(count - 1):
        entry = entry_list[14 + 12 * k:26 + 12 * k]
        for j in range(6):
            acc[j] ^= strtol(entry[2 * j:2 * j + 2], 16) & 0xFF
    return "".join("%02X" % v for v in acc)

def digest(text):
    if not text:
        return ""
    scrambled = cfb8(KEY_TEXT, IV_TEXT, text.encode("latin-1"))
    b64 = base64.b64encode(scrambled[:12]).decode()
    return "%s-%s-%s-%s" % (b64[0:4], b64[4:8], b64[8:12], b64[12:16])

def check_field(joined):
    total = 0
    for b in joined.encode("latin-1"):
        total += (b - 256 if b >= 128 else b) & 0xFFF
    return base64.b64encode(("%03x" % total)[:3].encode()).decode()

def identifier(machine, adapter_mode, random_values=(0, 0, 0, 0)):
    user, cpu, adapters, serial = machine
    first = digest(source_text(adapter_list(user, cpu, adapters)))
    flags = 0
    if not first and not adapter_mode:
        first = "-".join("%04u" % (v % 9999) for v in random_values)
        flags |= 8
    if not first:
        return "ComputerID: Cannot get ComputerID\n"
    second = digest(source_text(filtered_list(user, cpu, adapters)))
    if adapter_mode and second:
        flags |= 2
    else:
        second = digest(source_text(host_list(user, cpu, serial)))
        if not second:
            return "ComputerID: Cannot get ComputerID\n"
        flags |= 4
    joined = "%s-%s-%s" % (first, second, base64.b64encode(b"%03x" % flags).decode())
    return "ComputerID: %s-%s\n" % (joined, check_field(joined))

# ---- The golden machines of tests/whole_program_test.cpp -----------------------------------------

def mac(text):
    return bytes(int(p, 16) for p in text.split(":"))

MACHINES = {
    "office_desktop": ("alice", 0x000906EA,
                       [(6, mac("00:1a:2b:3c:4d:5e"), "Intel(R) Ethernet Connection I219-LM")],
                       "WD-WCC4N1234567"),
    "laptop": ("bob", 0x000806C1,
               [(71, mac("a4:c3:f0:85:12:9b"), "Intel(R) Wi-Fi 6 AX201 160MHz"),
                (6, mac("3c:52:82:11:22:33"), "Realtek PCIe GbE Family Controller"),
                (6, mac("0a:00:27:00:00:0b"), "Cisco AnyConnect VPN Virtual Miniport Adapter"),
                (23, mac("00:00:00:00:00:00"), "Microsoft IP-HTTPS Platform Interface")],
               "S4EWNX0N123456  "),
    "wireless_only": ("carol", 0x00A20F10,
                      [(71, mac("5c:e0:c5:aa:bb:cc"), "Qualcomm Atheros QCA61x4A Wireless")],
                      "0025_38B5_7100_1234."),
    "no_adapters": ("dave", 0x000306C3, [], "Z1E0ABCD"),
}

def check_vectors():
    here = os.path.dirname(os.path.abspath(__file__))
    vectors = os.path.join(here, "..", "vectors")
    count = 0
    for line in open(os.path.join(vectors, "rijndael256-ecb.txt")):
        if line.startswith("#") or not line.strip():
            continue
        f = dict(p.split("=", 1) for p in line.split())
        assert encrypt_block(bytes.fromhex(f["key"]), bytes.fromhex(f["pt"])).hex() == f["ct"], line
        count += 1
    for line in open(os.path.join(vectors, "rijndael256-cfb8.txt")):
        if line.startswith("#") or not line.strip():
            continue
        f = dict(p.split("=", 1) for p in line.split())
        if int(f["len"]) > 100:
            continue  # the long one takes a while in pure Python
        got = cfb8(bytes.fromhex(f["key"]), bytes.fromhex(f["iv"]), bytes.fromhex(f["pt"]))
        assert got.hex() == f["ct"], line
        count += 1
    print("vectors ok:", count)

if __name__ == "__main__":
    check_vectors()
    if "--check-vectors" in sys.argv:
        sys.exit(0)
    for name, machine in MACHINES.items():
        for mode, label in ((False, "host"), (True, "adapter")):
            print("%-14s %-7s %r" % (name, label, identifier(machine, mode, (412, 7, 9998, 1230))))
        print("%-14s sources  %r %r %r" % (name, source_text(adapter_list(*machine[:3])),
                                            source_text(filtered_list(*machine[:3])),
                                            source_text(host_list(machine[0], machine[1], machine[3]))))
