// The plain-text back-end of printer types -1, -2 and -21: one run of the template through
// the text interpreter per copy, the page filled to its length and the profile's closing
// text added, then the whole text delivered to the output file, the mobile printer's
// library "PrinterDll.dll", a TCP or Bluetooth socket, the AsciiCE component or the
// runtime's own serial port, in pieces of 100 characters with the profile's pauses.
#include "print/languages/PrinterLanguages.h"

#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "platform/FileSystem.h"
#include "platform/Library.h"
#include "platform/SerialPort.h"
#include "platform/Sockets.h"
#include "platform/Threads.h"
#include "platform/WholeFile.h"
#include "print/engine/LeadingTags.h"
#include "print/engine/PrintMessages.h"
#include "print/languages/LabelFields.h"
#include "print/languages/PrinterDllApi.h"
#include "runtime/PrinterProfile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPieceLength = 100;
constexpr uint32_t kRetryPauseMs = 3000;
constexpr int kDefaultPauseMs = 250;
constexpr int32_t kPrintWaitSeconds = 30;
// Lines added to fill a page stop here: a page longer than this is no text page.
// differs: text-print-lines-bounded
constexpr int kMostFillLines = 100000;

constexpr int kMessageCannotOpenPort = 15;
constexpr int kMessageWriteError = 21;

enum PortKind { kAsciiCeKind = 1, kJobThreadKind = 3, kTcpKind = 4, kBluetoothKind = 5 };

std::string LowBytes(const CString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()));
    for (char16_t unit : text.View())
        bytes.push_back(static_cast<char>(unit & 0xFF));
    return bytes;
}

uint32_t PauseOf(int sendDelay)
{
    return static_cast<uint32_t>(sendDelay > 0 ? sendDelay : kDefaultPauseMs);
}

void ResetTextRun(PrintContext& context)
{
    ResetReportRun(context);
    ResetValueFormats(context, u"HH:MM:SS");
    context.appendTextFromData.clear();
    context.footerPlaced = false;
    context.loopBreakWithoutHeader = false;
    context.pageHeaderReplaying = false;
    context.charMapCount = 0;
    context.headerBlankLines = 0;
    context.outputText.Empty();
    context.fontName = u"0";
    context.fontSize = 3.0f;
    context.textLine = 1.0f;
    context.pageHeight = 0.0f;
    // Every run reads the prompt answers from the first one again.
    context.promptAnswerCount = 0;
}

// One run of the template into outputText, with the page filled and the closing text;
// false after an error it recorded.
bool ComposeText(PrintContext& context, const CString& templatePath)
{
    ResetTextRun(context);
    if (!OpenReportTemplate(context, templatePath, 199))
        return false;
    LeadingTagReader tags{context, InterpretTextTag, IsTagName};
    if (!tags.Next(200) || !tags.TakeCopies(201, 202))
        return false;
    if (tags.Is(u"PR") && !tags.Next(203))
        return false;
    context.ResetMemorySlots();
    if (tags.Is(u"PP")) {
        // Values the tag does not give read as empty (0), never as an earlier tag's.
        float* values[] = {&context.pageWidth, &context.pageHeight, &context.pageArg3,
                           &context.pageArg4,  &context.pageArg5,   &context.pageArg6};
        for (int i = 0; i < 6; ++i)
            *values[i] =
                i < tags.count ? static_cast<float>(StringToDouble(tags.arguments[static_cast<size_t>(i)])) : 0.0f;
        context.pageHeightGiven = context.pageHeight;
        for (int line = 0; line < kMostFillLines && static_cast<float>(line) < context.pageArg4; ++line)
            context.outputText += u" " + context.lineEnd;
        if (context.pageArg3 > 0.0f)
            context.outputText += FitToWidth(CString(u" "), static_cast<int>(std::min(context.pageArg3, 1.0e5f)));
        if (!tags.Next(204))
            return false;
    }
    if (!tags.RunToEnd(211, 209))
        return false;
    if (context.pageHeight > 0.0f) {
        for (int line = 0; line < kMostFillLines && context.textLine < context.pageHeight - context.pageArg4; ++line) {
            context.outputText += context.lineEnd;
            context.textLine += 1.0f;
        }
    }
    context.outputText += context.Profile().endText;
    return true;
}

bool WriteTextFile(PrintContext& context, const CString& path)
{
    // The report goes beside the file it replaces, which stays as it was on a failure.
    platform::WholeFile file;
    if (!file.Create(path)) {
        context.AddError(717, u"Unable to open output file!");
        return false;
    }
    const std::string bytes = LowBytes(context.outputText);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) == bytes.size();
    if (!written || !file.Commit()) {
        context.AddError(718, u"Unable to write to output file!");
        return false;
    }
    return true;
}

