# SPDX-License-Identifier: MIT
"""The Computer ID of this machine, computed in-process through libtarnquist.

    import tarnquist
    identifier = tarnquist.computer_id("host")      # or "adapter"
    flags = tarnquist.verify("ComputerID: ....")    # 2, 4 or 12
    first, second = tarnquist.compare(a, b)         # which parts name the same machine

    receipt = tarnquist.receipt(VENDOR_KEY)         # this machine's components, keyed digests
    result = tarnquist.match(stored, receipt, tarnquist.Policy.disk_and_adapters(1))
    result.accepted, result.disk, result.changes    # the verdict, and what changed
    app_id = tarnquist.app_id(VENDOR_KEY)           # "tqa1-...", this vendor's alone

Every failure raises tarnquist.Error, whose status is the library's status number. Identifiers
are str: anything else raises TypeError, and text holding a zero byte or a lone surrogate is
malformed (tarnquist.Error with status E_MALFORMED). A random first
part (no network adapter could be read) raises RandomIdentifier, which carries the identifier:
it changes on every call, so it must never be bound to a licence. app_id raises it too, with the
app id, which then changes on every call as well; receipt gives its receipt (which lists no
adapter, and whose first part never matches).

Keys are bytes (bytes, bytearray or memoryview): any bytes, at least KEY_MIN_SIZE of them; a
shorter one is refused by the library (Error with status E_ARGUMENT). match raises MatchError,
an Error whose faulty says which receipt kept it from comparing ("old", "new", or "keys" for two
receipts of different keys); its receipts are str, and text that the C interface cannot carry (a
zero byte, a lone surrogate) reaches the library as bytes that no receipt holds, so that it is
refused as malformed in the library's own order.

The library is libtarnquist.so.1 (tarnquist.dll on Windows), looked up first inside this
package's own folder, where a wheel puts it; then beside the package's parent folders, or in
their folder of this Python's architecture (lib/x86_64-linux-gnu), as an installed tree has it;
then by the system's usual search. TARNQUIST_LIBRARY names a file to use instead.
"""

import ctypes
import dataclasses
import os
import sys
from typing import Tuple, Union

__all__ = ["Error", "RandomIdentifier", "MatchError", "computer_id", "verify", "compare", "version", "explain",
           "receipt", "match", "app_id", "Policy", "MatchResult", "Change"]

OK = 0
RANDOM = 1
E_UNAVAILABLE = -1
E_BUFFER = -2
E_SYSTEM = -3
E_ARGUMENT = -4
E_MALFORMED = -5
E_CHECK = -6
E_RECURSIVE = -7

# TARNQUIST_ID_SIZE of the header: the bytes that always hold an identifier and its terminator.
ID_SIZE = 50
# The shortest key the library takes, and the bytes that always hold a receipt and an app id with
# their terminators.
KEY_MIN_SIZE = 16
RECEIPT_SIZE = 490
APP_ID_SIZE = 70

_MODES = {"host": 1, "adapter": 0}
_MATCH_FIRST = 1
_MATCH_SECOND = 2


def _library_name():
    return "tarnquist.dll" if sys.platform == "win32" else "libtarnquist.so.1"


def _load():
    explicit = os.environ.get("TARNQUIST_LIBRARY")
    if explicit:
        return ctypes.CDLL(explicit)
    name = _library_name()
    here = os.path.dirname(os.path.abspath(__file__))
    # A wheel: the library inside the package, of the package's own version, before any other
    # that the system has.
    inside = os.path.join(here, name)
    if os.path.exists(inside):
        return ctypes.CDLL(inside)
    # An installed tree: <prefix>/lib/python3/dist-packages/tarnquist/ beside <prefix>/lib/, or
    # beside <prefix>/lib/<multiarch>/ where Debian keeps each architecture's libraries apart.
    multiarch = getattr(sys.implementation, "_multiarch", "")
    for up in (3, 2, 1):
        for folder in ("", multiarch) if multiarch else ("",):
            candidate = os.path.join(here, *([os.pardir] * up), folder, name)
            if os.path.exists(candidate):
                return ctypes.CDLL(os.path.normpath(candidate))
    return ctypes.CDLL(name)


