// What the mail tests share: a device folder with the test CA and the device settings
// that point the clients at it, the independent reading of a composed message by
// Python's email package, and texts of bytes.
#pragma once

#include "platform/CString.h"
#include "platform/CodePage.h"
#include "platform/DevicePath.h"
#include "platform/DeviceSettings.h"
#include "support/DeviceFolder.h"
#include "support/TestCertificates.h"
#include "support/Tools.h"

#include <jansson.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mail_test {

// The device's settings file with the given [Internet] lines (and any other text).
inline void WriteDeviceSettings(const std::string& text)
{
    const std::filesystem::path file = platform::ResolvePath(platform::kDeviceSettingsFile);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The CA of the test certificates as the device trusts it.
inline std::string TrustTestCa() { return "[Internet]\nTlsCaFile=\\test-ca.pem\n"; }

// One part of a message as Python's email package reads it.
struct PythonPart {
    std::string contentType;
    std::string charset;
    std::string transferEncoding;
    std::string fileName;
    std::string payload;  // decoded bytes
};

struct PythonMail {
    bool parsed = false;
    std::map<std::string, std::string> headers;  // decoded from UTF-8, folding undone
    std::vector<PythonPart> parts;                // leaf parts in order
    std::string topType;
};

inline std::string HexDecode(const std::string& hex)
{
    std::string bytes;
    for (size_t index = 0; index + 1 < hex.size(); index += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(index, 2), nullptr, 16));
    return bytes;
}

// Reads the message with Python's email package (compat32, as mail servers read mail).
inline PythonMail ParseWithPython(const std::string& message)
{
    PythonMail mail;
    static const char* kScript = R"PY(
import sys, json, email
from email import policy
raw = sys.stdin.buffer.read()
msg = email.message_from_bytes(raw, policy=policy.compat32)
def text(value):
    if value is None: return None
    value = str(value).replace('\r\n', '\n').replace('\n\t', ' ').replace('\n ', ' ')
    return value.encode('ascii', 'surrogateescape').decode('utf-8', 'replace')
headers = {k: text(v) for k, v in msg.raw_items()}
parts = []
for part in msg.walk():
    if part.is_multipart(): continue
    payload = part.get_payload(decode=True) or b''
    parts.append({'type': part.get_content_type(), 'charset': part.get_content_charset() or '',
                  'cte': (part.get('Content-Transfer-Encoding') or '').strip(),
                  'filename': part.get_filename() or '', 'payload': payload.hex()})
print(json.dumps({'headers': headers, 'parts': parts, 'top': msg.get_content_type()}))
)PY";
    const testing_support::ToolResult result =
        testing_support::RunTool({"python3", "-c", kScript}, message, testing_support::ToolErrors::kSeparate);
    if (result.exitCode != 0) {
        ADD_FAILURE() << "python3 could not read the message: " << result.errors;
        return mail;
    }
    json_error_t error;
    std::unique_ptr<json_t, void (*)(json_t*)> root(json_loads(result.output.c_str(), 0, &error), json_decref);
    if (!root)
        return mail;
    const char* key = nullptr;
    json_t* value = nullptr;
    json_object_foreach(json_object_get(root.get(), "headers"), key, value)
    {
        if (json_is_string(value))
            mail.headers[key] = json_string_value(value);
    }
    size_t index = 0;
    json_array_foreach(json_object_get(root.get(), "parts"), index, value)
    {
        PythonPart part;
        part.contentType = json_string_value(json_object_get(value, "type"));
        part.charset = json_string_value(json_object_get(value, "charset"));
        part.transferEncoding = json_string_value(json_object_get(value, "cte"));
        part.fileName = json_string_value(json_object_get(value, "filename"));
        part.payload = HexDecode(json_string_value(json_object_get(value, "payload")));
        mail.parts.push_back(part);
    }
    mail.topType = json_string_value(json_object_get(root.get(), "top"));
    mail.parsed = true;
    return mail;
}

// A text as the composer carries UTF-8 bytes: one character per byte.
inline CString Utf8Characters(const std::string& utf8)
{
    return platform::AnsiToString(utf8);
}

}  // namespace mail_test
