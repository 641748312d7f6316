"""The Python binding against an installed libtarnquist: the same identifiers as the installed
program, and verify and compare with their errors. Run with Debian's python3:
    python3 tests/python/binding_test.py <installed tarnquist program>
with PYTHONPATH naming the installed dist-packages folder. The report (explain) is compared with
what the C interface gives, where the environment names the programs that say so (the tests
skip without them):
    TARNQUIST_REFERENCE       tests/bindings/reference.c built against the same library
    TARNQUIST_FAKE_REFERENCE  reference.c built with tests/bindings/fake_library.c
    TARNQUIST_FAKE_LIBRARY    fake_library.c built as a shared library, which a child process
                              of this test loads in place of the library
    TARNQUIST_EXPLAIN_CASES   tests/bindings/explain_cases.txt when the test runs away from its
                              tree
The same programs give the C interface's answers on the shared tables, which the module must give
too: verify and compare on tests/bindings/cases.txt; receipt, app_id and match on
tests/bindings/receipt_cases.txt (TARNQUIST_CASES and TARNQUIST_RECEIPT_CASES name them when the
test runs away from its tree)."""

import json
import os
import re
import subprocess
import sys
import unittest

import tarnquist

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "tarnquist"
HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE = os.environ.get("TARNQUIST_REFERENCE")
FAKE_REFERENCE = os.environ.get("TARNQUIST_FAKE_REFERENCE")
FAKE_LIBRARY = os.environ.get("TARNQUIST_FAKE_LIBRARY")
EXPLAIN_CASES = os.environ.get("TARNQUIST_EXPLAIN_CASES") or os.path.join(HERE, os.pardir, "bindings", "explain_cases.txt")
CASES = os.environ.get("TARNQUIST_CASES") or os.path.join(HERE, os.pardir, "bindings", "cases.txt")
RECEIPT_CASES = os.environ.get("TARNQUIST_RECEIPT_CASES") or os.path.join(HERE, os.pardir, "bindings", "receipt_cases.txt")
# The stand-in answers this version; this process has loaded it only when a parent asked.
WITH_STAND_IN = tarnquist.version() == "0.0.0-fake"
# Pinned by the golden tests: the office desktop in host mode.
KNOWN = "Y5TT-Lvnk-pMQU-Zfnt-YDpN-I4f0-6sGi-W9OY-MDA0-ZDNm"
RANDOM = "0412-0007-9998-1230-YDpP-m/iM-QDcL-teA/-MDBj-YjE4"


def program_line(*arguments):
    out = subprocess.run([PROGRAM, *arguments], check=True, capture_output=True, text=True).stdout
    assert out.startswith("ComputerID: ") and out.endswith("\n"), out
    return out[len("ComputerID: "):-1]


class ComputerId(unittest.TestCase):
    def test_same_as_the_program_in_both_modes(self):
        for mode, arguments in (("host", ()), ("adapter", ("-m",))):
            with self.subTest(mode=mode):
                expected = program_line(*arguments)
                if expected == "Cannot get ComputerID":
                    with self.assertRaises(tarnquist.Error) as caught:
                        tarnquist.computer_id(mode)
                    self.assertEqual(caught.exception.status, tarnquist.E_UNAVAILABLE)
                elif expected[40:44] == "MDBj":
                    with self.assertRaises(tarnquist.RandomIdentifier) as caught:
                        tarnquist.computer_id(mode)
                    # The random group differs, and with it the check field: the second part
                    # and the flags must agree.
                    self.assertEqual(caught.exception.identifier[19:44], expected[19:44])
                else:
                    self.assertEqual(tarnquist.computer_id(mode), expected)

    def test_unknown_mode(self):
        with self.assertRaises(ValueError):
            tarnquist.computer_id("disk")

    def test_version(self):
        self.assertRegex(tarnquist.version(), r"^\d+\.\d+\.\d+$")


