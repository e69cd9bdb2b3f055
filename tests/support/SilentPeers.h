// Peers that never answer, for the tests of waits that must end at their bound: a server
// that takes connections and stays silent, one whose accept queue is full so that a
// connect itself stays pending, and a name server that reads nothing. Every socket they
// open, and any the test hands to Keep, is held here and closed by CloseAll (at the
// latest when the holder goes).
#pragma once

#include <vector>

namespace testing_support {

class SilentPeers {
public:
    SilentPeers() = default;
    SilentPeers(const SilentPeers&) = delete;
    SilentPeers& operator=(const SilentPeers&) = delete;
    ~SilentPeers();

    // Holds the descriptor to be closed with the peers; gives it back.
    int Keep(int descriptor);
    void CloseAll();

    // A loopback listener with the given accept queue, held here: false on any failure.
    bool Listen(int backlog, int& listener, int& port);

    // A server that takes connections into its queue and never says a word: its port, 0
    // when it could not listen.
    int SilentServer();

    // A server whose accept queue is full and never taken: a further connect's SYN is
    // dropped, so that connect stays pending. Its port; 0 when the queue would not fill.
    int FullServer();

    // The silent resolver: a UDP socket on the name server's address (127.0.0.1, port 53)
    // that reads nothing. False when it could not be bound, errno telling why.
    bool SilentResolver();

private:
    std::vector<int> m_descriptors;
};

}  // namespace testing_support
