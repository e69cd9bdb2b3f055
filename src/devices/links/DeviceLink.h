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

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace links {

// The message a delivered text arrives with (WM_USER + 23); lParam is the text.
constexpr uint32_t kDeviceLinkMessage = 1047;

enum DeviceLinkTransport : int32_t { kTransportNone = 0, kTransportPort = 1, kTransportBluetooth = 2, kTransportTcp = 3 };

// Splits `pending` at the terminator: every complete message is handed to `deliver` in
// order and removed; an incomplete rest stays. An empty terminator makes the whole
// pending text (when not empty) one message.
template <typename Deliver>
void CutMessages(CString& pending, const CString& terminator, Deliver&& deliver)
{
    if (pending.IsEmpty())
        return;
    if (terminator.IsEmpty()) {
        deliver(pending);
        pending = CString();
        return;
    }
    int at;
    while ((at = pending.Find(terminator)) >= 0) {
        deliver(pending.Left(at));
        pending = pending.Mid(at + terminator.GetLength());
    }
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
};

}  // namespace links