class Explain(unittest.TestCase):
    def test_report_names_the_programs_identifiers(self):
        report = tarnquist.explain()
        self.assertEqual(report["schema"], "tarnquist-report/1")
        self.assertEqual(report["values"], "masked")
        for mode, arguments in (("host", ()), ("adapter", ("-m",))):
            with self.subTest(mode=mode):
                expected = program_line(*arguments)
                told = report["identifiers"][mode]
                if expected == "Cannot get ComputerID":
                    self.assertIsNone(told["identifier"])
                    self.assertEqual(told["quality"]["verdict"], "unavailable")
                elif expected[40:44] == "MDBj":
                    self.assertEqual(told["status"], "random")
                    self.assertEqual(told["identifier"][19:44], expected[19:44])
                else:
                    self.assertEqual(told["identifier"], expected)

    def test_text_and_whole_values(self):
        text = tarnquist.explain(text=True)
        self.assertIn("Host mode: ", text)
        self.assertEqual(tarnquist.explain(full=True)["values"], "full")


# The report's flags as the binding takes them: (full, text), and the C interface's number for them.
FLAG_COMBINATIONS = [((flags & 1) != 0, (flags & 2) != 0, flags) for flags in range(4)]
# An identifier whose first part is the random group; the check field over it changes with it.
RANDOM_GROUP = re.compile(r"[0-9]{4}-[0-9]{4}-[0-9]{4}-[0-9]{4}-((?:[A-Za-z0-9+/]{4}-){4}MDBj-)[A-Za-z0-9+/]{4}")


def c_interface_report(reference, flags):
    """What `reference explain FLAGS` got from the C interface: ("report", the report as the
    binding gives it: text, or the parsed JSON) or ("error", "Error", status)."""
    out = subprocess.run([reference, "explain", str(flags)], check=True, capture_output=True).stdout
    head, _, report = out.partition(b"\n")
    status, length = (int(field) for field in head.split())
    assert len(report) == length, (head, len(report))
    if status != tarnquist.OK:
        return ("error", "Error", status)
    text = report.decode("ascii")
    return ("report", text if flags & 2 else json.loads(text))


def binding_report(full, text):
    """explain's answer in the terms of c_interface_report."""
    try:
        return ("report", tarnquist.explain(full=full, text=text))
    except tarnquist.Error as error:
        return ("error", type(error).__name__, error.status)


def without_random_group(value):
    if isinstance(value, str):
        return RANDOM_GROUP.sub(r"####-####-####-####-\1####", value)
    if isinstance(value, (list, tuple)):
        return type(value)(without_random_group(item) for item in value)
    if isinstance(value, dict):
        return {key: without_random_group(item) for key, item in value.items()}
    return value


@unittest.skipIf(not REFERENCE or WITH_STAND_IN, "TARNQUIST_REFERENCE does not name reference.c built against the library")
class ExplainAsTheCInterface(unittest.TestCase):
    def test_every_flag_combination_gives_the_c_interfaces_report(self):
        for full, text, flags in FLAG_COMBINATIONS:
            with self.subTest(full=full, text=text):
                # Each call computes the report afresh: compared only when the machine gave the
                # same report just before and just after the binding's call.
                for _ in range(5):
                    before = c_interface_report(REFERENCE, flags)
                    got = binding_report(full, text)
                    after = c_interface_report(REFERENCE, flags)
                    if without_random_group(before) == without_random_group(after):
                        break
                else:
                    self.fail("the library's report changed between two calls, five times running")
                self.assertEqual(before[0], "report", before)
                self.assertEqual(without_random_group(got), without_random_group(before))


def explain_answers():
    with open(EXPLAIN_CASES, encoding="ascii") as cases:
        return [line.strip() for line in cases if line.strip() and not line.startswith("#")]


