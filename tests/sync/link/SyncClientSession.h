// A sync client against the scripted test server on a loopback port (or over a socat
// pseudo-terminal pair as a serial cable), for the tests of
// the client's requests: the device folder with the request-field key setting and the
// incoming and outgoing folders, the application state with the default messages, the
// peer that plays the script after the identification, and the client built for one
// operation.
#pragma once

#include "runtime/AppState.h"
#include "support/DeviceFolder.h"
#include "support/SocatPair.h"
#include "support/SyncPeerRequests.h"
#include "sync/link/RequestFieldKey.h"
#include "sync/link/SyncClient.h"

#include <gtest/gtest.h>

#include <memory>

namespace synclink_tests {

// A key of the right form for the tests; the program has none of its own.
inline constexpr char kTestFieldKey[] = "Kd4Rw8Nq2Zt6Hv0Jx3Mb7Cs1Lp5Fg9Ye2Ua6Oi4Te8Wr3Qn7Bm1Xk0";
static_assert(sizeof kTestFieldKey - 1 == synclink::kRequestFieldKeyLength);

struct SyncClientSession {
    explicit SyncClientSession(bool withKey = true, bool serial = false) : serialLink(serial), peer(serial)
    {
        std::string settings;
        if (withKey)
            settings += std::string("[Keys]\r\nSyncRequestFieldKey=") + kTestFieldKey + "\r\n";
        if (serial) {
            pair = std::make_unique<testing_support::SocatPair>();
            if (pair->Ready())
                settings += "[SerialPorts]\r\nCOM1:=" + pair->First() + "\r\n";
        }
        folder.WriteFile("Windows/qclient.ini", settings);
        folder.WriteFile("in/.keep", "");
        folder.WriteFile("out/.keep", "");
        owner.messages.SetDefaultCommMessages();
        peer.IgnoreKeepAlive();
    }

    synclink::SyncClientSettings Settings() const
    {
        synclink::SyncClientSettings settings;
        settings.kind = serialLink ? 1 : 3;
        settings.port = serialLink ? 1 : peer.Port();
        settings.server = u"127.0.0.1";
        settings.timeout = 1;
        settings.tries = 0;
        settings.incomingFolder = folder.Device("in") + u"\\";
        settings.outgoingFolder = folder.Device("out");
        settings.clientId = u"QC40";
        settings.terminalNumber = 12;
        settings.deviceDescriptor = u"descriptor";
        settings.terminalId = u"TERM-0042";
        settings.password = u"sync-password";
        return settings;
    }

    // Starts the peer with the identification followed by the script and builds the
    // client (settings adjusted by the caller's function when given).
    template <typename Adjust>
    bool Start(const std::vector<testing_support::PeerStep>& script, Adjust adjust)
    {
        const bool lineReady = serialLink ? pair->Ready() && peer.UseTty(pair->Second()) : peer.ListenOnLoopback();
        if (!lineReady || !peer.Start(testing_support::IdentifiedSession() + script))
            return false;
        synclink::SyncClientSettings settings = Settings();
        adjust(settings);
        client = std::make_unique<synclink::SyncClient>(owner, settings);
        return true;
    }
    bool Start(const std::vector<testing_support::PeerStep>& script)
    {
        return Start(script, [](synclink::SyncClientSettings&) {});
    }
    // The script has ended (or reached its silence) as written.
    bool PeerFinished()
    {
        const bool finished = peer.Finish(5000);
        for (const std::string& failure : peer.Failures())
            ADD_FAILURE() << "peer: " << failure;
        return finished && peer.Failures().empty();
    }

    bool serialLink;
    std::unique_ptr<testing_support::SocatPair> pair;
    DeviceFolder folder;
    AppState owner;
    testing_support::ScriptedPeer peer;
    std::unique_ptr<synclink::SyncClient> client;
};

}  // namespace synclink_tests
