// The scripted test peer's own frame codec: how the synchronisation server builds and
// reads frames, written from the wire format alone and kept apart from the link's codec
// so that the tests compare two readings of the format rather than one with itself.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <string>

namespace testing_support {

// A frame as the peer sees it; texts hold raw bytes.
struct PeerFrame {
    std::string code;
    char sequence = 0;         // serial frames only
    std::string payload;
    std::string checksumText;  // serial frames only, as received
};

// The serial checksum, summed in 64 bits and wrapped to 32 at the end.
int32_t PeerChecksum(const std::string& code, char sequence, const std::string& lengthText, const std::string& payload);
std::string PeerLengthText(size_t n);
std::string PeerChecksumText(int32_t sum);
std::string PeerEncodeFrame(bool serial, const std::string& code, char sequence, const std::string& payload);

// Reads one whole frame from the start of bytes (leading bytes before 0x16 skipped).
// Gives false when the bytes hold no complete frame. used tells how many bytes it took.
bool PeerDecodeFrame(bool serial, const std::string& bytes, PeerFrame& frame, size_t& used);
// True when a decoded serial frame's checksum text is the one its contents give.
bool PeerChecksumMatches(const PeerFrame& frame);

// The session cipher from the server's side: the payload enciphered (or deciphered) with
// the session key; empty stays empty, and a failure gives empty.
std::string PeerCipher(const CString& key, const std::string& payload, bool encipher);

}  // namespace testing_support
