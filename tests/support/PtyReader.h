// The far end of a pseudo-terminal pair (such as a SocatPair's second end) read raw on a
// thread, as a device on a serial line receives: until the bytes read are complete or
// nothing more comes for 10 s.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <thread>

namespace testing_support {

class PtyReader {
public:
    // Reads until the bytes read make done true.
    PtyReader(const std::string& path, std::function<bool(const std::string&)> done);
    // Reads until `expected` bytes came.
    PtyReader(const std::string& path, size_t expected);
    ~PtyReader();
    PtyReader(const PtyReader&) = delete;
    PtyReader& operator=(const PtyReader&) = delete;

    bool Open() const { return m_descriptor >= 0; }
    // The bytes read, once the reading has ended.
    std::string Bytes();

private:
    int m_descriptor = -1;
    std::string m_bytes;
    std::thread m_thread;
};

}  // namespace testing_support
