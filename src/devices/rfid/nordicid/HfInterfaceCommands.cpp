// The HF interface commands over the Nordic ID binding that the reader commands made:
// reading and setting a value of the library by key path and type (340, 341), selecting
// a tag (345), and reading and writing tag memory (346, 347), with the data optionally
// in the <n> notation. Without the binding each reports "Not connected!".
#include "devices/rfid/Rfid.h"
#include "devices/rfid/nordicid/NordicIdCommandSupport.h"
#include "devices/scanners/NordicIdApi.h"
#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"

namespace rfid {
namespace {

using scanners::ReportSuccess;
using scanners::ScannerFields;

// The types whose values are decimal texts, taken and stored as numbers.
bool IsNumberType(int32_t type)
{
    return type == scanners::kNordicValueDword || type == scanners::kNordicValueInt ||
           type == scanners::kNordicValueBool;
}

// Only the exact text "1" switches the coding on.
bool CodingOn(const CString& evaluated)
{
    return evaluated == u"1";
}

}  // namespace

std::int32_t CmdHfInterfaceGetProperty(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    scanners::NordicIdApi* api = ConnectedNordicIdApi(page, args, u"1.1220");
    if (api == nullptr)
        return 0;
    ScannerFields fields(page, args);
    fields.Reference();
    const CString key = fields.Text();
    const int32_t type = fields.Number();
    const CString target = fields.Reference();
    CString value;
    const int32_t result = api->GetValue(key, type, value);
    if (!NordicIdSucceeded(args, result, -1, u"Error getting property value!\r\n", u"1.1221"))
        return 0;
    if (IsNumberType(type))
        scanners::StoreNumber(page, target, value, args);
    else
        scanners::StoreText(page, target, value, args);
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdHfInterfaceSetProperty(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    scanners::NordicIdApi* api = ConnectedNordicIdApi(page, args, u"1.1222");
    if (api == nullptr)
        return 0;
    ScannerFields fields(page, args);
    fields.Reference();
    const CString key = fields.Text();
    const int32_t type = fields.Number();
    // Number types take a text expression; the others, strings included, a numeric one.
    const CString value = IsNumberType(type) ? fields.Text() : fields.NumberText();
    const int32_t result = api->SetValue(key, type, value);
    return FinishNordicIdCall(args, result, -1, u"Error setting property value!\r\n", u"1.1223");
}

std::int32_t CmdHfInterfaceSelectTag(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    fields.Reference();
    const int32_t number = fields.Number();
    const CString tagId = fields.Text();
    scanners::NordicIdApi* api = ConnectedNordicIdApi(page, args, u"1.1230");
    if (api == nullptr)
        return 0;
    const int32_t result = api->SelectTag(number, tagId);
    return FinishNordicIdCall(args, result, -915, u"Error selecting tag!\r\n", u"1.1231");
}

std::int32_t CmdHfInterfaceReadTag(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    fields.Reference();
    const int32_t first = fields.Number();
    const int32_t second = fields.Number();
    const bool coding = CodingOn(fields.NumberText());
    const int32_t third = fields.Number();
    const CString target = fields.Reference();
    scanners::NordicIdApi* api = ConnectedNordicIdApi(page, args, u"1.1232");
    if (api == nullptr)
        return 0;
    CString data;
    const int32_t result = api->ReadTag(first, second, third, data);
    if (!NordicIdSucceeded(args, result, -903, u"Error reading tag!\r\n", u"1.1233"))
        return 0;
    scanners::StoreText(page, target, coding ? EncodeControlCodes(data, false) : data, args);
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdHfInterfaceWriteTag(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    fields.Reference();
    const int32_t first = fields.Number();
    const int32_t second = fields.Number();
    const bool coding = CodingOn(fields.NumberText());
    CString data = fields.Text();
    scanners::NordicIdApi* api = ConnectedNordicIdApi(page, args, u"1.1234");
    if (api == nullptr)
        return 0;
    if (coding)
        data = DecodeControlCodes(data);
    const int32_t result = api->WriteTag(first, second, data);
    return FinishNordicIdCall(args, result, -904, u"Error writing tag!\r\n", u"1.1235");
}

}  // namespace rfid
