#!/usr/bin/env python3
"""A Python test script for the CI guard of skips (SkipGuardTest.sh): its one test skips
with the reason QCLIENT_PROBE_SKIP gives, in the test itself or, with
QCLIENT_PROBE_IN_SUITE set, in its class's set-up."""
import os
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))

import skip_guard  # noqa: E402


class SkipGuardProbe(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if "QCLIENT_PROBE_IN_SUITE" in os.environ:
            raise unittest.SkipTest(os.environ.get("QCLIENT_PROBE_SKIP", ""))

    def test_skips_for_the_given_reason(self):
        self.skipTest(os.environ.get("QCLIENT_PROBE_SKIP", ""))


if __name__ == "__main__":
    skip_guard.main()
