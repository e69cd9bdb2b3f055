// What the fiscal module tests share: a device folder with a plain companion database
// holding the BRTER and BRUSR tables, the device settings file's "Keys" section, and
// key material made at test time by the openssl and python3 tools (nothing is stored
// in the tree).
#pragma once

#include "platform/CString.h"
#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "support/DeviceFolder.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fiscal_test {

using testing_support::HasTool;
using testing_support::RunTool;

// The standard Base64 form of bytes, by python3.
inline std::string Base64Of(const std::string& bytes)
{
    std::string out = RunTool({"python3", "-c",
                               "import sys,base64; sys.stdout.write(base64.b64encode(sys.stdin.buffer.read()).decode())"},
                              bytes)
                          .output;
    return out;
}

inline std::string FromBase64(const std::string& text)
{
    return RunTool({"python3", "-c", "import sys,base64; sys.stdout.buffer.write(base64.b64decode(sys.stdin.read()))"},
                   text)
        .output;
}

// The Base64 body of a PEM text on one line.
inline std::string PemBody(const std::string& pem)
{
    std::string body;
    size_t at = 0;
    while (at < pem.size()) {
        size_t end = pem.find('\n', at);
        if (end == std::string::npos)
            end = pem.size();
        std::string line = pem.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("-----", 0) != 0)
            body += line;
        at = end + 1;
    }
    return body;
}

using testing_support::ReadBytes;

// The fixed values a test configures; the salt and migration password have the lengths
// the companion product uses.
constexpr const char* kSalt = "T3st-Salt/of.32 printable chars!";
constexpr const char* kMigration = "MigrationPassw0rdOf31Characters";

class FiscalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_database.Open(u"\\companion.db3", CString(), 5000, false));
        Query query(&m_database);
        ASSERT_TRUE(query.Execute(u"Create Table BRTER(TERPAR Text Primary Key, TERVAL Text)"));
        ASSERT_TRUE(query.Execute(u"Create Table BRUSR(USRUSR Text Primary Key, USRACL Text, USRST3 Text)"));
        WriteKeys({});
    }
    void TearDown() override { m_database.Close(); }

    // Rewrites the settings file with these "Keys" values.
    void WriteKeys(const std::map<std::string, std::string>& keys)
    {
        const std::filesystem::path file = platform::ResolvePath(platform::kDeviceSettingsFile);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << "[Keys]\r\n";
        for (const auto& [name, value] : keys)
            out << name << "=" << value << "\r\n";
    }

    void SetCountry(const CString& country)
    {
        Query query(&m_database);
        ASSERT_TRUE(query.ExecuteWithValues(u"Insert Or Replace Into BRTER(TERPAR, TERVAL) Values('PBRQ', ?)",
                                            {country}));
    }

    DeviceFolder folder;
    Database m_database;
};

}  // namespace fiscal_test
