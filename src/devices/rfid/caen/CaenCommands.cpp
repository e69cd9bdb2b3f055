// The RFID manager reader commands (452 to 461) over the one CAEN reader driver of the
// application state: connect and disconnect, the inventory into tag lists, tag memory,
// the four reader properties, passwords, lock and kill. Password fields are unscrambled
// with the stored-password key only when they are used and never reach a message.
#include "devices/rfid/Rfid.h"
#include "devices/rfid/RfidCommandFrame.h"
#include "devices/rfid/caen/CaenReader.h"
#include "actions/ReferenceAssignment.h"
#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"

#include <memory>

namespace rfid {
namespace {

using scanners::NoFailureText;
using scanners::ReportFailure;
using scanners::ReportSuccess;
using scanners::ScannerFields;

// Turns the reader commands into calls on the single driver object that the application state
// owns. A command reads its fields, asks for the connected reader and hands the driver's failure
// text to a report: an empty text means success, any other is reported under the command's error
// code. Connect and disconnect go to the driver directly, since they must work without a
// connection; the others stop when there is none. Values reach the project's references only after
// the driver has succeeded. The command result is 0 in every case.
constexpr const char16_t* kInvalidProperty = u"Invalid property ID specifyed";

// The reader for a command that needs a connection; null (reported) without one.
CaenReader* ConnectedReader(CMyFormDlg* page, const CommandArgs& args, const char16_t* location)
{
    // The lookup creates the driver when there is none yet, so IsConnected always has an object to
    // ask.
    CaenReader& reader = GetCaenReader(*page->appState);
    return ReaderReady(reader.IsConnected(), args, location) ? &reader : nullptr;
}

}  // namespace

CaenReader& GetCaenReader(AppState& state)
{
    if (state.caenReader == nullptr)
        state.caenReader = std::make_unique<CaenReader>();
    // The cast is unchecked, so caenReader must not hold anything but a CaenReader.
    return static_cast<CaenReader&>(*state.caenReader);
}

std::int32_t CmdRfidManagerConnect(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    // The first field is read and dropped. Each read moves on to the next field, so without this
    // call the connection type would be taken from the wrong one.
    fields.Number();
    const int32_t connectionType = fields.Number();
    const CString address = fields.Text();
    // Connect ends an open connection itself, so the command can be repeated without a disconnect
    // in between.
    return FinishWithText(args, -910, GetCaenReader(*page->appState).Connect(connectionType, address), u"1.1603");
}

std::int32_t CmdRfidManagerDisconnect(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    // With no manager open the driver has no connection to end and returns an empty text, so a
    // disconnect without a connection reports success.
    return FinishWithText(args, -911, GetCaenReader(*page->appState).Disconnect(), u"1.1604");
}

std::int32_t CmdRfidManagerReadTags(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString idTarget = fields.Reference();
    const CString typeTarget = fields.Reference();
    const CString countTarget = fields.Reference();
    const CString separator = fields.Separator();
    // Just 1 asks for the filter. With any other value the mask fields are still read but play no
    // part in the inventory.
    const bool filtered = fields.Number() == 1;
    const CString mask = fields.Text();
    const int32_t maskPosition = fields.Number();
    const int32_t maskBits = fields.Number();
    CaenReader* reader = ConnectedReader(page, args, u"1.1605");
    if (reader == nullptr)
        return 0;
    CString ids;
    CString types;
    int32_t count = 0;
    // Besides filling the three results, the inventory leaves its tag list in the driver, where
    // later commands can find a tag by its id without asking the reader again.
    if (!NoFailureText(args, -903,
                       reader->ReadTags(&ids, &types, separator, &count, filtered, mask, maskPosition, maskBits),
                       u"1.1606"))
        return 0;
    // An inventory that finds no tags is a success too: the count 0 and two empty lists are
    // stored.
    scanners::StoreNumber(page, countTarget, IntToString(count), args);
    scanners::StoreText(page, idTarget, ids, args);
    scanners::StoreText(page, typeTarget, types, args);
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdRfidManagerReadData(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const int32_t bank = fields.Number();
    const CString tagId = fields.Text();
    const int32_t address = fields.Number();
    const int32_t length = fields.Number();
    const CString dataTarget = fields.Reference();
    const bool coded = fields.Number() == 1;
    // Only the field itself is taken here. EvaluatePassword turns it into the password as part of
    // the driver call, so a command refused for want of a connection never holds the plain
    // password.
    const CString passwordField = fields.Reference();
    CaenReader* reader = ConnectedReader(page, args, u"1.1607");
    if (reader == nullptr)
        return 0;
    CString data;
    // An empty tag id makes the driver take the first tag of a new inventory, and an empty
    // password selects the read call that needs none.
    if (!NoFailureText(args, -903,
                       reader->Read(tagId, static_cast<uint16_t>(bank), address, length, data,
                                    fields.EvaluatePassword(passwordField)),
                       u"1.1608"))
        return 0;
    // Control characters are stored as codes only when the option was 1; otherwise the text goes
    // to the reference as the driver made it.
    scanners::StoreText(page, dataTarget, coded ? EncodeControlCodes(data, false) : data, args);
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdRfidManagerWriteData(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const int32_t bank = fields.Number();
    const CString tagId = fields.Text();
    const int32_t address = fields.Number();
    CString data = fields.Text();
    // The option field follows the data field, so the data is read first and decoded afterwards.
    // This must happen before Write, which takes the length to write from the text it is given.
    if (fields.Number() == 1)
        data = DecodeControlCodes(data);
    const CString passwordField = fields.Reference();
    CaenReader* reader = ConnectedReader(page, args, u"1.1609");
    if (reader == nullptr)
        return 0;
    return FinishWithText(
        args, -904,
        reader->Write(tagId, static_cast<uint16_t>(bank), address, data, fields.EvaluatePassword(passwordField)),
        u"1.1610");
}

std::int32_t CmdRfidManagerGetProperty(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const int32_t id = fields.Number();
    const CString target = fields.Reference();
    CaenReader* reader = ConnectedReader(page, args, u"1.1611");
    if (reader == nullptr)
        return 0;
    // Two variables are needed because the getters differ in width: regulation and LBT mode are
    // 16-bit words, power and the Q value 32-bit numbers.
    uint16_t word = 0;
    int32_t number = 0;
    CString result;
    CString value;
    const char16_t* location = nullptr;
    switch (id) {
    case 1:
        result = reader->GetRFRegulation(word);
        // The text is made before the result is checked; if the call failed, the shared check
        // after the switch returns and the text is dropped.
        value = IntToString(word);
        location = u"1.1612";
        break;
    case 2:
        result = reader->GetPower(number);
        value = IntToString(number);
        location = u"1.1613";
        break;
    case 3:
        result = reader->GetLBTMode(word);
        value = IntToString(word);
        location = u"1.1614";
        break;
    case 4:
        result = reader->GetQValue(number);
        value = IntToString(number);
        location = u"1.1615";
        break;
    default:
        ReportFailure(args, -905, kInvalidProperty, u"1.1616");
        return 0;
    }
    if (!NoFailureText(args, -905, result, location))
        return 0;
    scanners::StoreNumber(page, target, value, args);
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdRfidManagerSetProperty(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const int32_t id = fields.Number();
    CaenReader* reader = ConnectedReader(page, args, u"1.1622");
    if (reader == nullptr)
        return 0;
    // The range is checked before the value field is read, and it lets the default case of the
    // switch below stand for id 4 alone. A fifth property needs both places changed.
    if (id < 1 || id > 4) {
        ReportFailure(args, -905, kInvalidProperty, u"1.1621");
        return 0;
    }
    const int32_t value = fields.Number();
    CString result;
    const char16_t* location = nullptr;
    switch (id) {
    case 1:
        result = reader->SetRFRegulation(static_cast<uint16_t>(value));
        location = u"1.1617";
        break;
    case 2:
        result = reader->SetPower(value);
        location = u"1.1618";
        break;
    case 3:
        result = reader->SetLBTMode(static_cast<uint16_t>(value));
        location = u"1.1619";
        break;
    default:
        result = reader->SetQValue(value);
        location = u"1.1620";
        break;
    }
    return FinishWithText(args, -905, result, location);
}

std::int32_t CmdRfidManagerSetPassword(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString tagId = fields.Text();
    const CString current = fields.Reference();
    const CString newAccess = fields.Reference();
    const CString newKill = fields.Reference();
    CaenReader* reader = ConnectedReader(page, args, u"1.1623");
    if (reader == nullptr)
        return 0;
    // A new password that is empty stays as it is on the tag, so the command can change either
    // password or both. The current password authorises both writes.
    return FinishWithText(args, -904,
                          reader->WritePasswords(tagId, fields.EvaluatePassword(current),
                                                 fields.EvaluatePassword(newAccess), fields.EvaluatePassword(newKill)),
                          u"1.1624");
}

std::int32_t CmdRfidManagerLockTag(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString tagId = fields.Text();
    const CString password = fields.Reference();
    const int32_t area = fields.Number();
    const int32_t lockState = fields.Number();
    const int32_t permalockState = fields.Number();
    CaenReader* reader = ConnectedReader(page, args, u"1.1625");
    if (reader == nullptr)
        return 0;
    // The area and state numbers go on as given. CaenLockPayload turns them into lock bits, and
    // numbers it does not know add none.
    return FinishWithText(
        args, -904, reader->Lock(tagId, fields.EvaluatePassword(password), area, lockState, permalockState), u"1.1626");
}

std::int32_t CmdRfidManagerKillTag(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString tagId = fields.Text();
    const CString password = fields.Reference();
    CaenReader* reader = ConnectedReader(page, args, u"1.1627");
    if (reader == nullptr)
        return 0;
    // The driver refuses an empty tag id, and sends 0 as the kill password when the evaluated text
    // is empty.
    return FinishWithText(args, -904, reader->Kill(tagId, fields.EvaluatePassword(password)), u"1.1628");
}

}  // namespace rfid