// ---- PrinterDll.dll ---------------------------------------------------------------------

struct PrinterDll {
    platform::ModuleHandle module = nullptr;
    PrnDef_OpenEx_Fn open = nullptr;
    PrnDef_TextPacketAddString_Fn addString = nullptr;
    PrnDef_TextPacketSend_Fn send = nullptr;
    PrnDef_PrintAndWaitComplete_Fn printAndWait = nullptr;
    PrnDef_Close_Fn close = nullptr;

    ~PrinterDll()
    {
        if (module != nullptr)
            platform::FreeLibrary(module);
    }
};

template <typename Function>
bool Bind(PrintContext& context, PrinterDll& dll, Function& target, const char* exportName, int code)
{
    target = reinterpret_cast<Function>(platform::GetProcAddress(dll.module, exportName));
    if (target != nullptr)
        return true;
    context.AddError(code, u"Error loading " + CString::FromUtf8(exportName) + u" function from dll!");
    return false;
}

// The text as the packets the library receives: split where the closing text stands
// (looked for from the eleventh character on), the closing text itself left out.
std::vector<CString> SplitPackets(const CString& text, const CString& endText)
{
    std::vector<CString> packets;
    CString rest = text;
    while (!rest.IsEmpty()) {
        CString packet = rest;
        rest.Empty();
        if (!endText.IsEmpty() && packet.GetLength() >= 10) {
            const int at = packet.Find(endText, 10);
            if (at >= 0) {
                rest = packet.Mid(at + endText.GetLength());
                packet = packet.Left(at);
            }
        }
        if (!packet.IsEmpty())
            packets.push_back(packet);
    }
    return packets;
}

bool SendThroughPrinterDll(PrintContext& context)
{
    PrinterDll dll;
    // By name only: the library path, never the working folder that project packages fill.
    // differs: printer-libraries-from-library-path
    dll.module = platform::LoadLibrary(CString(u"PrinterDll.dll"));
    if (dll.module == nullptr) {
        context.AddError(798, u"Unable to load PrinterDll.dll!");
        return false;
    }
    if (!Bind(context, dll, dll.open, "PrnDef_OpenEx", 790) ||
        !Bind(context, dll, dll.addString, "PrnDef_TextPacketAddString", 791) ||
        !Bind(context, dll, dll.send, "PrnDef_TextPacketSend", 792) ||
        !Bind(context, dll, dll.printAndWait, "PrnDef_PrintAndWaitComplete", 793) ||
        !Bind(context, dll, dll.close, "PrnDef_Close", 794))
        return false;
    if (dll.open(0) == 0) {
        context.AddError(795, u"Error opening printer!");
        return false;
    }
    for (const CString& packet : SplitPackets(context.outputText, context.Profile().endText)) {
        const std::unique_ptr<char16_t[]> units = StringToWideBuffer(packet);
        const PrnDefPacket handle = dll.addString(units.get());
        if (handle == 0) {
            dll.close();
            context.AddError(796, u"Error setting packet string for printer!");
            return false;
        }
        const int32_t sent = dll.send(handle);
        if (sent != 0) {
            dll.close();
            context.AddError(797, u"Error sending data to printer (" + IntToString(sent) + u")!");
            return false;
        }
    }
    const int32_t printed = dll.printAndWait(kPrintWaitSeconds);
    dll.close();
    if (printed != 0) {
        context.AddError(799, u"Error sending data to printer (" + IntToString(printed) + u")!");
        return false;
    }
    return true;
}

// ---- Ports ------------------------------------------------------------------------------

// The AsciiCE port code of the profile; -1 for a port number the component has no code for.
int AsciiCePortCode(const PrinterProfile& profile)
{
    if (profile.connectionType == kAsciiCeKind)
        return 3;
    return ComponentPortCode(profile.portNumber);
}

enum class Transport { Socket, AsciiCe, OwnDriver };

