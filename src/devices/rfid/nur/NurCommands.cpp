// The NUR reader commands (511 to 522): connect and disconnect, the synchronous
// inventory and the inventory stream, tag memory, passwords, lock and kill, and the module
// settings, each over the `NurReader` that the application state holds. Password fields
// stay scrambled until the driver call that needs them.
#include "actions/ReferenceAssignment.h"
#include "devices/rfid/Rfid.h"
#include "devices/rfid/nur/NurReader.h"
#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"

#include <optional>

namespace rfid {
namespace {

using scanners::ReportFailure;
using scanners::ReportSuccess;
using scanners::ScannerFields;
using scanners::StoreNumber;
using scanners::StoreText;

// A password field as written: unscrambled and evaluated only when the driver is called.
class PasswordField {
public:
    // Holds the command's field reader by reference, so a PasswordField must not outlive the
    // NurFields it came from. The commands meet this by declaring both as locals, the reader
    // first.
    PasswordField(const ScannerFields& fields, CString written) : m_fields(fields), m_written(std::move(written)) {}
    // Evaluates afresh on each call. The commands call it inside the driver call's argument list,
    // so none of them keeps the plain password in a local of its own. That evaluation comes before
    // the driver's own tests, so it happens even when the driver then refuses.
    CString Value() const { return m_fields.EvaluatePassword(m_written); }

private:
    const ScannerFields& m_fields;
    CString m_written;
};

// The fields of a command in the kinds the NUR commands read.
class NurFields : public ScannerFields {
public:
    NurFields(CMyFormDlg* page, const CommandArgs& args) : ScannerFields(page, args) {}
    // Only the number 1 sets the flag; 0, 2 or -1 all give 0.
    uint8_t Flag() { return Number() == 1 ? 1 : 0; }
    // Keeps an empty field apart from a written 0. For the read type this matters: 0 makes
    // SetUpInventoryRead read bank 0, while the -1 of an empty field falls outside its ranges and
    // switches no read on.
    int32_t OptionalNumber()
    {
        const CString field = Reference();
        return field.IsEmpty() ? -1 : EvaluateNumber(field);
    }
    // Takes the field with Reference(), as written, instead of Text(), so that the evaluation is
    // left to PasswordField::Value().
    PasswordField Password() { return PasswordField(*this, Reference()); }
};

// The selection fields that most commands end with.
struct SelectionFields {
    uint8_t select;
    int32_t bank;
    CString mask;
    int32_t address;
    int32_t bits;
};

// Each call consumes the next field of the command, so the order of these statements is the field
// order in the project: select, bank, mask, address, bits. Swapping two of them would shift the
// values without any error. All five are read even when select is 0, which keeps the fields after
// them in place.
SelectionFields ReadSelection(NurFields& fields)
{
    SelectionFields selection;
    selection.select = fields.Flag();
    selection.bank = fields.Number();
    selection.mask = fields.Text();
    selection.address = fields.Number();
    selection.bits = fields.Number();
    return selection;
}

// Null only without an application state, and each command then returns 0. The reader object is
// created on first use, so a command run before any connect still gets one; the driver itself
// answers it with "API not initialized!".
NurReader* ReaderOf(CMyFormDlg* page)
{
    return scanners::HasApplicationState(page) ? &GetNurReader(*page->appState) : nullptr;
}

// False with the driver's failure reported at the location.
bool Done(const CommandArgs& args, NurReader& reader, int32_t result, const char16_t* location)
{
    // The driver's own code and its errorText are reported together. The text belongs to the
    // latest failure, so this has to run before another driver call can replace it.
    if (result == 0)
        return true;
    ReportFailure(args, result, reader.errorText, location);
    return false;
}

// The end of a command: success reported (1) when the result is 0, otherwise as Done (0).
int32_t Finish(const CommandArgs& args, NurReader& reader, int32_t result, const char16_t* location)
{
    // For commands with nothing to store after the driver call. Those that store results call Done
    // first and report success themselves, once the values are in place.
    if (!Done(args, reader, result, location))
        return 0;
    ReportSuccess(args);
    return 1;
}

}  // namespace

// Initialize runs on every connect and first disconnects and frees a library that is already
// bound, so connecting twice is a full restart, which also ends a running stream. The fields are
// read before that. When only the second step fails, the library stays bound without a connection,
// and CmdNurIsConnected then stores 0 instead of failing.
std::int32_t CmdNurConnect(CMyFormDlg* page, CommandArgs args)
{
    NurReader* reader = ReaderOf(page);
    if (reader == nullptr)
        return 0;
    NurFields fields(page, args);
    const int32_t type = fields.Number();
    const CString address = fields.Text();
    const int32_t port = fields.Number();
    if (!Done(args, *reader, reader->Initialize(page->appState), u"1.2007"))
        return 0;
    return Finish(args, *reader, reader->Connect(type, address, port), u"1.2008");
}

std::int32_t CmdNurDisconnect(CMyFormDlg* page, CommandArgs args)
{
    NurReader* reader = ReaderOf(page);
    if (reader == nullptr)
        return 0;
    // Disconnect is called here for its result, because Close, which disconnects again, returns
    // nothing.
    const int32_t result = reader->Disconnect();
    // Copied before Close, whose second Disconnect can fail too and overwrite errorText with a
    // different message.
    const CString text = reader->errorText;
    // The binding goes even when the disconnect failed. Until the next connect the other commands
    // are then refused with "API not initialized!".
    reader->Close();
    if (result != 0) {
        ReportFailure(args, result, text, u"1.2009");
        return 0;
    }
    ReportSuccess(args);
    return 1;
}

std::int32_t CmdNurIsConnected(CMyFormDlg* page, CommandArgs args)
{
    NurReader* reader = ReaderOf(page);
    if (reader == nullptr)
        return 0;
    NurFields fields(page, args);
    const CString target = fields.Reference();
    uint8_t connected = 0;
    // A reader that is not connected is an answer here, not a failure: the call fails only while
    // no library is bound, and the target is then left alone.
    if (!Done(args, *reader, reader->IsConnected(connected), u"1.2011"))
        return 0;
    StoreNumber(page, target, connected != 0 ? CString(u"1") : CString(u"0"), args);
    ReportSuccess(args);
    return 1;
}

std::int32_t CmdNurInventory(CMyFormDlg* page, CommandArgs args)
{
    NurReader* reader = ReaderOf(page);
    if (reader == nullptr)
        return 0;
    NurFields fields(page, args);
    const CString listTarget = fields.Reference();
    const CString countTarget = fields.Reference();
    const CString separator = fields.Separator();
    const int32_t q = fields.Number();
    const int32_t session = fields.Number();
    const int32_t rounds = fields.Number();
    const SelectionFields selection = ReadSelection(fields);
    // Read as an optional number because 0 is a valid read type; an empty field gives -1, an
    // inventory without a memory read.
    const int32_t readType = fields.OptionalNumber();
    const int32_t readAddress = fields.Number();
    const int32_t readLength = fields.Number();
    const CString rssiTarget = fields.Reference();
    const CString scaledTarget = fields.Reference();
    const CString frequencyTarget = fields.Reference();
    CString list, rssi, scaled, frequency;
    int32_t count = 0;
    // An empty target turns into a null list, which the driver skips. With all three null it also
    // fetches the tags without the extra values. Each requested list has one entry per tag in the
    // same order, so with ";" as separator two tags could give "3001;3002" and "-52;-60".
    const int32_t result = reader->Inventory(
        list, separator, count, q, session, rounds, selection.select, selection.bank, selection.mask,
        selection.address, selection.bits, readType, readAddress, readLength, rssiTarget.IsEmpty() ? nullptr : &rssi,
        scaledTarget.IsEmpty() ? nullptr : &scaled, frequencyTarget.IsEmpty() ? nullptr : &frequency);
    // Nothing is stored on a failure, even if the driver had already collected some tags.
    if (!Done(args, *reader, result, u"1.2012"))
        return 0;
    StoreNumber(page, countTarget, IntToString(count), args);
    StoreText(page, listTarget, list, args);
    StoreText(page, rssiTarget, rssi, args);
    StoreText(page, scaledTarget, scaled, args);
    StoreText(page, frequencyTarget, frequency, args);
    ReportSuccess(args);
    return 1;
}

std::int32_t CmdNurInventoryStream(CMyFormDlg* page, CommandArgs args)
{
    NurReader* reader = ReaderOf(page);
    if (reader == nullptr)
        return 0;
    NurFields fields(page, args);
    // Only 2 stops the stream; any other number starts one. The remaining fields are read in both
    // cases but have no effect on a stop.
    const int32_t operation = fields.Number();
    const CString epcTarget = fields.Reference();
    const int32_t q = fields.Number();
    const int32_t session = fields.Number();
    const int32_t rounds = fields.Number();
    const SelectionFields selection = ReadSelection(fields);
    const int32_t readType = fields.OptionalNumber();
    const int32_t readAddress = fields.Number();
    const int32_t readLength = fields.Number();
    const CString rssiTarget = fields.Reference();
    const CString scaledTarget = fields.Reference();
    const CString frequencyTarget = fields.Reference();
    // The targets go to the driver as references and not as values: the tags arrive after this
    // command has returned, and each notification takes the targets along to the page. Starting
    // while a stream runs replaces that stream.
    const int32_t result =
        operation == 2 ? reader->StopInventoryStream()
                       : reader->StartInventoryStream(epcTarget, q, session, rounds, selection.select, selection.bank,
                                                      selection.mask, selection.address, selection.bits, readType,
                                                      readAddress, readLength, rssiTarget, scaledTarget,
                                                      frequencyTarget);
    return Finish(args, *reader, result, u"1.2013");
}

std::int32_t CmdNurReadData(CMyFormDlg* page, CommandArgs args)
{
    NurReader* reader = ReaderOf(page);
    if (reader == nullptr)
        return 0;
    NurFields fields(page, args);
    const int32_t bank = fields.Number();
    // The address and count are in bytes. The driver halves the address to get a word address, so
    // 4 and 5 both start at word 2.
    const int32_t address = fields.Number();
    const int32_t count = fields.Number();
    const CString dataTarget = fields.Reference();
    const uint8_t codes = fields.Flag();
    const PasswordField password = fields.Password();
    const SelectionFields selection = ReadSelection(fields);
    const uint8_t custom = fields.Flag();
    const CString customBits = fields.Text();
    const int32_t customBitCount = fields.Number();
    const CString frequencyTarget = fields.Reference();
    CString data;
    uint32_t frequency = 0;
    const int32_t result = reader->ReadData(bank, address, count, data, password.Value(), selection.select,
                                            selection.bank, selection.mask, selection.address, selection.bits,
                                            custom, customBits, customBitCount, &frequency);
    if (!Done(args, *reader, result, u"1.2014"))
        return 0;
    // With the flag set, control characters in the data are stored as their written codes;
    // otherwise the characters go to the target as read.
    StoreText(page, dataTarget, codes != 0 ? EncodeControlCodes(data, false) : data, args);
    // A read of no bytes reads no frequency either: its target is left alone.
    if (count > 0)
        StoreNumber(page, frequencyTarget, UIntToString(frequency), args);
    ReportSuccess(args);
    return 1;
}

std::int32_t CmdNurWriteData(CMyFormDlg* page, CommandArgs args)
{
    NurReader* reader = ReaderOf(page);
    if (reader == nullptr)
        return 0;
    NurFields fields(page, args);
    const int32_t bank = fields.Number();
    const int32_t address = fields.Number();
    CString data = fields.Text();
    // The flag follows the data field directly and must be read here, before the password.
    // Decoding comes before the driver call because the driver writes one byte per character, so a
    // written code has to be a single character by then.
    if (fields.Flag() != 0)
        data = DecodeControlCodes(data);
    const PasswordField password = fields.Password();
    const SelectionFields selection = ReadSelection(fields);
    // With select set, bank -1 makes the driver write the identifier instead of a memory bank, and
    // the address is then not used.
    const int32_t result = reader->WriteData(bank, address, data, password.Value(), selection.select, selection.bank,
                                             selection.mask, selection.address, selection.bits);
    return Finish(args, *reader, result, u"1.2015");
}

std::int32_t CmdNurSetPasswords(CMyFormDlg* page, CommandArgs args)
{
    NurReader* reader = ReaderOf(page);
    if (reader == nullptr)
        return 0;
    NurFields fields(page, args);
    const PasswordField password = fields.Password();
    const PasswordField newAccess = fields.Password();
    const PasswordField newKill = fields.Password();
    const SelectionFields selection = ReadSelection(fields);
    // An empty new password leaves that password of the tag as it is, so one command can change
    // either or both. The access password is written first; if the kill password then fails, the
    // command reports failure although the access password has changed.
    const int32_t result = reader->SetPasswords(password.Value(), newAccess.Value(), newKill.Value(),
                                                selection.select, selection.bank, selection.mask, selection.address,
                                                selection.bits);
    return Finish(args, *reader, result, u"1.2016");
}

// differs: rfid-lock-kill-named-tag
std::int32_t CmdNurLockTag(CMyFormDlg* page, CommandArgs args)
{
    NurReader* reader = ReaderOf(page);
    if (reader == nullptr)
        return 0;
    NurFields fields(page, args);
    const PasswordField password = fields.Password();
    // The driver accepts 1, 2, 3, -1 and -2 for the memory and refuses other numbers before it
    // reaches the tag.
    const int32_t memory = fields.Number();
    const int32_t action = fields.Number();
    const SelectionFields selection = ReadSelection(fields);
    // The selection is not optional here: with select 0, or a mask that gives no bytes, the driver
    // refuses and no tag is locked.
    const int32_t result = reader->LockTag(password.Value(), memory, action, selection.select, selection.bank,
                                           selection.mask, selection.address, selection.bits);
    return Finish(args, *reader, result, u"1.2017");
}

std::int32_t CmdNurKillTag(CMyFormDlg* page, CommandArgs args)
{
    NurReader* reader = ReaderOf(page);
    if (reader == nullptr)
        return 0;
    NurFields fields(page, args);
    const PasswordField password = fields.Password();
    const SelectionFields selection = ReadSelection(fields);
    // As for the lock, the driver refuses without a selecting mask, so an empty mask field cannot
    // kill whichever tag happens to be in the field.
    const int32_t result = reader->KillTag(password.Value(), selection.select, selection.bank, selection.mask,
                                           selection.address, selection.bits);
    return Finish(args, *reader, result, u"1.2018");
}

std::int32_t CmdNurGetModuleSetup(CMyFormDlg* page, CommandArgs args)
{
    NurReader* reader = ReaderOf(page);
    if (reader == nullptr)
        return 0;
    NurFields fields(page, args);
    CString targets[6];
    int32_t values[6] = {};
    int32_t* outputs[6] = {};
    // Index i means the same setting here, in the driver's parameter list and in its kSetupFields,
    // with the antenna last at 5. An empty target gives a null output, and the driver does not ask
    // the module for that setting.
    for (int i = 0; i < 6; ++i) {
        targets[i] = fields.Reference();
        outputs[i] = targets[i].IsEmpty() ? nullptr : &values[i];
    }
    const int32_t result =
        reader->ModuleSetup(outputs[0], outputs[1], outputs[2], outputs[3], outputs[4], outputs[5]);
    if (!Done(args, *reader, result, u"1.2019"))
        return 0;
    values[5] += 1;  // the antenna counts from 1 in the project
    // The adjustment above also changes an antenna value nobody asked for, but the null output
    // keeps it from being stored. A module antenna of 0 is stored as 1.
    for (int i = 0; i < 6; ++i)
        if (outputs[i] != nullptr)
            StoreNumber(page, targets[i], IntToString(values[i]), args);
    ReportSuccess(args);
    return 1;
}

std::int32_t CmdNurSetModuleSetup(CMyFormDlg* page, CommandArgs args)
{
    NurReader* reader = ReaderOf(page);
    if (reader == nullptr)
        return 0;
    NurFields fields(page, args);
    int32_t values[6] = {};
    const int32_t* inputs[6] = {};
    for (int i = 0; i < 6; ++i) {
        // Taken as a reference so that an empty field can be told from 0: its input stays null,
        // and the module keeps that setting.
        const CString field = fields.Reference();
        if (field.IsEmpty())
            continue;
        values[i] = fields.EvaluateNumber(field);
        inputs[i] = &values[i];
    }
    values[5] -= 1;  // the module counts antennas from 0
    // The inputs point into values, so the antenna's decrement above reaches the driver although
    // the pointer was taken earlier: a written 2 is sent as 1. With an empty antenna field
    // values[5] is -1, but its input is null and it is not sent.
    const int32_t result = reader->SetModuleSetup(inputs[0], inputs[1], inputs[2], inputs[3], inputs[4], inputs[5]);
    return Finish(args, *reader, result, u"1.2020");
}

}  // namespace rfid
