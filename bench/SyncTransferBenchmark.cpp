// Throughput of the sync client's file transfer over loopback TCP: one 20 MB file that
// is already compressed sent to a server ("03", "04" pieces of 1000 bytes, "05", "06")
// and received from it (the pieces, the count, the uncompression, the function file),
// with a wait setting of 0; beside a plain loopback socket copy of the same bytes in the
// same 1000-byte pieces written to a file. Compression is outside the timing: the file
// is compressed before the upload runs, and the download's goal is measured by
// BM_SyncDownloadFramesOnly, which stops before the uncompression. The full download
// (liblzma decoding 20 MB of incompressible data dominates it) is kept for reference.
// The goal: at least half the plain copy's throughput.
#include "foundation/CompressedFile.h"
#include "platform/DevicePath.h"
#include "platform/FileSystem.h"
#include "runtime/AppState.h"
#include "sync/link/SyncClient.h"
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
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kFileSize = 20 * 1000 * 1000;
constexpr size_t kPiece = 1000;


// The device folder of the run with the compressed file in it, made once.
struct Files {
    std::filesystem::path root;
    std::string compressed;  // the bytes of the compressed file
    Files()
    {
        root = std::filesystem::temp_directory_path() / ("qclient-sync-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "out" / "Temp");
        std::filesystem::create_directories(root / "in" / "Temp");
        platform::SetDeviceRoot(root);
        std::mt19937 generator(5);
        std::string bytes(kFileSize, '\0');
        for (char& c : bytes)
            c = static_cast<char>(generator() & 0xFF);
        std::ofstream(root / "plain.bin", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        CompressFile(kCompressionLzma, u"\\plain.bin", u"\\packed.LZM");
        std::ifstream in(root / "packed.LZM", std::ios::binary);
        compressed.assign(std::istreambuf_iterator<char>(in), {});
    }
    ~Files() { std::filesystem::remove_all(root); }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

// A server that identifies the device, confirms every upload and, on "07", sends the
// compressed file back in pieces of 1000 bytes.
class TransferServer {
public:
    // countAdjust is added to the "05" count: a wrong count makes the device refuse the
    // file once its data is written, before uncompressing it.
    explicit TransferServer(const std::string& download, int countAdjust = 0)
        : m_download(download), m_countAdjust(countAdjust)
    {
        m_listener = ListenOnLoopback(4, m_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~TransferServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    int Port() const { return m_port; }

private:
    void Run()
    {
        int line = -1;
        while (!m_stop && line < 0) {
            pollfd entry{m_listener, POLLIN, 0};
            if (::poll(&entry, 1, 20) > 0)
                line = ::accept(m_listener, nullptr, nullptr);
        }
        if (line < 0)
            return;
        const int on = 1;
        ::setsockopt(line, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::string input;
        std::vector<char> chunk(1 << 16);
        while (!m_stop) {
            synclink::SyncFrameDecoder decoder(synclink::FrameKind::Stream);
            size_t used = 0;
            auto status = decoder.Feed(reinterpret_cast<const unsigned char*>(input.data()), input.size(), used);
            if (status == synclink::SyncFrameDecoder::Status::Complete) {
                input.erase(0, used);
                Answer(line, decoder.Frame().code);
                continue;
            }
            pollfd entry{line, POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0)
                continue;
            const ssize_t got = ::recv(line, chunk.data(), chunk.size(), 0);
            if (got <= 0)
                break;
            input.append(chunk.data(), static_cast<size_t>(got));
        }
        ::close(line);
    }

    void Answer(int line, const std::string& code)
    {
        if (code == "01") {
            const std::string frame = StreamFrame("02", "OK");
            SendAll(line, frame.data(), frame.size());
        } else if (code == "05") {
            const std::string frame = StreamFrame("06", "OK");
            SendAll(line, frame.data(), frame.size());
        } else if (code == "07") {
            std::string size = std::to_string(m_download.size());
            size.insert(0, 10 - size.size(), '0');
            std::string frames = StreamFrame("03", "R" + size + "BACK.BIN.LZM");
            int pieces = 0;
            for (size_t at = 0; at < m_download.size(); at += kPiece, ++pieces)
                frames += StreamFrame("04", m_download.substr(at, kPiece));
            frames += StreamFrame("05", std::to_string(pieces + m_countAdjust));
            SendAll(line, frames.data(), frames.size());
        }
    }

    std::string m_download;
    int m_countAdjust = 0;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

synclink::SyncClientSettings Settings(int port)
{
    synclink::SyncClientSettings settings;
    settings.kind = 3;
    settings.port = port;
    settings.server = u"127.0.0.1";
    settings.timeout = 10;
    settings.wait = 0;
    settings.incomingFolder = u"\\in";
    settings.outgoingFolder = u"\\out";
    return settings;
}

void BM_SyncUploadCompressedFile(benchmark::State& state)
{
    Files& files = TheFiles();
    AppState appState;
    TransferServer server(std::string{});
    synclink::SyncClient client(appState, Settings(server.Port()));
    if (client.Connect() != 0) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(files.root / "packed.LZM", files.root / "out" / "Temp" / "packed.LZM",
                                   std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        if (client.TransmitFile(u"03", u"R", u"packed.LZM", u"\\out\\Temp", 0) != 1)
            state.SkipWithError("not confirmed");
    }
    client.Disconnect();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(files.compressed.size()));
}
BENCHMARK(BM_SyncUploadCompressedFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SyncDownloadCompressedFile(benchmark::State& state)
{
    Files& files = TheFiles();
    AppState appState;
    TransferServer server(files.compressed);
    synclink::SyncClient client(appState, Settings(server.Port()));
    if (client.Connect() != 0) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        if (!client.SendMessage("07", u"0") || !client.ReceiveFrame() ||
            client.ReceiveFile(u"R", u"BACK.BIN.LZM", static_cast<int>(files.compressed.size()), u"\\in\\Temp") != 0)
            state.SkipWithError("not received");
    }
    client.Disconnect();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(files.compressed.size()));
}
BENCHMARK(BM_SyncDownloadCompressedFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The download's frames and file writes alone: the count is wrong, so the file is
// refused before the uncompression that the full download above includes.
void BM_SyncDownloadFramesOnly(benchmark::State& state)
{
    Files& files = TheFiles();
    AppState appState;
    TransferServer server(files.compressed, 1);
    synclink::SyncClient client(appState, Settings(server.Port()));
    if (client.Connect() != 0) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        if (!client.SendMessage("07", u"0") || !client.ReceiveFrame() ||
            client.ReceiveFile(u"R", u"BACK.BIN.LZM", static_cast<int>(files.compressed.size()), u"\\in\\Temp") != 1)
            state.SkipWithError("not received");
    }
    client.Disconnect();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(files.compressed.size()));
}
BENCHMARK(BM_SyncDownloadFramesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes over a plain loopback socket, 1000 bytes per send, written to a file.
void BM_RawLoopbackCopy(benchmark::State& state)
{
    Files& files = TheFiles();
    int port = 0;
    const int listener = ListenOnLoopback(4, port);
    for (auto _ : state) {
        std::thread sender([&] {
            const int line = ::accept(listener, nullptr, nullptr);
            for (size_t at = 0; at < files.compressed.size(); at += kPiece)
                SendAll(line, files.compressed.data() + at, std::min(kPiece, files.compressed.size() - at));
            ::close(line);
        });
        const int line = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        ::connect(line, reinterpret_cast<sockaddr*>(&address), sizeof address);
        std::FILE* out = std::fopen((files.root / "raw.bin").c_str(), "wb");
        char piece[kPiece];
        ssize_t got = 0;
        while ((got = ::recv(line, piece, sizeof piece, 0)) > 0)
            std::fwrite(piece, 1, static_cast<size_t>(got), out);
        std::fclose(out);
        ::close(line);
        sender.join();
    }
    ::close(listener);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(files.compressed.size()));
}
BENCHMARK(BM_RawLoopbackCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
