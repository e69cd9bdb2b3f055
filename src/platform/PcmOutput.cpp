// The PCM output over ALSA, bound at its first use.
#include "platform/PcmOutput.h"

#include "platform/SystemLibrary.h"

#include <alsa/asoundlib.h>

namespace platform {
namespace {

#define QCLIENT_PCM_OUTPUT_FUNCTIONS(F)                                                                                \
    F(snd_pcm_open) F(snd_pcm_set_params) F(snd_pcm_writei) F(snd_pcm_recover) F(snd_pcm_drop) F(snd_pcm_drain)        \
    F(snd_pcm_prepare) F(snd_pcm_close) F(snd_strerror)
QCLIENT_SYSTEM_LIBRARY(PcmOutputAlsa, Alsa, "libasound.so.2", QCLIENT_PCM_OUTPUT_FUNCTIONS)

snd_pcm_t* Pcm(void* handle)
{
    return static_cast<snd_pcm_t*>(handle);
}

}  // namespace

PcmOutput::~PcmOutput()
{
    Close();
}

std::string PcmOutput::Reason(const char* what, int error) const
{
    const PcmOutputAlsa* alsa = Alsa();
    return "The audio output \"" + m_device + "\" " + what + ": " +
           (alsa != nullptr ? alsa->snd_strerror(error) : "error " + std::to_string(error));
}

bool PcmOutput::Open(const std::string& device, unsigned rate, unsigned channels, unsigned latencyUs,
                     std::string& failure)
{
    Close();
    m_device = device;
    m_channels = channels == 0 ? 1 : channels;
    if (device.empty()) {
        failure = "No audio output is set";
        return false;
    }
    const PcmOutputAlsa* alsa = Alsa();
    if (alsa == nullptr) {
        failure = "The audio output \"" + device + "\" cannot be opened: the host has no libasound.so.2";
        return false;
    }
    snd_pcm_t* pcm = nullptr;
    int result = alsa->snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (result >= 0) {
        result = alsa->snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, m_channels, rate, 1,
                                          latencyUs);
        if (result < 0)
            alsa->snd_pcm_close(pcm);
    }
    if (result < 0) {
        failure = Reason("cannot be opened", result);
        return false;
    }
    m_pcm = pcm;
    return true;
}

bool PcmOutput::Write(const int16_t* frames, size_t count, std::string& failure)
{
    const PcmOutputAlsa* alsa = Alsa();
    if (m_pcm == nullptr || alsa == nullptr) {
        failure = "The audio output is not open";
        return false;
    }
    while (count > 0) {
        snd_pcm_sframes_t written = alsa->snd_pcm_writei(Pcm(m_pcm), frames, count);
        if (written < 0)
            written = alsa->snd_pcm_recover(Pcm(m_pcm), static_cast<int>(written), 1);
        if (written < 0) {
            failure = Reason("failed", static_cast<int>(written));
            return false;
        }
        frames += static_cast<size_t>(written) * m_channels;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool PcmOutput::Drain(std::string& failure)
{
    if (m_pcm == nullptr)
        return true;
    const PcmOutputAlsa* alsa = Alsa();
    if (alsa == nullptr)
        return true;
    int result = alsa->snd_pcm_drain(Pcm(m_pcm));
    const int prepared = alsa->snd_pcm_prepare(Pcm(m_pcm));
    if (result >= 0)
        result = prepared;
    if (result < 0) {
        failure = Reason("failed", result);
        return false;
    }
    return true;
}

void PcmOutput::Drop()
{
    if (m_pcm == nullptr)
        return;
    const PcmOutputAlsa* alsa = Alsa();
    if (alsa == nullptr)
        return;
    alsa->snd_pcm_drop(Pcm(m_pcm));
    alsa->snd_pcm_prepare(Pcm(m_pcm));
}

// An output that was never opened binds nothing: the speech library closes its output
// as it is unloaded, whether the output was opened or not.
void PcmOutput::Close()
{
    if (m_pcm == nullptr)
        return;
    if (const PcmOutputAlsa* alsa = Alsa())
        alsa->snd_pcm_close(Pcm(m_pcm));
    m_pcm = nullptr;
}

}  // namespace platform
