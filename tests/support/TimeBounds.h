// The time-outs a test gives what it waits for (a link, a peer, a worker), there only to
// end a hang: under a sanitizer the build grows them by the factor that also grows each
// test case's own time bound, so a test that moves millions of characters ends on what
// it tests, never on a time-out that fired first at the sanitizer's speed.
#pragma once

namespace testing_support {

// The factor of this build (QCLIENT_TEST_TIMEOUT_FACTOR: 4 under a sanitizer, else 1).
int TimeBoundFactor();

// A time-out in any unit that suffices in a plain build, grown by the build's factor.
inline int TimeBound(int plain)
{
    return plain * TimeBoundFactor();
}

// The time-out in seconds of a link whose answers run to many megabytes or whose server
// stalls: far longer than the answers take to come on a loaded machine (two minutes in a
// plain build), so that only a hang waits it out.
inline int LongLinkSeconds()
{
    return TimeBound(120);
}

}  // namespace testing_support
