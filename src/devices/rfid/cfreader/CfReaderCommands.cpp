// The CFReader (139, 141-147) and ACG (190, 192, 195, 196) reader commands over the
// bindings the open commands leave in the application state: open port and reader, select
// the tag protocol, read and write tag memory block by block in hexadecimal digits, list
// and select tags, and send a command or take the next answer. The two families differ in
// their binding, buffer size, failure answers, codes and sites, given per family below.
#include "devices/rfid/Rfid.h"
#include "devices/rfid/cfreader/CfReaderAnswers.h"
#include "devices/rfid/cfreader/CfReaderBinding.h"
#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"
#include "foundation/HexText.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "runtime/AppState.h"

#include <cstring>
#include <new>
#include <vector>

namespace rfid {
namespace {

using scanners::ReportFailure;
using scanners::ReportSuccess;
using scanners::ScannerFields;

const char16_t* const kNotConnected = u"Not connected!";
// Ends in a line break because the reader's answer is appended, which puts that answer on the
// message's second line.
const char16_t* const kExecuting = u"Error executing command!\r\n";

// The sites of one command exchange.
struct ExchangeSites {
    // Exchange reports send with -913, receive with -914 and tooLong with -905. Brace lists fill
    // these structs by position, so changing the field order would silently move sites to other
    // failures.
    const char16_t* send;
    const char16_t* receive;
    const char16_t* tooLong;
};

// The failure text of a value the binding's buffer cannot take: "<what> too long! At
// most <n> characters are allowed."
CString TooLongText(const char16_t* what, const RfidReaderDll& binding)
{
    // One less than the buffer size, since the terminating zero takes a place: a buffer of 100
    // would allow 99 characters.
    return CString(what) + u" too long! At most " + IntToString(static_cast<int32_t>(binding.BufferSize() - 1)) +
           u" characters are allowed.";
}

// One exchange with its failures reported; false when it failed.
bool Exchange(RfidReaderDll& binding, const CString& command, const CString& parameters, CString& answer,
              const ExchangeSites& sites, const CommandArgs& args)
{
    // The reader's own refusals are not failures here: they come back as Answered, and the caller
    // has to judge the text.
    switch (binding.Exchange(command, parameters, answer)) {
    case CfExchange::Answered:
        return true;
    case CfExchange::TooLong:
        ReportFailure(args, -905, TooLongText(u"Parameter", binding), sites.tooLong);
        return false;
    case CfExchange::SendFailed:
        ReportFailure(args, -913, u"Error sending command!", sites.send);
        return false;
    case CfExchange::ReceiveFailed:
        ReportFailure(args, -914, u"Error receiving answer!", sites.receive);
        return false;
    }
    return false;
}

// Null means the command must stop with 0. A missing binding has been reported with -912 by then;
// for a missing application state this function adds no report of its own.
template <typename Binding>
Binding* Connected(CMyFormDlg* page, Binding* (*bindingOf)(AppState&), const CommandArgs& args,
                   const char16_t* notConnected)
{
    if (!scanners::HasApplicationState(page))
        return nullptr;
    Binding* binding = bindingOf(*page->appState);
    if (binding == nullptr)
        ReportFailure(args, -912, kNotConnected, notConnected);
    return binding;
}

// ---- Open --------------------------------------------------------------------------

struct OpenSites {
    const char16_t* create;
    const char16_t* load;
    const char16_t* portAutomatic;
    const char16_t* portGiven;
    const char16_t* reader;
};

// Port 3 gives "COM3:" and port 12 gives "\$device\COM12", the form Windows CE needs for ports
// from 10 on. The result for -2 is meaningless, and OpenFamily does not use it because it detects
// the port instead.
CString PortName(int32_t port)
{
    if (port >= 10)
        return CString(u"\\$device\\COM") + IntToString(port);
    return CString(u"COM") + IntToString(port) + u":";
}

// Code 1 and unknown codes fall to 9600. So does -2, but OpenFamily then passes null settings and
// the rate has no effect.
uint32_t BaudRate(int32_t code)
{
    switch (code) {
    case 2:
        return 19200;
    case 3:
        return 38400;
    case 4:
        return 57600;
    default:
        return 9600;
    }
}

// After the reader opened: the ACG reader's configuration with its fifth byte cleared and
// continuous reading stopped.
void PrepareReader(RfidReaderDll&) {}
// The overload is chosen at compile time from the static type, so OpenFamily must pass its Binding
// type. Through a base reference the empty version would run and the ACG reader would stay
// unprepared.
void PrepareReader(RfidReaderAcgDll& binding)
{
    // Read, change and write back, so that the other seven bytes keep the values the reader
    // reported.
    CfReaderConfig config = binding.GetReaderConfig();
    config.bytes[4] = 0;
    binding.SetReaderConfig(&config, 0);
    binding.AbortContinuousRead();
}

// Gives 1 with a ready reader in the slot, or 0 with a reported failure. From the closing step on,
// a failure leaves the slot empty, so later commands report "Not connected!" and do not meet a
// half-opened reader.
template <typename Binding>
std::int32_t OpenFamily(CMyFormDlg* page, const CommandArgs& args, std::unique_ptr<HeldConnection>& slot,
                        const OpenSites& sites)
{
    ScannerFields fields(page, args);
    const int32_t port = fields.Number();
    const int32_t baudCode = fields.Number();
    const int32_t timeout = fields.Number();
    const CfReaderPortSettings settings{BaudRate(baudCode), 0};
    const CString portName = PortName(port);

    // The open reader goes before the library is loaded again.
    if (slot != nullptr) {
        // A later failure does not bring the earlier reader back: trying to open a wrong port also
        // ends a working connection.
        slot->Close();
        slot.reset();
    }
    // The nothrow form gives null when memory runs out, which the next test turns into a report;
    // plain new would throw.
    Binding* binding = new (std::nothrow) Binding();
    if (binding == nullptr) {
        ReportFailure(args, -908, u"Error initializing API!", sites.create);
        return 0;
    }
    // The slot owns the binding from here on. The raw pointer stays for the Binding type's own
    // members and must not be used after slot.reset().
    slot.reset(binding);
    // Load is not virtual, so the template's type decides which one runs: the ACG type must be
    // named here for its additional export to be resolved.
    const CString loaded = binding->Load();
    if (!loaded.IsEmpty()) {
        slot.reset();
        ReportFailure(args, -908, u"Error initializing API!\r\n" + loaded, sites.load);
        return 0;
    }

    // Sized to what the library may write and filled with zeros, which both branches below rely on
    // for termination.
    std::vector<char> portBuffer(binding->BufferSize(), '\0');
    // Port -2 lets the library write the name it detects. The last byte is then set to zero, so
    // the name ends within the buffer whatever was written.
    if (port == -2) {
        binding->DetectSerialPort(portBuffer.data());
        portBuffer.back() = '\0';
    } else {
        const std::unique_ptr<char[]> narrow = StringToNarrow(portName);
        // strncpy adds no zero when the source is too long; copying one byte less than the size
        // leaves the last zero of the fill in place.
        std::strncpy(portBuffer.data(), narrow.get(), portBuffer.size() - 1);
    }
    // Baud code -2 passes flag 1 and no settings; code 3, for example, passes flag 0 and settings
    // with 38400.
    const bool automatic = baudCode == -2;
    if (binding->OpenComm(portBuffer.data(), automatic ? 1 : 0, automatic ? nullptr : &settings) == 0) {
        slot.reset();
        ReportFailure(args, -602, u"Error opening COM port!", automatic ? sites.portAutomatic : sites.portGiven);
        return 0;
    }
    // OpenReader takes the type as one byte, so only the low eight bits of the result count: 0x141
    // would become 0x41.
    const auto readerType = static_cast<uint8_t>(binding->DetectReader() & 0xFF);
    if (binding->OpenReader(readerType, 0) == 0) {
        // The port is open at this point but the reader is not, so only CloseComm is due. It must
        // precede the reset, which destroys the binding that holds the entry point.
        binding->CloseComm();
        slot.reset();
        ReportFailure(args, -910, u"Error opening reader!", sites.reader);
        return 0;
    }
    PrepareReader(*binding);
    binding->SetCommContRcv(0);
    binding->SetCommTimeout(timeout);
    // Emptied last, so that bytes received during the setup are not taken for the answer to a
    // first command.
    binding->EmptyCommRcvBuffer();
    ReportSuccess(args);
    return 1;
}

// ---- Protocol ----------------------------------------------------------------------

struct ProtocolSites {
    const char16_t* notConnected;
    const char16_t* unknown;
    ExchangeSites exchange;
    // The code for an answer other than "S": -905 for CFReader and -915 for ACG.
    int32_t refusedCode;
    const char16_t* refused;
};

// Null for codes other than -2 and 1 to 7, so 0 and -1 are refused before anything is sent.
const char16_t* ProtocolCommand(int32_t code)
{
    switch (code) {
    case -2:
        return u"use all";
    case 1:
        return u"use felica";
    case 2:
        return u"use icode";
    case 3:
        return u"use iso14443a";
    case 4:
        return u"use iso14443b";
    case 5:
        return u"use iso15693";
    case 6:
        return u"use srt176";
    case 7:
        return u"use tagit";
    default:
        return nullptr;
    }
}

template <typename Binding>
std::int32_t SelectProtocol(CMyFormDlg* page, const CommandArgs& args, Binding* (*bindingOf)(AppState&),
                            const ProtocolSites& sites)
{
    Binding* binding = Connected(page, bindingOf, args, sites.notConnected);
    if (binding == nullptr)
        return 0;
    // The command has a single parameter, so the whole parameter text is evaluated as one
    // expression and not split into fields.
    const int32_t code = ScannerFields(page, args).EvaluateNumber(args.parameters);
    const char16_t* command = ProtocolCommand(code);
    if (command == nullptr) {
        // differs: reader-values-refused
        ReportFailure(args, -905, u"Invalid protocol (" + IntToString(code) + u")!", sites.unknown);
        return 0;
    }
    CString answer;
    if (!Exchange(*binding, command, CString(), answer, sites.exchange, args))
        return 0;
    // Only the exact answer "S" counts as success; an empty answer is refused too.
    if (answer != CString(u"S")) {
        ReportFailure(args, sites.refusedCode, kExecuting + answer, sites.refused);
        return 0;
    }
    ReportSuccess(args);
    return 1;
}

// ---- Block read and write ----------------------------------------------------------

struct ReadSites {
    const char16_t* notConnected;
    ExchangeSites exchange;
    int32_t failedCode;
    const char16_t* failed;
};

// Sends one "read block" per block and lets the collector decide after each answer whether to go
// on. The target is stored only after the loop, so a failed exchange leaves it unchanged even when
// earlier blocks were read.
template <typename Binding>
std::int32_t ReadBlocks(CMyFormDlg* page, const CommandArgs& args, Binding* (*bindingOf)(AppState&), bool acg,
                        const ReadSites& sites)
{
    Binding* binding = Connected(page, bindingOf, args, sites.notConnected);
    if (binding == nullptr)
        return 0;
    ScannerFields fields(page, args);
    // The block number travels as hexadecimal text and is also counted up in that form, so 9 is
    // followed by A.
    CString block = IntToHex(fields.Number());
    const bool codes = fields.NumberText() == CString(u"1");
    const int32_t count = fields.Number();
    const CString reference = fields.Reference();

    BlockReadCollector collector(count, codes, acg);
    // When the collector wants nothing, no command is sent; its result is still stored and the
    // command succeeds.
    if (collector.Wanted()) {
        for (;;) {
            CString answer;
            if (!Exchange(*binding, u"read block", block, answer, sites.exchange, args))
                return 0;
            const BlockReadCollector::Step step = collector.Take(answer);
            // Of the collector's steps only this one is an error. Done ends the loop, and any
            // other step moves on to the next block.
            if (step == BlockReadCollector::Step::FailedFirst) {
                ReportFailure(args, sites.failedCode, kExecuting + answer, sites.failed);
                return 0;
            }
            if (step == BlockReadCollector::Step::Done)
                break;
            block = AddToHexNumber(block, 1);
        }
    }
    scanners::StoreText(page, reference, collector.Result(), args);
    ReportSuccess(args);
    return 1;
}

// CFReader leaves writeFailed empty, because only the ACG branch of WriteBlocks reads it.
struct WriteSites {
    const char16_t* notConnected;
    ExchangeSites read;
    const char16_t* readFailed;
    ExchangeSites write;
    const char16_t* writeFailed;  // ACG: a failure answer to "write block"
    const char16_t* mismatch;
    int32_t failedCode;
};

// Handles one block per round: read it, cut its new content from the remaining digits, write it
// and compare the answer. Blocks written before a failure stay written, so a reported failure can
// leave the tag partly changed.
template <typename Binding>
std::int32_t WriteBlocks(CMyFormDlg* page, const CommandArgs& args, Binding* (*bindingOf)(AppState&), bool acg,
                         const WriteSites& sites)
{
    Binding* binding = Connected(page, bindingOf, args, sites.notConnected);
    if (binding == nullptr)
        return 0;
    ScannerFields fields(page, args);
    const int32_t first = fields.Number();
    const bool codes = fields.NumberText() == CString(u"1");
    CString data = fields.Text();
    // Decoding has to come before the conversion to hexadecimal, which would otherwise encode the
    // characters of the notation itself.
    if (codes)
        data = DecodeControlCodes(data);
    CString rest = StringToHex(data);
    CString block = IntToHex(first);

    // Empty data sends nothing and succeeds.
    while (!rest.IsEmpty()) {
        CString current;
        if (!Exchange(*binding, u"read block", block, current, sites.read, args))
            return 0;
        // A block that reads back empty takes no data: the write could never end.
        if (IsCfFailureAnswer(current, acg) || current.IsEmpty()) {
            ReportFailure(args, sites.failedCode, kExecuting + current, sites.readFailed);
            return 0;
        }
        // The block's present content guides how much of rest goes into it. The loop ends only
        // because this call uses rest up.
        CString content = NextBlockContent(rest, current);
        CString answer;
        // Block number and content form one parameter without a separator, so together they must
        // fit the buffer.
        if (!Exchange(*binding, u"write block", block + content, answer, sites.write, args))
            return 0;
        const CString compared = WriteAnswerToCompare(answer, acg);
        // The write has already gone out, so the tag's state is unknown and the message says so.
        // For CFReader a failure answer is caught by the comparison below instead.
        if (acg && IsCfFailureAnswer(compared, true)) {
            ReportFailure(args, -915,
                          u"Unable to read tag to confirm operation.\r\nTag may have been written!\r\n" + answer,
                          sites.writeFailed);
            return 0;
        }
        // Only the comparison uses capitals; the digits were sent as they were. Without this,
        // lowercase digits would differ from a reader answer in capitals.
        content.MakeUpper();
        if (compared != content) {
            ReportFailure(args, sites.failedCode, kExecuting + compared + u"!=" + content, sites.mismatch);
            return 0;
        }
        block = AddToHexNumber(block, 1);
    }
    ReportSuccess(args);
    return 1;
}

}  // namespace

// ---- CFReader ----------------------------------------------------------------------

std::int32_t CmdCfReaderOpen(CMyFormDlg* page, CommandArgs args)
{
    // Tested here, before OpenFamily, because the slot passed to it is reached through
    // page->appState.
    if (!scanners::HasApplicationState(page))
        return 0;
    return OpenFamily<RfidReaderDll>(page, args, page->appState->rfidReaderDll,
                                     {u"1.462", u"1.463", u"1.464", u"1.465", u"1.466"});
}

std::int32_t CmdCfReaderSelectProtocol(CMyFormDlg* page, CommandArgs args)
{
    // differs: reader-values-refused
    return SelectProtocol(page, args, CfReaderOf,
                          {u"1.2680", u"1.2687", {u"1.467", u"1.468", u"1.2693"}, -905, u"1.469"});
}

std::int32_t CmdCfReaderReadBlock(CMyFormDlg* page, CommandArgs args)
{
    // differs: reader-values-refused
    return ReadBlocks(page, args, CfReaderOf, false, {u"1.2681", {u"1.475", u"1.476", u"1.2694"}, -903, u"1.477"});
}

std::int32_t CmdCfReaderWriteBlock(CMyFormDlg* page, CommandArgs args)
{
    // differs: reader-values-refused
    return WriteBlocks(page, args, CfReaderOf, false,
                       {u"1.2682", {u"1.478", u"1.479", u"1.2691"}, u"1.480", {u"1.481", u"1.482", u"1.2691"}, u"",
                        u"1.483", -904});
}

// The reader answers one command with several lines. The first comes through Exchange and the
// others through Receive alone, since another Exchange would empty the buffer and send the command
// again.
std::int32_t CmdCfReaderMultilist(CMyFormDlg* page, CommandArgs args)
{
    // differs: reader-values-refused
    RfidReaderDll* binding = Connected(page, CfReaderOf, args, u"1.2683");
    if (binding == nullptr)
        return 0;
    ScannerFields fields(page, args);
    const CString listReference = fields.Reference();
    const CString countReference = fields.Reference();
    const CString separator = fields.Separator();

    CString line;
    // differs: reader-values-refused
    if (!Exchange(*binding, u"multilist", CString(), line, {u"1.470", u"1.471", u"1.2695"}, args))
        return 0;
    MultilistListing listing;
    // Take gives true once the listing is complete. A receive failure before that stores neither
    // list nor count, even when tags were already taken.
    while (!listing.Take(line)) {
        if (binding->Receive(line) != CfExchange::Answered) {
            ReportFailure(args, -914, u"Error receiving answer!", u"1.471");
            return 0;
        }
    }
    scanners::StoreText(page, listReference, listing.List(separator), args);
    scanners::StoreNumber(page, countReference, IntToString(listing.Count()), args);
    ReportSuccess(args);
    return 1;
}

std::int32_t CmdCfReaderMultiselect(CMyFormDlg* page, CommandArgs args)
{
    // differs: reader-values-refused
    RfidReaderDll* binding = Connected(page, CfReaderOf, args, u"1.2684");
    if (binding == nullptr)
        return 0;
    const CString tagId = ScannerFields(page, args).EvaluateText(args.parameters);
    // Tested ahead of the exchange so that the message names the tag id; the general one would
    // speak of a parameter.
    if (!binding->Fits(tagId)) {
        ReportFailure(args, -905, TooLongText(u"Tag id", *binding), u"1.2689");
        return 0;
    }
    CString answer;
    if (!Exchange(*binding, u"multiselect", tagId, answer, {u"1.472", u"1.473", u"1.2689"}, args))
        return 0;
    // The reader confirms a selection by repeating the tag id, so any other answer counts as a
    // refusal.
    if (answer != tagId) {
        ReportFailure(args, -905, kExecuting + answer, u"1.474");
        return 0;
    }
    ReportSuccess(args);
    return 1;
}

std::int32_t CmdCfReaderSend(CMyFormDlg* page, CommandArgs args)
{
    // differs: reader-values-refused
    RfidReaderDll* binding = Connected(page, CfReaderOf, args, u"1.2685");
    if (binding == nullptr)
        return 0;
    ScannerFields fields(page, args);
    const CString command = fields.Text();
    const CString parameters = fields.Text();
    // Tested first because every failure of Send below is reported as a send error with -913.
    if (!binding->Fits(command) || !binding->Fits(parameters)) {
        ReportFailure(args, -905, TooLongText(u"Parameter", *binding), u"1.2690");
        return 0;
    }
    // Drops old answers, so that a following receive command does not get one that belongs to an
    // earlier command.
    binding->EmptyCommRcvBuffer();
    if (binding->Send(command, parameters) != CfExchange::Answered) {
        ReportFailure(args, -913, u"Error sending command!", u"1.484");
        return 0;
    }
    // Success means only that the command was sent; the reader's answer is left for
    // CmdCfReaderReceive.
    ReportSuccess(args);
    return 1;
}

std::int32_t CmdCfReaderReceive(CMyFormDlg* page, CommandArgs args)
{
    // differs: reader-values-refused
    RfidReaderDll* binding = Connected(page, CfReaderOf, args, u"1.2686");
    if (binding == nullptr)
        return 0;
    const CString reference = ScannerFields(page, args).Reference();
    CString answer;
    // The buffer is not emptied first, as that would discard the very answer the command is meant
    // to fetch. Repeated calls take further answers one after another.
    if (binding->Receive(answer) != CfExchange::Answered) {
        ReportFailure(args, -914, u"Error receiving answer!", u"1.485");
        return 0;
    }
    scanners::StoreText(page, reference, answer, args);
    ReportSuccess(args);
    return 1;
}

// ---- ACG ---------------------------------------------------------------------------

std::int32_t CmdCfReaderAcgOpen(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    return OpenFamily<RfidReaderAcgDll>(page, args, page->appState->rfidReaderAcgDll,
                                        {u"1.732", u"1.733", u"1.734", u"1.735", u"1.736"});
}

// Shares its steps with the CFReader command, but a refused protocol is reported with -915, while
// an unknown code still gives -905.
std::int32_t CmdCfReaderAcgSelectProtocol(CMyFormDlg* page, CommandArgs args)
{
    // differs: reader-values-refused
    return SelectProtocol(page, args, AcgReaderOf,
                          {u"1.737", u"1.2688", {u"1.738", u"1.739", u"1.2696"}, -915, u"1.740"});
}

std::int32_t CmdCfReaderAcgReadBlock(CMyFormDlg* page, CommandArgs args)
{
    // differs: reader-values-refused
    return ReadBlocks(page, args, AcgReaderOf, true, {u"1.751", {u"1.752", u"1.753", u"1.2697"}, -915, u"1.754"});
}

// Passing true makes a failure answer to "write block" a case of its own, reported at the fifth
// site; read failures, mismatches and this case all use -915.
std::int32_t CmdCfReaderAcgWriteBlock(CMyFormDlg* page, CommandArgs args)
{
    // differs: reader-values-refused
    return WriteBlocks(page, args, AcgReaderOf, true,
                       {u"1.755", {u"1.756", u"1.757", u"1.2692"}, u"1.758", {u"1.759", u"1.760", u"1.2692"},
                        u"1.761", u"1.762", -915});
}

}  // namespace rfid
