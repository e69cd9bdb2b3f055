// Bluetooth serial-port sockets: the kernel's RFCOMM sockets, the serial-port service's
// channel read from the device's service records (BlueZ's SDP client), and the devices
// of BlueZ; or the stand-in over the endpoints the device settings map addresses to (a
// TCP connect for "host:port", or the tty opened raw and put in the socket's place), the
// devices in range read from the settings and the pairings made during the run.
#include "platform/BluetoothSockets.h"

#include "platform/BluezStack.h"
#include "platform/DeviceSettings.h"
#include "platform/LastError.h"
#include "platform/LastErrorDetail.h"
#include "platform/SystemLibrary.h"
#include "platform/NumberSetting.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/rfcomm.h>
#include <bluetooth/sdp.h>
#include <bluetooth/sdp_lib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace platform {
namespace {

constexpr int kDefaultInquirySeconds = 10;
constexpr int kLongestInquirySeconds = 60;
// The most devices the stand-in's list of devices in range may name.
constexpr int64_t kMostStandInDevices = 1000;

// The address family the socket was made in (AF_BLUETOOTH for RFCOMM), -1 for none.
int SocketFamily(Socket socket)
{
    int family = -1;
    socklen_t length = sizeof family;
    if (::getsockopt(socket, SOL_SOCKET, SO_DOMAIN, &family, &length) != 0)
        return -1;
    return family;
}

// BlueZ's service-record client, bound at the first connection that looks up a channel.
#define QCLIENT_BLUETOOTH_FUNCTIONS(F)                                                                                 \
    F(sdp_connect) F(sdp_close) F(sdp_uuid16_create) F(sdp_list_append) F(sdp_list_free)                               \
    F(sdp_service_search_attr_req) F(sdp_get_access_protos) F(sdp_get_proto_port) F(sdp_record_free)
QCLIENT_SYSTEM_LIBRARY(BluetoothLibrary, Bluetooth, "libbluetooth.so.3", QCLIENT_BLUETOOTH_FUNCTIONS)

// The kernel's form of a 48-bit address: least significant byte first.
bdaddr_t DeviceAddress(uint64_t address)
{
    bdaddr_t device{};
    for (int i = 0; i < 6; ++i)
        device.b[i] = static_cast<uint8_t>(address >> (8 * i));
    return device;
}

// What the device's service records tell: the RFCOMM channel of its serial-port
// service, or 0 with the socket error that says why.
struct ChannelAnswer {
    uint8_t channel = 0;
    uint32_t error = 0;
};

// Reads the service records: BlueZ's client connects and asks on blocking sockets, so
// this runs on a worker of its own (SerialPortChannel).
ChannelAnswer ReadSerialPortChannel(const BluetoothLibrary* bluetooth, uint64_t address)
{
    bdaddr_t local{};
    bdaddr_t remote = DeviceAddress(address);
    sdp_session_t* session = bluetooth->sdp_connect(&local, &remote, SDP_RETRY_IF_BUSY);
    if (session == nullptr)
        return {0, SocketErrorFromErrno(errno)};
    uuid_t serialPort;
    bluetooth->sdp_uuid16_create(&serialPort, SERIAL_PORT_SVCLASS_ID);
    sdp_list_t* search = bluetooth->sdp_list_append(nullptr, &serialPort);
    uint32_t range = 0x0000FFFF;
    sdp_list_t* attributes = bluetooth->sdp_list_append(nullptr, &range);
    sdp_list_t* records = nullptr;
    int channel = 0;
    int error = 0;
    if (bluetooth->sdp_service_search_attr_req(session, search, SDP_ATTR_REQ_RANGE, attributes, &records) != 0)
        error = errno != 0 ? errno : EIO;
    for (sdp_list_t* item = records; item != nullptr; item = item->next) {
        auto* record = static_cast<sdp_record_t*>(item->data);
        sdp_list_t* protocols = nullptr;
        if (channel <= 0 && bluetooth->sdp_get_access_protos(record, &protocols) == 0) {
            channel = bluetooth->sdp_get_proto_port(protocols, RFCOMM_UUID);
            for (sdp_list_t* sequence = protocols; sequence != nullptr; sequence = sequence->next)
                bluetooth->sdp_list_free(static_cast<sdp_list_t*>(sequence->data), nullptr);
            bluetooth->sdp_list_free(protocols, nullptr);
        }
        bluetooth->sdp_record_free(record);
    }
    bluetooth->sdp_list_free(records, nullptr);
    bluetooth->sdp_list_free(search, nullptr);
    bluetooth->sdp_list_free(attributes, nullptr);
    bluetooth->sdp_close(session);
    if (channel <= 0 || channel > 30) {
        // The device answers but offers no serial-port service: nothing listens there.
        return {0, error != 0 ? SocketErrorFromErrno(error) : kWsaEConnRefused};
    }
    return {static_cast<uint8_t>(channel), 0};
}

// What a channel look-up's worker and its caller share; the last of the two to let go
// frees it, so a worker that outlives the caller's bound still has its signal.
struct ChannelLookup {
    int done = -1;                    // an eventfd the worker signals when it has answered
    std::atomic<uint64_t> answer{0};  // bits 32-39: the channel; low 32 bits: the error
    ~ChannelLookup()
    {
        if (done >= 0)
            ::close(done);
    }
};

// The RFCOMM channel of the device's serial-port service, from its service records;
// 0 with the socket error as the last error when the records cannot be read or name none.
// A device out of range or one that never answers takes BlueZ's client long: the page
// waits for its worker through the serving wait, up to the bound of a peer's wait, and
// the run's end ends the wait.
uint8_t SerialPortChannel(uint64_t address)
{
    const BluetoothLibrary* bluetooth = Bluetooth();
    if (bluetooth == nullptr) {
        // A host without BlueZ's library reads no service records, as one without Bluetooth.
        SetLastError(SocketErrorFromErrno(EAFNOSUPPORT));
        return 0;
    }
    auto lookup = std::make_shared<ChannelLookup>();
    lookup->done = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (lookup->done < 0) {
        SetLastSocketErrorFromErrno();
        return 0;
    }
    try {
        std::thread([lookup, bluetooth, address] {
            const ChannelAnswer answer = ReadSerialPortChannel(bluetooth, address);
            lookup->answer.store(uint64_t{answer.channel} << 32 | answer.error, std::memory_order_release);
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(lookup->done, &one, sizeof one);
        }).detach();
    } catch (const std::system_error&) {
        SetLastError(kWsaENoBufs);
        return 0;
    }
    const int ready = WaitSocketReady(lookup->done, false, PeerWaitBoundMs());
    if (ready < 0)
        return 0;  // the wait's own error (the run's end among them)
    if (ready == 0) {
        SetLastError(kWsaETimedOut);
        return 0;
    }
    const uint64_t answer = lookup->answer.load(std::memory_order_acquire);
    const auto channel = static_cast<uint8_t>(answer >> 32);
    if (channel == 0)
        SetLastError(static_cast<uint32_t>(answer));
    return channel;
}

int ConnectRfcomm(Socket socket, uint64_t address)
{
    const uint8_t channel = SerialPortChannel(address);
    if (channel == 0)
        return -1;
    sockaddr_rc target{};
    target.rc_family = AF_BLUETOOTH;
    target.rc_bdaddr = DeviceAddress(address);
    target.rc_channel = channel;
    return ConnectSocket(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target);
}

int InquirySeconds()
{
    return static_cast<int>(NumberSetting(CString(kBluetoothSection), CString(u"InquirySeconds"),
                                          kDefaultInquirySeconds, 0, kLongestInquirySeconds));
}

// ---- The stand-in -----------------------------------------------------------------------

// "host:port" with a port of 1 to 65535; false for anything else.
bool SplitEndpoint(const std::string& endpoint, std::string& host, uint16_t& port)
{
    const size_t colon = endpoint.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= endpoint.size())
        return false;
    unsigned long value = 0;
    for (size_t i = colon + 1; i < endpoint.size(); ++i) {
        if (endpoint[i] < '0' || endpoint[i] > '9' || (value = value * 10 + static_cast<unsigned long>(endpoint[i] - '0')) > 65535)
            return false;
    }
    if (value == 0)
        return false;
    host = endpoint.substr(0, colon);
    port = static_cast<uint16_t>(value);
    return true;
}

