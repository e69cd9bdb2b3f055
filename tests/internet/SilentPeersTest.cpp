// The FTP, SMTP and POP3 clients against peers that never answer: a server that accepts
// and stays silent, and one whose accept queue is full so that the connect itself stays
// pending. Each connect ends at its time-out with its error, the reason says it timed out
// (never that the server ended the connection), and the waiting thread keeps running the
// work handed to it all the while.
#include "MailTestSupport.h"

#include "internet/FtpSession.h"
#include "internet/Pop3Client.h"
#include "internet/SmtpClient.h"
#include "platform/Threads.h"
#include "support/SilentPeers.h"
#include "support/TimeBounds.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace mail_test {
namespace {

using testing_support::TimeBound;

std::atomic<int> g_served{0};

void CountServing()
{
    g_served.fetch_add(1);
}

class SilentPeersTest : public ::testing::Test, protected testing_support::SilentPeers {
protected:
    void SetUp() override
    {
        WriteDeviceSettings("[Internet]\nTlsAcceptAnyCertificate=1\nFtpReceiveTimeout=800\n");
        platform::SetPendingWorkServer(&CountServing);
    }
    void TearDown() override
    {
        platform::SetPendingWorkServer(nullptr);
        CloseAll();
    }
};

struct Case {
    const char* name;
    bool fullQueue;                           // the connect itself stays pending
    std::function<std::string(int)> connect;  // the client's connect to the port: its error text
    const char* error;                        // the error text begins so
    const char* reason;                       // and says so further on
};

std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

TEST_F(SilentPeersTest, EveryConnectEndsAtItsTimeOutWithItsErrorAndServesMeanwhile)
{
    const auto ftp = [](int mode) {
        return [mode](int port) {
            internet::FtpSession session;
            EXPECT_FALSE(session.Login(u"127.0.0.1", port, u"dev", u"pw", mode));
            return Utf8(session.GetLastError());
        };
    };
    const auto smtp = [](bool secure) {
        return [secure](int port) {
            internet::SmtpClient client;
            client.port = static_cast<uint16_t>(port);
            client.timeoutSeconds = 1;
            return Utf8(client.Connect(u"127.0.0.1", secure, false));
        };
    };
    const auto pop3 = [](int port) {
        internet::Pop3Client client;
        client.port = static_cast<uint16_t>(port);
        client.timeoutSeconds = 1;
        return Utf8(client.Connect(u"127.0.0.1", true, false));
    };
    const Case cases[] = {
        {"FTP with implicit TLS to a silent server", false, ftp(internet::kFtpImplicitTls), "Error creating socket!",
         "The TLS handshake timed out"},
        {"FTP with explicit TLS to a silent server", false, ftp(internet::kFtpExplicitTls),
         "Error receiving initial server message!", ""},
        {"plain FTP to a silent server", false, ftp(internet::kFtpPlain), "Error receiving initial server message!", ""},
        {"FTP with implicit TLS to a full accept queue", true, ftp(internet::kFtpImplicitTls),
         "Error connecting socket!", "timed out"},
        {"plain FTP to a full accept queue", true, ftp(internet::kFtpPlain), "Error connecting socket!", "timed out"},
        {"SMTP with TLS to a silent server", false, smtp(true), "Error creating socket!", "The TLS handshake timed out"},
        {"POP3 with TLS to a silent server", false, pop3, "Error creating socket!", "The TLS handshake timed out"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const int port = row.fullQueue ? FullServer() : SilentServer();
        ASSERT_NE(port, 0);
        g_served = 0;
        const auto start = std::chrono::steady_clock::now();
        const std::string error = row.connect(port);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(error.rfind(row.error, 0), 0u) << error;
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
        EXPECT_EQ(error.find("ended the connection"), std::string::npos) << error;
        EXPECT_GE(took, 700) << "it ended at its time-out, not before";
        EXPECT_LT(took, TimeBound(30000));
        EXPECT_GT(g_served.load(), 0) << "the connect held the thread without serving";
    }
}

}  // namespace
}  // namespace mail_test
