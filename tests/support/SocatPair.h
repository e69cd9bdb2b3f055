// A pair of connected pseudo terminals made by `socat` for one test: what is written to
// one end is read at the other, as over a null-modem cable. The pair ends with the object.
#pragma once

#include <string>
#include <sys/types.h>

namespace testing_support {

class SocatPair {
public:
    SocatPair();
    ~SocatPair();
    SocatPair(const SocatPair&) = delete;
    SocatPair& operator=(const SocatPair&) = delete;

    // False (with Error()) when socat is missing or did not report both ends in time.
    bool Ready() const { return !m_first.empty() && !m_second.empty(); }
    const std::string& Error() const { return m_error; }
    // Host paths of the two ends ("/dev/pts/N").
    const std::string& First() const { return m_first; }
    const std::string& Second() const { return m_second; }

private:
    pid_t m_process = -1;
    std::string m_first;
    std::string m_second;
    std::string m_error;
};

}  // namespace testing_support
