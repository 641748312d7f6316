#!/usr/bin/env python3
"""The receipts of receipt_cases.txt: the fake machines of tests/reference/identifier.py and
variants of them (an adapter added, removed or replaced, the disk replaced, a new processor, a
dual-port card swapped for another), made by the independent model of tests/reference/receipt.py,
and texts made from them that are not receipts. Inputs only: what tarnquist_match answers on
them is worked out at test time by reference.c. Rerun after a deliberate change of the format:

    python3 tests/bindings/receipt_inputs.py
"""
import base64
import hashlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "reference"))
import identifier as cid  # noqa: E402
import receipt as model  # noqa: E402

KEY_A = model.KEYS["A"]
KEY_B = model.KEYS["B"]
LAPTOP = cid.MACHINES["laptop"]
DESKTOP = cid.MACHINES["office_desktop"]


def changed(machine, cpu=None, adapters=None, serial=""):
    user, old_cpu, old_adapters, old_serial = machine
    return (user, old_cpu if cpu is None else cpu, old_adapters if adapters is None else adapters,
            old_serial if serial == "" else serial)


USB_ADAPTER = (6, bytes.fromhex("000ec6a1b2c3"), "ASIX AX88179 USB 3.0 to Gigabit Ethernet Adapter")
OTHER_WIFI = (71, bytes.fromhex("a4c3f0998877"), "Intel(R) Wi-Fi 6E AX211 160MHz")
# Two dual-port cards: the ports of each differ in one bit, which the fold keeps for both.
CARD_1 = [(6, bytes.fromhex("001b213a4b50"), "Intel(R) I350 Gigabit Network Connection"),
          (6, bytes.fromhex("001b213a4b51"), "Intel(R) I350 Gigabit Network Connection #2")]
CARD_2 = [(6, bytes.fromhex("001b217c8d60"), "Intel(R) I350 Gigabit Network Connection"),
          (6, bytes.fromhex("001b217c8d61"), "Intel(R) I350 Gigabit Network Connection #2")]
# More adapters than the adapter source takes: the receipt holds the first 40.
SERVER = ("svc", 526017, [(6, bytes([0x02, 0x10, 0, 0, i // 256, i % 256]), "port %d" % i) for i in range(1, 43)],
          "SRV0000001234567")

wifi, realtek, vpn, https = LAPTOP[2]
VALID = [
    ("the laptop, host mode", LAPTOP, False, KEY_A),
    ("the laptop, adapter mode", LAPTOP, True, KEY_A),
    ("the laptop with a USB adapter added", changed(LAPTOP, adapters=LAPTOP[2] + [USB_ADAPTER]), False, KEY_A),
    ("the laptop without its VPN adapter", changed(LAPTOP, adapters=[wifi, realtek, https]), False, KEY_A),
    ("the laptop with another Wi-Fi card", changed(LAPTOP, adapters=[OTHER_WIFI, realtek, vpn, https]), False, KEY_A),
    ("the laptop with another disk", changed(LAPTOP, serial="S5GXNG0R987654"), False, KEY_A),
    ("the laptop with a USB stick as disk 0", changed(LAPTOP, serial="4C530001230512114371"), False, KEY_A),
    ("the laptop with another processor", changed(LAPTOP, cpu=591594), False, KEY_A),
    ("the laptop without adapters (random first part)", changed(LAPTOP, adapters=[]), False, KEY_A),
    ("the laptop in adapter mode without a disk serial number", changed(LAPTOP, serial=None), True, KEY_A),
    ("the laptop under key B", LAPTOP, False, KEY_B),
    ("the office desktop", DESKTOP, False, KEY_A),
    ("the office desktop with a dual-port card", changed(DESKTOP, adapters=DESKTOP[2] + CARD_1), False, KEY_A),
    ("the office desktop with another dual-port card", changed(DESKTOP, adapters=DESKTOP[2] + CARD_2), False, KEY_A),
    ("the office desktop under key B", DESKTOP, False, KEY_B),
    ("a server with 42 adapters (40 taken)", SERVER, False, KEY_A),
]


def with_check(body):
    """Bytes of a receipt with a check that matches them, whatever the fields say."""
    body += hashlib.sha256(b"tqr1." + body).digest()[:4]
    return "tqr1." + base64.urlsafe_b64encode(body).decode().rstrip("=")


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n").replace("\r", "\\r").replace(
        "\t", "\\t") + '"'


def main():
    made = {}
    for what, machine, adapter_mode, key in VALID:
        text = model.receipt(machine, adapter_mode, key)
        assert text is not None, what
        made[what] = text
        print("# " + what)
        print("receipt " + quoted(text))
    laptop_receipt = made["the laptop, host mode"]
    body = base64.urlsafe_b64decode(laptop_receipt[5:] + "=" * (-len(laptop_receipt[5:]) % 4))[:-4]
    changed_character = laptop_receipt[:30] + ("B" if laptop_receipt[30] != "B" else "C") + laptop_receipt[31:]
    bad = [
        ("the laptop's receipt with blanks and a line end around it (still a receipt)", "  \t" + laptop_receipt + "\r\n"),
        ("one character changed", changed_character),
        ("the last character cut", laptop_receipt[:-1]),
        ("cut to half", laptop_receipt[:len(laptop_receipt) // 2]),
        ("the prefix alone", "tqr1."),
        ("nothing", ""),
        ("blanks alone", " \t\r\n"),
        ("the prefix in capitals", "TQR1." + laptop_receipt[5:]),
        ("Base64 padding after it", laptop_receipt + "="),
        ("a second word after it", laptop_receipt + " tqr1.AAAA"),
        ("longer than any receipt", "tqr1." + "A" * 490),
        ("a character outside ASCII", laptop_receipt[:20] + "\u00e9" + laptop_receipt[20:]),
        ("flags 3, with a check that matches", with_check(bytes([3]) + body[1:])),
        ("an identifier, not a receipt", "Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm"),
    ]
    for what, text in bad:
        print("# " + what)
        print("receipt " + quoted(text))


if __name__ == "__main__":
    main()