class ExplainAsTheStandIn(unittest.TestCase):
    """Run by StandIn in a child process that loads the stand-in library; left out of any other."""

    def test_every_answer_and_flag_combination(self):
        answers = explain_answers()
        self.assertGreater(len(answers), 10)
        outcomes = set()
        for answer in answers:
            # Read by the stand-in at each call, and by the reference started below.
            os.environ["TARNQUIST_FAKE_EXPLAIN"] = answer
            for full, text, flags in FLAG_COMBINATIONS:
                with self.subTest(answer=answer, full=full, text=text):
                    expected = c_interface_report(FAKE_REFERENCE, flags)
                    outcomes.add(expected[0])
                    self.assertEqual(binding_report(full, text), expected)
        self.assertEqual(outcomes, {"report", "error"})


# ---- The shared tables: verify and compare, receipts, app ids and match ---------------------------


def unquote(line):
    """A text of the tables: between double quotes, with the escapes \\n \\r \\t and a backslash
    before any other character standing for that character."""
    assert line.startswith('"') and line.endswith('"'), line
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r", "t": "\t"}.get(m.group(1), m.group(1)), line[1:-1])


def reference_lines(*arguments, env=None):
    out = subprocess.run(list(arguments), check=True, capture_output=True, env=env).stdout
    return out.decode("utf-8").split("\n")[:-1]


def status_of(call):
    """(0, what call gives) or (the status of the tarnquist.Error it raises, None)."""
    try:
        return 0, call()
    except tarnquist.Error as error:
        return error.status, None


@unittest.skipIf(not REFERENCE or WITH_STAND_IN, "TARNQUIST_REFERENCE does not name reference.c built against the library")
class VerifyAndCompareAsTheCLibrary(unittest.TestCase):
    def test_every_text_and_pair_of_cases_txt(self):
        with open(CASES, encoding="utf-8") as lines:
            texts = [unquote(line.rstrip("\r\n")) for line in lines if line.strip() and not line.startswith("#")]
        expected = reference_lines(REFERENCE, CASES)
        self.assertGreater(len(texts), 20)
        self.assertEqual(len(expected), len(texts) * (len(texts) + 1))
        got = []
        for i, text in enumerate(texts):
            status, flags = status_of(lambda: tarnquist.verify(text))
            got.append("verify %d %d %d" % (i, status, flags or 0))
        for i, a in enumerate(texts):
            for j, b in enumerate(texts):
                status, parts = status_of(lambda: tarnquist.compare(a, b))
                matched = (1 if parts[0] else 0) | (2 if parts[1] else 0) if parts else 0
                got.append("compare %d %d %d %d" % (i, j, status, matched))
        # A random identifier's verdict is status 1 with flags 12; verify gives the flags alone.
        self.assertEqual(got, [re.sub(r"^(verify \d+) 1 ", r"\1 0 ", line) for line in expected])


def receipt_cases():
    """The lines of receipt_cases.txt by their first word: keys (bytes), policies ((rule, least)),
    receipts (texts), fake-receipt and fake-match (the stand-in's answers)."""
    table = {"key": [], "policy": [], "receipt": [], "fake-receipt": [], "fake-match": []}
    with open(RECEIPT_CASES, encoding="utf-8") as lines:
        for line in lines:
            line = line.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            word, _, rest = line.partition(" ")
            if word == "key":
                table[word].append(bytes.fromhex(rest))
            elif word == "policy":
                table[word].append(tuple(int(n) for n in rest.split()))
            elif word == "receipt":
                table[word].append(unquote(rest))
            else:
                table[word].append(rest)
    return table


def keyed_answers(keys):
    """The lines of `reference receipts`, computed through the module: a receipt is given for
    status 0 and 1 alike, an app id raises RandomIdentifier with status 1."""
    lines = []
    for k, key in enumerate(keys):
        for what, call in (("receipt", tarnquist.receipt), ("app-id", tarnquist.app_id)):
            for mode in ("host", "adapter"):
                try:
                    status, text = 0, call(key, mode)
                except tarnquist.RandomIdentifier as error:
                    status, text = error.status, error.identifier
                except tarnquist.Error as error:
                    status, text = error.status, ""
                lines.append("%s %d %s %d %s" % (what, k, mode, status, text))
    return lines


