// Device identification from the platform's hardware identifier record and its
// application-specific identifier, the CRC-32 check, and the build identification text.
#include "runtime/DeviceIdentity.h"

#include "foundation/Digest.h"
#include "foundation/HexText.h"
#include "platform/Device.h"
#include "platform/DeviceSettings.h"

#include <algorithm>

namespace {

// The build's application data: 64 printable ASCII characters, one byte each. Changing
// it changes every device's application-specific identifier, so it must stay as it is.
constexpr char16_t kBuiltInApplicationData[] =
    u"Qv7#kD2p!Lm9@xR4$zT8^wN1&bF6*hJ3(cS5)gY0-eU+aK=oV[iM]qP{tX}rW;Z/";
static_assert(std::size(kBuiltInApplicationData) == 65, "the application data is 64 characters");

// The record's header: total size, preset offset, preset length, platform offset,
// platform length, each 32-bit little-endian.
constexpr size_t kRecordHeaderSize = 20;

uint32_t RecordField(const std::vector<uint8_t>& record, size_t at)
{
    return static_cast<uint32_t>(record[at]) | static_cast<uint32_t>(record[at + 1]) << 8 |
           static_cast<uint32_t>(record[at + 2]) << 16 | static_cast<uint32_t>(record[at + 3]) << 24;
}

// The part of the record's hexadecimal text from twice the offset, twice the length
// long; clamped to the text (a part that lies outside the record is cut short).
CString CutPart(const CString& hex, uint32_t offset, uint32_t length)
{
    const uint64_t start = std::min<uint64_t>(uint64_t{offset} * 2, static_cast<uint64_t>(hex.GetLength()));
    const uint64_t count = std::min<uint64_t>(uint64_t{length} * 2, static_cast<uint64_t>(hex.GetLength()) - start);
    return hex.Mid(static_cast<int>(start), static_cast<int>(count));
}

CString WithCheck(CString text)
{
    text.MakeUpper();
    return text + u"-" + Crc32HexOfText(text);
}

}  // namespace

DeviceIdSources PlatformDeviceIdSources()
{
    return DeviceIdSources{
        [](std::vector<uint8_t>& record) { return platform::GetHardwareDeviceId(record); },
        [](const std::vector<uint8_t>& data, uint32_t version, std::vector<uint8_t>& id) {
            return platform::GetDeviceUniqueId(data, version, id);
        },
    };
}

CString DeviceIdApplicationData()
{
    const CString configured = platform::GetDeviceSetting(u"Keys", u"DeviceIdApplicationData");
    return configured.IsEmpty() ? CString(kBuiltInApplicationData) : configured;
}

bool ReadHardwareIdParts(const DeviceIdSources& sources, CString& presetId, CString& platformId)
{
    presetId.Empty();
    platformId.Empty();
    std::vector<uint8_t> record;
    if (!sources.hardwareId || !sources.hardwareId(record) || record.size() < kRecordHeaderSize)
        return false;
    const CString hex = BytesToHex(record.data(), static_cast<int>(record.size()));
    presetId = CutPart(hex, RecordField(record, 4), RecordField(record, 8));
    platformId = CutPart(hex, RecordField(record, 12), RecordField(record, 16));
    return true;
}

CString GetDeviceUniqueIdText()
{
    return GetDeviceUniqueIdText(PlatformDeviceIdSources());
}

CString GetDeviceUniqueIdText(const DeviceIdSources& sources)
{
    if (!sources.uniqueId)
        return CString();
    const CString data = DeviceIdApplicationData();
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(data.GetLength()));
    for (char16_t unit : data.View())
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    std::vector<uint8_t> id;
    if (!sources.uniqueId(bytes, 1, id) || id.empty())
        return CString();
    return BytesToHex(id.data(), static_cast<int>(id.size()));
}

CString GetDeviceIdText(const CString& version)
{
    return GetDeviceIdText(version, PlatformDeviceIdSources());
}

CString GetDeviceIdText(const CString& version, const DeviceIdSources& sources)
{
    CString presetId;
    CString platformId;
    if (version.Left(3) == u"2.4") {
        if (!ReadHardwareIdParts(sources, presetId, platformId))
            return CString();
        return WithCheck(presetId + u"-" + platformId);
    }
    const CString uniqueId = GetDeviceUniqueIdText(sources);
    if (!uniqueId.IsEmpty())
        return WithCheck(u"01-" + uniqueId);
    if (!ReadHardwareIdParts(sources, presetId, platformId))
        return CString();
    return WithCheck(u"02-" + presetId);
}

CString BuildIdentificationText(const CString& deviceId)
{
    return CString::Formatted(u"%c%03d", kIdentificationMark, deviceId.GetLength()) + deviceId + kBuildVersionText;
}
