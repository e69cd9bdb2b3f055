// The capture over libpcap: immediate delivery, non-blocking reads between short polls of
// its descriptor so that a stop is seen within one poll.
#include "platform/PacketCapture.h"

#include "platform/LastError.h"
#include "platform/PacketPayload.h"

#include <pcap/pcap.h>
#include <poll.h>

namespace platform {
namespace {

constexpr int kSnapshotLength = 65535;
constexpr int kPollMs = 100;

}  // namespace

struct PacketCapture::Handle {
    pcap_t* pcap = nullptr;
    int linkType = 0;
    ~Handle()
    {
        if (pcap != nullptr)
            pcap_close(pcap);
    }
};

PacketCapture::PacketCapture() = default;

PacketCapture::~PacketCapture()
{
    Stop();
}

bool PacketCapture::Start(const CString& interfaceName, PayloadHandler handler, CString& reason)
{
    Stop();
    char error[PCAP_ERRBUF_SIZE] = {};
    auto handle = std::make_unique<Handle>();
    handle->pcap = pcap_create(interfaceName.ToUtf8().c_str(), error);
    if (handle->pcap == nullptr) {
        reason = CString::FromUtf8(error);
        SetLastError(kErrorGenFailure);
        return false;
    }
    pcap_set_snaplen(handle->pcap, kSnapshotLength);
    pcap_set_immediate_mode(handle->pcap, 1);
    pcap_set_timeout(handle->pcap, kPollMs);
    const int activated = pcap_activate(handle->pcap);
    if (activated < 0) {
        reason = CString::FromUtf8(pcap_geterr(handle->pcap));
        if (reason.IsEmpty())
            reason = CString::FromUtf8(pcap_statustostr(activated));
        SetLastError(activated == PCAP_ERROR_PERM_DENIED     ? kErrorAccessDenied
                     : activated == PCAP_ERROR_NO_SUCH_DEVICE ? kErrorFileNotFound
                                                              : kErrorGenFailure);
        return false;
    }
    if (pcap_setnonblock(handle->pcap, 1, error) != 0 || pcap_get_selectable_fd(handle->pcap) < 0) {
        reason = CString::FromUtf8(error[0] != '\0' ? error : "the capture cannot be polled");
        SetLastError(kErrorGenFailure);
        return false;
    }
    handle->linkType = pcap_datalink(handle->pcap);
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
    pollfd descriptor{pcap_get_selectable_fd(m_handle->pcap), POLLIN, 0};
    const auto deliver = [](u_char* user, const pcap_pkthdr* header, const u_char* bytes) {
        auto* capture = reinterpret_cast<PacketCapture*>(user);
        const std::span<const uint8_t> frame(bytes, header->caplen);
        if (const auto packet = TransportPayload(capture->m_handle->linkType, frame); packet && !packet->payload.empty())
            capture->m_handler(packet->flow, packet->payload);
    };
    while (!m_stop) {
        if (poll(&descriptor, 1, kPollMs) < 0)
            continue;
        // A read error (the interface went away) ends nothing: the next poll tries again
        // until the capture is stopped.
        if (pcap_dispatch(m_handle->pcap, -1, deliver, reinterpret_cast<u_char*>(this)) < 0 ||
            (descriptor.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            poll(nullptr, 0, kPollMs);
    }
}

}  // namespace platform
