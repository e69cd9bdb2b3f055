// Cost of reading 100,000 remote rows through the server connection pool (remote SQL,
// the rows stored as they arrive, then read with the cursor field by field), beside a
// plain loopback receive loop that decodes the same frames and keeps the same texts.
// A small server on a loopback port answers the identification, the database request
// and every statement with one prebuilt result. The goal: the pool within 2x of the loop.
#include "foundation/Conversions.h"
#include "foundation/Tokenizer.h"
#include "platform/DevicePath.h"
#include "sync/link/ServerConnectionPool.h"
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
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace {

// Compares two clients of one loopback server that sends the same prebuilt frames for each
// statement. FrameServer accepts on one thread and serves each connection on another, decoding
// requests and answering by their code. RemoteRowsThroughPool opens a pool slot, then executes and
// walks the result with the cursor; PlainLoopbackReceive sends the statement frame itself, decodes
// the answer and splits the rows afterwards. Both reach the server through Server(), which starts
// it on first use, and both set up their connection before the timed loop.
constexpr int kRows = 100000;
constexpr char kFieldKey[] = "Qm7Tz2Lr9VkX4pWc8NbY3HsJ6FdG1aKe5RtU0yPiOoQlZxMnBvCw2E";

// The server: every statement gets the same result of kRows rows.
class FrameServer {
public:
    // The result is a "15" frame with "OK100000", a "14" frame with the column names, one "14"
    // frame per row and a closing "17". The acceptor starts last, when the result and the listener
    // it uses are ready.
    FrameServer()
    {
        m_result = StreamFrame("15", "OK" + std::to_string(kRows)) + StreamFrame("14", "CODE\x05NAME\x05QTY");
        // For i = 1000 the row is C101000, Item number 1000 and 3.50, since 1000 % 997 is 3, with
        // U+0005 between the fields.
        for (int i = 0; i < kRows; ++i)
            m_result += StreamFrame("14", "C" + std::to_string(100000 + i) + "\x05" "Item number " + std::to_string(i) +
                                        "\x05" + std::to_string(i % 997) + ".50");
        m_result += StreamFrame("17", "");
        m_listener = ListenOnLoopback(8, m_port);
        m_acceptor = std::jthread([this](std::stop_token stop) { Accept(stop); });
    }
    ~FrameServer()
    {
        // The acceptor is joined first because it is the one thread that adds to m_workers; after
        // that the list can be walked here without a lock.
        m_acceptor.request_stop();
        m_acceptor.join();
        // All workers are told to stop before the first is joined, so their poll waits run out
        // side by side. Clearing the list then joins them.
        for (std::jthread& worker : m_workers)
            worker.request_stop();
        m_workers.clear();
        ::close(m_listener);
    }
    int Port() const { return m_port; }

private:
    void Accept(std::stop_token stop)
    {
        while (!stop.stop_requested()) {
            pollfd entry{m_listener, POLLIN, 0};
            // The 20 ms limit brings the loop back to its stop check when no client connects;
            // without it the join in the destructor could wait for good.
            if (::poll(&entry, 1, 20) <= 0)
                continue;
            const int line = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (line < 0)
                continue;
            // Sends small answers at once instead of holding them back to merge with later data,
            // which would add waiting time to the figures.
            const int on = 1;
            ::setsockopt(line, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            m_workers.emplace_back([this, line](std::stop_token workerStop) { Serve(workerStop, line); });
        }
    }
    // Runs on a worker thread, which owns the socket and closes it on the way out. No state is
    // kept between requests, so a client may send "13" without identifying itself first, as
    // PlainLoopbackReceive does.
    void Serve(std::stop_token stop, int line)
    {
        synclink::SyncFrameDecoder decoder(synclink::FrameKind::Stream);
        std::vector<unsigned char> input;
        size_t at = 0;
        while (!stop.stop_requested()) {
            // New bytes are read only once the last chunk is used up. One chunk may hold several
            // frames: Feed reports in used how far it got, and the rest waits at this offset for
            // the next turn.
            if (at == input.size()) {
                pollfd entry{line, POLLIN, 0};
                if (::poll(&entry, 1, 20) <= 0)
                    continue;
                input.resize(65536);
                const ssize_t got = ::recv(line, input.data(), input.size(), 0);
                if (got <= 0)
                    break;
                input.resize(static_cast<size_t>(got));
                at = 0;
            }
            size_t used = 0;
            const auto status = decoder.Feed(input.data() + at, input.size() - at, used);
            at += used;
            if (status != synclink::SyncFrameDecoder::Status::Complete)
                continue;
            // Copied out because the decoder is reset for the next frame before the code is
            // compared.
            const std::string code = decoder.Frame().code;
            decoder.Reset();
            if (code == "01")
                SendAll(line, StreamFrame("02", "OK"));
            else if (code == "19")
                SendAll(line, StreamFrame("12", "OK"));
            else if (code == "13")
                SendAll(line, m_result);
            else if (code == "90")
                break;
        }
        ::close(line);
    }

    // Written only in the constructor, before a thread exists, so the workers can send it at the
    // same time without a lock.
    std::string m_result;
    int m_listener = -1;
    int m_port = 0;
    std::jthread m_acceptor;
    // Workers stay here after their client has gone and are joined when the server is destroyed.
    std::list<std::jthread> m_workers;
};

FrameServer& Server()
{
    static FrameServer server;
    return server;
}

// The device settings with the request-field key, in a folder of the benchmark's own.
struct KeyedDevice {
    std::filesystem::path root = std::filesystem::temp_directory_path() /
                                 ("qclient-pool-bench-" + std::to_string(::getpid()));
    KeyedDevice()
    {
        std::filesystem::create_directories(root / "Windows");
        std::ofstream(root / "Windows" / "qclient.ini") << "[Keys]\r\nSyncRequestFieldKey=" << kFieldKey << "\r\n";
    }
    ~KeyedDevice() { std::filesystem::remove_all(root); }
};

void RemoteRowsThroughPool(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles the
    // iteration count; the settings folder is then made once and removed at exit.
    static KeyedDevice device;
    synclink::ServerConnectionPool pool([] { return CString(u"01-BENCH-00"); });
    RemoteConnectionProfile profile;
    profile.serverPort = Server().Port();
    profile.serverAddress = u"127.0.0.1";
    profile.timeout = 30;
    profile.profileType = 1;
    profile.databaseName = u"Bench";
    int32_t slot = -1;
    CString error;
    {
        // The device root with the key setting is in force only for Open; the statements below run
        // after it has been put back.
        platform::ScopedDeviceRoot root(device.root);
        if (pool.Open(slot, profile, error) != 0) {
            state.SkipWithError(error.ToUtf8().c_str());
            return;
        }
    }
    size_t characters = 0;
    for (auto _ : state) {
        if (pool.Execute(slot, u"SELECT CODE, NAME, QTY FROM ITEMS") != 0) {
            // The loop is left after the error is set, and the slot is still released and the pool
            // closed below.
            state.SkipWithError("the statement failed");
            break;
        }
        for (int more = pool.MoveFirst(slot); more; more = pool.MoveNext(slot)) {
            for (int column = 0; column < 3; ++column)
                characters += static_cast<size_t>(pool.GetField(slot, column).GetLength());
        }
    }
    benchmark::DoNotOptimize(characters);
    state.SetItemsProcessed(state.iterations() * kRows);
    pool.ReleaseSlot(slot);
    pool.CloseAll();
}
BENCHMARK(RemoteRowsThroughPool)->Unit(benchmark::kMillisecond);

// The same frames read by a plain loop: decode, keep each row as text, read its fields.
void PlainLoopbackReceive(benchmark::State& state)
{
    const int line = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(Server().Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(line, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("no connection");
        ::close(line);
        return;
    }
    const std::string request = StreamFrame("13", "SELECT CODE, NAME, QTY FROM ITEMS");
    std::vector<unsigned char> input(65536);
    size_t characters = 0;
    for (auto _ : state) {
        SendAll(line, request);
        // Lives outside the receive loop, so a frame split across two recv calls is carried on
        // with the next chunk.
        synclink::SyncFrameDecoder decoder(synclink::FrameKind::Stream);
        std::vector<CString> rows;
        bool done = false;
        while (!done) {
            const ssize_t got = ::recv(line, input.data(), input.size(), 0);
            if (got <= 0)
                break;
            size_t at = 0;
            while (at < static_cast<size_t>(got) && !done) {
                size_t used = 0;
                const auto status = decoder.Feed(input.data() + at, static_cast<size_t>(got) - at, used);
                at += used;
                if (status != synclink::SyncFrameDecoder::Status::Complete)
                    continue;
                const auto& frame = decoder.Frame();
                // The column names also come as a "14" frame, so rows ends up with 100,001 entries
                // and the names are split and counted like a row.
                if (frame.code == "14")
                    rows.push_back(Utf8ToString(reinterpret_cast<const char*>(frame.payload.data()),
                                                static_cast<int>(frame.payload.size())));
                done = frame.code == "17";
                decoder.Reset();
            }
        }
        // Fields are split only after the whole result has been kept, the same order as in the
        // pool benchmark, where Execute comes before the cursor.
        for (const CString& row : rows) {
            for (int column = 0; column < 3; ++column)
                characters += static_cast<size_t>(GetDelimitedField(row, column, u'\x05').GetLength());
        }
    }
    benchmark::DoNotOptimize(characters);
    state.SetItemsProcessed(state.iterations() * kRows);
    ::close(line);
}
BENCHMARK(PlainLoopbackReceive)->Unit(benchmark::kMillisecond);

}  // namespace
