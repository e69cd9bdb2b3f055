// The Baracoda reader commands over "BaracodaDLL.dll", which the initialise command
// loaded: the device inquiry (283), connecting a device (287), the acknowledgement (290)
// and reading and writing tag data (291, 292). The texts and data the library hands back
// are read only within the buffers made for them.
#include "devices/rfid/Rfid.h"
#include "devices/rfid/baracoda/vendor/BaracodaDLL.h"
#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"
#include "foundation/Guid.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "platform/Library.h"
#include "runtime/AppState.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace rfid {
namespace {

using scanners::ReportFailure;
using scanners::ReportSuccess;
using scanners::ScannerFields;

// Each command here takes the same path: it makes sure the page has an application state, reads
// its fields in order, looks up one export in the Baracoda library held there, calls it and turns
// the returned number into a success or failure report. The command result is 0 whatever happened,
// so callers learn the outcome from the report alone. Nothing is stored in a project reference
// until the library call has succeeded. Reading and writing tag data report failures from tables
// of these rows, which pair a library result with its message and location.
struct ResultMessage {
    int32_t result;
    const char16_t* message;
    const char16_t* location;
};

// The export of the initialised library, or null with the failure reported.
void* FindExport(CMyFormDlg* page, const char* name, const char16_t* notInitialized, const char16_t* missing,
                 const CommandArgs& args)
{
    // The state pointer is used without a check, so a command must have passed HasApplicationState
    // before it comes here.
    const platform::ModuleHandle library = page->appState->baracodaLibrary;
    if (library == nullptr) {
        ReportFailure(args, -909, u"Baracoda not initialized!\r\nCall BaracodaInitialize() first!", notInitialized);
        return nullptr;
    }
    // The export is looked up anew for each command, so no function pointer is kept that could
    // outlive the library.
    void* entry = platform::GetProcAddress(library, name);
    if (entry == nullptr)
        ReportFailure(args, -804, u"Error loading BaracodaDLL.dll functions!", missing);
    return entry;
}

// The 8-bit text of a buffer up to its zero byte, never beyond the buffer.
CString BoundedText(const std::vector<char>& buffer)
{
    // If the buffer holds no zero byte, the length stops at the buffer size, 2000 for the inquiry
    // texts.
    const size_t length = strnlen(buffer.data(), buffer.size());
    return MultiByteToString(buffer.data(), static_cast<int>(length), 1);
}

bool IsOn(int32_t value)
{
    // Just the value 1 switches an option on; 0, 2 and -1 count as off.
    return value == 1;
}

// Searches the rows in order and reports the first whose result matches. The result inside `other`
// is not compared; that row serves the numbers the table lacks, so a read that returns 7 ends with
// "Error reading tag data!" at 1.968.
void ReportResult(int32_t result, std::initializer_list<ResultMessage> table, const ResultMessage& other,
                  const CommandArgs& args)
{
    for (const ResultMessage& row : table)
        if (row.result == result) {
            ReportFailure(args, -915, row.message, row.location);
            return;
        }
    ReportFailure(args, -915, other.message, other.location);
}

}  // namespace

