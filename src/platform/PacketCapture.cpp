// The capture over libpcap: immediate delivery, non-blocking reads between short polls of
// its descriptor so that a stop is seen within one poll.
#include "platform/PacketCapture.h"

#include "platform/LastError.h"
#include "platform/PacketPayload.h"
#include "platform/Pause.h"
#include "platform/SystemLibrary.h"
#include "platform/Threads.h"

#include <pcap/pcap.h>
#include <poll.h>

#include <cerrno>

namespace platform {
namespace {

constexpr int kSnapshotLength = 65535;
constexpr int kPollMs = 100;
// The kernel's ring of captured frames. Loopback frames are up to 64 KiB, so libpcap's
// default of 2 MiB holds only some thirty of them: on a busy host a find could be dropped
// before the search reads it.
constexpr int kCaptureBufferBytes = 16 * 1024 * 1024;

// libpcap, bound when the first capture starts. A capture exists only once it is bound.
#define QCLIENT_PCAP_FUNCTIONS(F)                                                                                      \
    F(pcap_create) F(pcap_close) F(pcap_set_snaplen) F(pcap_set_immediate_mode) F(pcap_set_timeout)                    \
    F(pcap_set_buffer_size) F(pcap_activate) F(pcap_geterr) F(pcap_statustostr) F(pcap_setnonblock)                    \
    F(pcap_get_selectable_fd) F(pcap_datalink) F(pcap_dispatch)
QCLIENT_SYSTEM_LIBRARY(PcapLibrary, Pcap, "libpcap.so.0.8", QCLIENT_PCAP_FUNCTIONS)

}  // namespace

struct PacketCapture::Handle {
    pcap_t* pcap = nullptr;
    int linkType = 0;
    ~Handle()
    {
        if (pcap != nullptr)
            Pcap()->pcap_close(pcap);
    }
};

PacketCapture::PacketCapture() = default;

PacketCapture::~PacketCapture()
{
    const platform::RunEndNoUnwinding noUnwinding;
    Stop();
}

bool PacketCapture::Start(const CString& interfaceName, PayloadHandler handler, CString& reason)
{
    Stop();
    char error[PCAP_ERRBUF_SIZE] = {};
    if (Pcap() == nullptr) {
        reason = "libpcap is missing";
        SetLastError(kErrorNotSupported);
        return false;
    }
    auto handle = std::make_unique<Handle>();
    handle->pcap = Pcap()->pcap_create(interfaceName.ToUtf8().c_str(), error);
    if (handle->pcap == nullptr) {
        reason = CString::FromUtf8(error);
        SetLastError(kErrorGenFailure);
        return false;
    }
    Pcap()->pcap_set_snaplen(handle->pcap, kSnapshotLength);
    Pcap()->pcap_set_immediate_mode(handle->pcap, 1);
    Pcap()->pcap_set_buffer_size(handle->pcap, kCaptureBufferBytes);
    Pcap()->pcap_set_timeout(handle->pcap, kPollMs);
    const int activated = Pcap()->pcap_activate(handle->pcap);
    if (activated < 0) {
        reason = CString::FromUtf8(Pcap()->pcap_geterr(handle->pcap));
        if (reason.IsEmpty())
            reason = CString::FromUtf8(Pcap()->pcap_statustostr(activated));
        SetLastError(activated == PCAP_ERROR_PERM_DENIED     ? kErrorAccessDenied
                     : activated == PCAP_ERROR_NO_SUCH_DEVICE ? kErrorFileNotFound
                                                              : kErrorGenFailure);
        return false;
    }
    if (Pcap()->pcap_setnonblock(handle->pcap, 1, error) != 0 || Pcap()->pcap_get_selectable_fd(handle->pcap) < 0) {
        reason = CString::FromUtf8(error[0] != '\0' ? error : "the capture cannot be polled");
        SetLastError(kErrorGenFailure);
        return false;
    }
    handle->linkType = Pcap()->pcap_datalink(handle->pcap);
    m_handle = std::move(handle);
    m_handler = std::move(handler);
    m_stop = false;
    m_thread = std::thread([this] { ReadLoop(); });
    return true;
}

void PacketCapture::Stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
    }
    m_handle.reset();
    m_handler = nullptr;
}

void PacketCapture::ReadLoop()
{
    pollfd descriptor{Pcap()->pcap_get_selectable_fd(m_handle->pcap), POLLIN, 0};
    const auto deliver = [](u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
        auto* capture = reinterpret_cast<PacketCapture*>(user);
        const std::span<const uint8_t> frame(bytes, header->caplen);
        if (const auto packet = TransportPayload(capture->m_handle->linkType, frame); packet && !packet->payload.empty())
            capture->m_handler(packet->flow, packet->payload);
    };
    while (!m_stop) {
        if (platform::PollServing(&descriptor, 1, kPollMs) < 0) {
            // The run's end fails the serving wait at once: the capture waits for its
            // stop without spinning.
            if (errno == ECANCELED)
                platform::PauseWithoutServing(kPollMs);
            continue;
        }
        // A read error (the interface went away) ends nothing: the next poll tries again
        // until the capture is stopped.
        if (Pcap()->pcap_dispatch(m_handle->pcap, -1, deliver, reinterpret_cast<u_char*>(this)) < 0 ||
            (descriptor.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            platform::PollServing(nullptr, 0, kPollMs);
    }
}

}  // namespace platform
