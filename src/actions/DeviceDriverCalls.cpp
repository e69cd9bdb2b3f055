// The driver calls over the platform's driver host: register, open, one control call,
// close and deregister, with the error texts the callers show; and the RFIDJet library
// loaded on first use.
#include "actions/DeviceDriverCalls.h"

#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "platform/DriverHost.h"
#include "platform/LastError.h"
#include "platform/Library.h"
#include "runtime/AppState.h"

namespace {

// How a failed control call is described.
enum class CallErrorForm {
    CodeAndText,  // code ":" text, and a failure with code 0 counts as done
    TextOnly,
};

bool CallDriver(const CString& prefix, const CString& library, uint32_t controlCode, const void* input,
                uint32_t inputSize, CallErrorForm form, CString& errorText)
{
    const platform::DeviceRegistration registration = platform::RegisterDevice(prefix, 0, library, 0);
    if (registration == 0) {
        errorText = GetLastErrorText();
        return false;
    }
    const platform::DeviceFileHandle handle =
        platform::OpenDevice(prefix + u"0:", platform::kGenericRead, platform::kFileShareRead);
    if (handle == 0) {
        errorText = GetLastErrorText();
        platform::DeregisterDevice(registration);
        return false;
    }
    bool done = platform::DeviceIoControl(handle, controlCode, input, inputSize, nullptr, 0, nullptr);
    if (!done) {
        const uint32_t error = platform::GetLastError();
        if (form == CallErrorForm::CodeAndText) {
            if (error == 0)
                done = true;
            else
                errorText = IntToString(static_cast<int>(error)) + u":" + GetLastErrorText();
        } else {
            errorText = GetLastErrorText();
        }
    }
    platform::CloseDevice(handle);
    platform::DeregisterDevice(registration);
    return done;
}

}  // namespace

bool CallCxPortDriver(uint32_t controlCode, CString& errorText)
{
    return CallDriver(u"CTE", u"cxport.dll", controlCode, nullptr, 0, CallErrorForm::CodeAndText, errorText);
}

bool CallNetLogDriver(uint32_t controlCode, const void* input, uint32_t inputSize, CString& errorText)
{
    return CallDriver(u"NLG", u"netlog.dll", controlCode, input, inputSize, CallErrorForm::TextOnly, errorText);
}

CString LoadRfidJetLibrary(AppState& state)
{
    if (state.rfidJetLibrary == nullptr)
        state.rfidJetLibrary = platform::LoadLibrary(u"RFIDJetDLL.dll");
    if (state.rfidJetLibrary == nullptr)
        return GetLastErrorText();
    return CString();
}
