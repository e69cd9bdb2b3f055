"""The CI guard of skips for the Python test scripts, as tests/support/SkipGuard.cpp is for
the GoogleTest programs: in CI (the environment variable CI is "true") a skipped test
fails unless its reason is one a host may lawfully lack (tests/support/host-skips.txt);
outside CI a skip stays a skip. A script runs its tests with skip_guard.main() in place of
unittest.main()."""
import os
import pathlib
import sys
import unittest

HOST_SKIPS = pathlib.Path(__file__).resolve().parent / "host-skips.txt"


def in_ci():
    return os.environ.get("CI") == "true"


def allowed_reasons():
    """The reasons of the list, its comments and blank lines left out; empty when the list
    cannot be read (then every skip fails in CI)."""
    try:
        lines = HOST_SKIPS.read_text(encoding="utf-8").splitlines()
    except OSError:
        return []
    reasons = [line.rstrip("\r ") for line in lines]
    return [reason for reason in reasons if reason and not reason.startswith("#")]


class GuardedResult(unittest.TextTestResult):
    """Turns a skip whose reason the host may not lack into a failure, in CI."""

    allowed = None

    def addSkip(self, test, reason):
        if not in_ci():
            return super().addSkip(test, reason)
        if GuardedResult.allowed is None:
            GuardedResult.allowed = allowed_reasons()
        if reason and any(reason.startswith(allowed) for allowed in GuardedResult.allowed):
            return super().addSkip(test, reason)
        message = ("skipped in CI for a reason the host may not lack (tests/support/host-skips.txt): " + reason
                   if reason else "skipped in CI without a reason")
        try:
            raise AssertionError(message)
        except AssertionError:
            self.addFailure(test, sys.exc_info())
        return None


def main():
    """unittest.main() for the calling script, with the guard."""
    unittest.main(module="__main__", testRunner=unittest.TextTestRunner(resultclass=GuardedResult))
