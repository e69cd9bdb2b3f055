// What the FTP tests share: a pyftpdlib peer on loopback in one of the three modes with
// a server folder of its own, the device folder that trusts the test CA, and file bytes.
#pragma once

#include "MailTestSupport.h"

#include "support/DeviceFolder.h"
#include "support/PythonPeer.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace ftp_test {

using testing_support::PythonPeer;
using testing_support::ReadBytes;
using testing_support::TestCertificates;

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

// vsftpd with implicit TLS for anonymous users, whose upload folder is "pub". It
// demands that data connections resume the control connection's TLS session.
class VsftpdServer {
public:
    explicit VsftpdServer(const TestCertificates& certificates)
    {
        PythonPeer::WriteIdentity(certificates.Identity(TestCertificates::Kind::Valid), m_keys.Path(), "server");
    }
    // Empty when vsftpd can run here; else why not. A host without vsftpd or without the
    // user its package makes lacks part of its set-up; only root's rights are the host's
    // lawful refusal (tests/support/host-skips.txt), told only once vsftpd is there.
    static std::string Unavailable()
    {
        if (!testing_support::HasTool("vsftpd"))
            return "vsftpd is not installed";
        if (::getpwnam("ftp") == nullptr)
            return "vsftpd's ftp user is missing (its package makes it)";
        if (::geteuid() != 0)
            return "vsftpd needs root here";
        return {};
    }
    static bool Available() { return Unavailable().empty(); }
    // The anonymous root: owned by root and not writable, as vsftpd insists.
    std::filesystem::path Root() const { return m_keys.Path() / "root"; }
    bool Start()
    {
        std::filesystem::create_directories(Root() / "pub");
        std::filesystem::create_directories("/var/run/vsftpd/empty");
        std::filesystem::permissions(m_keys.Path(), std::filesystem::perms(0755));
        std::filesystem::permissions(Root(), std::filesystem::perms(0755));
        const passwd* ftp = ::getpwnam("ftp");
        if (ftp == nullptr || ::chown((Root() / "pub").c_str(), ftp->pw_uid, ftp->pw_gid) != 0)
            return false;
        const int port = PythonPeer::FreePort();
        const std::filesystem::path config = m_keys.Path() / "vsftpd.conf";
        std::ofstream(config) << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << port
                              << "\nbackground=NO\nanonymous_enable=YES\nlocal_enable=NO\nanon_root=" << Root().string()
                              << "\nno_anon_password=YES\nwrite_enable=YES\nanon_upload_enable=YES\n"
                                 "anon_mkdir_write_enable=YES\nanon_other_write_enable=YES\nanon_umask=022\n"
                                 "ssl_enable=YES\nimplicit_ssl=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
                                 "force_anon_data_ssl=YES\nrequire_ssl_reuse=YES\nssl_ciphers=HIGH\nrsa_cert_file="
                              << (m_keys.Path() / "server.crt").string() << "\nrsa_private_key_file="
                              << (m_keys.Path() / "server.key").string()
                              << "\npasv_enable=YES\nport_enable=NO\nseccomp_sandbox=NO\n"
                                 "secure_chroot_dir=/var/run/vsftpd/empty\nxferlog_enable=NO\n";
        return m_peer.StartProgram({"vsftpd", config.string()}, port);
    }
    int Port() const { return m_peer.Port(); }

private:
    testing_support::TempDir m_keys;
    PythonPeer m_peer;
};

inline bool HaveFtpPeer()
{
    return PythonPeer::HasModule("pyftpdlib") && PythonPeer::HasModule("OpenSSL");
}

}  // namespace ftp_test