# An app id of a random first part changes on every call.
RANDOM_APP_ID = re.compile(r"^(app-id \d+ \w+ 1 tqa1-)[0-9a-f]{64}$")


def as_the_module_gives(line):
    """A line of `reference receipts` in the module's terms: a receipt of status 1 (no adapter) is
    given as any other."""
    return RANDOM_APP_ID.sub(r"\1(random)", re.sub(r"^(receipt \d+ \w+) 1 ", r"\1 0 ", line))


NUMBERS = {"kept": 0, "added": 1, "removed": 2, "replaced": 3, "absent": 4, "processor": 1, "disk": 2, "adapter": 3,
           None: 0, "old": 1, "new": 2, "keys": 3}


def number(value):
    return value if isinstance(value, int) else NUMBERS[value]


def match_answers(receipts, policies):
    """The lines of `reference match`, computed through the module, for the policies that a Policy
    can say (its rules are named: an unknown number cannot be given)."""
    rules = ("exact", "either_part", "disk_and_adapters", "components")
    lines = []
    for i, old in enumerate(receipts):
        for j, new in enumerate(receipts):
            for p, (rule, least) in enumerate(policies):
                if not 0 <= rule < len(rules):
                    continue
                head = "match %d %d %d" % (i, j, p)
                try:
                    r = tarnquist.match(old, new, tarnquist.Policy(rules[rule], least))
                except tarnquist.MatchError as error:
                    lines.append("%s %d %d 0 0 0 0 0 0 0 0 0 0 0" % (head, error.status, number(error.faulty)))
                    continue
                fields = [0, 0, int(r.accepted), (1 if r.parts[0] else 0) | (2 if r.parts[1] else 0), r.kept, r.added,
                          r.removed, r.adapters_kept, r.adapters_added, r.adapters_removed, number(r.processor),
                          number(r.disk), len(r.changes)]
                fields += ["%d:%d:%d" % (number(c.kind), number(c.change), c.position) for c in r.changes]
                lines.append(head + " " + " ".join(str(field) for field in fields))
    return lines


def expressible(lines, policies):
    return [line for line in lines if 0 <= policies[int(line.split()[3])][0] <= 3]


@unittest.skipIf(not REFERENCE or WITH_STAND_IN, "TARNQUIST_REFERENCE does not name reference.c built against the library")
class ReceiptsAsTheCLibrary(unittest.TestCase):
    def test_receipts_and_app_ids_under_every_key_and_mode(self):
        keys = receipt_cases()["key"]
        self.assertIn(b"", keys)
        # Each call reads the machine afresh: compared when it gave the same just before and after.
        for _ in range(5):
            before = [as_the_module_gives(line) for line in reference_lines(REFERENCE, "receipts", RECEIPT_CASES)]
            got = [as_the_module_gives(line) for line in keyed_answers(keys)]
            after = [as_the_module_gives(line) for line in reference_lines(REFERENCE, "receipts", RECEIPT_CASES)]
            if before == after:
                break
        else:
            self.fail("the library's receipts changed between two calls, five times running")
        self.assertEqual(len(before), 4 * len(keys))
        # Keys too short for the library: refused with its status, not by the module.
        self.assertIn("receipt %d host %d " % (keys.index(b""), tarnquist.E_ARGUMENT), before)
        self.assertEqual(got, before)

    def test_match_on_every_pair_of_receipts_under_every_policy(self):
        table = receipt_cases()
        expected = reference_lines(REFERENCE, "match", RECEIPT_CASES)
        self.assertEqual(len(expected), len(table["receipt"]) ** 2 * len(table["policy"]))
        outcomes = {tuple(line.split()[4:6]) for line in expected}
        # Accepted and refused; each receipt faulty, and two keys; a refused policy.
        self.assertTrue({("0", "0"), ("-5", "1"), ("-5", "2"), ("-6", "1"), ("-4", "3"), ("-4", "0")} <= outcomes, outcomes)
        self.assertEqual(match_answers(table["receipt"], table["policy"]), expressible(expected, table["policy"]))


