// The text-protocol reader's tag commands: the tag type (150), the tags in the field
// (151), reading and writing tag memory in hexadecimal (152, 153), the project's own raw
// command (154) and the two codes that do nothing (155, 156). Values that go into a
// request as they stand are checked first, so a project value cannot add a command line.
#include "actions/ReferenceAssignment.h"
#include "devices/rfid/Rfid.h"
#include "devices/rfid/textprotocol/TextReaderLink.h"
#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"
#include "foundation/HexText.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "platform/Sockets.h"
#include "runtime/AppState.h"

namespace rfid {
namespace {

using scanners::ReportFailure;
using scanners::ReportSuccess;
using scanners::ScannerFields;
using scanners::StoreNumber;
using scanners::StoreText;

// The locations of one command: not connected, empty answer, answer not as expected.
struct Sites {
    const char16_t* notConnected;
    const char16_t* noAnswer;
    const char16_t* badAnswer;
};

bool IsConnected(CMyFormDlg* page, const CommandArgs& args, const char16_t* location)
{
    if (!scanners::HasApplicationState(page))
        return false;
    if (page->appState->rfidTextSocket == platform::kInvalidSocket) {
        ReportFailure(args, -706, u"Not connected!", location);
        return false;
    }
    return true;
}

bool HoldsLineEnd(const CString& text)
{
    return text.Find(u'\r') >= 0 || text.Find(u'\n') >= 0;
}

// A value that goes into a request as it stands may not end the request's line.
bool RefuseLineEnd(const CString& value, const char16_t* what, const CommandArgs& args, const char16_t* location)
{
    if (!HoldsLineEnd(value))
        return false;
    ReportFailure(args, -905, CString(u"Invalid ") + what + u"! Line ends are not allowed.", location);
    return true;
}

// Sends the request and reports an empty answer; false when there is nothing to examine.
bool Exchange(CMyFormDlg* page, const CString& request, CString& answer, const CommandArgs& args,
              const char16_t* location)
{
    answer = CString();
    RfidTextSendCommand(page, request, answer, args);
    if (!answer.IsEmpty())
        return true;
    ReportFailure(args, -914, u"Error receiving answer!", location);
    return false;
}

// The selection of a memory request: tag id, else EPC, else the memory data, else none.
struct Selection {
    CString tagId;
    CString epc;
    CString start;
    CString data;
};

CString SelectionText(const Selection& selection)
{
    if (!selection.tagId.IsEmpty())
        return u" WHERE TAGID=H" + selection.tagId;
    if (!selection.epc.IsEmpty())
        return u" WHERE EPCID=H" + selection.epc;
    if (!selection.data.IsEmpty())
        return u" WHERE HEX(" + selection.start + u"," + IntToString(selection.data.GetLength()) + u")=H" +
               StringToHex(selection.data);
    return CString();
}

// The selection fields that end a memory command, the data decoded by the codes flag unless a tag id selects.
Selection ReadSelection(ScannerFields& fields, bool codes)
{
    Selection selection;
    selection.tagId = fields.Text();
    selection.epc = fields.Text();
    selection.start = fields.NumberText();
    fields.NumberText();  // evaluated as the project wrote it; nothing depends on it
    selection.data = fields.Text();
    if (selection.tagId.IsEmpty() && !selection.data.IsEmpty() && codes)
        selection.data = DecodeControlCodes(selection.data);
    return selection;
}

// Checks what goes into the request unencoded: numbers, tag id and EPC (inserted as the
// project gives them; the reader judges their digits).
bool SelectionRefused(const Selection& selection, const CommandArgs& args)
{
    // differs: reader-values-refused
    return RefuseLineEnd(selection.tagId, u"tag ID", args, u"1.2621") ||
           RefuseLineEnd(selection.epc, u"EPC", args, u"1.2623") ||
           RefuseLineEnd(selection.start, u"selection start", args, u"1.2625");
}

bool StartsWith(const CString& line, const char16_t* prefix)
{
    const CString head(prefix);
    return line.Left(head.GetLength()) == head;
}

}  // namespace

std::int32_t CmdRfidTextTagType(CMyFormDlg* page, CommandArgs args)
{
    if (!IsConnected(page, args, u"1.492"))
        return 0;
    const CString tagType = EvaluateTextField(*page, args.parameters, args.context);
    // differs: reader-values-refused
    if (RefuseLineEnd(tagType, u"tag type", args, u"1.2620"))
        return 0;
    CString answer;
    if (!Exchange(page, u"ATTRIBUTE TAGTYPE=" + tagType + u"\r\n", answer, args, u"1.493"))
        return 0;
    if (answer != CString(u"OK>\r\n")) {
        ReportFailure(args, -905, u"Error executing command!\r\n" + answer, u"1.494");
        return 0;
    }
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdRfidTextReadId(CMyFormDlg* page, CommandArgs args)
{
    if (!IsConnected(page, args, u"1.495"))
        return 0;
    ScannerFields fields(page, args);
    const bool epc = fields.Number() == 2;
    const CString listReference = fields.Reference();
    const CString countReference = fields.Reference();
    const CString separator = fields.Separator();
    CString answer;
    if (!Exchange(page, epc ? u"READ EPCID\r\n" : u"READ TAGID\r\n", answer, args, u"1.496"))
        return 0;
    CString list;
    int count = 0;
    bool success = false;
    for (const CString& line : RfidTextAnswerLines(answer)) {
        if (StartsWith(line, u"EVT:"))
            continue;
        if (line == CString(u"OK>")) {
            success = true;
            break;
        }
        if (StartsWith(line, u"H")) {
            if (count > 0)
                list += separator;
            list += line.Mid(1);
            ++count;
            continue;
        }
        success = StartsWith(line, u"NOTAG");
        break;
    }
    if (!success) {
        ReportFailure(args, -903, u"Error executing command!\r\n" + answer, u"1.497");
        return 0;
    }
    StoreText(page, listReference, list, args);
    StoreNumber(page, countReference, IntToString(count), args);
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdRfidTextReadHex(CMyFormDlg* page, CommandArgs args)
{
    if (!IsConnected(page, args, u"1.498"))
        return 0;
    ScannerFields fields(page, args);
    const CString start = fields.NumberText();
    const bool codes = fields.NumberText() == CString(u"1");
    const CString length = fields.NumberText();
    const CString dataReference = fields.Reference();
    const Selection selection = ReadSelection(fields, codes);
    // differs: reader-values-refused
    if (RefuseLineEnd(start, u"start", args, u"1.2626") || RefuseLineEnd(length, u"length", args, u"1.2627") ||
        SelectionRefused(selection, args))
        return 0;
    const CString request = u"READ HEX(" + start + u"," + length + u")" + SelectionText(selection) + u"\r\n";
    CString answer;
    if (!Exchange(page, request, answer, args, u"1.499"))
        return 0;
    CString data;
    bool first = true;
    bool success = false;
    for (const CString& line : RfidTextAnswerLines(answer)) {
        if (StartsWith(line, u"EVT:"))
            continue;
        if (line == CString(u"OK>")) {
            success = true;
            break;
        }
        if (!StartsWith(line, u"H"))
            break;
        if (!first)
            data += u"\r\n";
        data += HexToText(line.Mid(1), codes);
        first = false;
    }
    if (!success) {
        ReportFailure(args, -903, u"Error executing command!\r\n" + answer, u"1.500");
        return 0;
    }
    StoreText(page, dataReference, data, args);
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdRfidTextWriteHex(CMyFormDlg* page, CommandArgs args)
{
    if (!IsConnected(page, args, u"1.501"))
        return 0;
    ScannerFields fields(page, args);
    const CString start = fields.NumberText();
    const bool codes = fields.NumberText() == CString(u"1");
    CString data = fields.Text();
    const Selection selection = ReadSelection(fields, codes);
    if (codes)
        data = DecodeControlCodes(data);
    // differs: reader-values-refused
    if (RefuseLineEnd(start, u"start", args, u"1.2628") || SelectionRefused(selection, args))
        return 0;
    const CString request = u"WRITE HEX(" + start + u"," + IntToString(data.GetLength()) + u")=H" + StringToHex(data) +
                            SelectionText(selection) + u"\r\n";
    CString answer;
    if (!Exchange(page, request, answer, args, u"1.502"))
        return 0;
    bool success = false;
    for (const CString& line : RfidTextAnswerLines(answer)) {
        if (StartsWith(line, u"EVT:") || line == CString(u"WROK"))
            continue;
        success = line == CString(u"OK>");
        break;
    }
    if (!success) {
        ReportFailure(args, -904, u"Error executing command!\r\n" + answer, u"1.503");
        return 0;
    }
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdRfidTextOp154(CMyFormDlg* page, CommandArgs args)
{
    if (!IsConnected(page, args, u"1.504"))
        return 0;
    ScannerFields fields(page, args);
    const bool decode = fields.NumberText() == CString(u"1");
    CString command = fields.Text();
    const bool encode = fields.NumberText() == CString(u"1");
    const CString answerReference = fields.Reference();
    if (decode)
        command = DecodeControlCodes(command);
    CString answer;
    // differs: reader-154-failed-send
    // A failed send stays reported: the project must not take the empty answer for silence.
    if (!RfidTextSendCommand(page, command, answer, args))
        return 0;
    if (encode)
        answer = EncodeControlCodes(answer, false);
    StoreText(page, answerReference, answer, args);
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdRfidTextOp155(CMyFormDlg*, CommandArgs)
{
    return 0;
}

std::int32_t CmdRfidTextOp156(CMyFormDlg*, CommandArgs)
{
    return 0;
}

}  // namespace rfid
