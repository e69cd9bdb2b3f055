// The HF module commands over the two drivers of the application state. The connect
// command records which module answered; every other command works with the WAP4 driver
// when that module was chosen and with the TagSys driver otherwise. Fields are evaluated
// before the module is looked at; a failure stores none of the command's outputs.
#include "devices/rfid/psionhf/HfModuleCommands.h"

#include "devices/rfid/RfidCommandFrame.h"
#include "devices/rfid/psionhf/HfModuleReaders.h"
#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"

namespace rfid {
namespace {

using scanners::NoFailureText;
using scanners::ReportFailure;
using scanners::ReportSuccess;
using scanners::ScannerFields;
using scanners::StoreNumber;
using scanners::StoreText;

// These are both the values of the connect command's module field and the values kept in
// hfModuleKind.
constexpr int32_t kTagSysModule = 1;
constexpr int32_t kWap4Module = 2;

// Any kind other than 2 counts as TagSys, including the state before a first successful connect.
// The page's application state must exist, so commands check it before they come here.
bool Wap4Chosen(const CMyFormDlg* page)
{
    return page->appState->hfModuleKind == kWap4Module;
}

// One operation, the same for both drivers, on the driver of the chosen module.
template <typename Operation>
CString OnChosenModule(const CMyFormDlg* page, Operation operation)
{
    // Only the chosen driver is fetched, and the getter creates it on first use. The operation is
    // compiled for both driver types, so it must return the same type for each.
    AppState& state = *page->appState;
    return Wap4Chosen(page) ? operation(GetHfWap4Reader(state)) : operation(GetHfTagSysReader(state));
}

}  // namespace

// The kind is recorded only after a driver's Connect returned an empty text, so a failed connect
// leaves the earlier choice in force for the other commands.
std::int32_t CmdHfReaderConnect(CMyFormDlg* page, CommandArgs args)
{
    // Has to come first: the code below dereferences page->appState without another check.
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const int32_t module = fields.Number();
    AppState& state = *page->appState;
    CString result;
    if (module == kTagSysModule || module == kWap4Module) {
        // A module asked for by number gets no fallback; its own failure text is what the command
        // reports.
        result = module == kTagSysModule ? GetHfTagSysReader(state).Connect() : GetHfWap4Reader(state).Connect();
        if (result.IsEmpty())
            state.hfModuleKind = module;
    } else {
        // Either module: TagSys first, then WAP4.
        result = GetHfTagSysReader(state).Connect();
        if (result.IsEmpty()) {
            state.hfModuleKind = kTagSysModule;
        } else {
            // Reached only when TagSys failed, so a terminal where TagSys answers never loads the
            // WAP4 library here.
            const CString wap4 = GetHfWap4Reader(state).Connect();
            if (wap4.IsEmpty()) {
                // Drops the TagSys failure text, which would otherwise be reported as a failure
                // although WAP4 is connected.
                result = CString();
                state.hfModuleKind = kWap4Module;
            } else {
                // With both refused, the TagSys text comes first and the WAP4 text follows on a
                // new line.
                result += u"\r\n" + wap4;
            }
        }
    }
    return FinishWithText(args, -910, result, u"1.1629");
}

// The chosen kind is kept, so later commands still reach the same driver, which then answers that
// the reader is not connected. Disconnecting a driver with no library loaded gives an empty text
// as well.
std::int32_t CmdHfReaderDisconnect(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    const CString result = OnChosenModule(page, [](HfModuleDriver& reader) { return reader.Disconnect(); });
    return FinishWithText(args, -911, result, u"1.1630");
}

std::int32_t CmdHfReaderSetTagConfig(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const int32_t tagType = fields.Number();
    const int32_t preset = fields.Number();
    std::array<int32_t, 8> values{};
    for (int i = 0; i < 5; ++i)
        values[static_cast<size_t>(i)] = fields.Number();
    // This slot is a flag: 1 stays 1, and any other number becomes 0.
    values[5] = fields.Number() == 1 ? 1 : 0;
    values[6] = fields.Number();
    values[7] = fields.Number();
    if (Wap4Chosen(page)) {
        ReportFailure(args, -905, u"PSION WAP4 HF module does not support this operation!", u"1.1917");
        return 0;
    }
    // The eight values reach the library only when preset is not 1 and the tag type has no fixed
    // row. Tag type 5 with preset 0, for example, sends 1, 1, 1, 2, 2, 0, 50, 8 whatever the
    // fields held.
    return FinishWithText(args, -905, GetHfTagSysReader(*page->appState).SetTagConfiguration(tagType, preset, values),
                          u"1.1634");
}

std::int32_t CmdHfReaderGetTagList(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    // Read and dropped, so that the following reads get the fields meant for them.
    fields.Number();
    const int32_t a = fields.Number();
    const CString listTarget = fields.Reference();
    const CString countTarget = fields.Reference();
    const CString separator = fields.Separator();
    const CString selector = fields.Text();
    const int32_t b = fields.Number();
    CString list;
    int32_t count = 0;
    // The lambda is generic because it is called with either driver class. Three tags with the
    // separator ";" give a list of the form A;B;C and a count of 3; no tags give an empty list and
    // 0.
    const CString result = OnChosenModule(
        page, [&](auto& reader) { return reader.GetTagList(a, list, count, separator, selector, b); });
    if (!NoFailureText(args, -903, result, u"1.1631"))
        return 0;
    StoreNumber(page, countTarget, IntToString(count), args);
    StoreText(page, listTarget, list, args);
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdHfReaderGetTagInfo(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    fields.Number();
    const CString tagId = fields.Text();
    // Filled in field order; the indexes below depend on it, with 0 and 1 taking texts and 2 to 4
    // numbers.
    CString targets[5];
    for (CString& target : targets)
        target = fields.Reference();
    AppState& state = *page->appState;
    if (Wap4Chosen(page)) {
        // The numbers are asked of the library only for the references given.
        CString information;
        // Starts at zero, so a number that was not asked for is passed on as 0.
        int32_t numbers[3] = {};
        const CString result =
            GetHfWap4Reader(state).GetTagInfo(tagId, &information, targets[2].IsEmpty() ? nullptr : &numbers[0],
                                              targets[3].IsEmpty() ? nullptr : &numbers[1],
                                              targets[4].IsEmpty() ? nullptr : &numbers[2]);
        if (!NoFailureText(args, -903, result, u"1.1767"))
            return 0;
        // WAP4 has no value for the first reference, so it is given an empty text.
        StoreText(page, targets[0], CString(), args);
        StoreText(page, targets[1], information, args);
        for (int i = 0; i < 3; ++i)
            StoreNumber(page, targets[i + 2], IntToString(numbers[i]), args);
    } else {
        // The TagSys module has no fifth value: that reference keeps what it holds.
        CString response;
        CString identifier;
        int32_t blockSize = 0;
        int32_t blockCount = 0;
        // The driver takes both sizes from the answer as stored value plus one: with at least 14
        // bytes, 3 at index 13 gives a block size of 4 and 27 at index 12 gives 28 blocks. An
        // answer under 10 bytes yields an identifier of sixteen zeros.
        const CString result =
            GetHfTagSysReader(state).GetTagInfo(tagId, response, identifier, blockSize, blockCount);
        if (!NoFailureText(args, -903, result, u"1.1767"))
            return 0;
        StoreText(page, targets[0], response, args);
        StoreText(page, targets[1], identifier, args);
        StoreNumber(page, targets[2], IntToString(blockSize), args);
        StoreNumber(page, targets[3], IntToString(blockCount), args);
    }
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdHfReaderReadTag(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    fields.Number();
    const int32_t start = fields.Number();
    const int32_t length = fields.Number();
    const CString tagId = fields.Text();
    const CString dataTarget = fields.Reference();
    const bool coded = fields.Number() == 1;
    CString data;
    // On a connected driver, length 0 succeeds with empty data without asking the library, while a
    // negative length or one above the driver's maximum comes back as a failure text.
    const CString result =
        OnChosenModule(page, [&](auto& reader) { return reader.ReadTag(start, length, data, tagId); });
    if (!NoFailureText(args, -903, result, u"1.1632"))
        return 0;
    // Encoding is applied only to the stored text; the driver returns the characters as read.
    StoreText(page, dataTarget, coded ? EncodeControlCodes(data, false) : data, args);
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdHfReaderWriteTag(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    fields.Number();
    const int32_t start = fields.Number();
    CString data = fields.Text();
    const CString tagId = fields.Text();
    // Decoding comes before the write because the driver takes the byte count from the length of
    // the text it is given. Empty data on a connected driver writes nothing and counts as success.
    if (fields.Number() == 1)
        data = DecodeControlCodes(data);
    const CString result = OnChosenModule(page, [&](auto& reader) { return reader.WriteTag(start, data, tagId); });
    return FinishWithText(args, -904, result, u"1.1633");
}

std::int32_t CmdHfReaderExecuteCommand(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    CString command = fields.Text();
    // This flag concerns the command text alone; the one after the response reference decides
    // separately whether the answer is encoded.
    if (fields.Number() == 1)
        command = DecodeControlCodes(command);
    const CString responseTarget = fields.Reference();
    const bool coded = fields.Number() == 1;
    // Without a WAP4 connect on record the command ends here, so the WAP4 driver is not even
    // created.
    if (!Wap4Chosen(page)) {
        ReportFailure(args, -915, u"TagSys reader module does not support this action!", u"1.1918");
        return 0;
    }
    CString response;
    // An empty command is a failure here, unlike an empty write, and the response reference then
    // stays untouched.
    if (!NoFailureText(args, -915, GetHfWap4Reader(*page->appState).ExecuteCommand(command, response), u"1.1632"))
        return 0;
    StoreText(page, responseTarget, coded ? EncodeControlCodes(response, false) : response, args);
    ReportSuccess(args);
    return 0;
}

}  // namespace rfid