_lib = _load()
_lib.tarnquist_computer_id.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.POINTER(ctypes.c_size_t), ctypes.c_void_p]
_lib.tarnquist_computer_id.restype = ctypes.c_int
_lib.tarnquist_verify.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_uint)]
_lib.tarnquist_verify.restype = ctypes.c_int
_lib.tarnquist_compare.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_uint)]
_lib.tarnquist_compare.restype = ctypes.c_int
_lib.tarnquist_status_text.argtypes = [ctypes.c_int]
_lib.tarnquist_status_text.restype = ctypes.c_char_p
_lib.tarnquist_version.argtypes = []
_lib.tarnquist_version.restype = ctypes.c_char_p
_lib.tarnquist_explain.argtypes = [ctypes.c_uint, ctypes.c_char_p, ctypes.POINTER(ctypes.c_size_t)]
_lib.tarnquist_explain.restype = ctypes.c_int


class _Policy(ctypes.Structure):
    _fields_ = [("rule", ctypes.c_int), ("least", ctypes.c_int)]


class _Change(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int), ("change", ctypes.c_int), ("position", ctypes.c_int)]


# TARNQUIST_MAX_CHANGES
_MAX_CHANGES = 84


class _MatchResult(ctypes.Structure):
    _fields_ = [("size", ctypes.c_size_t), ("accepted", ctypes.c_int), ("parts", ctypes.c_uint),
                ("kept", ctypes.c_int), ("added", ctypes.c_int), ("removed", ctypes.c_int),
                ("adapters_kept", ctypes.c_int), ("adapters_added", ctypes.c_int), ("adapters_removed", ctypes.c_int),
                ("processor", ctypes.c_int), ("disk", ctypes.c_int), ("faulty", ctypes.c_int),
                ("change_count", ctypes.c_int), ("changes", _Change * _MAX_CHANGES)]


_lib.tarnquist_receipt.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_uint, ctypes.c_char_p,
                                   ctypes.POINTER(ctypes.c_size_t)]
_lib.tarnquist_receipt.restype = ctypes.c_int
_lib.tarnquist_app_id.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_char_p,
                                  ctypes.POINTER(ctypes.c_size_t)]
_lib.tarnquist_app_id.restype = ctypes.c_int
_lib.tarnquist_match.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(_Policy), ctypes.POINTER(_MatchResult)]
_lib.tarnquist_match.restype = ctypes.c_int

_EXPLAIN_FULL = 1
_EXPLAIN_TEXT = 2
# The report's first buffer; the library says when it needs more.
_REPORT_SIZE = 64 * 1024


class Error(Exception):
    """A status of the library other than success; status is its number."""

    def __init__(self, status):
        self.status = status
        super().__init__(_lib.tarnquist_status_text(status).decode("ascii"))


class RandomIdentifier(Error):
    """An identifier whose first part is the random group; identifier holds it."""

    def __init__(self, identifier):
        self.identifier = identifier
        super().__init__(RANDOM)


def version():
    """The library's version text."""
    return _lib.tarnquist_version().decode("ascii")


def computer_id(mode="host"):
    """This machine's identifier in mode "host" or "adapter", read afresh."""
    if mode not in _MODES:
        raise ValueError('mode must be "host" or "adapter", not %r' % (mode,))
    buffer = ctypes.create_string_buffer(ID_SIZE)
    size = ctypes.c_size_t(len(buffer))
    status = _lib.tarnquist_computer_id(_MODES[mode], buffer, ctypes.byref(size), None)
    if status == E_BUFFER:
        buffer = ctypes.create_string_buffer(size.value)
        size = ctypes.c_size_t(len(buffer))
        status = _lib.tarnquist_computer_id(_MODES[mode], buffer, ctypes.byref(size), None)
    if status == RANDOM:
        raise RandomIdentifier(buffer.value.decode("ascii"))
    if status != OK:
        raise Error(status)
    return buffer.value.decode("ascii")


def _text(identifier):
    """The identifier as the C interface takes it: bytes that end at the first zero byte. Text
    holding a zero byte would be cut there unseen, and text that UTF-8 cannot carry (a lone
    surrogate) is no identifier either; both are refused as the library refuses what is not
    shaped as an identifier."""
    if not isinstance(identifier, str):
        raise TypeError("an identifier is a str, not %s" % type(identifier).__name__)
    if "\0" in identifier:
        raise Error(E_MALFORMED)
    try:
        return identifier.encode("utf-8")
    except UnicodeEncodeError:
        raise Error(E_MALFORMED) from None


def verify(identifier):
    """The flags value (2, 4 or 12) of a valid identifier, bare or as the whole line. A valid
    identifier with a random first part gives 12, as tarnquist-check accepts it too."""
    flags = ctypes.c_uint(0)
    status = _lib.tarnquist_verify(_text(identifier), ctypes.byref(flags))
    if status < 0:
        raise Error(status)
    return flags.value


