// The sound player: one thread that plays the newest request through ALSA. A request is
// a small record (what to play and on which PCM device) that replaces the one waiting;
// the samples are read in fixed pieces from the file or the program's resource as they
// are played, so nothing of a request stays once it has ended. ALSA's own complaints
// are silenced: a host without the PCM device plays nothing, without a word.
#include "platform/Sound.h"

#include "platform/DeviceSettings.h"
#include "platform/DevicePath.h"
#include "platform/HostFiles.h"
#include "platform/LeftThreads.h"
#include "platform/Resources.h"
#include "platform/SystemLibrary.h"
#include "platform/Threads.h"

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// The first bytes of a file that the chunk walk may look at to find the samples.
constexpr size_t kHeadBytes = 64 * 1024;
// Bytes handed to ALSA at a time; the player looks for a newer request between pieces.
constexpr size_t kPieceBytes = 16 * 1024;
// How long ALSA may buffer ahead, in microseconds.
constexpr unsigned kLatencyMicroseconds = 100000;

// The beep: a tone of 880 Hz for 150 ms, 16-bit mono, faded in and out over 5 ms.
constexpr uint32_t kBeepRate = 22050;
constexpr uint32_t kBeepFrames = kBeepRate * 150 / 1000;
constexpr uint32_t kBeepFadeFrames = kBeepRate * 5 / 1000;
constexpr double kBeepFrequency = 880.0;
constexpr double kBeepAmplitude = 8000.0;

uint16_t Le16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t Le32(const uint8_t* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// ALSA writes its errors to standard error unless told otherwise; the device stays
// silent about a missing sound device.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// libasound, bound when the first sound plays; without it sounds stay silent.
#define QCLIENT_ALSA_FUNCTIONS(F)                                                                                      \
    F(snd_lib_error_set_handler)                                                                                       \
    F(snd_pcm_open) F(snd_pcm_set_params) F(snd_pcm_writei) F(snd_pcm_recover) F(snd_pcm_drop) F(snd_pcm_drain)        \
    F(snd_pcm_close)
QCLIENT_SYSTEM_LIBRARY(AlsaLibrary, Alsa, "libasound.so.2", QCLIENT_ALSA_FUNCTIONS)

snd_pcm_format_t AlsaFormat(const WaveLayout& layout)
{
    const unsigned container = layout.blockAlign / layout.channels;
    if (layout.formatTag == 3)
        return layout.bitsPerSample == 64 ? SND_PCM_FORMAT_FLOAT64_LE : SND_PCM_FORMAT_FLOAT_LE;
    switch (container) {
    case 1: return SND_PCM_FORMAT_U8;
    case 2: return SND_PCM_FORMAT_S16_LE;
    case 3: return SND_PCM_FORMAT_S24_3LE;
    default: return SND_PCM_FORMAT_S32_LE;
    }
}

// What one request plays.
struct SoundRequest {
    enum class Kind { Beep, File, Memory };
    Kind kind = Kind::Beep;
    std::filesystem::path file;
    std::span<const uint8_t> bytes;  // a resource of the program: valid for the whole run
    std::string device;              // the ALSA PCM
    uint64_t ticket = 0;
};

// Samples of one request, read piece by piece.
class SampleSource {
public:
    ~SampleSource()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
    }

    bool Open(const SoundRequest& request)
    {
        switch (request.kind) {
        case SoundRequest::Kind::Beep:
            m_layout = WaveLayout{1, 1, kBeepRate, 16, 2, 0, uint64_t{kBeepFrames} * 2};
            m_beep = true;
            return true;
        case SoundRequest::Kind::Memory: {
            const std::optional<WaveLayout> layout = ParseWaveHeader(request.bytes, request.bytes.size());
            if (!layout)
                return false;
            m_layout = *layout;
            m_memory = request.bytes.subspan(m_layout.dataOffset, m_layout.dataSize);
            return true;
        }
        case SoundRequest::Kind::File: {
            // A sound file is a file: a pipe or a device named so is not played.
            const int descriptor = OpenFileForReading(request.file);
            m_file = descriptor < 0 ? nullptr : ::fdopen(descriptor, "rb");
            if (m_file == nullptr) {
                if (descriptor >= 0)
                    ::close(descriptor);
                return false;
            }
            std::error_code error;
            const uintmax_t size = std::filesystem::file_size(request.file, error);
            if (error)
                return false;
            std::vector<uint8_t> head(std::min<uintmax_t>(size, kHeadBytes));
            head.resize(std::fread(head.data(), 1, head.size(), m_file));
            const std::optional<WaveLayout> layout = ParseWaveHeader(head, size);
            if (!layout || std::fseek(m_file, static_cast<long>(layout->dataOffset), SEEK_SET) != 0)
                return false;
            m_layout = *layout;
            return true;
        }
        }
        return false;
    }

    const WaveLayout& Layout() const { return m_layout; }

    // Up to `room` bytes of whole frames; 0 at the end.
    size_t Read(uint8_t* out, size_t room)
    {
        room -= room % m_layout.blockAlign;
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(room, m_layout.dataSize - m_done));
        size_t got = 0;
        if (m_beep) {
            for (size_t at = 0; at < wanted; at += 2) {
                const uint32_t frame = static_cast<uint32_t>((m_done + at) / 2);
                const uint32_t edge = std::min(frame, kBeepFrames - 1 - frame);
                const double fade = edge < kBeepFadeFrames ? static_cast<double>(edge) / kBeepFadeFrames : 1.0;
                const double value = kBeepAmplitude * fade * std::sin(2.0 * M_PI * kBeepFrequency * frame / kBeepRate);
                const int16_t sample = static_cast<int16_t>(std::lround(value));
                out[at] = static_cast<uint8_t>(sample & 0xFF);
                out[at + 1] = static_cast<uint8_t>((sample >> 8) & 0xFF);
            }
            got = wanted;
        } else if (m_file != nullptr) {
            got = std::fread(out, 1, wanted, m_file);
        } else {
            std::memcpy(out, m_memory.data() + m_done, wanted);
            got = wanted;
        }
        got -= got % m_layout.blockAlign;
        m_done += got;
        return got;
    }

