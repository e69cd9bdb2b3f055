// The RFIDAPI32 reader commands: each reads its parameter fields, tests the connection,
// calls one operation of the application state's driver, stores the results on success
// and reports the driver's text on failure. Passwords stay scrambled until the call that
// needs them; lock and kill never go out without the identifier of the tag they mean.
#include "devices/rfid/rfidapi32/RfidApi32Commands.h"

#include "actions/ReferenceAssignment.h"
#include "devices/rfid/Rfid.h"
#include "devices/rfid/RfidCommandFrame.h"
#include "devices/rfid/rfidapi32/RfidApi32Reader.h"
#include "devices/scanners/ScannerFrame.h"
#include "devices/scanners/Scanners.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "pages/SystemNotifications.h"
#include "runtime/AppState.h"

#include <optional>

namespace rfid {
namespace {

using scanners::HasApplicationState;
using scanners::NoFailureText;
using scanners::RedirectorWindow;
using scanners::ReportFailure;
using scanners::ReportSuccess;
using scanners::ScannerFields;
using scanners::StoreNumber;
using scanners::StoreText;

// Lock and kill cannot be undone: without an identifier they would reach whichever tag
// answers first.
// differs: reader-values-refused
const char16_t* const kLockNeedsTag = u"No tag ID specified!\r\nA tag is locked only by its ID.";
const char16_t* const kKillNeedsTag = u"No tag ID specified!\r\nA tag is killed only by its ID.";

// Reaches the driver through the page's application state, so HasApplicationState must have passed
// before this is called. The commands below test it as their first step.
RfidApi32Reader& Reader(CMyFormDlg* page)
{
    return GetRfidApi32Reader(*page->appState);
}

// The connection test of every command but connect and close.
bool Connected(CMyFormDlg* page, const CommandArgs& args, const char16_t* location)
{
    return ReaderReady(Reader(page).IsConnected(), args, location);
}

// An optional number field: no value when the field is empty, else its number.
std::optional<int32_t> OptionalNumber(ScannerFields& fields)
{
    // The field is taken unevaluated first, so that an empty one can be told from one that
    // evaluates to 0. It is used up in both cases, which keeps the fields after it in step.
    const CString field = fields.Reference();
    if (field.IsEmpty())
        return std::nullopt;
    return fields.EvaluateNumber(field);
}

// An index the project counts from 1, as the driver counts it from 0 (the first entry for
// 0 and below).
std::optional<int32_t> ZeroBased(std::optional<int32_t> index)
{
    // An absent index stays absent and leaves the reader's setting alone. Otherwise 5 becomes 4, 1
    // becomes 0, and 0 or -3 also become 0.
    if (!index)
        return std::nullopt;
    return *index - 1 < 0 ? 0 : *index - 1;
}

}  // namespace

// Takes the host and the port, in this order, and hands them to the driver with the application
// state. It has no connection test, since it is the command that makes the connection.
std::int32_t CmdRfidApi32Connect(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString host = fields.Text();
    const int32_t port = fields.Number();
    AppState& state = *page->appState;
    if (NoFailureText(args, -910, Reader(page).Connect(host, port, &state), u"1.1793"))
        ReportSuccess(args);
    // The scan trigger reaches the pages as 1040 whether or not the reader answered.
    scanners::GetScannerDrivers(state).rcmTrigger.RegisterTriggerMessage(RedirectorWindow(page),
                                                                         kScanTriggerMessage);
    return 0;
}

// Works without a connection test, so closing a reader that is not connected goes to the driver's
// Disconnect as well.
std::int32_t CmdCloseRfidApi32Reader(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    return FinishWithText(args, -911, Reader(page).Disconnect(), u"1.1794");
}

// Reads the tags in one call and stores them as a list joined with the project's separator. The
// fields are taken one after another into locals, because each call uses up the next parameter;
// changing the order of these lines would change their meaning.
std::int32_t CmdRfidApi32ReadTags(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString listReference = fields.Reference();
    const CString countReference = fields.Reference();
    const CString separator = fields.Separator();
    // The value 1 alone turns the filter on. The pattern, offset and length fields are read
    // regardless, so that the references after them are found.
    const bool useFilter = fields.Number() == 1;
    const CString pattern = fields.Text();
    const int32_t bitOffset = fields.Number();
    const int32_t bitLength = fields.Number();
    const CString rssiReference = fields.Reference();
    const CString antennaReference = fields.Reference();
    if (!Connected(page, args, u"1.1795"))
        return 0;
    CString list;
    CString rssis;
    CString antennas;
    int32_t count = 0;
    // The signal strengths and antennas are optional: an empty reference is passed on as null, and
    // the same test decides below whether a text is stored. The results are collected in locals,
    // so a failed read leaves the project's variables as they were.
    if (!NoFailureText(args, -903,
                       Reader(page).ReadTags(list, separator, count, useFilter, pattern, bitOffset, bitLength,
                                             rssiReference.IsEmpty() ? nullptr : &rssis,
                                             antennaReference.IsEmpty() ? nullptr : &antennas),
                       u"1.1796"))
        return 0;
    StoreNumber(page, countReference, IntToString(count), args);
    StoreText(page, listReference, list, args);
    if (!rssiReference.IsEmpty())
        StoreText(page, rssiReference, rssis, args);
    if (!antennaReference.IsEmpty())
        StoreText(page, antennaReference, antennas, args);
    ReportSuccess(args);
    return 0;
}

// Starts or stops a continuing inventory. While it runs, the driver refuses tag accesses and
// antenna settings, so a project has to stop it before such commands.
std::int32_t CmdRfidApi32Inventory(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const int32_t operation = fields.Number();
    // This target and the two below are handed to the driver as references instead of being stored
    // here, since the command returns before the tags have come in.
    const CString tagIdTarget = fields.Reference();
    const bool useFilter = fields.Number() == 1;
    const CString pattern = fields.Text();
    const int32_t bitOffset = fields.Number();
    const int32_t bitLength = fields.Number();
    const bool uniqueOnly = fields.Number() == 1;
    const CString rssiTarget = fields.Reference();
    const CString antennaTarget = fields.Reference();
    if (!Connected(page, args, u"1.1982"))
        return 0;
    RfidApi32Reader& reader = Reader(page);
    // Operation 2 stops the inventory and every other number starts one. The remaining fields are
    // read for a stop too, but not used.
    const CString message = operation == 2 ? reader.StopInventory()
                                           : reader.StartInventory(tagIdTarget, useFilter, pattern, bitOffset,
                                                                   bitLength, uniqueOnly, rssiTarget, antennaTarget);
    return FinishWithText(args, -915, message, u"1.1983");
}

// Reads tag memory, with an empty tag identifier allowed: the driver then waits for the end of the
// access and gives the data of the first tag that answered.
std::int32_t CmdRfidApi32ReadData(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const int32_t bank = fields.Number();
    const CString tagId = fields.Text();
    const int32_t offset = fields.Number();
    const int32_t count = fields.Number();
    const CString dataReference = fields.Reference();
    const int32_t format = fields.Number();
    // The password field is kept unevaluated and is turned into plain text as an argument of the
    // driver call, so no named variable of the command holds it.
    const CString passwordField = fields.Reference();
    if (!Connected(page, args, u"1.1797"))
        return 0;
    CString data;
    if (!NoFailureText(args, -903,
                       Reader(page).Read(tagId, bank, offset, count, data, fields.EvaluatePassword(passwordField)),
                       u"1.1798"))
        return 0;
    // Format 1 stores the data with their control codes as escapes, which keeps such bytes visible
    // in a text; other formats store them unchanged.
    StoreText(page, dataReference, format == 1 ? EncodeControlCodes(data, false) : data, args);
    ReportSuccess(args);
    return 0;
}

// The counterpart of the read command. An empty identifier is allowed here too, and the driver
// then reports success once at least one tag was written.
std::int32_t CmdRfidApi32WriteData(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const int32_t bank = fields.Number();
    const CString tagId = fields.Text();
    const int32_t offset = fields.Number();
    const CString data = fields.Text();
    const int32_t format = fields.Number();
    const CString passwordField = fields.Reference();
    if (!Connected(page, args, u"1.1799"))
        return 0;
    // Format 1 undoes the escapes before the driver sees the data, so the driver's limit of 65535
    // counts the decoded text and not the one in the project.
    return FinishWithText(args, -904,
                          Reader(page).Write(tagId, bank, offset, format == 1 ? DecodeControlCodes(data) : data,
                                             fields.EvaluatePassword(passwordField)),
                          u"1.1800");
}

// Changes the access password, the kill password or both. The driver skips a new password that
// evaluates to an empty text, so a project can set one of them alone.
std::int32_t CmdRfidApi32SetPasswords(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString tagId = fields.Text();
    const CString accessField = fields.Reference();
    const CString newAccessField = fields.Reference();
    const CString newKillField = fields.Reference();
    if (!Connected(page, args, u"1.1801"))
        return 0;
    // The three fields were read above in separate statements. C++ does not fix the order in which
    // arguments are evaluated, so taking the fields inside this call could mix up the passwords.
    return FinishWithText(
        args, -904,
        Reader(page).WritePasswords(tagId, fields.EvaluatePassword(accessField),
                                    fields.EvaluatePassword(newAccessField), fields.EvaluatePassword(newKillField)),
        u"1.1802");
}

// Passes target, kind and type on unchanged; the driver maps them and refuses an unknown target
// with its own text.
std::int32_t CmdRfidApi32LockTag(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString tagId = fields.Text();
    const CString passwordField = fields.Reference();
    const int32_t target = fields.Number();
    const int32_t kind = fields.Number();
    const int32_t type = fields.Number();
    if (!Connected(page, args, u"1.1803"))
        return 0;
    // Tested here because the driver's Lock would accept an empty identifier. The test comes after
    // the connection test, so without a connection that error is the one reported.
    if (tagId.IsEmpty()) {
        // differs: reader-values-refused
        ReportFailure(args, -904, kLockNeedsTag, u"1.1811");
        return 0;
    }
    return FinishWithText(
        args, -904, Reader(page).Lock(tagId, fields.EvaluatePassword(passwordField), target, kind, type), u"1.1804");
}

// Follows the lock command: identifier and connection are tested first, and the kill password is
// evaluated for the call itself.
std::int32_t CmdRfidApi32KillTag(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString tagId = fields.Text();
    const CString passwordField = fields.Reference();
    if (!Connected(page, args, u"1.1805"))
        return 0;
    // Must stay ahead of the Kill call, which would pass an empty identifier on as no particular
    // tag.
    if (tagId.IsEmpty()) {
        // differs: reader-values-refused
        ReportFailure(args, -904, kKillNeedsTag, u"1.1813");
        return 0;
    }
    return FinishWithText(args, -904, Reader(page).Kill(tagId, fields.EvaluatePassword(passwordField)), u"1.1806");
}

// Reads eight optional references: list and index for sensitivity, power and frequency in turn,
// then tag population and session. The position of a reference decides what is asked of the driver
// and what is stored in it.
std::int32_t CmdRfidApi32GetAntennaConfig(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    CString references[8];
    for (CString& reference : references)
        reference = fields.Reference();
    if (!Connected(page, args, u"1.1905"))
        return 0;
    CString receiveList, transmitList, frequencyList;
    int32_t receiveIndex = 0, transmitIndex = 0, frequencyIndex = 0, population = 0, session = 0;
    // Gives the driver null for an empty reference, so it leaves that value out and makes no call
    // for a group nobody asked for. The parameter is `auto*` because the outputs are both texts
    // and numbers.
    const auto wanted = [&](int field, auto* output) { return references[field].IsEmpty() ? nullptr : output; };
    if (!NoFailureText(args, -905,
                       Reader(page).GetAntennaConfig(wanted(0, &receiveList), wanted(1, &receiveIndex),
                                                     wanted(2, &transmitList), wanted(3, &transmitIndex),
                                                     wanted(4, &frequencyList), wanted(5, &frequencyIndex),
                                                     wanted(6, &population), wanted(7, &session)),
                       u"1.1906"))
        return 0;
    // Both arrays are indexed by the field number, with fillers where the other kind belongs.
    // Moving an entry would store a value under the wrong reference.
    const CString texts[] = {receiveList, {}, transmitList, {}, frequencyList};
    // The driver counts its three indexes from 0 and the project from 1, so an index of 4 is
    // stored as 5, which ZeroBased turns back into 4 when it is set. Population and session are
    // stored as they are.
    const int32_t numbers[] = {0, receiveIndex + 1, 0, transmitIndex + 1, 0, frequencyIndex + 1, population, session};
    for (int field = 0; field < 8; ++field) {
        if (references[field].IsEmpty())
            continue;
        // Fields 0, 2 and 4 are the lists; the others are numbers. The text array ends at field 4,
        // so a higher field must not be looked up there.
        if (field == 0 || field == 2 || field == 4)
            StoreText(page, references[field], texts[field], args);
        else
            StoreNumber(page, references[field], IntToString(numbers[field]), args);
    }
    ReportSuccess(args);
    return 0;
}

// An empty field leaves that setting as the reader has it, which differs from a 0. With all five
// empty the driver changes nothing and succeeds.
std::int32_t CmdRfidApi32SetAntennaConfig(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    // Each call uses up one field, so the five stay separate statements in this order. The first
    // three are list positions and are shifted to count from 0; population and session are not.
    const std::optional<int32_t> receiveIndex = ZeroBased(OptionalNumber(fields));
    const std::optional<int32_t> transmitIndex = ZeroBased(OptionalNumber(fields));
    const std::optional<int32_t> frequencyIndex = ZeroBased(OptionalNumber(fields));
    const std::optional<int32_t> population = OptionalNumber(fields);
    const std::optional<int32_t> session = OptionalNumber(fields);
    if (!Connected(page, args, u"1.1907"))
        return 0;
    return FinishWithText(
        args, -905, Reader(page).SetAntennaConfig(receiveIndex, transmitIndex, frequencyIndex, population, session),
        u"1.1908");
}

// One command for five operations. The connection is tested before the fields are read, because
// the number and kind of fields depend on the operation, and each case reads its own.
std::int32_t CmdRfidApi32Gpio(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    if (!Connected(page, args, u"1.1951"))
        return 0;
    ScannerFields fields(page, args);
    const int32_t operation = fields.Number();
    RfidApi32Reader& reader = Reader(page);
    switch (operation) {
    case 1: {
        // Port and enable are read in separate statements, so their order is fixed. The window
        // passed on receives the GPI event messages once the driver's thread runs.
        const int32_t port = fields.Number();
        const bool enable = fields.Number() != 0;
        if (!NoFailureText(args, -915, reader.EnableGpiPort(port, enable, RedirectorWindow(page)), u"1.1952"))
            return 0;
        break;
    }
    case 2: {
        const int32_t port = fields.Number();
        const CString enabledReference = fields.Reference();
        const CString stateReference = fields.Reference();
        // The outputs start with fixed values and are stored after the driver has succeeded; a
        // failure returns before either reference is written.
        bool enabled = false;
        int32_t state = 0;
        if (!NoFailureText(args, -915, reader.GetGpiState(port, enabled, state), u"1.1953"))
            return 0;
        // Truth values are stored as the numbers 1 and 0, the same form that operations 1 and 4
        // accept, where everything but 0 counts as on.
        StoreNumber(page, enabledReference, enabled ? u"1" : u"0", args);
        StoreNumber(page, stateReference, IntToString(state), args);
        break;
    }
    // Meant to follow a GPI event message, which carries neither port nor state. This operation
    // takes no port from the project but stores the one the driver reports.
    case 3: {
        const CString portReference = fields.Reference();
        const CString stateReference = fields.Reference();
        int32_t port = 0;
        int32_t state = 0;
        if (!NoFailureText(args, -915, reader.GetGpiEventData(port, state), u"1.1954"))
            return 0;
        StoreNumber(page, portReference, IntToString(port), args);
        StoreNumber(page, stateReference, IntToString(state), args);
        break;
    }
    case 4: {
        const int32_t port = fields.Number();
        const bool on = fields.Number() != 0;
        if (!NoFailureText(args, -915, reader.SetGpoState(port, on), u"1.1955"))
            return 0;
        break;
    }
    case 5: {
        const int32_t port = fields.Number();
        const CString onReference = fields.Reference();
        bool on = false;
        if (!NoFailureText(args, -915, reader.GetGpoState(port, on), u"1.1956"))
            return 0;
        StoreNumber(page, onReference, on ? u"1" : u"0", args);
        break;
    }
    default:
        // The text names the number that was given, so an operation of 7 reads "Invalid operation
        // type (7)". It returns here, as the success report below is for the cases that leave the
        // switch with `break`.
        ReportFailure(args, -915, u"Invalid operation type (" + IntToString(operation) + u") specifyed!", u"1.1957");
        return 0;
    }
    // Reached after an operation has succeeded and its results are stored; the failures have
    // returned above, so a command reports one outcome.
    ReportSuccess(args);
    return 0;
}

}  // namespace rfid
