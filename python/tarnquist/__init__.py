# SPDX-License-Identifier: MIT
"""The Computer ID of this machine, computed in-process through libtarnquist.

    import tarnquist
    identifier = tarnquist.computer_id("host")      # or "adapter"
    flags = tarnquist.verify("ComputerID: ....")    # 2, 4 or 12
    first, second = tarnquist.compare(a, b)         # which parts name the same machine

Every failure raises tarnquist.Error, whose status is the library's status number. Identifiers
are str: anything else raises TypeError, and text holding a zero byte or a lone surrogate is
malformed (tarnquist.Error with status E_MALFORMED). A random first
part (no network adapter could be read) raises RandomIdentifier, which carries the identifier:
it changes on every call, so it must never be bound to a licence.

The library is libtarnquist.so.1 (tarnquist.dll on Windows), looked up first inside this
package's own folder, where a wheel puts it; then beside the package's parent folders, or in
their folder of this Python's architecture (lib/x86_64-linux-gnu), as an installed tree has it;
then by the system's usual search. TARNQUIST_LIBRARY names a file to use instead.
"""

import ctypes
import os
import sys

__all__ = ["Error", "RandomIdentifier", "computer_id", "verify", "compare", "version", "explain"]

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
    capacity = _REPORT_SIZE
    for _ in range(3):
        buffer = ctypes.create_string_buffer(capacity)
        size = ctypes.c_size_t(capacity)
        status = _lib.tarnquist_explain(flags, buffer, ctypes.byref(size))
        if status == E_BUFFER:
            # The machine may have grown between two tries.
            capacity = size.value + size.value // 4
            continue
        if status != OK:
            raise Error(status)
        report = buffer.raw[: size.value].decode("ascii")
        return report if text else json.loads(report)
    raise Error(E_BUFFER)
