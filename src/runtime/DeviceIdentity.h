// The device identification text that the device gives the synchronisation server and
// projects: computed from the platform's identifiers each time it is asked for, never
// stored, with a CRC-32 check appended. Also the build identification text that the
// application state sends to the server. Nothing here reports a failure: without an
// identifier the texts are empty.
#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <functional>
#include <vector>

// The version text that the application state, the server link and the server
// connection pool pass; versions beginning with "2.4" ask for the hardware form.
constexpr char16_t kDeviceIdVersion[] = u"3.0.0";
// The build's version text at the end of the identification text.
constexpr char16_t kBuildVersionText[] = u"V4.0.0 2020-01-27";
// Leads the identification text.
constexpr char16_t kIdentificationMark = u'\u0006';

// Where the identifiers come from: the platform's hardware identifier record and its
// application-specific identifier (see platform/Device.h). Tests replace them.
struct DeviceIdSources {
    std::function<bool(std::vector<uint8_t>& record)> hardwareId;
    std::function<bool(const std::vector<uint8_t>& applicationData, uint32_t version, std::vector<uint8_t>& id)>
        uniqueId;
};
// The platform's own sources.
DeviceIdSources PlatformDeviceIdSources();

// The application data handed to the platform for the application-specific
// identifier: a fixed text of 64 printable characters, the setting
// "DeviceIdApplicationData" of the device settings' "Keys" section when present, else
// the build's own value. A secret of the build: never log it.
CString DeviceIdApplicationData();

// The two parts of the hardware identifier in upper-case hexadecimal, cut from the
// hexadecimal text of the whole record at twice each part's offset, twice its length
// long. False when the record cannot be read or is shorter than its header.
bool ReadHardwareIdParts(const DeviceIdSources& sources, CString& presetId, CString& platformId);

// The application-specific identifier as two hexadecimal digits per byte, or the
// empty text when the platform offers none.
CString GetDeviceUniqueIdText();
CString GetDeviceUniqueIdText(const DeviceIdSources& sources);

// The device identification text, all hexadecimal digits upper case:
// version "2.4..." : preset id + "-" + platform id + "-" + check;
// other versions   : "01-" + application-specific id + "-" + check, or, without that
//                    identifier, "02-" + preset id + "-" + check;
// the check is the CRC-32 text of everything before its dash. Empty when the needed
// identifier cannot be read.
CString GetDeviceIdText(const CString& version);
CString GetDeviceIdText(const CString& version, const DeviceIdSources& sources);

// U+0006, the identifier's length in (at least) three digits, the identifier and the
// build's version text.
CString BuildIdentificationText(const CString& deviceId);
