// Large transfers against the test peers on loopback: a 50 MB file over FTP with TLS
// through the held FtpSession, and a 50 MB HTTP answer through the web request engine,
// each beside the curl tool fetching the same file from the same server into a file (a
// child process, its start-up included). The FTP pairs run against the FTP tests'
// pyftpdlib peer with explicit TLS and against vsftpd with implicit TLS.
#include "internet/FtpTestSupport.h"
#include "internet/WebTestSupport.h"

#include "internet/FtpSession.h"
#include "internet/WebRequest.h"
#include "pages/CMyFormDlg.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using testing_support::TestCertificates;

// 50 * 1,048,576 gives 52,428,800 bytes. Each benchmark here compares the size it received with
// this number, so the block size times the repeat count in WebBench has to stay equal to it.
constexpr size_t kFileBytes = 50u * 1024 * 1024;

// The device folder trusting the test CA, and the pyftpdlib peer with explicit TLS
// serving "big.bin" (the peer of the FTP tests), which also accepts the data connection
// that curl secures before it sends the transfer command.
class FtpBench {
public:
    FtpBench()
    {
        mail_test::WriteDeviceSettings(mail_test::TrustTestCa());
        server = std::make_unique<ftp_test::FtpServer>(device.Path(), certificates);
        ftp_test::WriteBytes(server->Root() / "big.bin", ftp_test::SampleBytes(kFileBytes));
        // The result is kept instead of thrown, so a benchmark has to test started before it
        // relies on the server's port.
        started = server->Start("explicit", {"--early-data-handshake"});
    }

    // The order of these members matters: they are built in declaration order, and certificates
    // needs device.Path() at once. They are destroyed in reverse, so the server goes before the
    // certificates and the folder.
    DeviceFolder device;
    TestCertificates certificates{device.Path()};
    std::unique_ptr<ftp_test::FtpServer> server;
    bool started = false;
};

bool RunCurl(const std::string& command)
{
    // Blocks until the child has ended. The shell splits the command into words, which is why the
    // callers put the paths in single quotes. Only a status of 0 counts as success.
    return std::system(command.c_str()) == 0;
}

