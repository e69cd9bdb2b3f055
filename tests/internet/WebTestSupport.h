// What the web tests share: the HTTP peer (plain or TLS) with its script of answers and
// its record of requests read back with jansson.
#pragma once

#include "FtpTestSupport.h"
#include "platform/TextRules.h"

#include <jansson.h>

#include <string>
#include <vector>

namespace web_test {

using testing_support::PythonPeer;

// One request as the peer recorded it.
struct RecordedRequest {
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string headerRest;  // the header lines the peer's parser took for none
    std::string body;

    std::string Header(const std::string& name) const
    {
        for (const auto& [key, value] : headers) {
            if (EqualsIgnoringAsciiCase(key, name))
                return value;
        }
        return {};
    }
};

class WebServer {
public:
    // The script is JSON text keyed by path (see web_peer.py); with a client CA the TLS
    // peer refuses clients without a certificate it signed.
    bool Start(const std::string& script = "{}", const testing_support::TlsIdentity* identity = nullptr,
               const std::filesystem::path& clientCa = {})
    {
        ftp_test::WriteBytes(m_folder.Path() / "script.json", script);
        std::vector<std::string> arguments{"--script", (m_folder.Path() / "script.json").string(), "--log",
                                           (m_folder.Path() / "requests.log").string()};
        if (identity != nullptr) {
            PythonPeer::WriteIdentity(*identity, m_folder.Path(), "server");
            arguments.insert(arguments.end(), {"--cert", (m_folder.Path() / "server.crt").string(), "--key",
                                               (m_folder.Path() / "server.key").string()});
            if (!clientCa.empty())
                arguments.insert(arguments.end(), {"--client-ca", clientCa.string()});
        }
        return m_peer.Start("web_peer.py", arguments);
    }
    int Port() const { return m_peer.Port(); }

    std::vector<RecordedRequest> Requests() const
    {
        std::vector<RecordedRequest> requests;
        const std::string log = ftp_test::ReadBytes(m_folder.Path() / "requests.log");
        size_t start = 0;
        while (start < log.size()) {
            const size_t end = log.find('\n', start);
            const std::string line = log.substr(start, end - start);
            start = end == std::string::npos ? log.size() : end + 1;
            json_t* root = json_loads(line.c_str(), 0, nullptr);
            if (root == nullptr)
                continue;
            RecordedRequest request;
            request.method = json_string_value(json_object_get(root, "method"));
            request.target = json_string_value(json_object_get(root, "target"));
            request.version = json_string_value(json_object_get(root, "version"));
            request.body = mail_test::HexDecode(json_string_value(json_object_get(root, "body")));
            if (const char* rest = json_string_value(json_object_get(root, "headerRest")))
                request.headerRest = rest;
            json_t* headers = json_object_get(root, "headers");
            for (size_t index = 0; index < json_array_size(headers); ++index) {
                json_t* pair = json_array_get(headers, index);
                request.headers.emplace_back(json_string_value(json_array_get(pair, 0)),
                                             json_string_value(json_array_get(pair, 1)));
            }
            json_decref(root);
            requests.push_back(std::move(request));
        }
        return requests;
    }

private:
    testing_support::TempDir m_folder;
    PythonPeer m_peer;
};

}  // namespace web_test