std::int32_t CmdBaracodaInquiry(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    // A value below 1 is raised to 1, so 0 or -5 reaches the library as 1.
    const int32_t inquiry = std::max(fields.Number(), 1);
    const CString firstReference = fields.Reference();
    const CString secondReference = fields.Reference();
    const CString countReference = fields.Reference();
    const CString separator = fields.Separator();
    auto list = reinterpret_cast<IGetDeviceListFunction>(FindExport(page, "IGetDeviceList", u"1.937", u"1.938", args));
    if (list == nullptr)
        return 0;
    // The call passes no buffer sizes along, so both buffers must have the full size set for the
    // library's inquiry texts.
    std::vector<char> first(BARACODA_INQUIRY_TEXT_BYTES, 0);
    std::vector<char> second(BARACODA_INQUIRY_TEXT_BYTES, 0);
    int32_t count = 0;
    if (list(0, first.data(), second.data(), &count, inquiry) != 0) {
        ReportFailure(args, -915, u"Unable to lauch inquiry!", u"1.939");
        return 0;
    }
    scanners::StoreText(page, firstReference, BoundedText(first), args);
    scanners::StoreText(page, secondReference, BoundedText(second), args);
    scanners::StoreText(page, countReference, IntToString(count), args);
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdBaracodaConnect(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const CString address = fields.Text();
    // Separate statements keep the two flags in field order; inside one argument list C++ would
    // leave the order of the reads open.
    const int32_t first = IsOn(fields.Number()) ? 1 : 0;
    const int32_t second = IsOn(fields.Number()) ? 1 : 0;
    auto connect =
        reinterpret_cast<IConnectDeviceFunction>(FindExport(page, "IConnectDevice", u"1.950", u"1.951", args));
    if (connect == nullptr)
        return 0;
    // The address is checked after the export lookup, so a library that is not initialised is
    // reported before a missing address.
    if (address.IsEmpty()) {
        ReportFailure(args, -6, u"No address specified!", u"1.952");
        return 0;
    }
    // The converted bytes belong to this pointer, which must live until the library call returns.
    const std::unique_ptr<char[]> bytes = StringToMultiByte(address, 1);
    if (connect(0, bytes.get(), first, second) != 0) {
        ReportFailure(args, -910, u"Error connecting device!", u"1.953");
        return 0;
    }
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdBaracodaSendAck(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const int32_t flag = IsOn(fields.Number()) ? 1 : 0;
    auto send = reinterpret_cast<ISendAcknowledgementFunction>(
        FindExport(page, "ISendAcknowledgement", u"1.957", u"1.958", args));
    if (send == nullptr)
        return 0;
    if (send(0, flag) != 0) {
        ReportFailure(args, -915, u"Error sending acknowledgment!", u"1.959");
        return 0;
    }
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdBaracodaReadTagData(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const int32_t address = fields.Number();
    const int32_t requested = fields.Number();
    const bool coded = IsOn(fields.Number());
    const CString typeReference = fields.Reference();
    const CString dataReference = fields.Reference();
    auto read = reinterpret_cast<IReadTagDataFunction>(FindExport(page, "IReadTagData", u"1.960", u"1.961", args));
    if (read == nullptr)
        return 0;
    // No buffer is made for a count the project got wrong.
    if (requested < 0) {
        // differs: reader-values-refused
        ReportFailure(args, -905, u"Invalid number of bytes!", u"1.2631");
        return 0;
    }
    // The extra byte gives even a request for 0 bytes a valid buffer.
    std::vector<char> buffer(static_cast<size_t>(requested) + 1, 0);
    int32_t tagType = 0;
    // The count goes in as the number of bytes wanted and comes back as the number the library
    // says it delivered.
    int32_t count = requested;
    const int32_t result = read(0, &tagType, buffer.data(), address, &count);
    if (result != 0) {
        ReportResult(result,
                     {{-1, u"Error reading tag data!\r\nDevice is not RFID type!", u"1.962"},
                      {-2, u"Error reading tag data!\r\nInvalid TAG readed!", u"1.963"},
                      {-3, u"Error reading tag data!\r\nInvalid address specified!", u"1.964"},
                      {1, u"Error reading tag data!\r\nInvalid address specified or number of bytes too long!", u"1.965"},
                      {2, u"Error reading tag data!\r\nData could not be sent to reader!", u"1.966"},
                      {3, u"Error reading tag data!\r\nProblem in data reception from reader!", u"1.967"}},
                     {0, u"Error reading tag data!", u"1.968"}, args);
        return 0;
    }
    // Library tag types are one above the command's: 3 from the library is stored as 2.
    scanners::StoreText(page, typeReference, IntToString(tagType - 1), args);
    // The library's count is read within the buffer it was given.
    const int32_t received = std::min(count, requested);
    // With 16 bytes requested, a returned count of 20 is cut to 16 and one of 5 stays 5. A count
    // of 0 or less leaves the data reference untouched, yet the type has been stored and the
    // command still reports success.
    if (received > 0) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
        scanners::StoreText(page, dataReference,
                            coded ? BytesToCodedText(bytes, received) : MultiByteToString(buffer.data(), received, 0),
                            args);
    }
    ReportSuccess(args);
    return 0;
}

std::int32_t CmdBaracodaWriteTagData(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const int32_t tagType = fields.Number();
    const int32_t address = fields.Number();
    CString data = fields.Text();
    const bool decode = IsOn(fields.Number());
    auto write = reinterpret_cast<IWriteTagDataFunction>(FindExport(page, "IWriteTagData", u"1.969", u"1.970", args));
    if (write == nullptr)
        return 0;
    // Decoding comes before the conversion and the length below, so both work on the decoded text
    // and not on its coded form.
    if (decode)
        data = DecodeControlCodes(data);
    const std::unique_ptr<char[]> bytes = StringToMultiByte(data, 1);
    // The tag type is raised by one to the library's numbering, the reverse of the read command,
    // so a type stored by a read can be used here unchanged.
    const int32_t result = write(0, tagType + 1, bytes.get(), address, data.GetLength());
    if (result != 0) {
        ReportResult(result,
                     {{-1, u"Error writing tag data!\r\nDevice is not RFID type!", u"1.971"},
                      {-2, u"Error writing tag data!\r\nInvalid TAG Type specified!", u"1.972"},
                      {-3, u"Error writing tag data!\r\nInvalid address specified or data too long!", u"1.973"},
                      {1, u"Error writing tag data!\r\n!Invalid TAG Type specified or data too long!", u"1.974"},
                      {2, u"Error writing tag data!\r\nInvalid address specified or data too long!", u"1.975"},
                      {3, u"Error writing tag data!\r\nCommunicatino problem with reader!", u"1.976"}},
                     {0, u"Error writing tag data!", u"1.977"}, args);
        return 0;
    }
    ReportSuccess(args);
    return 0;
}

}  // namespace rfid
