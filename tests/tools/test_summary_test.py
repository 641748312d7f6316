"""scripts/test_summary.py over small outputs of each kind: what it counts as passed, failed
and skipped, the reasons it gives, and the exit status of the table."""
import contextlib
import io
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
SCRIPT = HERE.parent.parent / "scripts" / "test_summary.py"
FIXTURES = HERE / "fixtures"


def record(results, suite, kind, status, log, xml=""):
    subprocess.run([sys.executable, str(SCRIPT), "record", results, suite, kind, str(status), "7", log, xml],
                   check=True)
    with open(results, encoding="utf-8") as lines:
        return json.loads(lines.read().splitlines()[-1])


class Record(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.results = os.path.join(self.folder.name, "results.jsonl")

    def tearDown(self):
        self.folder.cleanup()

    def test_each_kind_counts_passes_failures_and_skips_with_their_reasons(self):
        cases = [
            ("ctest", str(FIXTURES / "ctest-junit.xml"), ["Suite.Fails"],
             ["Suite.Skips: the system refuses a seccomp filter: Invalid argument"]),
            ("gtest", str(FIXTURES / "gtest.xml"), ["Threads.Fails"], ["Threads.Skips: a_test.cpp:9\nno second processor"]),
        ]
        for kind, xml, failed, skipped in cases:
            with self.subTest(kind=kind):
                row = record(self.results, kind, kind, 1, "log", xml)
                self.assertEqual((row["passed"], row["failed"]), (1, 1))
                self.assertEqual(row["failed_names"], failed)
                self.assertEqual(row["skipped"], skipped)
        row = record(self.results, "packages", "lines", 1, str(FIXTURES / "script.log"))
        self.assertEqual((row["passed"], row["failed"]), (1, 1))
        self.assertEqual(row["skipped"], ["Windows .zip: missing Debian packages: mingw-w64"])

    def test_a_suite_that_stops_without_a_failed_check_still_failed(self):
        log = os.path.join(self.folder.name, "stopped.log")
        pathlib.Path(log).write_text("library-test: ok: first check\nSegmentation fault\n", encoding="utf-8")
        row = record(self.results, "library", "lines", 139, log)
        self.assertEqual((row["passed"], row["failed"]), (1, 1))
        self.assertIn("exited with status 139", row["failed_names"][0])

    def test_results_that_cannot_be_read_are_a_failure(self):
        row = record(self.results, "unit", "ctest", 0, "log", os.path.join(self.folder.name, "missing.xml"))
        self.assertEqual(row["failed"], 1)
        self.assertIn("no results to read", row["failed_names"][0])

    def test_the_table_fails_only_when_something_failed_and_lists_every_skip(self):
        record(self.results, "bullseye", "skip", 0, "chroot into the root was refused")
        printed = subprocess.run([sys.executable, str(SCRIPT), "print", self.results], capture_output=True, text=True)
        self.assertEqual(printed.returncode, 0, printed.stdout)
        self.assertIn("skipped bullseye: chroot into the root was refused", printed.stdout)
        record(self.results, "packages", "lines", 1, str(FIXTURES / "script.log"))
        printed = subprocess.run([sys.executable, str(SCRIPT), "print", self.results], capture_output=True, text=True)
        self.assertEqual(printed.returncode, 1, printed.stdout)
        self.assertIn("FAILED  packages: package version is the project's", printed.stdout)
        self.assertRegex(printed.stdout, r"total +1 +1 +2 ")


if __name__ == "__main__":
    unittest.main()