int ConnectToTty(Socket socket, const std::string& path)
{
    const int tty = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        SetLastSocketErrorFromErrno();
        return -1;
    }
    termios state{};
    if (::tcgetattr(tty, &state) == 0) {
        ::cfmakeraw(&state);
        state.c_cflag |= CLOCAL | CREAD;
        state.c_cc[VMIN] = 1;
        state.c_cc[VTIME] = 0;
        ::tcsetattr(tty, TCSANOW, &state);
    }
    // The caller keeps its descriptor number: the tty takes the socket's place.
    const bool placed = ::dup3(tty, socket, O_CLOEXEC) == socket;
    if (!placed)
        SetLastSocketErrorFromErrno();
    ::close(tty);
    return placed ? 0 : -1;
}

std::mutex g_pairingLock;
std::set<uint64_t> g_pairedAddresses;       // authenticated by a connect of this run
std::set<Socket> g_authenticatingSockets;  // asked for authentication, not connected yet

// The 48-bit address of 12 hexadecimal digits, ":" and "-" skipped; false for any other text.
bool ParseAddress(const CString& text, uint64_t& address)
{
    address = 0;
    int digits = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text[i];
        if (c == u':' || c == u'-')
            continue;
        int value = 0;
        if (c >= u'0' && c <= u'9')
            value = c - u'0';
        else if (c >= u'a' && c <= u'f')
            value = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            value = c - u'A' + 10;
        else
            return false;
        address = address << 4 | static_cast<uint64_t>(value);
        ++digits;
    }
    return digits == 12;
}

