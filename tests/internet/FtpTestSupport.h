// What the FTP tests share: a pyftpdlib peer on loopback in one of the three modes with
// a server folder of its own, the device folder that trusts the test CA, and file bytes.
#pragma once

#include "MailTestSupport.h"

#include "support/DeviceFolder.h"
#include "support/PythonPeer.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace ftp_test {

using testing_support::PythonPeer;
using testing_support::TestCertificates;

inline std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Bytes of every value, in an order that a lost or doubled piece would show.
inline std::string SampleBytes(size_t count, unsigned seed = 7)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// The server side of one test: its folder, its identity and the peer process.
class FtpServer {
public:
    FtpServer(const std::filesystem::path& deviceRoot, const TestCertificates& certificates,
              TestCertificates::Kind kind = TestCertificates::Kind::Valid)
    {
        PythonPeer::WriteIdentity(certificates.Identity(kind), m_keys.Path(), "server");
        (void)deviceRoot;
    }
    const std::filesystem::path& Root() const { return m_root.Path(); }
    std::filesystem::path LogFile() const { return m_keys.Path() / "commands.log"; }
    std::string Log() const { return ReadBytes(LogFile()); }

    // "plain", "explicit" or "implicit", with further peer options.
    bool Start(const std::string& mode, std::vector<std::string> options = {})
    {
        std::vector<std::string> arguments{"--root", m_root.Path().string(), "--mode", mode,
                                           "--cert", (m_keys.Path() / "server.crt").string(),
                                           "--key", (m_keys.Path() / "server.key").string(),
                                           "--log", LogFile().string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return m_peer.Start("ftp_peer.py", arguments);
    }
    int Port() const { return m_peer.Port(); }

private:
    testing_support::TempDir m_root;
    testing_support::TempDir m_keys;
    PythonPeer m_peer;
};

inline bool HaveFtpPeer()
{
    return PythonPeer::HasModule("pyftpdlib") && PythonPeer::HasModule("OpenSSL");
}

}  // namespace ftp_test