private:
    WaveLayout m_layout;
    FILE* m_file = nullptr;
    std::span<const uint8_t> m_memory;
    bool m_beep = false;
    uint64_t m_done = 0;
};

// Plays one request to its end, or until `cancelled` says a newer request wants the
// device.
void Render(const SoundRequest& request, const std::function<bool()>& cancelled)
{
    if (request.device.empty())
        return;
    SampleSource source;
    if (!source.Open(request) || source.Layout().dataSize == 0)
        return;
    const AlsaLibrary* alsa = Alsa();
    if (alsa == nullptr)
        return;
    static std::once_flag quiet;
    std::call_once(quiet, [alsa] { alsa->snd_lib_error_set_handler(&QuietAlsa); });
    snd_pcm_t* pcm = nullptr;
    if (alsa->snd_pcm_open(&pcm, request.device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return;
    const WaveLayout& layout = source.Layout();
    if (alsa->snd_pcm_set_params(pcm, AlsaFormat(layout), SND_PCM_ACCESS_RW_INTERLEAVED, layout.channels,
                                 layout.sampleRate, 1, kLatencyMicroseconds) < 0) {
        alsa->snd_pcm_close(pcm);
        return;
    }
    std::array<uint8_t, kPieceBytes> piece;
    bool stopped = false;
    while (!stopped) {
        const size_t bytes = source.Read(piece.data(), piece.size());
        if (bytes == 0)
            break;
        const uint8_t* at = piece.data();
        snd_pcm_uframes_t frames = bytes / layout.blockAlign;
        while (frames > 0) {
            if (cancelled()) {
                stopped = true;
                break;
            }
            snd_pcm_sframes_t written = alsa->snd_pcm_writei(pcm, at, frames);
            if (written == -EAGAIN)
                continue;
            if (written < 0 && alsa->snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) {
                stopped = true;
                break;
            }
            if (written < 0)
                continue;
            at += static_cast<size_t>(written) * layout.blockAlign;
            frames -= static_cast<snd_pcm_uframes_t>(written);
        }
    }
    if (stopped)
        alsa->snd_pcm_drop(pcm);
    else
        alsa->snd_pcm_drain(pcm);
    alsa->snd_pcm_close(pcm);
}

// The player thread and the one request that waits for it. Tickets number the requests
// (stops included); the sound that plays ends as soon as a later ticket is issued, its
// thread stops or the run's end is asked for (what the output holds is dropped, not
// played out).
class Player {
public:
    Player() : m_thread([this](std::stop_token stop) { Run(stop); }) {}

    // Asks the thread to stop and joins it if it ends within `bound`: true then. A thread
    // held in the audio library by an output that takes nothing more is left there (it
    // ends with the process), and the player with it.
    bool EndWithin(std::chrono::milliseconds bound)
    {
        m_thread.request_stop();
        {
            std::unique_lock lock(m_lock);
            if (!m_done.wait_for(lock, bound, [&] { return m_ended; }))
                return false;
        }
        m_thread.join();
        return true;
    }

    uint64_t Play(SoundRequest request)
    {
        std::lock_guard guard(m_lock);
        request.ticket = ++m_issued;
        m_latest.store(m_issued);
        m_waiting = std::move(request);
        m_wake.notify_all();
        return m_issued;
    }

    void Stop()
    {
        std::lock_guard guard(m_lock);
        m_waiting.reset();
        m_latest.store(++m_issued);
        if (!m_playing)
            m_finished = m_issued;
        m_done.notify_all();
    }

    void WaitFor(uint64_t ticket)
    {
        WaitServing([&] { return m_finished >= ticket; });
    }

    void WaitIdle()
    {
        WaitServing([&] { return !m_playing && !m_waiting; });
    }

    size_t Held()
    {
        std::lock_guard guard(m_lock);
        return (m_playing ? 1 : 0) + (m_waiting ? 1 : 0);
    }

private:
    // Waits until `done` holds (m_lock taken to look). A thread with a server (the
    // page's, which takes the host's events there) runs it between short looks, so a
    // sound played to its end does not hold up a person's input or a set's work.
    // The wait ends early, the sound still playing, once the calling thread's owner asks
    // it to stop or the run's end is asked for (the player drops the sound then).
    template <typename Done>
    void WaitServing(Done done)
    {
        constexpr auto kServeLook = std::chrono::milliseconds(2);
        constexpr auto kEndLook = std::chrono::milliseconds(50);
        const auto ended = [] { return StopRequestedOnThisThread() || RunEndRequested(); };
        std::unique_lock lock(m_lock);
        const bool serving = ServesPendingWork();
        while (!done() && !ended()) {
            if (serving) {
                lock.unlock();
                ServePendingWork();
                lock.lock();
            }
            m_done.wait_for(lock, serving ? kServeLook : kEndLook, done);
        }
    }

    void Run(std::stop_token stop)
    {
        std::unique_lock lock(m_lock);
        while (m_wake.wait(lock, stop, [&] { return m_waiting.has_value(); })) {
            const SoundRequest request = std::move(*m_waiting);
            m_waiting.reset();
            m_playing = true;
            lock.unlock();
            Render(request, [&] {
                return stop.stop_requested() || RunEndRequested() || m_latest.load() != request.ticket;
            });
            lock.lock();
            m_playing = false;
            m_finished = m_waiting ? m_waiting->ticket - 1 : m_issued;
            m_done.notify_all();
        }
        m_ended = true;
        m_done.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable_any m_wake;
    std::condition_variable m_done;
    std::optional<SoundRequest> m_waiting;
    bool m_playing = false;
    bool m_ended = false;  // the thread has left its loop
    uint64_t m_issued = 0;
    uint64_t m_finished = 0;
    std::atomic<uint64_t> m_latest{0};
    std::jthread m_thread;  // last: started once the members above exist
};

// How long the process's end gives the player to stop.
constexpr auto kPlayerEndBound = std::chrono::milliseconds(300);

// The player once made (never freed: the process's end stops its thread), and whether its
// end was taken already.
std::mutex g_playerEndLock;
Player* g_player = nullptr;
bool g_playerEnded = false;
bool g_playerStopped = false;

Player& GetPlayer()
{
    // Made once; the program's end stops it (EndSoundPlayer) but never waits for ever.
    static Player* const player = [] {
        auto* const made = new Player;
        std::lock_guard lock(g_playerEndLock);
        g_player = made;
        return made;
    }();
    static const struct PlayerEnd {
        ~PlayerEnd() { EndSoundPlayer(); }
    } end;
    return *player;
}

bool Submit(SoundRequest request, bool asynchronous)
{
    request.device = SoundOutputDevice();
    const uint64_t ticket = GetPlayer().Play(std::move(request));
    if (!asynchronous)
        GetPlayer().WaitFor(ticket);
    return true;
}

// A file the player can play: a WAVE file of a known format, and a file (a pipe named so
// would hold the command in its open).
// differs: readers-open-files
bool IsPlayableFile(const std::filesystem::path& file)
{
    const int descriptor = OpenFileForReading(file);
    FILE* stream = descriptor < 0 ? nullptr : ::fdopen(descriptor, "rb");
    if (stream == nullptr) {
        if (descriptor >= 0)
            ::close(descriptor);
        return false;
    }
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(file, error);
    std::vector<uint8_t> head(error ? 0 : std::min<uintmax_t>(size, kHeadBytes));
    head.resize(std::fread(head.data(), 1, head.size(), stream));
    std::fclose(stream);
    return !error && ParseWaveHeader(head, size).has_value();
}

}  // namespace

std::optional<WaveLayout> ParseWaveHeader(std::span<const uint8_t> head, uint64_t fileSize)
{
    if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    WaveLayout layout;
    bool haveFormat = false;
    uint64_t at = 12;
    while (at + 8 <= head.size()) {
        const uint8_t* chunk = head.data() + at;
        const uint32_t size = Le32(chunk + 4);
        const uint64_t body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || body + 16 > head.size())
                return std::nullopt;
            const uint8_t* format = head.data() + body;
            layout.formatTag = Le16(format);
            layout.channels = Le16(format + 2);
            layout.sampleRate = Le32(format + 4);
            layout.blockAlign = Le16(format + 12);
            layout.bitsPerSample = Le16(format + 14);
            // The extensible form names its real format in the first two bytes of its
            // sub-format identifier.
            if (layout.formatTag == 0xFFFE) {
                if (size < 40 || body + 40 > head.size())
                    return std::nullopt;
                layout.formatTag = Le16(format + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return std::nullopt;
            const unsigned container = layout.channels == 0 ? 0 : layout.blockAlign / layout.channels;
            const bool integer = layout.formatTag == 1 &&
                                 ((layout.bitsPerSample == 8 && container == 1) ||
                                  (layout.bitsPerSample == 16 && container == 2) ||
                                  (layout.bitsPerSample == 24 && (container == 3 || container == 4)) ||
                                  (layout.bitsPerSample == 32 && container == 4));
            const bool floating = layout.formatTag == 3 && ((layout.bitsPerSample == 32 && container == 4) ||
                                                            (layout.bitsPerSample == 64 && container == 8));
            if (layout.channels < 1 || layout.channels > 8 || layout.blockAlign % layout.channels != 0 ||
                layout.sampleRate < 1000 || layout.sampleRate > 768000 || !(integer || floating))
                return std::nullopt;
            layout.dataOffset = body;
            const uint64_t available = fileSize > body ? fileSize - body : 0;
            layout.dataSize = std::min<uint64_t>(size, available);
            layout.dataSize -= layout.dataSize % layout.blockAlign;
            return layout;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

bool PlaySoundResource(uint32_t resourceId, bool asynchronous)
{
    SoundRequest request;
    if (resourceId <= 0xFFFF) {
        const Resource resource =
            FindResource(nullptr, ResourceId(static_cast<uint16_t>(resourceId)), ResourceId(u"WAVE"));
        if (resource && ParseWaveHeader(resource.bytes, resource.bytes.size())) {
            request.kind = SoundRequest::Kind::Memory;
            request.bytes = resource.bytes;
        }
    }
    return Submit(std::move(request), asynchronous);
}

bool PlaySoundW(const CString& sound, void* /*module*/, uint32_t flags)
{
    if (sound.IsEmpty()) {
        GetPlayer().Stop();
        return true;
    }
    const std::filesystem::path file = ResolvePath(sound);
    if ((flags & SND_FILENAME) == 0 || !IsPlayableFile(file)) {
        if ((flags & SND_NODEFAULT) == 0)
            Submit(SoundRequest{}, (flags & SND_ASYNC) != 0);
        return false;
    }
    SoundRequest request;
    request.kind = SoundRequest::Kind::File;
    request.file = file;
    return Submit(std::move(request), (flags & SND_ASYNC) != 0);
}

void MessageBeep(uint32_t /*type*/)
{
    Submit(SoundRequest{}, true);
}

std::string SoundOutputDevice()
{
    return GetDeviceSetting(u"Sound", u"Device", u"default").ToUtf8();
}

bool EndSoundPlayer()
{
    std::lock_guard lock(g_playerEndLock);
    if (g_player == nullptr)
        return true;
    if (g_playerEnded)
        return g_playerStopped;
    g_playerEnded = true;
    g_playerStopped = g_player->EndWithin(kPlayerEndBound);
    if (g_playerStopped)
        return true;
    // Held in the audio library by an output that takes nothing more: left there, it ends
    // with the process.
    NoteThreadLeft();
    return false;
}

void WaitForSoundsToEnd()
{
    GetPlayer().WaitIdle();
}

size_t HeldSoundRequests()
{
    return GetPlayer().Held();
}

}  // namespace platform