void BM_FtpTlsDownload50MB(benchmark::State& state)
{
    if (!ftp_test::HaveFtpPeer()) {
        state.SkipWithError("python3-pyftpdlib and python3-openssl are not installed");
        // SkipWithError only marks the run as failed and does not leave the function, so each
        // early check needs its own return.
        return;
    }
    FtpBench bench;
    internet::FtpSession session;
    // The login is tried only if the server started. It happens once, before the timed loop, so
    // the iterations share one session and measure transfers alone, whereas the curl counterpart
    // connects and logs in on every iteration.
    if (!bench.started ||
        !session.Login(u"127.0.0.1", bench.server->Port(), u"dev", u"pw", internet::kFtpExplicitTls)) {
        state.SkipWithError("no FTP session");
        return;
    }
    // The same file as the device path "\down.bin" given to RetrieveFile, seen through the host's
    // file system so that its size can be checked.
    const std::filesystem::path target = bench.device.Path() / "down.bin";
    for (auto _ : state) {
        // The order of the two tests matters: this overload of file_size throws if the file does
        // not exist, so it is asked only after the transfer reported success.
        if (!session.RetrieveFile(u"big.bin", u"\\down.bin", true, false) ||
            std::filesystem::file_size(target) != kFileBytes) {
            state.SkipWithError(session.GetLastError().ToUtf8().c_str());
            // A skipped run has to leave the loop explicitly. The code after it still runs, so the
            // session is disconnected on this path too.
            break;
        }
    }
    session.Disconnect();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void BM_CurlFtpTlsDownload50MB(benchmark::State& state)
{
    if (!ftp_test::HaveFtpPeer() || !testing_support::HasTool("curl")) {
        state.SkipWithError("the FTP peer or curl is missing");
        return;
    }
    FtpBench bench;
    if (!bench.started) {
        state.SkipWithError("no FTP peer");
        return;
    }
    const std::filesystem::path target = bench.device.Path() / "curl.bin";
    // With --ssl-reqd curl fails instead of going on unencrypted if TLS cannot be set up, and
    // --cacert makes it accept the test CA's certificate. -s hides the progress meter while -S
    // still prints errors.
    const std::string command = "curl -s -S --ssl-reqd --cacert '" + bench.certificates.CaFile().string() +
                                "' -u dev:pw -o '" + target.string() + "' ftp://127.0.0.1:" +
                                std::to_string(bench.server->Port()) + "/big.bin";
    for (auto _ : state) {
        if (!RunCurl(command) || std::filesystem::file_size(target) != kFileBytes) {
            state.SkipWithError("curl did not fetch the file");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

// vsftpd with implicit TLS serving "pub/big.bin" to anonymous users.
class VsftpdBench {
public:
    VsftpdBench()
    {
        mail_test::WriteDeviceSettings(mail_test::TrustTestCa());
        // Returning here leaves server null and started false, so callers must test started before
        // they touch server.
        if (!ftp_test::VsftpdServer::Available())
            return;
        server = std::make_unique<ftp_test::VsftpdServer>(certificates);
        started = server->Start();
        if (started) {
            ftp_test::WriteBytes(server->Root() / "pub" / "big.bin", ftp_test::SampleBytes(kFileBytes));
            // Mode 0644 lets accounts other than the owner read the file; by default vsftpd gives
            // anonymous users only world-readable files.
            std::filesystem::permissions(server->Root() / "pub" / "big.bin", std::filesystem::perms(0644));
        }
    }

    DeviceFolder device;
    TestCertificates certificates{device.Path()};
    std::unique_ptr<ftp_test::VsftpdServer> server;
    bool started = false;
};

void BM_FtpImplicitTlsDownload50MB(benchmark::State& state)
{
    VsftpdBench bench;
    internet::FtpSession session;
    if (!bench.started ||
        !session.Login(u"127.0.0.1", bench.server->Port(), u"anonymous", u"", internet::kFtpImplicitTls)) {
        state.SkipWithError("no vsftpd session (vsftpd runs as root only)");
        return;
    }
    const std::filesystem::path target = bench.device.Path() / "down.bin";
    for (auto _ : state) {
        if (!session.RetrieveFile(u"/pub/big.bin", u"\\down.bin", true, false) ||
            std::filesystem::file_size(target) != kFileBytes) {
            state.SkipWithError(session.GetLastError().ToUtf8().c_str());
            break;
        }
    }
    session.Disconnect();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void BM_CurlFtpImplicitTlsDownload50MB(benchmark::State& state)
{
    VsftpdBench bench;
    if (!bench.started || !testing_support::HasTool("curl")) {
        state.SkipWithError("vsftpd (root only) or curl is missing");
        return;
    }
    const std::filesystem::path target = bench.device.Path() / "curl.bin";
    // The ftps scheme starts TLS with the connection itself, so --ssl-reqd is not needed here. The
    // colon after the user name supplies an empty password, which keeps curl from prompting for
    // one.
    const std::string command = "curl -s -S --cacert '" + bench.certificates.CaFile().string() +
                                "' -u anonymous: -o '" + target.string() + "' ftps://127.0.0.1:" +
                                std::to_string(bench.server->Port()) + "/pub/big.bin";
    for (auto _ : state) {
        if (!RunCurl(command) || std::filesystem::file_size(target) != kFileBytes) {
            state.SkipWithError("curl did not fetch the file");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

// The HTTP peer answering "/big" with 50 MB (a 1 MiB block sent 50 times).
class WebBench {
public:
    WebBench()
    {
        const std::string block = ftp_test::SampleBytes(1024 * 1024);
        std::string hex;
        // Two digits per byte: the 1,048,576 bytes of the block become 2,097,152 characters.
        hex.reserve(block.size() * 2);
        static const char kDigits[] = "0123456789abcdef";
        // The unsigned type keeps the shift and the index from going negative for bytes above 127.
        // The high half comes first: 0xA7 gives index 10 and then 7, so "a7".
        for (unsigned char byte : block)
            hex += kDigits[byte >> 4], hex += kDigits[byte & 15];
        // Only one block travels in the script, and the repeat count makes up the rest: 50 times 1
        // MiB is exactly kFileBytes.
        started = server.Start("{\"/big\": {\"bodyHex\": \"" + hex + "\", \"repeat\": 50}}");
    }

    DeviceFolder device;
    web_test::WebServer server;
    bool started = false;
};

void BM_WebRequest50MB(benchmark::State& state)
{
    WebBench bench;
    if (!bench.started) {
        state.SkipWithError("no HTTP peer");
        return;
    }
    CMyFormDlg page;
    internet::WebRequest request;
    request.host = u"127.0.0.1";
    request.port = static_cast<uint16_t>(bench.server.Port());
    request.objectPath = u"/big";
    request.silent = true;
    for (auto _ : state) {
        // Both objects are new in each iteration, so the size checked below counts the bytes of
        // this request alone. The answer is held in memory here, while curl writes its copy to a
        // file.
        CommandArgs args;
        internet::WebResponse response;
        if (!internet::RunWebRequest(page, args, request, response, internet::WebCommandKind::Http) ||
            response.answerBytes.size() != kFileBytes) {
            state.SkipWithError("the answer did not come in full");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void BM_CurlHttp50MB(benchmark::State& state)
{
    if (!testing_support::HasTool("curl")) {
        state.SkipWithError("curl is missing");
        return;
    }
    WebBench bench;
    if (!bench.started) {
        state.SkipWithError("no HTTP peer");
        return;
    }
    const std::filesystem::path target = bench.device.Path() / "curl.bin";
    // -0 makes curl ask with HTTP/1.0.
    const std::string command = "curl -s -S -0 -o '" + target.string() + "' http://127.0.0.1:" +
                                std::to_string(bench.server.Port()) + "/big";
    for (auto _ : state) {
        if (!RunCurl(command) || std::filesystem::file_size(target) != kFileBytes) {
            state.SkipWithError("curl did not fetch the answer");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

}  // namespace

// These benchmarks report wall time, because much of the work happens outside the measuring
// thread: in the peers and, for the curl runs, in a child process whose CPU time would not be
// counted. The library may call a function several times to settle the iteration count, and each
// call builds its peer again outside the timed loop.
BENCHMARK(BM_FtpTlsDownload50MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlFtpTlsDownload50MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FtpImplicitTlsDownload50MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlFtpImplicitTlsDownload50MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebRequest50MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlHttp50MB)->Unit(benchmark::kMillisecond)->UseRealTime();
