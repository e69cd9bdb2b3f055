// The device link: reads a byte stream from a COM/LPT port, a Bluetooth serial-port
// connection or a TCP connection on its own reader thread, which reconnects after every
// loss, cuts the text into messages at a terminator and posts each, while delivery is
// on, to a window as message 1047 carrying the text.
#pragma once

#include "platform/CString.h"
#include "platform/SerialPort.h"
#include "platform/Sockets.h"
#include "platform/Threads.h"
#include "platform/ui/Types.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

namespace links {

// The message a delivered text arrives with (WM_USER + 23); lParam is the text.
constexpr uint32_t kDeviceLinkMessage = 1047;

enum DeviceLinkTransport : int32_t { kTransportNone = 0, kTransportPort = 1, kTransportBluetooth = 2, kTransportTcp = 3 };

// Splits `pending` at the terminator: every complete message is handed to `deliver` in
// order and removed; an incomplete rest stays. An empty terminator makes the whole
// pending text (when not empty) one message. The text is cut by position and shortened
// once, so a burst of many messages costs its length, not its length per message.
// `searched`, when given, is how much of `pending` an earlier call already looked at for
// a terminator (kept up to date here): the next call looks only at what came since.
template <typename Deliver>
void CutMessages(CString& pending, const CString& terminator, Deliver&& deliver, int* searched = nullptr)
{
    if (pending.IsEmpty())
        return;
    if (terminator.IsEmpty()) {
        deliver(pending);
        pending = CString();
        return;
    }
    const std::u16string_view text = pending.View();
    const std::u16string_view mark = terminator.View();
    size_t begin = 0;
    size_t from = searched != nullptr ? static_cast<size_t>(std::max(*searched, 0)) : 0;
    size_t at;
    while ((at = text.find(mark, std::min(from, text.size()))) != std::u16string_view::npos) {
        deliver(CString(text.substr(begin, at - begin)));
        begin = at + mark.size();
        from = begin;
    }
    if (begin > 0)
        pending = CString(text.substr(begin));
    // A terminator may begin in the last units and end in what comes next.
    if (searched != nullptr)
        *searched = std::max(pending.GetLength() - terminator.GetLength() + 1, 0);
}

// Whether a host text is a dotted IPv4 address (four non-empty decimal parts, each at
// most 255, split at the first three dots); the address in network order when it is.
bool ParseDottedAddress(const CString& host, uint32_t& networkAddress);

class DeviceLink {
public:
    DeviceLink();
    virtual ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Each returns 0 or a negative code with the reason in LastError().
    int32_t OpenComPort(const CString& portName, int32_t baudRate, int32_t dataBits, int32_t stopBits,
                        const CString& parity, bool parallel, const CString& terminator, bool deferred,
                        int32_t attempts);
    int32_t OpenBluetooth(const CString& address, const CString& terminator, bool deferred, int32_t attempts);
    int32_t OpenTcp(const CString& host, int32_t port, const CString& terminator, bool deferred);
    int32_t StartDelivery(ui::HWND window, const CString& targetReference);
    int32_t StopDelivery();
    int32_t Close();

    CString LastError() const;
    CString TargetReference() const;
    bool IsConnected() const { return m_connected.load(); }
    bool IsDelivering() const { return m_delivering.load(); }
    int32_t Transport() const { return m_transport.load(); }
    // The port name recorded by the last COM/LPT open.
    CString PortName() const;

private:
    int32_t OpenPort(bool deferred, int32_t attempts);
    int32_t ConnectBluetooth(int32_t attempts);
    int32_t ConnectTcp();
    int32_t StartReader();
    void SetLastError(const CString& text);
    void ReaderLoop();
    CString Read();
    CString ReadCom();
    CString ReadSocket();
    void DropSocket();
    // A connect that Close can interrupt: the socket is made known before it connects
    // (false, and nothing made known, once the link is stopping) and forgotten after.
    bool BeginConnect(platform::Socket socket);
    void EndConnect();
    void PostText(const CString& text);

    mutable std::mutex m_mutex;  // the texts and the delivery window
    CString m_lastError;
    CString m_targetReference;
    ui::HWND m_window{};
    CString m_terminator;
    CString m_portName;
    CString m_bluetoothAddress;
    CString m_tcpHost;
    int32_t m_tcpPort = 0;
    int32_t m_baudRate = 0;
    int32_t m_dataBits = 0;
    int32_t m_stopBits = 0;
    CString m_parity;
    bool m_parallel = false;

    std::unique_ptr<platform::SerialPort> m_port;  // used by the opener, then by the reader
    std::mutex m_socketMutex;  // closing the socket against shutting it down
    std::atomic<platform::Socket> m_socket{platform::kInvalidSocket};
    platform::Socket m_connecting = platform::kInvalidSocket;  // under m_socketMutex
    std::atomic<int32_t> m_transport{kTransportNone};
    std::atomic<bool> m_delivering{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_connected{false};
    std::unique_ptr<platform::Thread> m_reader;
    // The link's texts waiting in the window's queue; shared with the texts themselves,
    // which may outlive the link.
    std::shared_ptr<std::atomic<int>> m_waitingTexts = std::make_shared<std::atomic<int>>(0);
};

}  // namespace links
