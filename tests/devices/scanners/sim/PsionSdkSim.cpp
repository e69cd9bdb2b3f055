// A stand-in for the Psion scanner SDK, built twice: as MdsdkCpp2005 (settings named by
// 16-bit strings) and, with SIM_WIDE_SETTINGS, as PtxSdkCpp (settings named by wchar_t
// strings only). Scans and the outcome of a soft scan reach the registered receiver from
// the library's own thread. `Sim_` controls make a function throw on its next call, set
// what the scanner reports and read the call log.
#include "SimSupport.h"

#include "devices/scanners/vendor/PsionSdk.h"

#include <stdexcept>

namespace {

using PsionTeklogix::Scanner::ScanFailure;
using PsionTeklogix::Scanner::ScannedDataReceiver;
using PsionTeklogix::Scanner::ScanResult;

sim::Library g_library;
std::mutex g_lock;
ScannedDataReceiver* g_receiver = nullptr;
bool g_supported = true;
bool g_internal = true;
bool g_external = false;
bool g_enabled = false;
std::map<std::u16string, int> g_settings;
// The outcome of the next soft scan: 0 none, 1 data, 2 failure.
int g_softKind = 0;
ScanResult g_softResult;
int32_t g_softFailure = 0;

std::string Narrow(const std::u16string& text)
{
    std::string value;
    for (char16_t unit : text)
        value.push_back(unit < 128 ? static_cast<char>(unit) : '?');
    return value;
}

// Logs the call and throws when a failure is armed for it.
void Call(const char* name, const std::string& arguments = "")
{
    g_library.Log(std::string(name) + "(" + arguments + ")");
    if (g_library.TakeFailure(name))
        throw std::runtime_error(name);
}

ScannedDataReceiver* Receiver()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_receiver;
}

int GetSetting(const std::u16string& name)
{
    Call("GetIntegerSetting", Narrow(name));
    std::lock_guard<std::mutex> guard(g_lock);
    const auto found = g_settings.find(name);
    if (found == g_settings.end())
        throw std::runtime_error("no such setting");
    return found->second;
}

void SetSetting(const std::u16string& name, int value)
{
    Call("SetIntegerSetting", Narrow(name) + "," + std::to_string(value));
    std::lock_guard<std::mutex> guard(g_lock);
    g_settings[name] = value;
}

}  // namespace

namespace PsionTeklogix {
namespace Scanner {

bool ScannerSupported()
{
    Call("ScannerSupported");
    return g_supported;
}

void Scan()
{
    Call("Scan");
    g_library.RunOnWorker([] {
        int kind = 0;
        ScanResult result;
        ScanFailure failure;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            kind = g_softKind;
            result = g_softResult;
            failure.code = g_softFailure;
            g_softKind = 0;
        }
        ScannedDataReceiver* receiver = Receiver();
        if (receiver == nullptr)
            return;
        if (kind == 1)
            receiver->OnScannedData(&result);
        else if (kind == 2)
            receiver->OnScanFailed(&failure);
    });
}

void RegisterWithScanner(ScannedDataReceiver* receiver)
{
    Call("RegisterWithScanner");
    std::lock_guard<std::mutex> guard(g_lock);
    g_receiver = receiver;
}

void DeregisterWithScanner(ScannedDataReceiver* receiver)
{
    Call("DeregisterWithScanner");
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_receiver == receiver)
        g_receiver = nullptr;
}

bool InternalScannerPresent()
{
    Call("InternalScannerPresent");
    return g_internal;
}

bool ExternalScannerPresent()
{
    Call("ExternalScannerPresent");
    return g_external;
}

bool ScannerEnabled()
{
    Call("ScannerEnabled");
    std::lock_guard<std::mutex> guard(g_lock);
    return g_enabled;
}

void SetScannerEnabled(bool enabled)
{
    Call("SetScannerEnabled", enabled ? "1" : "0");
    std::lock_guard<std::mutex> guard(g_lock);
    g_enabled = enabled;
}

void ApplySettingChanges()
{
    Call("ApplySettingChanges");
}

#ifdef SIM_WIDE_SETTINGS
int GetIntegerSetting(std::wstring name)
{
    return GetSetting(std::u16string(name.begin(), name.end()));
}

void SetIntegerSetting(std::wstring name, int value)
{
    SetSetting(std::u16string(name.begin(), name.end()), value);
}
#else
int GetIntegerSetting(std::u16string name)
{
    return GetSetting(name);
}

void SetIntegerSetting(std::u16string name, int value)
{
    SetSetting(name, value);
}
#endif

}  // namespace Scanner
}  // namespace PsionTeklogix

// A scan the user triggers, delivered from the library's thread.
SIM_EXPORT void Sim_Scan(int32_t result, const char16_t* text, int32_t symbology)
{
    ScanResult scan;
    scan.result = result;
    scan.text = text;
    scan.symbology = symbology;
    g_library.RunOnWorker([scan] {
        if (ScannedDataReceiver* receiver = Receiver())
            receiver->OnScannedData(&scan);
    });
}

// The outcome of the next soft scan: data, or the failure code (no data and a code of 0:
// no outcome at all).
SIM_EXPORT void Sim_ArmSoftScan(const char16_t* text, int32_t symbology, int32_t failure)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_softKind = text != nullptr ? 1 : (failure != 0 ? 2 : 0);
    g_softResult.result = 0;
    g_softResult.text = text != nullptr ? text : u"";
    g_softResult.symbology = symbology;
    g_softFailure = failure;
}

// ScannerSupported, InternalScannerPresent, ExternalScannerPresent and ScannerEnabled.
SIM_EXPORT void Sim_SetScanner(int32_t supported, int32_t internal, int32_t external, int32_t enabled)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_supported = supported != 0;
    g_internal = internal != 0;
    g_external = external != 0;
    g_enabled = enabled != 0;
}

SIM_EXPORT int32_t Sim_Setting(const char16_t* name)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_settings[name];
}

SIM_EXPORT int32_t Sim_Registered(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_receiver != nullptr ? 1 : 0;
}

SIM_EXPORT int32_t Sim_Pending(void)
{
    return g_library.Pending();
}

SIM_EXPORT void Sim_Reset(void)
{
    g_library.Reset();
    std::lock_guard<std::mutex> guard(g_lock);
    g_receiver = nullptr;
    g_supported = true;
    g_internal = true;
    g_external = false;
    g_enabled = false;
    g_settings.clear();
    g_settings[u"Scs\\Soft Scan Timeout"] = 3;
    g_softKind = 0;
}

SIM_EXPORT void Sim_FailNext(const char* exportName, int32_t code)
{
    g_library.FailNext(exportName, code);
}

SIM_EXPORT int32_t Sim_CallLog(char* buffer, int32_t size)
{
    return g_library.CopyLog(buffer, size);
}

SIM_EXPORT void Sim_ClearLog(void)
{
    g_library.ClearLog();
}
