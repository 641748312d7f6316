#!/usr/bin/env python3
"""Validates reports against the published schema: validate_report.py SCHEMA REPORT...

Each REPORT is a file holding one report as JSON ("-" reads the standard input). Prints every
error with its path in the report and exits 1 when any report fails; exits 77 when
python3-jsonschema is not installed.
"""
import json
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed", file=sys.stderr)
    sys.exit(77)


def main(arguments):
    if len(arguments) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(arguments[0], encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    validator = jsonschema.Draft7Validator(schema)
    failed = False
    for name in arguments[1:]:
        text = sys.stdin.read() if name == "-" else open(name, encoding="utf-8").read()
        try:
            report = json.loads(text)
        except ValueError as error:
            print(f"{name}: not JSON: {error}", file=sys.stderr)
            failed = True
            continue
        for error in sorted(validator.iter_errors(report), key=lambda e: list(e.absolute_path)):
            path = "/".join(str(part) for part in error.absolute_path)
            print(f"{name}: {path}: {error.message}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