// The devices of the settings; false when the device has no radio.
bool ReadDevicesInRange(std::vector<BluetoothDevice>& devices)
{
    const CString section(kBluetoothDevicesSection);
    if (GetDeviceSetting(section, CString(u"Count")).IsEmpty())
        return false;
    const int count = static_cast<int>(NumberSetting(section, CString(u"Count"), 0, 0, kMostStandInDevices));
    std::lock_guard lock(g_pairingLock);
    for (int i = 1; i <= count; ++i) {
        const CString entry = GetDeviceSetting(section, CString(u"Device") + CString(std::to_string(i)));
        const int first = entry.Find(u',');
        const int second = first < 0 ? -1 : entry.Find(u',', first + 1);
        BluetoothDevice device;
        CString addressText = first < 0 ? entry : entry.Left(first);
        if (!ParseAddress(addressText.Trim(), device.address))
            continue;  // not a device the radio can name
        if (first >= 0) {
            CString flag = second < 0 ? entry.Mid(first + 1) : entry.Mid(first + 1, second - first - 1);
            device.authenticated = flag.Trim() == CString(u"1");
        }
        if (second >= 0)
            device.name = entry.Mid(second + 1);
        device.authenticated = device.authenticated || g_pairedAddresses.count(device.address) != 0;
        devices.push_back(device);
    }
    return true;
}

bool IsInRange(uint64_t address)
{
    std::vector<BluetoothDevice> devices;
    if (!ReadDevicesInRange(devices))
        return false;
    for (const BluetoothDevice& device : devices)
        if (device.address == address)
            return true;
    return false;
}

}  // namespace

std::string BluetoothAddressText(uint64_t address, bool withColons)
{
    char text[20];
    const auto byte = [&](int index) { return static_cast<unsigned>((address >> (8 * (5 - index))) & 0xFF); };
    if (withColons)
        std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", byte(0), byte(1), byte(2), byte(3), byte(4), byte(5));
    else
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", byte(0), byte(1), byte(2), byte(3), byte(4), byte(5));
    return text;
}

bool BluetoothStandInChosen()
{
    return GetDeviceSetting(CString(kBluetoothSection), CString(u"Stack")).CompareNoCase(CString(u"StandIn")) == 0;
}

Socket CreateBluetoothSocket()
{
    if (!BluetoothStandInChosen()) {
        const Socket socket = ::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_CLOEXEC, BTPROTO_RFCOMM);
        if (socket < 0) {
            SetLastSocketErrorFromErrno();
            return kInvalidSocket;
        }
        return socket;
    }
    // An IPv4 stream socket stands in; a tty endpoint replaces it at the connect.
    const Socket socket = CreateTcpSocket();
    if (socket != kInvalidSocket) {
        std::lock_guard lock(g_pairingLock);
        g_authenticatingSockets.erase(socket);  // a number reused from a closed socket
    }
    return socket;
}

