// What the transport document tests share: a test tax authority (an RSA key pair and its
// certificate made with the openssl command at test time), client identities in PKCS #12
// files (default and legacy encodings) signed by a test CA, the device settings file, and
// a fiscal module interface over a data database of the device folder.
#pragma once

#include "companion/CompanionInterface.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "platform/DevicePath.h"
#include "support/DeviceFolder.h"
#include "support/PythonPeer.h"
#include "support/TestCertificates.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace transport_tests {

using testing_support::RunTool;

inline std::string Hex(const unsigned char* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

inline bool RunOpenSsl(const std::string& line, const std::string& input = {}, std::string* output = nullptr)
{
    std::vector<std::string> argv = testing_support::Words("openssl " + line);
    const auto result = RunTool(argv, input, testing_support::ToolErrors::kIntoOutput);
    if (output != nullptr)
        *output = result.output;
    if (result.exitCode != 0)
        ADD_FAILURE() << "openssl " << line << ":\n" << result.output;
    return result.exitCode == 0;
}

// The device folder with the settings file, the keys and certificates of one test, and
// the interface of one fiscal operation over the data database "\data.qdb".
struct TransportSetup {
    // A device folder of its own, or (ownFolder false) the device root already in use,
    // as a page test's project has it.
    explicit TransportSetup(bool ownFolder = true)
        : folder(ownFolder ? std::make_unique<DeviceFolder>() : nullptr),
          root(ownFolder ? folder->Path() : platform::ResolvePath(u"\\"))
    {
    }

    std::unique_ptr<DeviceFolder> folder;
    std::filesystem::path root;
    std::string settings;
    Database database;
    std::unique_ptr<CompanionInterface> companion;

    const std::filesystem::path& Path() const { return root; }
    std::string Host(const std::string& relative) const { return (root / relative).string(); }
    std::filesystem::path WriteFile(const std::string& relative, const std::string& bytes) const
    {
        const std::filesystem::path file = root / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    std::string ReadFile(const std::string& relative) const
    {
        std::ifstream in(root / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A test authority in "authority.key" / "authority.pem".
    bool MakeAuthority()
    {
        return RunOpenSsl("req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Test-Authority -keyout " +
                          Host("authority.key") + " -out " + Host("authority.pem"));
    }
    // The Base64 body of the authority certificate on one line.
    std::string AuthorityBody() const
    {
        std::string pem = ReadFile("authority.pem");
        std::string body;
        for (size_t start = 0; start < pem.size();) {
            size_t end = pem.find('\n', start);
            if (end == std::string::npos)
                end = pem.size();
            const std::string line = pem.substr(start, end - start);
            if (line.rfind("-----", 0) != 0)
                body += line;
            start = end + 1;
        }
        return body;
    }

    void WriteSettings(const std::string& text)
    {
        settings = text;
        WriteFile("Windows/qclient.ini", settings);
    }

    // The data database with a BRTER table holding the given parameters, and the
    // interface (library folder "\lib", the crypto library path set as a submission sets it).
    bool OpenInterface(const std::vector<std::pair<CString, CString>>& parameters = {})
    {
        if (!database.Open(u"\\data.qdb", CString(), 5000, false))
            return false;
        Query query(&database);
        if (!query.Execute(u"Create Table If Not Exists BRTER(TERPAR Text, TERVAL Text, TERST3 Text)"))
            return false;
        for (const auto& [key, value] : parameters)
            if (!query.ExecuteWithValues(u"Insert Into BRTER(TERPAR, TERVAL) Values(?, ?)", {key, value}))
                return false;
        companion = std::make_unique<CompanionInterface>(nullptr, &database, u"\\lib", u"QC40", u"Versao 4.0");
        companion->SetLibraryPath(u"\\lib\\libeay32.dll");
        return true;
    }
};

// The client certificate of the device: a key signed by a client CA that the stand-in
// server trusts, in PKCS #12 files of the default and of the legacy encodings.
inline bool MakeClientIdentity(TransportSetup& s, const std::string& passphrase)
{
    return RunOpenSsl("req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Client-CA -keyout " +
                      s.Host("client-ca.key") + " -out " + s.Host("client-ca.pem")) &&
           RunOpenSsl("req -newkey rsa:2048 -nodes -subj /CN=Device-0042 -keyout " + s.Host("client.key") +
                      " -out " + s.Host("client.csr")) &&
           RunOpenSsl("x509 -req -days 2 -in " + s.Host("client.csr") + " -CA " + s.Host("client-ca.pem") +
                      " -CAkey " + s.Host("client-ca.key") + " -CAcreateserial -out " + s.Host("client.pem")) &&
           RunOpenSsl("pkcs12 -export -inkey " + s.Host("client.key") + " -in " + s.Host("client.pem") + " -out " +
                      s.Host("client.pfx") + " -passout pass:" + passphrase) &&
           RunOpenSsl("pkcs12 -export -legacy -inkey " + s.Host("client.key") + " -in " + s.Host("client.pem") +
                      " -out " + s.Host("client-legacy.pfx") + " -passout pass:" + passphrase);
}

// The stand-in server of the tax authority (TransportPeer.py) with a server identity of
// the test CA (written as "server-ca.pem", which the device trusts through its settings).
struct AuthorityPeer {
    testing_support::PythonPeer peer;
    std::string log;
    std::string script;

    bool Start(TransportSetup& s, testing_support::TestCertificates::Kind kind, int port = 0)
    {
        std::filesystem::create_directories(s.Path() / "server");
        const testing_support::TestCertificates certificates(s.Path() / "server");
        testing_support::PythonPeer::WriteIdentity(certificates.Identity(kind), s.Path() / "server", "peer");
        log = s.Host("peer.log");
        script = s.Host("peer.json");
        Answer(R"({"body": ""})");
        std::vector<std::string> arguments = {"--cert", s.Host("server/peer.crt"), "--key", s.Host("server/peer.key"),
                                              "--client-ca", s.Host("client-ca.pem"), "--log", log,
                                              "--script", script};
        if (port != 0) {
            arguments.push_back("--port");
            arguments.push_back(std::to_string(port));
        }
        return peer.Start("TransportPeer.py", arguments);
    }
    void Answer(const std::string& json) const { std::ofstream(script, std::ios::binary) << json; }
    // The logged lines, one JSON object each.
    std::vector<std::string> Lines() const
    {
        std::ifstream stream(log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }
    int Port() const { return peer.Port(); }
};

// The value of a JSON text field of a logged line (the peer writes ASCII-escaped JSON).
inline std::string JsonField(const std::string& line, const std::string& name)
{
    const auto result = RunTool({testing_support::PythonPeer::Python(), "-c",
                                 "import json,sys; v=json.loads(sys.stdin.read()).get(sys.argv[1]); "
                                 "sys.stdout.buffer.write((v if isinstance(v,str) else json.dumps(v)).encode())",
                                 name},
                                line);
    return result.output;
}

}  // namespace transport_tests
