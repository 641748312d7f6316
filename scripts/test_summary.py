#!/usr/bin/env python3
"""The bookkeeping of scripts/test.sh: what each suite passed, failed and skipped, and why.

  test_summary.py record RESULTS SUITE KIND STATUS SECONDS LOG [XML]
      reads one suite's outcome and appends it to RESULTS (one JSON object a line). KIND says
      where the counts are: ctest (CTest's JUnit file XML), gtest (GoogleTest's XML file XML),
      lines (the log's "<prefix>: ok: ...", "FAILED: ..." and "SKIPPED: <reason>" lines) or
      skip (the suite did not run; the LOG argument is the reason).
  test_summary.py print RESULTS
      prints the table and every skip with its reason; exits 1 when anything failed.
"""
import json
import re
import sys
import xml.etree.ElementTree as ElementTree


def gtest_skip_reason(output):
    """The message GoogleTest prints after "file:line: Skipped", or the first line of output."""
    lines = output.splitlines()
    for index, line in enumerate(lines):
        if line.rstrip().endswith(": Skipped"):
            reason = []
            for following in lines[index + 1:]:
                # The SCOPED_TRACE lines that follow say where, not why.
                if (following.startswith("[  SKIPPED ]") or following.startswith("Google Test trace:")
                        or not following.strip()):
                    break
                reason.append(following.strip())
            if reason:
                return " ".join(reason)
    return "skipped without a reason"


def from_ctest(path):
    counts = {"passed": 0, "failed": 0, "skipped": []}
    failed = []
    root = ElementTree.parse(path).getroot()
    for case in root.iter("testcase"):
        name = case.get("name", "?")
        output = "".join(node.text or "" for node in case.iter("system-out"))
        status = case.get("status", "")
        if case.find("skipped") is not None or status in ("notrun", "disabled"):
            message = gtest_skip_reason(output)
            if message == "skipped without a reason":
                skipped = case.find("skipped")
                if skipped is not None and skipped.get("message"):
                    message = skipped.get("message")
            counts["skipped"].append(f"{name}: {message}")
        elif case.find("failure") is not None or status == "fail":
            counts["failed"] += 1
            failed.append(name)
        else:
            counts["passed"] += 1
    counts["failed_names"] = failed
    return counts


def from_gtest(path):
    counts = {"passed": 0, "failed": 0, "skipped": [], "failed_names": []}
    root = ElementTree.parse(path).getroot()
    for case in root.iter("testcase"):
        name = f"{case.get('classname', '?')}.{case.get('name', '?')}"
        skipped = case.find("skipped")
        if skipped is not None or case.get("result") == "skipped":
            message = (skipped.get("message") if skipped is not None else "") or "skipped without a reason"
            counts["skipped"].append(f"{name}: {message.strip()}")
        elif case.find("failure") is not None:
            counts["failed"] += 1
            counts["failed_names"].append(name)
        else:
            counts["passed"] += 1
    return counts


LINE = re.compile(r"^[A-Za-z0-9_.-]+: (ok|FAILED|SKIPPED): (.*)$")


def from_lines(path):
    counts = {"passed": 0, "failed": 0, "skipped": [], "failed_names": []}
    with open(path, encoding="utf-8", errors="replace") as log:
        for line in log:
            match = LINE.match(line.rstrip("\n"))
            if not match:
                continue
            kind, what = match.groups()
            if kind == "ok":
                counts["passed"] += 1
            elif kind == "FAILED":
                counts["failed"] += 1
                counts["failed_names"].append(what)
            else:
                counts["skipped"].append(what)
    return counts


def record(results, suite, kind, status, seconds, log, xml=None):
    status = int(status)
    if kind == "skip":
        counts = {"passed": 0, "failed": 0, "skipped": [log], "failed_names": []}
    else:
        counts = {"passed": 0, "failed": 0, "skipped": [], "failed_names": []}
        try:
            if kind == "ctest":
                counts = from_ctest(xml)
            elif kind == "gtest":
                counts = from_gtest(xml)
            else:
                counts = from_lines(log)
        except (OSError, ElementTree.ParseError) as error:
            counts["failed_names"].append(f"no results to read ({error})")
            counts["failed"] += 1
        # A suite that stopped without saying which check failed still failed.
        if status != 0 and counts["failed"] == 0:
            counts["failed"] = 1
            counts["failed_names"].append(f"exited with status {status} (see {log})")
    counts.update(suite=suite, seconds=float(seconds), log=log if kind != "skip" else "")
    with open(results, "a", encoding="utf-8") as out:
        out.write(json.dumps(counts) + "\n")


def print_table(results):
    rows = []
    try:
        with open(results, encoding="utf-8") as lines:
            rows = [json.loads(line) for line in lines if line.strip()]
    except OSError:
        pass
    width = max([len(row["suite"]) for row in rows] + [5])
    print()
    print(f"{'suite':<{width}}  {'passed':>6}  {'failed':>6}  {'skipped':>7}  {'time':>7}")
    total = {"passed": 0, "failed": 0, "skipped": 0, "seconds": 0.0}
    for row in rows:
        skipped = len(row["skipped"])
        print(f"{row['suite']:<{width}}  {row['passed']:>6}  {row['failed']:>6}  {skipped:>7}  "
              f"{row['seconds']:>6.0f}s")
        total["passed"] += row["passed"]
        total["failed"] += row["failed"]
        total["skipped"] += skipped
        total["seconds"] += row["seconds"]
    print(f"{'total':<{width}}  {total['passed']:>6}  {total['failed']:>6}  {total['skipped']:>7}  "
          f"{total['seconds']:>6.0f}s")
    for row in rows:
        for name in row["failed_names"]:
            print(f"FAILED  {row['suite']}: {name}" + (f" (log: {row['log']})" if row["log"] else ""))
    for row in rows:
        for reason in row["skipped"]:
            print(f"skipped {row['suite']}: {reason}")
    return 1 if total["failed"] else 0


def main(argv):
    if len(argv) >= 7 and argv[1] == "record":
        record(*argv[2:9])
        return 0
    if len(argv) == 3 and argv[1] == "print":
        return print_table(argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