namespace {

int ConnectToEndpoint(Socket socket, uint64_t address)
{
    const CString section(kBluetoothPortsSection);
    CString mapped = GetDeviceSetting(section, CString(BluetoothAddressText(address, false)));
    if (mapped.IsEmpty())
        mapped = GetDeviceSetting(section, CString(BluetoothAddressText(address, true)));
    const std::string endpoint = mapped.ToUtf8();
    if (endpoint.empty()) {
        // No device answers the page for this address.
        SetLastError(kWsaETimedOut);
        return -1;
    }
    if (endpoint[0] == '/')
        return ConnectToTty(socket, endpoint);
    std::string host;
    uint16_t port = 0;
    uint32_t ipv4 = 0;
    if (!SplitEndpoint(endpoint, host, port) || (::inet_pton(AF_INET, host.c_str(), &ipv4) != 1 && !LookUpIpv4Host(host, ipv4))) {
        SetLastError(kWsaEHostUnreach);
        return -1;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = ipv4;
    target.sin_port = htons(port);
    return ConnectSocket(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target);
}

}  // namespace

int ConnectBluetoothSocket(Socket socket, uint64_t address)
{
    if (SocketFamily(socket) == AF_BLUETOOTH)
        return ConnectRfcomm(socket, address);
    bool authenticate = false;
    {
        std::lock_guard lock(g_pairingLock);
        authenticate = g_authenticatingSockets.erase(socket) != 0;
    }
    if (authenticate && !IsInRange(address)) {
        SetLastError(kWsaETimedOut);  // the page to the device goes unanswered
        return -1;
    }
    const int result = ConnectToEndpoint(socket, address);
    if (result == 0 && authenticate) {
        std::lock_guard lock(g_pairingLock);
        g_pairedAddresses.insert(address);
    }
    return result;
}

bool SetBluetoothAuthentication(Socket socket)
{
    if (socket == kInvalidSocket) {
        SetLastError(kWsaENotSock);
        return false;
    }
    if (SocketFamily(socket) == AF_BLUETOOTH) {
        const int mode = RFCOMM_LM_AUTH;
        if (::setsockopt(socket, SOL_RFCOMM, RFCOMM_LM, &mode, sizeof mode) != 0) {
            SetLastSocketErrorFromErrno();
            return false;
        }
        return true;
    }
    std::lock_guard lock(g_pairingLock);
    g_authenticatingSockets.insert(socket);
    return true;
}

void ForgetBluetoothPairings()
{
    std::lock_guard lock(g_pairingLock);
    g_pairedAddresses.clear();
    g_authenticatingSockets.clear();
}

int BluetoothDeviceLookup::Begin(bool flushCache)
{
    m_devices.clear();
    m_next = 0;
    m_reason.clear();
    if (!BluetoothStandInChosen()) {
        std::vector<BluezDevice> found;
        if (ListBluezDevices(flushCache, InquirySeconds(), found, m_reason) != BluezProblem::None) {
            m_open = false;
            SetLastError(kWsaServiceNotFound);
            SetLastErrorDetail(CString::FromUtf8(m_reason));
            return kBluetoothLookupFailed;
        }
        for (const BluezDevice& device : found)
            m_devices.push_back(BluetoothDevice{device.address, device.name, device.paired});
        m_open = true;
        return 0;
    }
    m_open = ReadDevicesInRange(m_devices);
    if (!m_open) {
        SetLastError(kWsaServiceNotFound);
        return kBluetoothLookupFailed;
    }
    return 0;
}

bool BluetoothDeviceLookup::Next(BluetoothDevice& device)
{
    if (!m_open || m_next >= m_devices.size()) {
        SetLastError(kWsaNoMoreResults);
        return false;
    }
    device = m_devices[m_next++];
    return true;
}

void BluetoothDeviceLookup::End()
{
    m_devices.clear();
    m_next = 0;
    m_open = false;
}

}  // namespace platform
