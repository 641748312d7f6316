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
                              tree"""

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


if not WITH_STAND_IN:
    del ExplainAsTheStandIn


@unittest.skipIf(not (FAKE_LIBRARY and FAKE_REFERENCE) or WITH_STAND_IN,
                 "TARNQUIST_FAKE_LIBRARY and TARNQUIST_FAKE_REFERENCE do not name the stand-in and its reference")
class StandIn(unittest.TestCase):
    def test_explain_gives_what_the_c_interface_gets_from_the_stand_in(self):
        environment = dict(os.environ, TARNQUIST_LIBRARY=FAKE_LIBRARY)
        child = subprocess.run([sys.executable, os.path.abspath(__file__), PROGRAM, "-v", "ExplainAsTheStandIn"],
                               env=environment, capture_output=True, text=True)
        self.assertEqual(child.returncode, 0, child.stderr)
        self.assertIn("\nRan 1 test", child.stderr)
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


class HeaderConstants(unittest.TestCase):
    HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                          "include", "tarnquist", "tarnquist.h")

    def test_the_module_has_the_headers_statuses_and_size(self):
        with open(self.HEADER, encoding="ascii") as header:
            defined = dict(re.findall(r"^#define TARNQUIST_(E_\w+|OK|RANDOM|ID_SIZE) \(?(-?\d+)\)?$", header.read(), re.M))
        self.assertIn("E_RECURSIVE", defined)
        self.assertIn("ID_SIZE", defined)
        for name, value in defined.items():
            with self.subTest(name=name):
                self.assertEqual(getattr(tarnquist, name), int(value))


if __name__ == "__main__":
    unittest.main(verbosity=1)
