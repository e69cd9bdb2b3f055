// A stream of 16-bit samples to a PCM device of the host's audio library (ALSA), named as
// the device settings name it: opened once, written as the samples come, drained when
// they must have been heard, dropped to stop at once. The speech library the build makes
// compiles it in (with SystemLibrary.cpp: ALSA is bound at its first use); the program's
// own sounds play through Sound.h. Every failure comes back as a text with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class PcmOutput {
public:
    PcmOutput() = default;
    ~PcmOutput();
    PcmOutput(const PcmOutput&) = delete;
    PcmOutput& operator=(const PcmOutput&) = delete;

    // Opens the device for interleaved 16-bit samples of that many channels at that rate,
    // holding about `latencyUs` ahead of what it plays. False with the reason; an empty
    // device name is no device.
    bool Open(const std::string& device, unsigned rate, unsigned channels, unsigned latencyUs, std::string& failure);
    bool IsOpen() const { return m_pcm != nullptr; }
    // Writes every frame, waiting while the device is full; a device that ran dry starts
    // again. False with the reason when the device fails.
    bool Write(const int16_t* frames, size_t count, std::string& failure);
    // Waits until the device has played what it was given, then takes more.
    bool Drain(std::string& failure);
    // Throws away what the device holds, at once, then takes more.
    void Drop();
    void Close();

private:
    std::string Reason(const char* what, int error) const;

    void* m_pcm = nullptr;  // snd_pcm_t
    std::string m_device;
    unsigned m_channels = 1;
};

}  // namespace platform
