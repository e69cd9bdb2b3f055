// The serial RFID reader (actions 66 to 69) on a COM or LPT port that the port commands
// opened: request frames 02 02, a 16-bit length, the payload and 03; answers found after
// any noise, with or without their checksum; the reader's error answers turned into its
// texts. The port is never opened, configured or closed here.
#include "devices/rfid/Rfid.h"
#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"
#include "foundation/Guid.h"
#include "foundation/HexText.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "pages/CMyFormDlg.h"
#include "pages/PageCommands.h"
#include "platform/SerialPort.h"
#include "platform/Threads.h"
#include "runtime/AppState.h"

#include <cstdint>
#include <vector>

namespace rfid {
namespace {

using scanners::ReportFailure;
using scanners::ReportSuccess;
using scanners::ScannerFields;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kFrameStart = 0x02;
constexpr uint8_t kFrameEnd = 0x03;
constexpr uint8_t kErrorAnswer = 0xFF;
constexpr uint32_t kAnswerDelayMs = 500;
// The port's events set before a command's first answer is read: received character,
// CTS, DSR, RLSD and ring. Nothing here waits on them.
constexpr uint32_t kAnswerEvents = 0x139;
// The payload of a request: its length travels in 16 bits.
constexpr size_t kMaximumPayload = 0xFFFF;

// Where one command reports: the port sites, then the sites of each exchange.
struct PortSites {
    const char16_t* invalidCom;
    const char16_t* invalidLpt;
    const char16_t* notOpen;
    const char16_t* invalidTimeout;
};

struct ExchangeSites {
    const char16_t* writeFailed;
    const char16_t* writeShort;
    int answerBase;  // b: the answer's sites count up from here
};

CString Site(int number)
{
    return u"1." + IntToString(number);
}

void Fail(const CommandArgs& args, int32_t code, const CString& message, int site)
{
    ReportFailure(args, code, message, Site(site).Str().c_str());
}

// The port's entry in the table, or a failure reported.
platform::SerialPort* SelectPort(CMyFormDlg* page, int32_t number, const PortSites& sites, const CommandArgs& args)
{
    int index = 0;
    if (number >= 0) {
        if (number >= kComPortCount) {
            ReportFailure(args, -601, u"Invalid COM port specified!", sites.invalidCom);
            return nullptr;
        }
        index = number;
    } else {
        if (number < -kLptPortCount) {
            ReportFailure(args, -601, u"Invalid LPT port specified!", sites.invalidLpt);
            return nullptr;
        }
        index = kComPortCount - number - 1;
    }
    platform::SerialPort* port = platform::SerialPortOfHandle(page->appState->portHandles[static_cast<size_t>(index)]);
    if (port == nullptr)
        ReportFailure(args, -605, u"Port not open!", sites.notOpen);
    return port;
}

// The time-out value a request carries: its low 16 bits, 1 to 65534.
bool TakeTimeout(int32_t field, uint16_t& timeout, const PortSites& sites, const CommandArgs& args)
{
    timeout = static_cast<uint16_t>(field & 0xFFFF);
    if (timeout != 0 && timeout != 0xFFFF)
        return true;
    ReportFailure(args, -906, u"Invalid value for timeout!", sites.invalidTimeout);
    return false;
}

void PutWord(Bytes& bytes, uint16_t value)
{
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
}

// Reads `size` bytes that may come in several pieces as long as each arrives in time; a
// failure is reported at `site` (read error) or `site`+1 (time-out).
// differs: serial-reader-answers-in-pieces
bool ReadWhole(platform::SerialPort& port, uint8_t* buffer, size_t size, int site, const CommandArgs& args)
{
    size_t have = 0;
    while (have < size) {
        const int got = port.Read(buffer + have, size - have);
        if (got < 0) {
            Fail(args, -607, u"Error reading from a COM port!\r\n" + GetLastErrorText(), site);
            return false;
        }
        if (got == 0) {
            Fail(args, -607, u"Timeout reached reading a COM port!", site + 1);
            return false;
        }
        have += static_cast<size_t>(got);
    }
    return true;
}

// One request and its answer. The payload of the answer (its command byte first) comes
// back in `answer`; an error answer is reported with `errorCode` at b+12. The caller
// keeps the payload within the 16-bit length. The first exchange of a command sets the
// port's events before its answer.
bool Exchange(CMyFormDlg* page, platform::SerialPort& port, const Bytes& payload, const ExchangeSites& sites,
              int32_t errorCode, Bytes& answer, const CommandArgs& args, bool firstOfCommand = true)
{
    Bytes frame{kFrameStart, kFrameStart};
    PutWord(frame, static_cast<uint16_t>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(kFrameEnd);
    const int written = port.Write(frame.data(), frame.size());
    if (written < 0) {
        ReportFailure(args, -606, u"Error writing to a COM port!\r\n" + GetLastErrorText(), sites.writeFailed);
        return false;
    }
    if (static_cast<size_t>(written) < frame.size()) {
        ReportFailure(args, -606, u"Error writing to a COM port!", sites.writeShort);
        return false;
    }
    platform::Sleep(kAnswerDelayMs);
    if (firstOfCommand)
        port.SetEventMask(kAnswerEvents);
    const int b = sites.answerBase;
    uint8_t previous = 0;
    for (;;) {
        uint8_t byte = 0;
        if (!ReadWhole(port, &byte, 1, b, args))
            return false;
        if (byte == kFrameStart && previous == kFrameStart)
            break;
        previous = byte;
    }
    uint8_t length[2] = {};
    if (!ReadWhole(port, length, 2, b + 2, args))
        return false;
    const size_t size = static_cast<size_t>(length[0]) * 256 + length[1];
    answer.assign(size + 1, 0);
    if (size > 0 && !ReadWhole(port, answer.data(), size, b + 4, args))
        return false;
    unsigned sum = length[0] + length[1];
    for (size_t i = 0; i < size; ++i)
        sum += answer[i];
    const uint8_t check = static_cast<uint8_t>(0xFF - (sum & 0xFF));
    uint8_t after = 0;
    if (!ReadWhole(port, &after, 1, b + 6, args))
        return false;
    if (after != kFrameEnd) {
        if (after != check) {
            Fail(args, -907, u"Invalid answer to a RFID command!", b + 11);
            return false;
        }
        if (!ReadWhole(port, &after, 1, b + 8, args))
            return false;
        if (after != kFrameEnd) {
            Fail(args, -907, u"Invalid answer to a RFID command!", b + 10);
            return false;
        }
    }
    if (answer[0] == kErrorAnswer) {
        Fail(args, errorCode, u"Error response:\n" + GetRfidReaderErrorText(page, answer[1]), b + 12);
        return false;
    }
    return true;
}

// The answer's command byte and length as a command expects them (the length first).
bool CheckAnswer(const Bytes& answer, uint8_t command, size_t length, int lengthSite, int commandSite,
                 const CommandArgs& args)
{
    const size_t size = answer.size() - 1;
    if (length != 0 && size != length) {
        Fail(args, -907, u"Invalid answer to a RFID command!", lengthSite);
        return false;
    }
    if (answer[0] != command) {
        Fail(args, -907, u"Invalid answer to a RFID command!", commandSite);
        return false;
    }
    return true;
}

}  // namespace

CString TagIdToHex(const unsigned char* bytes)
{
    return BytesToHex(bytes, 8);
}

std::int32_t CmdSerialRfid1(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const int32_t portNumber = fields.Number();
    const int32_t value = fields.Number();
    const PortSites sites{u"1.206", u"1.530", u"1.207", u""};
    platform::SerialPort* port = SelectPort(page, portNumber, sites, args);
    if (port == nullptr)
        return 0;
    Bytes answer;
    if (!Exchange(page, *port, {0x37, 0x01}, {u"1.208", u"1.209", 210}, -905, answer, args))
        return 0;
    if (answer.size() - 1 != 20 || answer[0] != 0x37) {
        Fail(args, -907, u"Invalid answer to a RFID command!", 223);
        return 0;
    }
    Bytes request{0x36};
    request.insert(request.end(), answer.begin() + 1, answer.begin() + 20);
    request[9] = static_cast<uint8_t>(value & 0xFF);
    if (!Exchange(page, *port, request, {u"1.224", u"1.225", 226}, -905, answer, args, false))
        return 0;
    if (answer[0] != 0x36) {
        Fail(args, -907, u"Invalid answer to a RFID command!", 239);
        return 0;
    }
    ReportSuccess(args);
    return 1;
}

std::int32_t CmdSerialRfid2(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    fields.NumberText();  // the identifier is always hexadecimal
    const int32_t portNumber = fields.Number();
    const int32_t timeoutField = fields.Number();
    const CString reference = fields.Reference();
    const PortSites sites{u"1.240", u"1.531", u"1.241", u"1.242"};
    platform::SerialPort* port = SelectPort(page, portNumber, sites, args);
    uint16_t timeout = 0;
    if (port == nullptr || !TakeTimeout(timeoutField, timeout, sites, args))
        return 0;
    Bytes request{0x07};
    PutWord(request, timeout);
    Bytes answer;
    if (!Exchange(page, *port, request, {u"1.243", u"1.244", 245}, -905, answer, args) ||
        !CheckAnswer(answer, 0x07, 9, 258, 259, args))
        return 0;
    scanners::StoreText(page, reference, TagIdToHex(answer.data() + 1), args);
    ReportSuccess(args);
    return 1;
}

std::int32_t CmdSerialRfid3(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const bool coded = fields.NumberText() == CString(u"1");
    const int32_t portNumber = fields.Number();
    const int32_t timeoutField = fields.Number();
    const uint16_t start = static_cast<uint16_t>(fields.Number() & 0xFFFF);
    const uint16_t length = static_cast<uint16_t>(fields.Number() & 0xFFFF);
    const CString reference = fields.Reference();
    const PortSites sites{u"1.260", u"1.532", u"1.261", u"1.262"};
    platform::SerialPort* port = SelectPort(page, portNumber, sites, args);
    uint16_t timeout = 0;
    if (port == nullptr || !TakeTimeout(timeoutField, timeout, sites, args))
        return 0;
    Bytes request{0x05};
    PutWord(request, start);
    PutWord(request, length);
    PutWord(request, timeout);
    Bytes answer;
    if (!Exchange(page, *port, request, {u"1.263", u"1.264", 265}, -903, answer, args) ||
        !CheckAnswer(answer, 0x05, 0, 278, 278, args))
        return 0;
    const int count = static_cast<int>(answer.size()) - 2;
    CString data;
    if (coded) {
        data = BytesToCodedText(answer.data() + 1, count);
    } else {
        for (int i = 0; i < count && answer[static_cast<size_t>(i) + 1] != 0; ++i)
            data += ByteToWideChar(answer[static_cast<size_t>(i) + 1]);
    }
    scanners::StoreText(page, reference, data, args);
    ReportSuccess(args);
    return 1;
}

std::int32_t CmdSerialRfid4(CMyFormDlg* page, CommandArgs args)
{
    if (!scanners::HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    const bool decode = fields.NumberText() == CString(u"1");
    const int32_t portNumber = fields.Number();
    const int32_t timeoutField = fields.Number();
    const uint16_t start = static_cast<uint16_t>(fields.Number() & 0xFFFF);
    CString data = fields.Text();
    const PortSites sites{u"1.279", u"1.533", u"1.280", u"1.281"};
    platform::SerialPort* port = SelectPort(page, portNumber, sites, args);
    uint16_t timeout = 0;
    if (port == nullptr || !TakeTimeout(timeoutField, timeout, sites, args))
        return 0;
    if (decode)
        data = DecodeControlCodes(data);
    // The request's length field holds the payload: seven bytes and the data.
    if (static_cast<size_t>(data.GetLength()) > kMaximumPayload - 7) {
        // differs: reader-values-refused
        ReportFailure(args, -606, u"Error writing to a COM port!\r\nThe data does not fit one request frame.",
                      u"1.2630");
        return 0;
    }
    Bytes request{0x06};
    PutWord(request, start);
    PutWord(request, static_cast<uint16_t>(data.GetLength()));
    PutWord(request, timeout);
    for (char16_t unit : data.Str())
        request.push_back(static_cast<uint8_t>(unit & 0xFF));
    Bytes answer;
    if (!Exchange(page, *port, request, {u"1.282", u"1.283", 284}, -904, answer, args) ||
        !CheckAnswer(answer, 0x06, 1, 297, 298, args))
        return 0;
    ReportSuccess(args);
    return 1;
}

}  // namespace rfid
