"""The Python binding against an installed libtarnquist: the same identifiers as the installed
program, and verify and compare with their errors. Run with Debian's python3:
    python3 tests/python/binding_test.py <installed tarnquist program>
with PYTHONPATH naming the installed dist-packages folder."""

import os
import re
import subprocess
import sys
import unittest

import tarnquist

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "tarnquist"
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