class ReceiptsAsTheStandIn(unittest.TestCase):
    """Run by StandIn in a child process that loads the stand-in library; left out of any other."""

    def for_every_answer(self, word, variable, command, binding_lines, as_the_module_says):
        """Each stand-in answer of receipt_cases.txt's lines of word, set in variable (read by the
        stand-in at each call, and by the reference started here): the binding's lines are what
        `reference command` gets from the C interface through the stand-in, in the module's terms."""
        answers = receipt_cases()[word]
        self.assertGreater(len(answers), 5)
        for answer in answers:
            os.environ[variable] = answer
            with self.subTest(answer=answer):
                expected = reference_lines(FAKE_REFERENCE, command, RECEIPT_CASES)
                self.assertTrue(expected)
                self.assertEqual(binding_lines(), as_the_module_says(expected))

    def test_receipts_and_app_ids_for_every_answer(self):
        keys = receipt_cases()["key"]
        self.for_every_answer("fake-receipt", "TARNQUIST_FAKE_RECEIPT", "receipts", lambda: keyed_answers(keys),
                              lambda lines: [re.sub(r"^(receipt \d+ \w+) 1 ", r"\1 0 ", line) for line in lines])

    def test_match_for_every_answer(self):
        table = receipt_cases()
        self.for_every_answer("fake-match", "TARNQUIST_FAKE_MATCH", "match",
                              lambda: match_answers(table["receipt"], table["policy"]),
                              lambda lines: expressible(lines, table["policy"]))


if not WITH_STAND_IN:
    del ExplainAsTheStandIn
    del ReceiptsAsTheStandIn


@unittest.skipIf(not (FAKE_LIBRARY and FAKE_REFERENCE) or WITH_STAND_IN,
                 "TARNQUIST_FAKE_LIBRARY and TARNQUIST_FAKE_REFERENCE do not name the stand-in and its reference")
class StandIn(unittest.TestCase):
    def test_explain_receipt_app_id_and_match_give_what_the_c_interface_gets_from_the_stand_in(self):
        environment = dict(os.environ, TARNQUIST_LIBRARY=FAKE_LIBRARY)
        child = subprocess.run([sys.executable, os.path.abspath(__file__), PROGRAM, "-v", "ExplainAsTheStandIn",
                                "ReceiptsAsTheStandIn"], env=environment, capture_output=True, text=True)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertIn("\nRan 3 tests", child.stderr)
        self.assertNotIn("skipped", child.stderr)


class VerifyAndCompare(unittest.TestCase):
    def test_verify(self):
        self.assertEqual(tarnquist.verify(KNOWN), 4)
        self.assertEqual(tarnquist.verify("ComputerID: " + KNOWN + "\n"), 4)
        self.assertEqual(tarnquist.verify(RANDOM), 12)
        cases = ((KNOWN[:-1] + "n", tarnquist.E_CHECK), (KNOWN[:-1], tarnquist.E_MALFORMED),
                 ("Cannot get ComputerID", tarnquist.E_UNAVAILABLE))
        for text, status in cases:
            with self.subTest(text=text):
                with self.assertRaises(tarnquist.Error) as caught:
                    tarnquist.verify(text)
                self.assertEqual(caught.exception.status, status)
                self.assertTrue(str(caught.exception))

    def test_compare(self):
        self.assertEqual(tarnquist.compare(KNOWN, KNOWN), (True, True))
        self.assertEqual(tarnquist.compare(RANDOM, RANDOM), (False, True))
        with self.assertRaises(tarnquist.Error) as caught:
            tarnquist.compare(KNOWN, "nonsense")
        self.assertEqual(caught.exception.status, tarnquist.E_MALFORMED)


