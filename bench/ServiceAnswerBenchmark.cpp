// The record answer of the service request "3" (action 405) over loopback TCP: a server
// answers "61" with n entries (field number, U+0003, a text), and the device takes each
// entry where the last one ended. Measured with 30,000 and 300,000 entries, the whole
// request included (connection, identification, end of communication); the time per
// entry stays flat from the smaller answer to the larger one.
#include "platform/DevicePath.h"
#include "runtime/AppState.h"
#include "sync/link/SyncClient.h"
#include "sync/link/SyncClientServices.h"
#include "sync/link/SyncFrame.h"
#include "support/SyncPeer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A request-field key of the right form, made for the run.
constexpr char kFieldKey[] = "Bq5Rw8Nq2Zt6Hv0Jx3Mb7Cs1Lp5Fg9Ye2Ua6Oi4Te8Wr3Qn7Bm1Xk0";

// A device root with the key setting, for the run.
struct Device {
    std::filesystem::path root;
    Device()
    {
        root = std::filesystem::temp_directory_path() / ("qclient-service-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "Windows");
        std::ofstream(root / "Windows" / "qclient.ini") << "[Keys]\r\nSyncRequestFieldKey=" << kFieldKey << "\r\n";
        platform::SetDeviceRoot(root);
    }
    ~Device() { std::filesystem::remove_all(root); }
};

// Identifies every connection, answers "60" with the record and "98" with "98".
class RecordServer {
public:
    explicit RecordServer(std::string record) : m_answer(StreamFrame("61", "OK\x08" + record))
    {
        m_listener = ListenOnLoopback(4, m_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~RecordServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    int Port() const { return m_port; }

private:
    void Run()
    {
        while (!m_stop) {
            pollfd entry{m_listener, POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0)
                continue;
            const int line = ::accept(m_listener, nullptr, nullptr);
            if (line < 0)
                continue;
            const int on = 1;
            ::setsockopt(line, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            Serve(line);
            ::close(line);
        }
    }

    void Serve(int line)
    {
        std::string input;
        std::vector<char> chunk(1 << 16);
        while (!m_stop) {
            synclink::SyncFrameDecoder decoder(synclink::FrameKind::Stream);
            size_t used = 0;
            if (decoder.Feed(reinterpret_cast<const unsigned char*>(input.data()), input.size(), used) ==
                synclink::SyncFrameDecoder::Status::Complete) {
                input.erase(0, used);
                const std::string code = decoder.Frame().code;
                if (code == "01")
                    SendAll(line, StreamFrame("02", "OK"));
                else if (code == "60")
                    SendAll(line, m_answer);
                else if (code == "98")
                    SendAll(line, StreamFrame("98", ""));
                continue;
            }
            pollfd entry{line, POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0)
                continue;
            const ssize_t got = ::recv(line, chunk.data(), chunk.size(), 0);
            if (got <= 0)
                return;
            input.append(chunk.data(), static_cast<size_t>(got));
        }
    }

    std::string m_answer;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// n entries cycling through the seventeen field numbers and a few that are skipped.
std::string Record(int64_t n)
{
    static const int numbers[] = {1, 2, 11, 12, 13, 14, 15, 21, 22, 23, 24, 25, 31, 32, 33, 34, 35, 99};
    std::string record;
    for (int64_t i = 0; i < n; ++i) {
        if (i > 0)
            record += '\x02';
        record += std::to_string(numbers[i % 18]) + "\x03" "value " + std::to_string(i);
    }
    return record;
}

void BM_ServiceRecordAnswer(benchmark::State& state)
{
    static Device device;
    platform::SetDeviceRoot(device.root);  // other benchmarks set roots of their own
    const int64_t entries = state.range(0);
    RecordServer server(Record(entries));
    AppState appState;
    synclink::SyncClientSettings settings;
    settings.kind = 3;
    settings.port = server.Port();
    settings.server = u"127.0.0.1";
    settings.timeout = 30;
    for (auto _ : state) {
        synclink::SyncClient client(appState, settings);
        synclink::ServiceFieldTexts fields;
        if (client.ServiceRequest3(u"password", u"E1", fields) != 0 || fields[0].IsEmpty())
            state.SkipWithError("the record was not read");
    }
    state.SetItemsProcessed(state.iterations() * entries);
    state.counters["per_entry"] =
        benchmark::Counter(static_cast<double>(state.iterations() * entries), benchmark::Counter::kIsRate |
                                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_ServiceRecordAnswer)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
