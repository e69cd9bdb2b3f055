// A fresh temporary folder for one test, removed with everything in it afterwards; and the
// whole of a host file read as bytes.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Writes bytes to a file below the folder (creating its folders) and returns its path.
    std::filesystem::path WriteFile(const std::string& relative, const std::string& bytes) const;
    std::string ReadFile(const std::string& relative) const;

private:
    std::filesystem::path m_path;
};

// The bytes of a host file; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& file);

}  // namespace testing_support
