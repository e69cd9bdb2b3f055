// Helpers shared by the fuzz targets: texts cut from the fuzzer's bytes and a private
// device root (a temporary folder) for the parsers that read files.
#pragma once

#include "platform/CString.h"
#include "platform/DevicePath.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace fuzzing {

// A text of up to maxBytes bytes read as UTF-8 (invalid sequences as the converter takes
// them).
inline CString TakeText(FuzzedDataProvider& input, size_t maxBytes = 256)
{
    return CString::FromUtf8(input.ConsumeRandomLengthString(maxBytes));
}

inline CString RestText(FuzzedDataProvider& input)
{
    return CString::FromUtf8(input.ConsumeRemainingBytesAsString());
}

// One temporary folder per process, installed as the device root for the whole run.
class DeviceRoot {
public:
    static DeviceRoot& Get()
    {
        static DeviceRoot root;
        return root;
    }
    const std::filesystem::path& Path() const { return m_path; }

    // Writes the bytes to a file below the root; returns its device path ("\name").
    CString Write(const std::string& name, const uint8_t* data, size_t size) const
    {
        std::FILE* file = std::fopen((m_path / name).c_str(), "wb");
        if (file != nullptr) {
            if (size > 0)
                std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
        return CString(("\\" + name).c_str());
    }

private:
    DeviceRoot()
    {
        char pattern[] = "/tmp/qclient-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        m_path = made != nullptr ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
        m_root = std::make_unique<platform::ScopedDeviceRoot>(m_path);
    }
    ~DeviceRoot()
    {
        m_root.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    std::filesystem::path m_path;
    std::unique_ptr<platform::ScopedDeviceRoot> m_root;
};

}  // namespace fuzzing
