// The RFIDJet reader commands (62 to 65) over the vendor library "RFIDJetDLL.dll": the
// label type, the tag identifier, reading and writing text in the tag's memory. The
// library stays loaded for the run; a missing export frees it so the next command loads
// it again. Each export's results map to the reader's messages below.
#include "actions/DeviceDriverCalls.h"
#include "actions/ReferenceAssignment.h"
#include "devices/rfid/Rfid.h"
#include "devices/rfid/rfidjet/vendor/RFIDJetDLL.h"
#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "platform/Library.h"
#include "platform/Threads.h"
#include "runtime/AppState.h"

#include <initializer_list>

namespace rfid {
namespace {

using scanners::ReportFailure;
using scanners::ReportSuccess;
using scanners::ScannerFields;

// Half a second, slept on the calling thread after an accepted label type change, text read or
// text write. Reading the identifier does not wait.
constexpr uint32_t kSettleMs = 500;

// One refusal of an export: the exact value it returns, and the code, message and location
// reported for it. The same value can mean different things in different commands, so each command
// brings its own table.
struct ResultMessage {
    int32_t result;
    int32_t code;
    const char16_t* message;
    const char16_t* location;
};

// The sites of one command's library steps and its export.
struct Binding {
    // The missing text ends with a line break because the system's error text is appended directly
    // to it.
    const char* exportName;
    const char16_t* missingText;
    const char16_t* loadSite;
    const char16_t* missingSite;
};

// The export, loading the library first; null with the failure reported.
void* FindExport(AppState& state, const Binding& binding, const CommandArgs& args)
{
    // The returned reason only serves the failure message; whether the library is loaded is
    // decided by the handle in the application state.
    const CString reason = LoadRfidJetLibrary(state);
    if (state.rfidJetLibrary == nullptr) {
        ReportFailure(args, -801, u"Error loading RFIDJetDLL.dll\r\n" + reason, binding.loadSite);
        return nullptr;
    }
    void* entry = platform::GetProcAddress(state.rfidJetLibrary, binding.exportName);
    if (entry == nullptr) {
        // The error text is taken before the library is freed, since FreeLibrary can replace the
        // thread's last error.
        const CString text = GetLastErrorText();
        platform::FreeLibrary(state.rfidJetLibrary);
        // Without this the state would keep a handle to a freed module, and the check above would
        // take it for a loaded one.
        state.rfidJetLibrary = nullptr;
        ReportFailure(args, -804, CString(binding.missingText) + text, binding.missingSite);
    }
    return entry;
}

// False with the failure reported when the result is one of the table's.
bool Accepted(int32_t result, std::initializer_list<ResultMessage> table, const CommandArgs& args)
{
    // A value found in no row counts as success, so a table must name every result that means
    // failure. For the label type, 0 and also an unlisted -4 pass.
    for (const ResultMessage& row : table)
        if (row.result == result) {
            ReportFailure(args, row.code, row.message, row.location);
            return false;
        }
    return true;
}

// The callback through which the library delivers text. The owner is the address of the command's
// CString, and the length counts 16-bit units, so no terminator is needed. The characters are
// copied during the call; a null text or a length of zero or less gives an empty string.
void AssignText(void* owner, const char16_t* text, int32_t length)
{
    CString& target = *static_cast<CString*>(owner);
    target = text == nullptr || length <= 0 ? CString() : CString(std::u16string(text, static_cast<size_t>(length)));
}

}  // namespace

std::int32_t CmdRfidJetSetLabelType(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    // FindExport has already reported any failure when it returns null, so the command just ends
    // with 0.
    auto set = reinterpret_cast<ISetLabelTypeFunction>(FindExport(
        *page->appState,
        {"ISetLabelType", u"Error loading ISetLabelType function from RFIDJetDLL.dll!\r\n", u"1.177", u"1.178"}, args));
    if (set == nullptr)
        return 0;
    // The whole parameter text is one numeric field here, and it is evaluated only once the export
    // has been found.
    const int32_t labelType = StringToInt(EvaluateNumericField(*page, args.parameters, args.context));
    // -2 and -3 give the same code and message and differ only in their location.
    if (!Accepted(set(0, labelType),
                  {{-1, -902, u"Label type not supported!", u"1.179"},
                   {-2, -901, u"Invalid label type!", u"1.180"},
                   {-3, -901, u"Invalid label type!", u"1.181"}},
                  args))
        return 0;
    platform::Sleep(kSettleMs);
    ReportSuccess(args);
    return 1;
}

std::int32_t CmdRfidJetReadId(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    // The fields are taken one after another, so the order of these calls is the order of the
    // command's parameters. They are all consumed before the library is loaded.
    ScannerFields fields(page, args);
    // Compared as text: only exactly "1" switches the encoding on.
    const bool encode = fields.NumberText() == CString(u"1");
    const CString reference = fields.Reference();
    auto read = reinterpret_cast<IReadIdFromTAGFunction>(FindExport(
        *page->appState,
        {"IReadIdFromTAG", u"Error loading ReadIdFromTAG function from RFIDJetDLL.dll!\r\n", u"1.182", u"1.183"}, args));
    if (read == nullptr)
        return 0;
    CString text;
    // The object holds a pointer to the string above, which therefore has to outlive the library
    // call.
    RfidJetText object{&text, AssignText};
    // Here 0 is a failure, unlike in the label type command.
    if (!Accepted(read(0, &object),
                  {{0, -903, u"Error reading id!", u"1.184"},
                   {-1, -905, u"Error setting read type!", u"1.185"},
                   {-2, -903, u"Error reading id!", u"1.186"},
                   {-3, -5, u"Error creating buffer for data!", u"1.187"}},
                  args))
        return 0;
    // Reached only after an accepted result, so a failed read stores nothing in the reference.
    scanners::StoreText(page, reference, encode ? EncodeControlCodes(text, false) : text, args);
    ReportSuccess(args);
    return 1;
}

std::int32_t CmdRfidJetReadText(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const bool encode = fields.NumberText() == CString(u"1");
    // Mode, address and count go to the library unchecked; its own results, such as -6 for the
    // address and -8 for the number of bytes, become the error reports.
    const int32_t mode = fields.Number();
    const int32_t address = fields.Number();
    const int32_t count = fields.Number();
    const CString reference = fields.Reference();
    auto read = reinterpret_cast<IReadTextFromTAGFunction>(
        FindExport(*page->appState,
                   {"IReadTextFromTAG", u"Error loading ReadTextFromTAG function from RFIDJetDLL.dll!\r\n", u"1.188",
                    u"1.189"},
                   args));
    if (read == nullptr)
        return 0;
    CString text;
    RfidJetText object{&text, AssignText};
    // -4, -5 and -7 share one code, message and location, so the report does not tell them apart.
    if (!Accepted(read(0, mode, address, count, &object),
                  {{0, -903, u"Error reading text from TAG!", u"1.190"},
                   {-1, -903, u"Error reading the label type!", u"1.191"},
                   {-2, -905, u"Error setting read type!", u"1.192"},
                   {-3, -905, u"Error changing addressing mode!", u"1.193"},
                   {-6, -905, u"Error setting the address!", u"1.194"},
                   {-8, -905, u"Error setting the number of bytes!", u"1.195"},
                   {-9, -903, u"Error reading text from TAG!", u"1.196"},
                   {-10, -5, u"Error creating buffer for data!", u"1.197"},
                   {-4, -905, u"Invalid parameter!", u"1.198"},
                   {-5, -905, u"Invalid parameter!", u"1.198"},
                   {-7, -905, u"Invalid parameter!", u"1.198"}},
                  args))
        return 0;
    // The pause comes before the store, so the page receives the text half a second after the
    // read.
    platform::Sleep(kSettleMs);
    scanners::StoreText(page, reference, encode ? EncodeControlCodes(text, false) : text, args);
    ReportSuccess(args);
    return 1;
}

std::int32_t CmdRfidJetWriteText(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const bool decode = fields.NumberText() == CString(u"1");
    const int32_t first = fields.Number();
    const int32_t second = fields.Number();
    CString data = fields.Text();
    // Decoding turns the field's control codes back into characters before the copy for the
    // library is made.
    if (decode)
        data = DecodeControlCodes(data);
    auto write = reinterpret_cast<IWriteTextToTAGFunction>(
        FindExport(*page->appState,
                   {"IWriteTextToTAG", u"Error loading WriteTextToTAG function from RFIDJetDLL.dll!\r\n", u"1.199",
                    u"1.200"},
                   args));
    if (write == nullptr)
        return 0;
    // The buffer is owned here and stays alive until the command returns, which covers the library
    // call.
    const std::unique_ptr<char16_t[]> copy = StringToWideBuffer(data);
    // 0 is a failure here as well. A result of -5, for example, is reported as code -903 at 1.204,
    // and the command ends without the pause.
    if (!Accepted(write(0, copy.get(), first, second),
                  {{0, -904, u"Error writing to TAG!", u"1.201"},
                   {-1, -903, u"Error reading the label type!", u"1.202"},
                   {-2, -905, u"Error setting read type!", u"1.203"},
                   {-5, -903, u"Seek error!", u"1.204"},
                   {-3, -905, u"Invalid parameter!", u"1.205"},
                   {-4, -905, u"Invalid parameter!", u"1.205"}},
                  args))
        return 0;
    platform::Sleep(kSettleMs);
    ReportSuccess(args);
    return 1;
}

}  // namespace rfid