def compare(a, b):
    """(same first part, same second part) of two valid identifiers."""
    matched = ctypes.c_uint(0)
    status = _lib.tarnquist_compare(_text(a), _text(b), ctypes.byref(matched))
    if status < 0:
        raise Error(status)
    return bool(matched.value & _MATCH_FIRST), bool(matched.value & _MATCH_SECOND)


def explain(full=False, text=False):
    """The report of what the library read and decided (docs/report.md): a dict of the JSON
    document (schema "tarnquist-report/1"), or its text for a person with text=True. Network
    addresses and the disk's serial number are masked unless full=True."""
    import json

    flags = (_EXPLAIN_FULL if full else 0) | (_EXPLAIN_TEXT if text else 0)
    status, report = _fetch(lambda buffer, size: _lib.tarnquist_explain(flags, buffer, size), _REPORT_SIZE)
    # A report comes with success alone.
    if status != OK:
        raise Error(status)
    report = report.decode("ascii")
    return report if text else json.loads(report)


def _fetch(call, capacity):
    """(status, the text's bytes) of call(buffer, size), asked again, three times in all, while the
    library answers that the buffer is too small; the bytes empty unless the status is OK or
    RANDOM."""
    for _ in range(3):
        buffer = ctypes.create_string_buffer(capacity)
        size = ctypes.c_size_t(capacity)
        status = call(buffer, ctypes.byref(size))
        if status == E_BUFFER:
            # What it is made of may have grown between two tries.
            capacity = size.value + size.value // 4
            continue
        if status not in (OK, RANDOM):
            return status, b""
        return status, buffer.raw[: size.value]
    return E_BUFFER, b""


def _key(key):
    """The key's bytes, as given: any bytes-like object, never text."""
    if not isinstance(key, (bytes, bytearray, memoryview)):
        raise TypeError("a key is bytes, not %s" % type(key).__name__)
    return bytes(key)


def _mode(mode):
    if mode not in _MODES:
        raise ValueError('mode must be "host" or "adapter", not %r' % (mode,))
    return _MODES[mode]


def receipt(key, mode="host"):
    """This machine's receipt under key (docs/receipt.md), of the identifier of mode "host" or
    "adapter", read afresh: one line of printable ASCII beginning "tqr1.", to be stored whole and
    compared with match. Without network adapters it is a receipt all the same: it lists no
    adapter, and its first part never matches."""
    key = _key(key)
    flags = _RECEIPT_ADAPTER if _mode(mode) == _MODES["adapter"] else 0
    status, text = _fetch(lambda buffer, size: _lib.tarnquist_receipt(key, len(key), flags, buffer, size),
                          RECEIPT_SIZE)
    if status not in (OK, RANDOM):
        raise Error(status)
    return text.decode("ascii")


def app_id(key, mode="host"):
    """This machine's identifier for the holder of key: "tqa1-" and 64 hexadecimal digits, equal
    under one key exactly when the Computer IDs of mode are, and sharing nothing under two keys.
    A random first part raises RandomIdentifier with the app id, which then changes on every
    call."""
    key = _key(key)
    number = _mode(mode)
    status, text = _fetch(lambda buffer, size: _lib.tarnquist_app_id(key, len(key), number, buffer, size),
                          APP_ID_SIZE)
    if status == RANDOM:
        raise RandomIdentifier(text.decode("ascii"))
    if status != OK:
        raise Error(status)
    return text.decode("ascii")


# The names of the header's numbers: rules, states of a component, kinds, faults.
_RULES = ("exact", "either_part", "disk_and_adapters", "components")
_STATES = ("kept", "added", "removed", "replaced", "absent")
_KINDS = (None, "processor", "disk", "adapter")
_FAULTS = (None, "old", "new", "keys")
_RECEIPT_ADAPTER = 1
_INT_MIN, _INT_MAX = -(2 ** 31), 2 ** 31 - 1


def _named(names, number):
    """The name of a number of the header; the number itself when this version has no name for
    it (a later library's)."""
    return names[number] if 0 <= number < len(names) and names[number] is not None else number


