// A test peer written in Python (tests/support/*_peer.py), run as a child process on
// loopback: it prints its port on its first line and serves until it is stopped. The
// FTP and HTTP tests start one per case with the options the case needs, and can write a
// test identity (certificate and key) as PEM files for a TLS peer.
#pragma once

#include "support/TestCertificates.h"

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class PythonPeer {
public:
    PythonPeer() = default;
    ~PythonPeer();
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    // Starts the script (a file name in the peers folder) with the arguments; false when
    // it could not start or printed no port.
    bool Start(const std::string& script, const std::vector<std::string>& arguments);
    // Starts another server program that listens on a port the caller chose (FreePort)
    // and waits until it accepts connections; false when it never did.
    bool StartProgram(const std::vector<std::string>& argv, int port);
    void Stop();
    // A loopback port nobody listens on at the moment.
    static int FreePort();
    int Port() const { return m_port; }

    // The Python that has the peers' modules (the system's), and whether it has a module.
    static std::string Python();
    static bool HasModule(const std::string& module);
    // The identity as PEM files in the folder ("<name>.crt", "<name>.key").
    static void WriteIdentity(const TlsIdentity& identity, const std::filesystem::path& folder, const std::string& name);

private:
    int m_pid = -1;
    int m_port = 0;
};

}  // namespace testing_support
