// The phone radio's cell information command (294): loads "ril.dll" for the run of the
// command, asks the radio for the serving cell and, when the answer lacks the country or
// network code, for the operator's numeric name. The answers arrive on the radio's own
// thread; the exchange of texts they fill is guarded by a lock both threads take.
#include "devices/links/NetCommandFields.h"
#include "devices/links/NetCommands.h"
#include "devices/links/vendor/RadioInterface.h"
#include "foundation/RuntimeHelpers.h"
#include "foundation/SystemHelpers.h"
#include "pages/CMyFormDlg.h"
#include "platform/Library.h"
#include "platform/Threads.h"

#include <array>
#include <mutex>

namespace links {
namespace {

constexpr int kAnswerLooks = 300;
constexpr uint32_t kLookPauseMs = 200;
constexpr uint32_t kOperatorPauseMs = 1000;
constexpr int kValueCount = 7;

// The texts the command and the radio's callback share.
struct RadioExchange {
    std::mutex lock;
    CString texts[kRadioExchangeSize];

    void SetPending(const char16_t* request)
    {
        std::lock_guard guard(lock);
        texts[0] = request;
    }
    bool Answered()
    {
        std::lock_guard guard(lock);
        return texts[0] == u"0";
    }
    CString Value(size_t index)
    {
        std::lock_guard guard(lock);
        return texts[index];
    }
};

void ResultCallback(uint32_t code, int32_t commandId, const void* data, uint32_t size, uintptr_t parameter)
{
    auto* exchange = reinterpret_cast<RadioExchange*>(parameter);
    if (exchange == nullptr)
        return;
    std::lock_guard guard(exchange->lock);
    RadioInfoResultCallback(code, static_cast<uint32_t>(commandId), data, size, exchange->texts);
}

bool WaitForAnswer(RadioExchange& exchange)
{
    for (int look = 0; look < kAnswerLooks; ++look) {
        if (exchange.Answered())
            return true;
        // A set whose page ends stops waiting, as the time limit would.
        if (platform::SleepUnlessThreadStopped(kLookPauseMs))
            break;
    }
    return exchange.Answered();
}

bool MissingCode(const CString& code)
{
    return code.IsEmpty() || code == u"0";
}

}  // namespace

std::int32_t CmdCellTowerInfo(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr)
        return 0;
    NetCommandFields fields(*page, args);
    std::array<CString, kValueCount> references;
    for (CString& reference : references)
        reference = fields.Reference();

    const platform::ModuleHandle library = platform::LoadLibrary(u"ril.dll");
    if (library == nullptr) {
        command_support::Fail(args, -801, u"Error initializing ril.dll!", u"1.978");
        return 0;
    }
    const auto initialize = reinterpret_cast<RIL_InitializeFunction>(platform::GetProcAddress(library, "RIL_Initialize"));
    const auto deinitialize =
        reinterpret_cast<RIL_DeinitializeFunction>(platform::GetProcAddress(library, "RIL_Deinitialize"));
    const auto getCellTowerInfo =
        reinterpret_cast<RIL_GetCellTowerInfoFunction>(platform::GetProcAddress(library, "RIL_GetCellTowerInfo"));
    const auto getCurrentOperator =
        reinterpret_cast<RIL_GetCurrentOperatorFunction>(platform::GetProcAddress(library, "RIL_GetCurrentOperator"));
    if (initialize == nullptr || deinitialize == nullptr || getCellTowerInfo == nullptr || getCurrentOperator == nullptr) {
        FreeLibraryChecked(library);
        command_support::Fail(args, -804, u"Error loading rill.dll functions!", u"1.979");
        return 0;
    }

    RadioExchange exchange;
    HRIL radio = 0;
    const int32_t opened = initialize(1, ResultCallback, nullptr, 0, reinterpret_cast<uintptr_t>(&exchange), &radio);
    if (opened != 0) {
        FreeLibraryChecked(library);
        command_support::Fail(args, -1,
                              opened == 1 ? u"The driver is waiting for radio presence!" : u"Error initializing the driver!",
                              opened == 1 ? u"1.980" : u"1.981");
        return 0;
    }
    // Every failure from here on closes the radio handle before the library goes.
    const auto failOpen = [&](const char16_t* message, const char16_t* location) {
        deinitialize(radio);
        FreeLibraryChecked(library);
        command_support::Fail(args, -1, message, location);
        return 0;
    };

    exchange.SetPending(u"1");
    if (getCellTowerInfo(radio) < 0)
        return failOpen(u"Error making call to GetCellTowerInfo!", u"1.982");
    if (!WaitForAnswer(exchange))
        return failOpen(u"Didn't receive information in a reasonable amount of time!", u"1.985");

    if (MissingCode(exchange.Value(1)) || MissingCode(exchange.Value(2))) {
        exchange.SetPending(u"2");
        platform::Sleep(kOperatorPauseMs);
        if (getCurrentOperator(radio, RIL_OPFORMAT_NUM) < 0)
            return failOpen(u"Error making call to FRIL_GetCurrentOperator!", u"1.983");
        WaitForAnswer(exchange);  // without the operator the codes stay as the cell gave them
    }

    if (deinitialize(radio) != 0) {
        FreeLibraryChecked(library);
        command_support::Fail(args, -1, u"Error deinitializing the driver!", u"1.984");
        return 0;
    }
    FreeLibraryChecked(library);
    // The radio's thread has ended with the handle: the texts are the command's alone.
    for (size_t i = 0; i < references.size(); ++i)
        StoreRaw(*page, references[i], exchange.Value(i + 1), args);
    command_support::Succeed(args);
    return 0;
}

}  // namespace links
