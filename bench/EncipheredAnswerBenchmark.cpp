// An enciphered answer read by the link channel over loopback TCP with the watch on its
// text that the application and service requests set: an answer within the cap is
// deciphered block by block as it comes (for the watch) and once more whole; an answer past
// the cap is refused at the block that takes it past and never deciphered whole. Measured
// with 1,000,000 and 16,000,000 characters taken and 40,000,000 refused, the connection
// included; the peak memory of the refused answer stays near that of the largest taken one.
#include "runtime/TextLimits.h"
#include "sync/link/LinkChannel.h"
#include "sync/link/SyncClientServices.h"
#include "sync/link/SyncFrame.h"
#include "support/PeakMemory.h"
#include "support/SyncPeer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kReceiveKey[] = "bench-receive-key";

// Accepts one connection after another and writes the same frame on each, then reads and
// drops what comes until the device closes the line.
class FrameServer {
public:
    explicit FrameServer(std::vector<unsigned char> frame) : m_frame(std::move(frame))
    {
        m_listener = ListenOnLoopback(4, m_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FrameServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    FrameServer(const FrameServer&) = delete;
    FrameServer& operator=(const FrameServer&) = delete;
    int Port() const { return m_port; }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd entry{m_listener, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0)
                continue;
            const int line = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (line < 0)
                continue;
            SendAll(line, reinterpret_cast<const char*>(m_frame.data()), m_frame.size());
            char dropped[4096];
            while (::recv(line, dropped, sizeof dropped, 0) > 0) {
            }
            ::close(line);
        }
    }

    std::vector<unsigned char> m_frame;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void BM_EncipheredAnswerReadWithTheTextWatch(benchmark::State& state)
{
    const auto characters = static_cast<size_t>(state.range(0));
    const bool refused = characters > static_cast<size_t>(kMaxTextLength);
    std::vector<unsigned char> frame;
    {
        const std::vector<unsigned char> plain(characters, 'a');
        const auto enciphered = synclink::EncipherPayload(CString(kReceiveKey), plain.data(), plain.size());
        if (!enciphered) {
            state.SkipWithError("the answer could not be enciphered");
            return;
        }
        frame = synclink::EncodeFrame(synclink::FrameKind::Stream, "21", 0, enciphered->data(), enciphered->size());
    }
    FrameServer server(frame);
    synclink::LinkParameters parameters;
    parameters.kind = static_cast<int>(synclink::LinkKind::Tcp);
    parameters.server = "127.0.0.1";
    parameters.portNumber = server.Port();
    parameters.timeoutSeconds = 60;
    bench_support::PeakMemory memory;
    for (auto _ : state) {
        synclink::LinkChannel link(parameters);
        if (!link.Open()) {
            state.SkipWithError("the link did not open");
            break;
        }
        link.SetCipher(CString(u"bench-send-key"), CString(kReceiveKey));
        const int received = link.ReceiveFrame(synclink::TextRunWatch(std::string()));
        if (received != (refused ? 0 : 1) || link.PayloadRefused() != refused ||
            (!refused && link.Frame().payload.size() != characters)) {
            state.SkipWithError("the answer did not end as expected");
            break;
        }
    }
    memory.Report(state);
    state.counters["answer_mb"] = static_cast<double>(characters) / (1024.0 * 1024.0);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(characters));
}
BENCHMARK(BM_EncipheredAnswerReadWithTheTextWatch)
    ->Arg(1'000'000)
    ->Arg(16'000'000)
    ->Arg(40'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