// Up to openAttempts + 1 tries, 3 s apart; false with the error recorded.
bool OpenTransport(PrintContext& context, Transport transport)
{
    const PrinterProfile& profile = context.Profile();
    const int portCode = AsciiCePortCode(profile);
    if (transport == Transport::AsciiCe && portCode < 0) {
        context.AddError(217, u"Unable to establish connection!");
        return false;
    }
    const CString portName =
        profile.portName.IsEmpty() ? platform::SerialPortDeviceName(profile.portNumber) : profile.portName;
    CString portError;
    for (int attempt = 0;; ++attempt) {
        bool open = false;
        if (transport == Transport::Socket) {
            open = context.ConnectPrinterSocket() == 1;
        } else if (transport == Transport::AsciiCe) {
            context.asciiCe = CreateAsciiCe();
            if (!context.asciiCe) {
                context.AddError(215, u"AsciiCE will be unavailable.\nAsciiCE not found...");
                return false;
            }
            open = context.asciiCe->OpenPort(portCode, AsciiCeSpeedCode(profile.baudRateCode), 0);
            if (!open) {
                context.asciiCe->ClosePort();
                context.asciiCe.reset();
            }
        } else {
            portError.Empty();
            open = context.OpenPrinterPort(portName, portError) == 1;
        }
        if (open)
            return true;
        // A set whose page ends tries no more: the port counts as not opened.
        if (attempt >= context.openAttempts || platform::SleepUnlessThreadStopped(kRetryPauseMs))
            break;
    }
    if (transport == Transport::Socket)
        context.AddError(212, PrintMessage(context, kMessageCannotOpenPort));
    else if (transport == Transport::AsciiCe)
        context.AddError(217, u"Unable to establish connection!");
    else
        context.AddError(214, PrintMessage(context, kMessageCannotOpenPort) + u"\r\n" + portError);
    return false;
}

void CloseSocket(PrintContext& context)
{
    if (context.portSocket == platform::kInvalidSocket)
        return;
    platform::ShutdownSocket(context.portSocket, true);
    platform::ShutdownSocket(context.portSocket, false);
    platform::CloseSocket(context.portSocket);
    context.portSocket = platform::kInvalidSocket;
}

bool SendThroughPort(PrintContext& context, Transport transport)
{
    if (!OpenTransport(context, transport))
        return false;
    const PrinterProfile& profile = context.Profile();
    const CString& text = context.outputText;
    int pieces = 0;
    for (int start = 0; start < text.GetLength(); start += kPieceLength, ++pieces) {
        const CString piece = text.Mid(start, kPieceLength);
        if (transport == Transport::Socket) {
            if (context.SendTextToSocket(piece) != 1) {
                context.AddError(213, PrintMessage(context, kMessageWriteError));
                CloseSocket(context);
                return false;
            }
            platform::Sleep(PauseOf(profile.waitTime));
        } else if (transport == Transport::AsciiCe) {
// differs: text-print-refused-piece
            // A piece the component refuses ends the job: it was not printed.
            if (!context.asciiCe->WriteText(piece)) {
                context.AddError(kErrorAsciiCeWrite, PrintMessage(context, kMessageWriteError));
                context.asciiCe->ClosePort();
                context.asciiCe.reset();
                return false;
            }
        } else {
            const std::string bytes = LowBytes(piece);
            CString error;
            if (context.WritePrinterPort(bytes.data(), static_cast<int>(bytes.size()), error) != 1) {
                context.AddError(603, PrintMessage(context, kMessageWriteError) + u"\r\n" + error);
                context.ClosePrinterPort();
                return false;
            }
            if (profile.connectionType == kJobThreadKind) {
                context.jobThreadDone.store(false);
                context.StartJobThread();
            }
            platform::Sleep(PauseOf(profile.waitTime));
        }
    }
    if (transport == Transport::Socket) {
        platform::Sleep(PauseOf(profile.waitTime));
        CloseSocket(context);
    } else if (transport == Transport::AsciiCe) {
        // One send delay per piece and one more, never a negative pause.
        const int64_t pause = static_cast<int64_t>(pieces + 1) * std::max(profile.waitTime, 0);
        platform::Sleep(static_cast<uint32_t>(std::min<int64_t>(pause, UINT32_MAX - 1)));
        context.asciiCe->ClosePort();
        context.asciiCe.reset();
    } else {
        platform::Sleep(PauseOf(profile.waitTime));
        context.ClosePrinterPort();
    }
    return true;
}

bool Deliver(PrintContext& context, bool throughAsciiCe, const CString& outputFile)
{
    const PrinterProfile& profile = context.Profile();
    if (!outputFile.IsEmpty())
        return WriteTextFile(context, outputFile);
    if (profile.printerType == -21)
        return SendThroughPrinterDll(context);
    if (profile.connectionType == kTcpKind || profile.connectionType == kBluetoothKind)
        return SendThroughPort(context, Transport::Socket);
    return SendThroughPort(context, throughAsciiCe ? Transport::AsciiCe : Transport::OwnDriver);
}

}  // namespace

int RunTextReport(PrintContext& context, bool throughAsciiCe, CString templatePath, CString outputFile)
{
    const TemplateCloser closeReader(context);
    // Each copy is a complete run of the template, delivered on its own.
    for (;;) {
        if (!ComposeText(context, templatePath))
            return 0;
        if (context.countingPass)
            return 1;
        if (!Deliver(context, throughAsciiCe, outputFile))
            return 0;
        context.CloseTemplate();
        if (!StartNextCopy(context))
            return 1;
    }
}