class Arguments(unittest.TestCase):
    def test_text_the_c_interface_cannot_carry_is_malformed(self):
        for text in (KNOWN + "\0junk", "\0" + KNOWN, KNOWN[:10] + "\ud800" + KNOWN[11:]):
            for call in (tarnquist.verify, lambda t: tarnquist.compare(t, KNOWN), lambda t: tarnquist.compare(KNOWN, t)):
                with self.subTest(text=text, call=call):
                    with self.assertRaises(tarnquist.Error) as caught:
                        call(text)
                    self.assertEqual(caught.exception.status, tarnquist.E_MALFORMED)

    def test_only_str_is_an_identifier(self):
        for value in (KNOWN.encode("ascii"), 49, None, [KNOWN]):
            with self.subTest(value=value):
                with self.assertRaises(TypeError):
                    tarnquist.verify(value)
                with self.assertRaises(TypeError):
                    tarnquist.compare(KNOWN, value)


# Pinned by the golden tests: the laptop's receipt under the first vendor's key, in host mode, with
# a USB adapter added, and under the second vendor's key.
LAPTOP = "tqr1.BAMD4T7aS1iL3GgMfYMiDDzlujoPjb_HVpb6hzbOB48b7mKS9RDFH3drnidFaA1AsPbh5Cefm7I9LvNqVK8MbQiGig"
LAPTOP_USB = ("tqr1.BAME4T7aS7MmVtiTQpSPDDzlujoPjb_HVpb6hzbOB48b7mKS9RDFH3drnidFaA1AsPbh5Cefm7I9LvNqVK8M0VG3DiKfAfLLu"
              "pcb")
LAPTOP_KEY_B = "tqr1.BAMDDH-NJmh1XgK61NUbCG4aPuReqrhkixj8x0YsLK7-Av4T-y_9ChmF5s0ayIPKRU_vAMvo-9x7an9fgV3ncIU9Kg"
KEY_A = b"tarnquist test key of vendor A!!"