@dataclasses.dataclass(frozen=True)
class Policy:
    """What decides whether a new receipt still names the machine of an old one: rule "exact",
    "either_part", "disk_and_adapters" (disk 0 kept and at least least adapters) or "components"
    (at least least components kept). A least larger than the old receipt holds asks for all it
    holds; a negative one is refused by the library."""

    rule: str
    least: int = 0

    def __post_init__(self):
        if self.rule not in _RULES:
            raise ValueError("rule must be one of %s, not %r" % (", ".join(_RULES), self.rule))
        if not isinstance(self.least, int) or isinstance(self.least, bool):
            raise TypeError("least is an int, not %s" % type(self.least).__name__)

    @classmethod
    def exact(cls):
        """Both parts match, and no component was added or removed."""
        return cls("exact")

    @classmethod
    def either_part(cls):
        """At least one of the identifier's two parts matches."""
        return cls("either_part")

    @classmethod
    def disk_and_adapters(cls, least):
        """Disk 0 kept, and at least least of the adapters."""
        return cls("disk_and_adapters", least)

    @classmethod
    def components(cls, least):
        """At least least components kept, of any kind ("k of n")."""
        return cls("components", least)


@dataclasses.dataclass(frozen=True)
class Change:
    """A component added or removed: its kind ("processor", "disk", "adapter"), its change
    ("added", "removed") and its place among the components of its kind in the receipt that holds
    it. A number where this version has no name for the library's."""

    kind: Union[str, int]
    change: Union[str, int]
    position: int


@dataclasses.dataclass(frozen=True)
class MatchResult:
    """What match found: whether the policy accepts the new receipt; which parts of the
    identifier would still match, (first, second) as compare gives them; the components kept,
    added and removed, all and adapters alone; what became of the processor and of disk 0
    ("kept", "added", "removed", "replaced", "absent"); and each change, processor first, then
    disk, then adapters."""

    accepted: bool
    parts: Tuple[bool, bool]
    kept: int
    added: int
    removed: int
    adapters_kept: int
    adapters_added: int
    adapters_removed: int
    processor: Union[str, int]
    disk: Union[str, int]
    changes: Tuple[Change, ...]


class MatchError(Error):
    """match could not compare: status is the library's, faulty the receipt that kept it ("old",
    "new"), "keys" when both are receipts but of different keys, None when neither was the cause
    (a policy refused)."""

    def __init__(self, status, faulty):
        self.faulty = None if faulty == 0 else _named(_FAULTS, faulty)
        super().__init__(status)


def _receipt_text(text):
    """A receipt as the C interface takes it. Text it cannot carry (a zero byte, which would end it
    early, or a lone surrogate) goes as bytes that no receipt holds: the library then refuses it as
    malformed, in its own order (a refused policy first, the old receipt before the new)."""
    if not isinstance(text, str):
        raise TypeError("a receipt is a str, not %s" % type(text).__name__)
    return text.replace("\0", "\x01").encode("utf-8", "replace")


def match(old, new, policy):
    """Compares a stored receipt with a new one of the same key and judges the new one by policy
    (a Policy): a MatchResult. Reads nothing of the machine. Raises MatchError when the two cannot
    be compared: a receipt that is not one (E_MALFORMED, E_CHECK), two of different keys or a policy
    the library refuses (E_ARGUMENT)."""
    if not isinstance(policy, Policy):
        raise TypeError("policy is a tarnquist.Policy, not %s" % type(policy).__name__)
    # A least beyond the C interface's int says what the largest one says: more than any receipt
    # holds, or less than none.
    least = min(max(policy.least, _INT_MIN), _INT_MAX)
    c_policy = _Policy(_RULES.index(policy.rule), least)
    result = _MatchResult()
    result.size = ctypes.sizeof(_MatchResult)
    status = _lib.tarnquist_match(_receipt_text(old), _receipt_text(new), ctypes.byref(c_policy), ctypes.byref(result))
    if status != OK:
        raise MatchError(status, result.faulty)
    changes = tuple(Change(_named(_KINDS, c.kind), _named(_STATES, c.change), c.position)
                    for c in result.changes[: max(0, min(result.change_count, _MAX_CHANGES))])
    return MatchResult(accepted=result.accepted != 0,
                       parts=(bool(result.parts & _MATCH_FIRST), bool(result.parts & _MATCH_SECOND)),
                       kept=result.kept, added=result.added, removed=result.removed,
                       adapters_kept=result.adapters_kept, adapters_added=result.adapters_added,
                       adapters_removed=result.adapters_removed,
                       processor=_named(_STATES, result.processor), disk=_named(_STATES, result.disk),
                       changes=changes)
