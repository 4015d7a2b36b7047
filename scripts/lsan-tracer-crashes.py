#!/usr/bin/env python3
"""Tells whether every failed test of a sanitizer run failed only because
LeakSanitizer itself crashed at the program's exit.

LeakSanitizer checks for leaks at exit from a tracer thread that stops every
other thread; now and then that tracer takes a segmentation fault of its own
("Tracer caught signal 11", "LeakSanitizer has encountered a fatal error")
after the test has passed (scripts/sanitizer-env.sh turns off the cause seen
so far, a wild dynamic-TLS range). Such a run says nothing about the test, so
scripts/test-sanitizers.sh runs those tests once more; any other failure
stands.

Usage: lsan-tracer-crashes.py JUNIT_XML
Prints the names of the failed tests. Exit status 0 when there were failed
tests and each one is a tracer crash alone, 1 otherwise.
"""

import sys
import xml.etree.ElementTree as ElementTree

TRACER_CRASH = ("Tracer caught signal", "LeakSanitizer has encountered a fatal error")

# Any of these in the output is a finding of the test or of a sanitizer, never
# the tracer's own crash.
FINDINGS = (
    "[  FAILED  ]",
    "ERROR: AddressSanitizer",
    "ERROR: LeakSanitizer: detected memory leaks",
    "runtime error:",
    "SUMMARY: UndefinedBehaviorSanitizer",
)


def tracer_crash_alone(output):
    return all(mark in output for mark in TRACER_CRASH) and not any(
        finding in output for finding in FINDINGS
    )


def main(argv):
    if len(argv) != 2:
        print("usage: lsan-tracer-crashes.py JUNIT_XML", file=sys.stderr)
        return 2
    try:
        root = ElementTree.parse(argv[1]).getroot()
    except (OSError, ElementTree.ParseError) as error:
        print(f"lsan-tracer-crashes: cannot read {argv[1]}: {error}", file=sys.stderr)
        return 1
    failed = [case for case in root.iter("testcase") if case.get("status") == "fail"]
    for case in failed:
        print(case.get("name"))
    if not failed:
        return 1
    return 0 if all(tracer_crash_alone(case.findtext("system-out") or "") for case in failed) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
