// A UIDL listing of 300,000 and of 3,000,000 lines from the mail test peer on loopback,
// read and parsed by the POP3 client (connect, UIDL, QUIT each run): the time per line
// stays flat as the listing grows tenfold, since each search for the listing's end looks
// only at the bytes that arrived since the one before (the whole buffer was searched
// again after every 16 KB: 51 s for 3,000,000 lines).
#include "internet/Pop3Client.h"
#include "support/DeviceFolder.h"
#include "support/MailPeer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using testing_support::MailPeer;
using Step = MailPeer::Step;

void BM_Pop3UidListing(benchmark::State& state)
{
    const auto lines = static_cast<int>(state.range(0));
    DeviceFolder device;
    std::string listing = "+OK\r\n";
    listing.reserve(static_cast<size_t>(lines) * 12);
    for (int line = 1; line <= lines; ++line)
        listing += std::to_string(line) + " u\r\n";
    listing += ".\r\n";
    MailPeer peer(MailPeer::Protocol::Pop3);
    peer.SetScript({Step::Send("+OK ready\r\n"), Step::Expect(), Step::Send("+OK\r\n"), Step::Expect(),
                    Step::Send("+OK\r\n"), Step::Expect(), Step::Send(listing), Step::Expect(),
                    Step::Send("+OK bye\r\n"), Step::Close()});
    if (!peer.Start()) {
        state.SkipWithError("the mail peer did not start");
        return;
    }
    for (auto _ : state) {
        internet::Pop3Client client;
        client.port = static_cast<uint16_t>(peer.Port());
        client.timeoutSeconds = 30;
        client.userName = u"reader";
        client.password = u"secret";
        if (!client.Connect(u"127.0.0.1", false, false).IsEmpty()) {
            state.SkipWithError("the client did not connect");
            break;
        }
        CString list;
        int count = 0;
        if (!client.GetUidList(list, count, u",").IsEmpty() || count != lines) {
            state.SkipWithError("the listing did not arrive whole");
            break;
        }
        client.Disconnect();
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(listing.size()));
}
BENCHMARK(BM_Pop3UidListing)->Arg(300'000)->Arg(3'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
