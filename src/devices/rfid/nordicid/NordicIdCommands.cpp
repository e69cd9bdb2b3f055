// The Nordic ID RFID reader commands over "NordicIDDLL.dll": initialising the library for
// a module (338), releasing it (339), running one of its command paths (342), choosing
// the tag type (343) and reading the identifiers of the tags in the field (344). The one
// binding object lives in the application state, where the HF interface commands find it.
#include "devices/rfid/Rfid.h"
#include "devices/rfid/nordicid/NordicIdCommandSupport.h"
#include "devices/scanners/NordicIdApi.h"
#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"

#include <memory>

namespace rfid {
namespace {

using scanners::ReportFailure;
using scanners::ReportSuccess;
using scanners::ScannerFields;

// The application state's hold on the binding. A binding whose library is loaded is
// closed with Uninitialize when it goes, the one of a refused initialise too (the library
// stays loaded after it until Uninitialize frees it).
class NordicIdRfidBinding final : public HeldConnection {
public:
    ~NordicIdRfidBinding() override { Close(); }
    void Close() override
    {
        if (api.IsLoaded())
            api.Uninitialize();
    }

    scanners::NordicIdApi api;
};

NordicIdRfidBinding* Binding(AppState& state)
{
    return static_cast<NordicIdRfidBinding*>(state.nordicIdApi.get());
}

}  // namespace

scanners::NordicIdApi* FindNordicIdRfidApi(AppState& state)
{
    NordicIdRfidBinding* binding = Binding(state);
    return binding != nullptr ? &binding->api : nullptr;
}

scanners::NordicIdApi* ConnectedNordicIdApi(CMyFormDlg* page, const CommandArgs& args, const char16_t* location)
{
    scanners::NordicIdApi* api = FindNordicIdRfidApi(*page->appState);
    if (api == nullptr)
        ReportFailure(args, -912, u"Not connected!", location);
    return api;
}

bool NordicIdSucceeded(const CommandArgs& args, int32_t result, int32_t code, const char16_t* message,
                       const char16_t* location)
{
    if (result == 0)
        return true;
    ReportFailure(args, code, CString(message) + IntToString(result), location);
    return false;
}

std::int32_t FinishNordicIdCall(const CommandArgs& args, int32_t result, int32_t code, const char16_t* message,
                                const char16_t* location)
{
    if (NordicIdSucceeded(args, result, code, message, location))
        ReportSuccess(args);
    return 0;
}

std::int32_t CmdNordicIdInitialize(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    AppState& state = *page->appState;
    ScannerFields fields(page, args);
    fields.Reference();
    const CString module = fields.Text();
    // A second initialise releases the binding it replaces.
    state.nordicIdApi.reset();
    auto binding = std::make_unique<NordicIdRfidBinding>();
    const int32_t result = binding->api.Load(scanners::kNordicLibraryName, module);
    // differs: nordic-refused-initialise-freed
    if (!NordicIdSucceeded(args, result, -908, u"Error initializing API!\r\n", u"1.1218"))
        return 0;  // the binding goes: Uninitialize frees a library the refusal left loaded
    state.nordicIdApi = std::move(binding);
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdNordicIdUninitialize(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    AppState& state = *page->appState;
    if (state.nordicIdApi == nullptr) {
        ReportFailure(args, -912, u"Not connected!", u"1.1219");
        return 0;
    }
    state.nordicIdApi.reset();
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdNordicIdExecute(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    scanners::NordicIdApi* api = ConnectedNordicIdApi(page, args, u"1.1224");
    if (api == nullptr)
        return 0;
    ScannerFields fields(page, args);
    fields.Reference();
    const int32_t result = api->Execute(fields.Text());
    return FinishNordicIdCall(args, result, -1, u"Error executing command!\r\n", u"1.1225");
}

std::int32_t CmdNordicIdSelectTagType(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    fields.Reference();
    const CString tagType = fields.Text();
    scanners::NordicIdApi* api = ConnectedNordicIdApi(page, args, u"1.1226");
    if (api == nullptr)
        return 0;
    const int32_t result = api->SelectTagType(tagType);
    return FinishNordicIdCall(args, result, -915, u"Error setting tag type!\r\n", u"1.1227");
}

std::int32_t CmdNordicIdReadTags(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    fields.Reference();
    const CString listReference = fields.Reference();
    const CString secondReference = fields.Reference();
    const CString countReference = fields.Reference();
    const CString separator = fields.Separator();
    scanners::NordicIdApi* api = ConnectedNordicIdApi(page, args, u"1.1228");
    if (api == nullptr)
        return 0;
    CString list;
    CString second;
    int32_t count = 0;
    const int32_t result = api->GetTagIdList(&list, &second, count);
    if (!NordicIdSucceeded(args, result, -915, u"Error reading tags!\r\n", u"1.1229"))
        return 0;
    const CString lineEnd(u"\r");
    if (!listReference.IsEmpty()) {
        list.Replace(lineEnd, separator);
        scanners::StoreText(page, listReference, list, args);
    }
    if (!secondReference.IsEmpty()) {
        second.Replace(lineEnd, separator);
        scanners::StoreText(page, secondReference, second, args);
    }
    if (!countReference.IsEmpty())
        scanners::StoreText(page, countReference, IntToString(count), args);
    ReportSuccess(args);
    return 0;
}

}  // namespace rfid