class ReceiptArguments(unittest.TestCase):
    def test_a_key_is_bytes(self):
        for call in (tarnquist.receipt, tarnquist.app_id):
            for key in (KEY_A.decode("ascii"), 42, None, list(KEY_A)):
                with self.subTest(call=call.__name__, key=key):
                    with self.assertRaises(TypeError):
                        call(key)
        # Any bytes-like object, as its bytes.
        receipt = tarnquist.receipt(KEY_A)
        self.assertEqual(tarnquist.receipt(bytearray(KEY_A)), receipt)
        self.assertEqual(tarnquist.receipt(memoryview(b"--" + KEY_A)[2:]), receipt)

    def test_unknown_mode(self):
        for call in (tarnquist.receipt, tarnquist.app_id):
            with self.assertRaises(ValueError):
                call(KEY_A, "disk")

    def test_policies(self):
        self.assertEqual([tarnquist.Policy.exact(), tarnquist.Policy.either_part(), tarnquist.Policy.disk_and_adapters(2),
                          tarnquist.Policy.components(3)],
                         [tarnquist.Policy("exact", 0), tarnquist.Policy("either_part", 0),
                          tarnquist.Policy("disk_and_adapters", 2), tarnquist.Policy("components", 3)])
        with self.assertRaises(ValueError):
            tarnquist.Policy("k of n", 2)
        for least in (1.5, "2", True, None):
            with self.subTest(least=least), self.assertRaises(TypeError):
                tarnquist.Policy("components", least)
        with self.assertRaises(TypeError):
            tarnquist.match(LAPTOP, LAPTOP, "exact")
        # Beyond the C interface's int: more than any receipt holds, as its largest says.
        huge = tarnquist.match(LAPTOP, LAPTOP_USB, tarnquist.Policy.components(2 ** 40))
        self.assertEqual(huge, tarnquist.match(LAPTOP, LAPTOP_USB, tarnquist.Policy.components(2 ** 31 - 1)))
        self.assertTrue(huge.accepted)
        with self.assertRaises(tarnquist.MatchError) as caught:
            tarnquist.match(LAPTOP, LAPTOP_USB, tarnquist.Policy.components(-2 ** 40))
        self.assertEqual((caught.exception.status, caught.exception.faulty), (tarnquist.E_ARGUMENT, None))

    def test_an_adapter_added(self):
        result = tarnquist.match(LAPTOP, LAPTOP_USB, tarnquist.Policy.exact())
        self.assertEqual(result, tarnquist.MatchResult(
            accepted=False, parts=(False, True), kept=5, added=1, removed=0, adapters_kept=3, adapters_added=1,
            adapters_removed=0, processor="kept", disk="kept", changes=(tarnquist.Change("adapter", "added", 3),)))

    def test_text_the_c_interface_cannot_carry_is_refused_in_the_librarys_order(self):
        cases = [
            (LAPTOP + "\0", LAPTOP, tarnquist.Policy.exact(), tarnquist.E_MALFORMED, "old"),
            (LAPTOP, "\0" + LAPTOP, tarnquist.Policy.exact(), tarnquist.E_MALFORMED, "new"),
            (LAPTOP, LAPTOP[:9] + "\ud800" + LAPTOP[10:], tarnquist.Policy.exact(), tarnquist.E_MALFORMED, "new"),
            # The old receipt's own fault comes first, and a refused policy before either.
            (LAPTOP[:30] + "B" + LAPTOP[31:], LAPTOP + "\0", tarnquist.Policy.exact(), tarnquist.E_CHECK, "old"),
            (LAPTOP + "\0", LAPTOP, tarnquist.Policy.components(-1), tarnquist.E_ARGUMENT, None),
            (LAPTOP, LAPTOP_KEY_B, tarnquist.Policy.either_part(), tarnquist.E_ARGUMENT, "keys"),
        ]
        for old, new, policy, status, faulty in cases:
            with self.subTest(old=old, new=new, policy=policy):
                with self.assertRaises(tarnquist.MatchError) as caught:
                    tarnquist.match(old, new, policy)
                self.assertIsInstance(caught.exception, tarnquist.Error)
                self.assertEqual((caught.exception.status, caught.exception.faulty), (status, faulty))
                self.assertTrue(str(caught.exception))
        for value in (LAPTOP.encode("ascii"), None, 42):
            with self.subTest(value=value):
                with self.assertRaises(TypeError):
                    tarnquist.match(LAPTOP, value, tarnquist.Policy.exact())
                with self.assertRaises(TypeError):
                    tarnquist.match(value, LAPTOP, tarnquist.Policy.exact())


class HeaderConstants(unittest.TestCase):
    HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                          "include", "tarnquist", "tarnquist.h")

    def test_the_module_has_the_headers_statuses_and_size(self):
        with open(self.HEADER, encoding="ascii") as header:
            defined = dict(re.findall(r"^#define TARNQUIST_(E_\w+|OK|RANDOM|ID_SIZE|KEY_MIN_SIZE|RECEIPT_SIZE|APP_ID_SIZE) "
                                      r"\(?(-?\d+)\)?$", header.read(), re.M))
        self.assertIn("E_RECURSIVE", defined)
        self.assertIn("ID_SIZE", defined)
        self.assertIn("APP_ID_SIZE", defined)
        for name, value in defined.items():
            with self.subTest(name=name):
                self.assertEqual(getattr(tarnquist, name), int(value))


if __name__ == "__main__":
    unittest.main(verbosity=1)
