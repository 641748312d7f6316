#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A licence server's use of receipts through the Python module, client and server in one program
(docs/receipt.md walks through it): activation stores this machine's receipt in a file, a later
check compares the receipt of that day with it under a policy and, when it refuses, tells the
customer what changed.

    licence_server.py activate FILE    make this machine's receipt, check it, store it in FILE
    licence_server.py check FILE       compare today's receipt with FILE; exit 0 when accepted

A real server keeps the receipts in its database and gets them over the network; the calls are
the same.
"""
import sys

import tarnquist

# ---- On the customer's machine ----------------------------------------------------------------

# The vendor's key: 32 random bytes of its own, the same in every copy of its program.
VENDOR_KEY = bytes.fromhex("3b910e5cd27748a106fe2d836ac419b052e87f239d04bb61c738f58e1a6da940")


def make_receipt():
    """This machine's receipt. Without a network adapter it still names the disk and the
    processor, so a policy that counts components can hold the licence; its first part never
    matches."""
    return tarnquist.receipt(VENDOR_KEY)


# ---- On the server ----------------------------------------------------------------------------

def db_store_receipt(licence, receipt):
    with open(licence, "w", encoding="ascii") as store:
        store.write(receipt + "\n")


def db_load_receipt(licence):
    """The stored receipt, or None when this licence was never activated."""
    try:
        with open(licence, encoding="ascii") as store:
            return store.readline()
    except FileNotFoundError:
        return None


def activate(licence, receipt):
    """Activation: the receipt sent is checked alone (compared with itself) and stored."""
    try:
        tarnquist.match(receipt, receipt, tarnquist.Policy.exact())
    except tarnquist.MatchError as error:
        raise SystemExit("the receipt sent is not one: %s" % error)
    db_store_receipt(licence, receipt)


def explain_refusal(result):
    """A refusal in words the customer can act on: the server knows components by kind and count."""
    reasons = []
    if result.disk in ("replaced", "removed"):
        reasons.append("its system disk is another one")
    if result.adapters_kept == 0 and result.adapters_removed > 0:
        reasons.append("none of its %d network adapters is left" % result.adapters_removed)
    if result.processor == "replaced":
        reasons.append("its processor is another one")
    return ("This computer differs from the one activated:%s run tarnquist-explain --against with the receipt we "
            "stored to see which parts, or ask us to move the licence." % "".join(" %s;" % r for r in reasons))


def check(licence, receipt_today):
    """A later check: disk 0 and at least one of the adapters must be the activated machine's. An
    accepted machine's receipt replaces the stored one, so that the licence follows slow change.
    Returns (accepted, why)."""
    stored = db_load_receipt(licence)
    if stored is None:
        return False, "this licence was never activated"
    try:
        result = tarnquist.match(stored, receipt_today, tarnquist.Policy.disk_and_adapters(1))
    except tarnquist.MatchError as error:
        if error.faulty == "keys":
            return False, "this copy of the program uses another key"
        return False, "%s receipt is not usable: %s" % ("the stored" if error.faulty == "old" else "today's", error)
    if result.accepted:
        db_store_receipt(licence, receipt_today)
        return True, ""
    return False, explain_refusal(result)


def main(argv):
    if len(argv) != 3 or argv[1] not in ("activate", "check"):
        print("Usage: licence_server.py activate|check FILE", file=sys.stderr)
        return 2
    try:
        receipt = make_receipt()
    except tarnquist.Error as error:
        print("no receipt: %s" % error, file=sys.stderr)
        return 1
    if argv[1] == "activate":
        activate(argv[2], receipt)
        return 0
    accepted, why = check(argv[2], receipt)
    print("accepted" if accepted else "refused: " + why)
    return 0 if accepted else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
