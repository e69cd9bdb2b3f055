// The Psion scanner SDK (MdsdkCpp2005.dll, or PtxSdkCpp.dll) as this build of the
// program binds it: C++ functions of the namespace PsionTeklogix::Scanner, looked up by
// their decorated export names (kPsionSdk... below), and the receiver interface the SDK
// calls from a thread of its own with scan results and failures. Any SDK function may
// throw. Shared by the driver and by any library that stands in for the vendor's.
#pragma once

#include <cstdint>
#include <string>

namespace PsionTeklogix {
namespace Scanner {

// What the SDK hands the receiver for a scan.
struct ScanResult {
    int32_t result = 0;  // 0: a barcode was read
    std::u16string text;
    int32_t symbology = 0;
};

// What the SDK hands the receiver for a failed scan: the failure code first.
struct ScanFailure {
    int32_t code = 0;
};

class ScannedDataReceiver {
public:
    virtual void OnScannedData(const ScanResult* result) = 0;
    virtual void OnTriggerPressed() = 0;
    virtual void OnTriggerReleased() = 0;
    virtual void OnScannerConfigured() = 0;
    virtual void OnScanFailed(const ScanFailure* failure) = 0;
    virtual ~ScannedDataReceiver() = default;
};

bool ScannerSupported();
void Scan();
void RegisterWithScanner(ScannedDataReceiver* receiver);
void DeregisterWithScanner(ScannedDataReceiver* receiver);
bool InternalScannerPresent();
bool ExternalScannerPresent();
bool ScannerEnabled();
void SetScannerEnabled(bool enabled);
// A setting name as a string of 16-bit units, or (older builds) of wchar_t.
int GetIntegerSetting(std::u16string name);
int GetIntegerSetting(std::wstring name);
void ApplySettingChanges();
void SetIntegerSetting(std::u16string name, int value);
void SetIntegerSetting(std::wstring name, int value);

}  // namespace Scanner
}  // namespace PsionTeklogix

// The decorated export names of the functions above, as this build's compiler gives them.
inline constexpr const char* kPsionSdkScannerSupported = "_ZN13PsionTeklogix7Scanner16ScannerSupportedEv";
inline constexpr const char* kPsionSdkScan = "_ZN13PsionTeklogix7Scanner4ScanEv";
inline constexpr const char* kPsionSdkRegisterWithScanner =
    "_ZN13PsionTeklogix7Scanner19RegisterWithScannerEPNS0_19ScannedDataReceiverE";
inline constexpr const char* kPsionSdkDeregisterWithScanner =
    "_ZN13PsionTeklogix7Scanner21DeregisterWithScannerEPNS0_19ScannedDataReceiverE";
inline constexpr const char* kPsionSdkInternalScannerPresent = "_ZN13PsionTeklogix7Scanner22InternalScannerPresentEv";
inline constexpr const char* kPsionSdkExternalScannerPresent = "_ZN13PsionTeklogix7Scanner22ExternalScannerPresentEv";
inline constexpr const char* kPsionSdkScannerEnabled = "_ZN13PsionTeklogix7Scanner14ScannerEnabledEv";
inline constexpr const char* kPsionSdkSetScannerEnabled = "_ZN13PsionTeklogix7Scanner17SetScannerEnabledEb";
inline constexpr const char* kPsionSdkGetIntegerSetting16 =
    "_ZN13PsionTeklogix7Scanner17GetIntegerSettingENSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEE";
inline constexpr const char* kPsionSdkGetIntegerSettingWide =
    "_ZN13PsionTeklogix7Scanner17GetIntegerSettingENSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEE";
inline constexpr const char* kPsionSdkApplySettingChanges = "_ZN13PsionTeklogix7Scanner19ApplySettingChangesEv";
inline constexpr const char* kPsionSdkSetIntegerSetting16 =
    "_ZN13PsionTeklogix7Scanner17SetIntegerSettingENSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEEi";
inline constexpr const char* kPsionSdkSetIntegerSettingWide =
    "_ZN13PsionTeklogix7Scanner17SetIntegerSettingENSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEEi";
