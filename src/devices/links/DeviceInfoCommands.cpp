// The system, screen and Wi-Fi information commands: the platform kind, system version
// and processor kind of the host (310; a Linux host is platform kind 0, an x86-64 or
// ARM64 processor kind 0: the handheld family's tables do not name them), the screen
// metrics (233), and the signal strength of the first wireless adapter that answers
// with its quality level (416), read through the network drivers "NDS0:" and "UIO1:".
#include "devices/links/NetCommandFields.h"
#include "devices/links/NetCommands.h"
#include "devices/links/vendor/NetworkDrivers.h"
#include "foundation/Conversions.h"
#include "foundation/Tokenizer.h"
#include "pages/CMyFormDlg.h"
#include "platform/Device.h"
#include "platform/DriverHost.h"
#include "platform/ui/Screen.h"
#include "runtime/AppState.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

namespace links {
namespace {

// Only these three ids are told apart; PlatformKind answers "0" for any other platformId.
constexpr uint32_t kPlatformWindows = 1;
constexpr uint32_t kPlatformNt = 2;
constexpr uint32_t kPlatformCe = 3;

// Counted in UTF-16 units with the ending zero, so the joined list holds at most 1023 units; the
// size below is in bytes, and 2048 of them are 1024 units.
constexpr int kAdapterListCapacity = 1024;
constexpr uint32_t kAdapterNamesBytes = 2048;

// Adapters that are no wireless network card.
constexpr const char16_t* kExcludedAdapters[] = {u"ASYNCMAC1", u"IRSIR1", u"L2TP1",     u"PPTP1",
                                                 u"RNDISFN1",  u"WWAN1",  u"XSC1_IRDA1"};

// Each test relies on the ones before it: past the third only platform 3 remains, and past the
// fourth only its PocketPC devices, which the version then splits. Platform 3 with PocketPC and
// version 5.2 gives "6"; with another device type it gives "3" whatever the version.
CString PlatformKind(const platform::OsVersion& version)
{
    if (version.platformId == kPlatformWindows)
        return u"1";
    if (version.platformId == kPlatformNt)
        return u"2";
    if (version.platformId != kPlatformCe)
        return u"0";
    if (platform::GetPlatformType().CompareNoCase(u"PocketPC") != 0)
        return u"3";
    if (version.major == 4)
        return u"4";
    if (version.major == 5 && version.minor == 1)
        return u"5";
    if (version.major == 5 && version.minor == 2)
        return u"6";
    // A PocketPC of another version, such as 5.0 or 6.1, shares "0" with the unknown platforms.
    return u"0";
}

CString ProcessorKind(const platform::ProcessorInfo& processor)
{
    switch (processor.architecture) {
    case platform::kProcessorArchitectureIntel: return u"4";
    case platform::kProcessorArchitectureMips: return u"5";
    // This is the only architecture whose level counts; a level other than 3 or 4 falls back to
    // "0".
    case platform::kProcessorArchitectureShx: return processor.level == 3 ? u"6" : processor.level == 4 ? u"7" : u"0";
    case platform::kProcessorArchitectureArm: return u"8";
    default: return u"0";
    }
}

// The tests must stay in rising order, since each one gives only the upper bound of its band, and
// that bound belongs to the band: -82 gives 1, -81 gives 2, -68 gives 3 and -67 gives 4. Outside
// -90 to -1 the level is 0, which also covers the strength of 0 that CmdWifiSignal keeps when no
// adapter answers.
int32_t QualityLevel(int32_t strength)
{
    if (strength >= 0 || strength < -90)
        return 0;
    if (strength <= -82)
        return 1;
    if (strength <= -72)
        return 2;
    if (strength <= -68)
        return 3;
    if (strength <= -58)
        return 4;
    return 5;
}

// The wireless adapters of one command, read under the object's lock.
class WirelessAdapters {
public:
    bool GetAdapterNames(char16_t* buffer, int capacity, int& length);

private:
    std::mutex m_lock;
};

// Turns the driver's run of zero-ended names into one comma-separated, zero-ended text. True with
// a length of 0 means that the driver answered but no name was left after the exclusions; false
// means that the driver could not be asked or the buffer is unusable.
bool WirelessAdapters::GetAdapterNames(char16_t* buffer, int capacity, int& length)
{
    // Set before any check, so that every failure leaves the caller a length of 0.
    length = 0;
    if (buffer == nullptr || capacity < 2)
        return false;
    std::lock_guard guard(m_lock);
    const platform::DeviceFileHandle device =
        platform::OpenDevice(u"NDS0:", platform::kGenericRead | platform::kGenericWrite,
                             platform::kFileShareRead | platform::kFileShareWrite);
    if (device == 0)
        return false;
    std::vector<char16_t> names(kAdapterNamesBytes / sizeof(char16_t), 0);
    uint32_t returned = 0;
    if (!platform::DeviceIoControl(device, IOCTL_NDIS_GET_ADAPTER_NAMES, nullptr, 0, names.data(), kAdapterNamesBytes,
                                   &returned)) {
        platform::CloseDevice(device);
        return false;
    }
    // The names are read only within what the driver wrote.
    const size_t units = std::min<size_t>(returned / sizeof(char16_t), names.size());
    CString list;
    size_t position = 0;
    // An empty name ends the list: A, zero, B, zero, zero becomes "A,B". The inner loop also stops
    // at units, so a last name without its zero is still taken whole.
    while (position < units && names[position] != 0) {
        size_t end = position;
        while (end < units && names[end] != 0)
            ++end;
        const CString name(std::u16string(names.data() + position, end - position));
        // The whole name must match, not its beginning: "WWAN1" is left out, "WWAN2" would stay.
        const bool excluded = std::any_of(std::begin(kExcludedAdapters), std::end(kExcludedAdapters),
                                          [&](const char16_t* other) { return name == other; });
        if (!excluded) {
            // The comma goes in only between kept names. An excluded first name must not leave an
            // empty item, because CmdWifiSignal stops at the first empty token.
            if (!list.IsEmpty())
                list += u',';
            list += name;
        }
        position = end + 1;
    }
    // One unit is kept for the ending zero; a longer list is cut there, even within a name.
    length = std::min(list.GetLength(), capacity - 1);
    std::copy_n(list.GetString(), length, buffer);
    buffer[length] = 0;
    platform::CloseDevice(device);
    return true;
}

// 0 with the strength; -1 when "UIO1:" cannot be opened; -2 when the query fails.
int GetWifiSignalStrength(const CString& adapter, int32_t* strength)
{
    const platform::DeviceFileHandle device = platform::OpenDevice(u"UIO1:", 0, 0);
    if (device == 0)
        return -1;
    // The query holds only a pointer to these characters, so this copy has to live until
    // DeviceIoControl has returned.
    const std::u16string name(adapter.GetString(), static_cast<size_t>(adapter.GetLength()));
    NDISUIO_QUERY_OID query{};
    query.Oid = OID_802_11_RSSI;
    query.ptcDeviceName = name.c_str();
    uint32_t returned = 0;
    // The same structure is input and output: the driver's answer is read from its Data
    // afterwards.
    const bool answered = platform::DeviceIoControl(device, IOCTL_NDISUIO_QUERY_OID_VALUE, &query, sizeof query,
                                                    &query, sizeof query, &returned);
    // A null strength also ends in -2, and the caller's value is written only together with result
    // 0.
    int result = -2;
    if (answered && strength != nullptr) {
        *strength = query.Data;
        result = 0;
    }
    platform::CloseDevice(device);
    return result;
}

}  // namespace

std::int32_t CmdSystemInfo(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    NetCommandFields fields(*page, args);
    // The references are all taken first, in parameter order; their index then decides which value
    // each receives.
    std::array<CString, 8> references;
    for (CString& reference : references)
        reference = fields.Reference();
    const platform::OsVersion version = platform::GetOsVersion();
    StoreValue(*page, references[0], PlatformKind(version), args);
    StoreValue(*page, references[1], IntToString(static_cast<int32_t>(version.major)), args);
    StoreValue(*page, references[2], IntToString(static_cast<int32_t>(version.minor)), args);
    StoreValue(*page, references[3], IntToString(static_cast<int32_t>(version.build)), args);
    StoreValue(*page, references[4], ProcessorKind(platform::GetProcessorInfo()), args);
    // The last three references receive an empty text in place of a value.
    for (size_t i = 5; i < references.size(); ++i)
        StoreRaw(*page, references[i], CString(), args);
    command_support::Succeed(args);
    return 0;
}

std::int32_t CmdScreenMetrics(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    NetCommandFields fields(*page, args);
    // The order here is the parameter order, because the loop takes one reference per value:
    // screen width, screen height, caption height, task bar height, scroll bar width.
    const int32_t values[] = {ui::GetSystemMetrics(ui::SM_CXSCREEN), ui::GetSystemMetrics(ui::SM_CYSCREEN),
                              page->appState->screen.captionHeight, page->appState->screen.taskBarHeight,
                              ui::GetSystemMetrics(ui::SM_CXVSCROLL)};
    for (const int32_t value : values)
        StoreValue(*page, fields.Reference(), IntToString(value), args);
    return 0;  // the error record stays as the previous command left it
}

std::int32_t CmdWifiSignal(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    NetCommandFields fields(*page, args);
    // Both references are taken before the drivers are asked; if the adapter list cannot be read,
    // neither is written.
    const CString strengthReference = fields.Reference();
    const CString levelReference = fields.Reference();
    WirelessAdapters adapters;
    std::array<char16_t, kAdapterListCapacity> buffer{};
    int length = 0;
    if (!adapters.GetAdapterNames(buffer.data(), kAdapterListCapacity, length)) {
        command_support::Fail(args, -1, u"Error retrieving wireless devices!", u"1.1391");
        return 0;
    }
    // Stays 0 when the list is empty or no adapter answers; the command then still succeeds and
    // stores "0" and "0".
    int32_t strength = 0;
    const CString list(std::u16string(buffer.data(), static_cast<size_t>(length)));
    if (!list.IsEmpty()) {
        Tokenizer names(list, u',');
        for (CString name = names.NextToken(); !name.IsEmpty(); name = names.NextToken()) {
            int32_t answer = 0;
            // The first adapter that answers decides, even if a later one has a stronger signal;
            // one that fails is passed over. An answer of -70 stores "-70" and level "3".
            if (GetWifiSignalStrength(name, &answer) == 0) {
                strength = answer;
                break;
            }
        }
    }
    StoreValue(*page, strengthReference, IntToString(strength), args);
    StoreValue(*page, levelReference, IntToString(QualityLevel(strength)), args);
    command_support::Succeed(args);
    return 0;
}

}  // namespace links
