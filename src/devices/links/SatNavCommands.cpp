// The navigator link: opening the one TCP link to the navigator on 127.0.0.1, the
// exchange of one request document for one answer (read a byte at a time, so nothing
// after the answer's empty line is consumed), the request layout, the answer check and
// the commands built on them, and starting the navigator program.
#include "devices/links/NavigatorCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ReferenceAssignment.h"
#include "devices/links/GpsReceiver.h"
#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "foundation/SystemHelpers.h"
#include "foundation/Tokenizer.h"
#include "foundation/XmlDocument.h"
#include "foundation/XmlText.h"
#include "pages/CMyFormDlg.h"
#include "platform/AnswerDeadline.h"
#include "platform/OutsideFiles.h"
#include "platform/Processes.h"
#include "platform/SocketAddresses.h"
#include "platform/Sockets.h"
#include "platform/Threads.h"

#include <cstring>
#include <string>
#include <vector>

using namespace command_support;

namespace {

// Shared by HasLink for each command that needs the link; the location text beside it is what
// tells the commands apart.
constexpr char16_t kNoLink[] = u"Invalid socket or socket not connected!";
constexpr char16_t kBadAnswer[] = u"Error reading answer from SatNav!";
constexpr char16_t kRefused[] = u"Error executing command on SatNav!\r\n";
// Counted in UTF-8 bytes as received, not in characters. SatNavSendAndReceive stops at this size
// even when no empty line has come, so a larger answer reaches its caller cut off.
constexpr size_t kAnswerLimit = 2000;
constexpr int kIdleSleepMs = 500;
// The idle count is compared with > before each sleep, so an answer that never starts is given 241
// pauses of 500 ms, about 120.5 seconds.
constexpr int kIdleLimitBeforeAnswer = 240;
// Once a first byte is in, silence is judged much sooner: 6 pauses of 500 ms, about 3 seconds, end
// the answer. The count starts again at 0 with each byte.
constexpr int kIdleLimitInAnswer = 5;

// The locations of one command: no link, then L1 to L4 of the answer check.
struct Locations {
    const char16_t* noLink;
    const char16_t* noDocument;
    const char16_t* noRoot;
    const char16_t* noErrorAttribute;
    const char16_t* refused;
};

// Wraps command elements in the declaration and the Commands root. The caller's lines must bring
// their own line ends, since nothing is put between them and the closing tag. The text ends in
// empty lines, the same mark SatNavSendAndReceive looks for at the end of an answer.
CString Request(const CString& lines)
{
    return CString(u"<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Commands>\r\n") + lines +
           CString(u"</Commands>\r\n\r\n\r\n");
}

// Looks only at the slot, without touching the socket: a link the navigator has dropped still
// passes here and shows up later as a write error or a missing answer. Call it before
// SatNavSendAndReceive, which uses the slot unchecked.
bool HasLink(CMyFormDlg* page, const CommandArgs& args, const char16_t* location)
{
    if (page->appState->navigatorSocket != -1)
        return true;
    Fail(args, -706, kNoLink, location);
    return false;
}

// Turns the verdict into the command's result. The step is an index into the location table, so
// the table's order must follow the step numbers of CheckSatNavAnswer: for Exit, an answer without
// a root is step 2 and is reported at 1.1253.
void Judge(const CString& answer, const CommandArgs& args, const Locations& where)
{
    const SatNavVerdict verdict = CheckSatNavAnswer(answer);
    // Entry 0 only keeps the indices in line with the steps; step 0 is success and has no
    // location.
    const char16_t* locations[] = {nullptr, where.noDocument, where.noRoot, where.noErrorAttribute, where.refused};
    if (verdict.step == 0)
        Succeed(args);
    else
        Fail(args, verdict.code, verdict.message, locations[verdict.step]);
}

// The commands without parameters: one named command, the answer judged.
int32_t NamedCommand(CMyFormDlg* page, const CommandArgs& args, const char16_t* name, const Locations& where)
{
    // Returns 0 on success as well as on failure, like the other commands here. The outcome is
    // carried by Succeed or Fail on args, not by the return value.
    if (!HasLink(page, args, where.noLink))
        return 0;
    CString answer;
    // SatNavSendAndReceive has already reported its own failure, so a second Fail here would
    // overwrite or double that report.
    if (!SatNavSendAndReceive(page, Request(CString(u"<Command Name=\"") + name + u"\" />\r\n"), answer, args))
        return 0;
    Judge(answer, args, where);
    return 0;
}

// Codes 356 and 357: a place (mode 3) or coordinates in degrees or GPS units.
int32_t SetPlace(CMyFormDlg* page, const CommandArgs& args, const char16_t* name, const Locations& where)
{
    // Field 0 is the mode. Mode 3 takes a place text from field 1; each other mode takes the
    // longitude from field 1 and the latitude from field 2. The fields are evaluated before the
    // link is checked, so their evaluation happens even when there is no link.
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const int32_t mode = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 0), args.context));
    CString place;
    CString longitude;
    CString latitude;
    if (mode == 3) {
        place = EvaluateTextField(*page, FieldAt(fields, 1), args.context);
    } else {
        longitude = EvaluateNumericField(*page, FieldAt(fields, 1), args.context);
        latitude = EvaluateNumericField(*page, FieldAt(fields, 2), args.context);
    }
    if (!HasLink(page, args, where.noLink))
        return 0;
    // Mode 2 values are in the GPS receiver's units and are divided by its factor to give degrees:
    // with a factor of 100000, 1050000 becomes 10.5. In the other coordinate modes the evaluated
    // text is sent unchanged.
    if (mode == 2) {
        const double divisor = GetGpsReceiver(*page->appState).Factor();
        longitude = FormatNumber(StringToDouble(longitude) / divisor, 15, 8, false);
        latitude = FormatNumber(StringToDouble(latitude) / divisor, 15, 8, false);
    }
    // The values go into XML text: escaped, so no value can end the element or add one.
    CString parameter = mode == 3
        ? CString(u"<Parameter Name=\"Location\" Type=\"System.String\">") + XmlEscapeText(place)
        : CString(u"<Parameter Name=\"Location\" Type=\"Telogis.GeoBase.LatLon\">") + XmlEscapeText(latitude) +
              u", " + XmlEscapeText(longitude);
    parameter += u"</Parameter>\r\n";
    // The name goes into the attribute unescaped, so it must be a plain literal, as both callers
    // pass. The parameter holds latitude before longitude, the reverse of the order in the
    // command's fields.
    const CString lines = CString(u"<Command Name=\"") + name + u"\">\r\n" + parameter + u"</Command>\r\n";
    CString answer;
    if (!SatNavSendAndReceive(page, Request(lines), answer, args))
        return 0;
    Judge(answer, args, where);
    return 0;
}

bool Contains(const std::string& bytes, const char* part)
{
    return bytes.find(part) != std::string::npos;
}

}  // namespace

// Checks from the outside in and stops at the first failure: no root element is step 2, a root
// without an Error attribute step 3, and Error set to TRUE in either case of letters step 4, with
// the root's content added to the message. Another value of Error counts as success, so
// Error="False" leaves the verdict at its defaults.
SatNavVerdict CheckSatNavAnswer(const CString& answer)
{
    SatNavVerdict verdict;
    // An answer of more values than the settings allow leaves no root: a bad answer.
    XmlDocument document(StringToUtf8(answer));
    XmlElement* root = document.GetRootElement();
    if (root == nullptr)
        return {2, -1002, CString(kBadAnswer)};
    XmlAttribute* error = FindXmlAttribute(root, CString(u"Error"));
    if (error == nullptr)
        return {3, -1004, CString(kBadAnswer)};
    if (GetXmlAttributeValue(error).CompareNoCase(CString(u"TRUE")) == 0)
        return {4, -1, CString(kRefused) + GetXmlElementContent(root, 0)};
    return verdict;
}

// Has its own step numbers, not those of CheckSatNavAnswer: 2 for no root, 3 for a refusal, 4 to 7
// for a missing element. A root without an Error attribute is accepted here. The position's values
// are filled only after all four elements are found, so a failed read leaves them untouched.
SatNavPosition ReadSatNavPosition(const CString& answer)
{
    SatNavPosition position;
    XmlDocument document(StringToUtf8(answer));
    XmlElement* root = document.GetRootElement();
    if (root == nullptr) {
        position.step = 2;
        return position;
    }
    XmlAttribute* error = FindXmlAttribute(root, CString(u"Error"));
    if (error != nullptr && GetXmlAttributeValue(error).CompareNoCase(CString(u"TRUE")) == 0) {
        position.step = 3;
        position.refusal = CString(kRefused) + GetXmlElementContent(root, 0);
        return position;
    }
    // The order fixes both the step numbers and the use of texts below. A missing Speed is n = 2,
    // so step 6, which CmdSatNavGetPosition reports at 1.1362.
    const char16_t* names[] = {u"UTCTime", u"Location", u"Speed", u"Heading"};
    CString texts[4];
    for (int n = 0; n < 4; ++n) {
        XmlElement* element = FindXmlElement(root, 0, CString(names[n]), true, true);
        if (element == nullptr) {
            position.step = 4 + n;
            return position;
        }
        texts[n] = GetXmlElementContent(element, 1);
    }
    position.time = texts[0];
    // Location holds both coordinates, latitude first: "47.5, 8.25" gives "47.5" and, once the
    // blank after the comma is trimmed, "8.25".
    position.latitude = GetDelimitedField(texts[1], 0, u',');
    position.latitude.Trim();
    position.longitude = GetDelimitedField(texts[1], 1, u',');
    position.longitude.Trim();
    position.speed = texts[2];
    position.heading = texts[3];
    return position;
}

// Sends the request as UTF-8 and polls the non-blocking link for the answer, pausing while nothing
// arrives. On failure it has already called Fail and leaves answer unchanged; on success it
// reports nothing, so the caller must judge the answer and call Succeed or Fail.
bool SatNavSendAndReceive(CMyFormDlg* page, const CString& request, CString& answer, const CommandArgs& args)
{
    const platform::Socket link = page->appState->navigatorSocket;
    const std::string bytes = StringToUtf8(request);
    const int sent = platform::SendSocket(link, bytes.data(), bytes.size());
    if (sent < 0) {
        Fail(args, -707, u"Error writing to the socket!", u"1.1248");
        return false;
    }
    // A partly accepted request is not resumed: the rest is never sent and the command fails.
    if (static_cast<size_t>(sent) < bytes.size()) {
        Fail(args, -707, u"Error writing to the socket!", u"1.1249");
        return false;
    }
    std::string received;
    int idle = 0;
    // The answer as a whole within its time too: a navigator that sends a byte just inside
    // every pause would otherwise hold the page for as long as 2000 pauses.
    const platform::AnswerDeadline whole(static_cast<uint32_t>((kIdleLimitBeforeAnswer + 1) * kIdleSleepMs));
    for (;;) {
        if (whole.Passed()) {
            Fail(args, -708, kBadAnswer, u"1.1250");
            return false;
        }
        char byte = 0;
        // Each result other than 1 counts as a pause, whether nothing is waiting or the link has
        // failed.
        if (platform::ReceiveSocket(link, &byte, 1) == 1) {
            // A zero byte ends the text as it would end the answer buffer.
            received.push_back(byte);
            idle = 0;
            if (Contains(received, "\r\n\r\n") || received.size() >= kAnswerLimit)
                break;
            continue;
        }
        // Silence ends the loop without an error of its own. Bytes already received are still
        // handed over as the answer, even without the closing empty line; only an empty text is
        // reported below.
        if (idle > kIdleLimitBeforeAnswer || (!received.empty() && idle > kIdleLimitInAnswer))
            break;
        platform::Sleep(kIdleSleepMs);
        ++idle;
    }
    // Passing c_str() with -1 makes the conversion stop at the first zero byte, so an answer that
    // begins with one is empty and fails with -708.
    const CString text = Utf8ToString(received.c_str(), -1);
    if (text.IsEmpty()) {
        Fail(args, -708, kBadAnswer, u"1.1250");
        return false;
    }
    answer = text;
    return true;
}

// Replaces the link in the slot. The old link is closed before the new one is tried, and the slot
// is set only when each step has succeeded, so after a failure it holds -1 and HasLink refuses the
// commands that follow.
int32_t CmdSatNavConnect(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    int32_t port = StringToInt(EvaluateNumericField(*page, FieldAt(fields, 0), args.context));
    if (port == 0)
        port = 3000;
    int& slot = page->appState->navigatorSocket;
    // The slot holds one link: an old one is closed, never left open behind the new one.
    if (slot != -1) {
        platform::ShutdownSocket(slot, true);
        platform::ShutdownSocket(slot, false);
        platform::CloseSocket(slot);
        slot = -1;
    }
    const platform::Socket link = platform::CreateTcpSocket();
    if (link == platform::kInvalidSocket) {
        Fail(args, -702, u"Error creating the socket!", u"1.1243");
        return 0;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    // Only the low 16 bits of the number are used: 70000 connects to port 4464. The default of
    // 3000 is applied before this, to a number that is 0 as a whole.
    target.sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connects while the socket still blocks, so the result is final here; a non-blocking connect
    // could return before the link stands.
    if (platform::ConnectSocket(link, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        platform::ShutdownSocket(link, true);
        platform::ShutdownSocket(link, false);
        platform::CloseSocket(link);
        Fail(args, -703, u"Error connecting the socket!", u"1.1246");
        return 0;
    }
    // The receive loop depends on this: on a blocking socket a read with nothing waiting would not
    // return, and neither the idle count nor the deadline would be looked at.
    if (!platform::SetSocketNonBlocking(link, true)) {
        platform::ShutdownSocket(link, true);
        platform::ShutdownSocket(link, false);
        platform::CloseSocket(link);
        Fail(args, -704, u"Error configuring the socket!", u"1.1247");
        return 0;
    }
    slot = link;
    Succeed(args);
    return 0;
}

// Only starts the program; it neither waits for it nor opens the link, which is left to
// CmdSatNavConnect. An empty path selects the platform's default navigator.
int32_t CmdSatNavStart(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    CString path = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    if (path.IsEmpty())
        path = platform::DefaultNavigationProgram();
    // Started directly with no arguments: the path never passes through a shell.
    platform::Process process;
    if (!process.Start(path, {})) {
        Fail(args, -4, GetLastErrorText(false), u"1.1242");
        return 0;
    }
    process.Detach();  // collected when it ends, so it leaves no zombie
    Succeed(args);
    return 0;
}

// The slot is left as it is after the command, so it still counts as a link until CmdSatNavConnect
// closes and replaces it.
int32_t CmdSatNavExit(CMyFormDlg* page, CommandArgs args)
{
    return NamedCommand(page, args, u"Exit", {u"1.1251", u"1.1252", u"1.1253", u"1.1254", u"1.1255"});
}

int32_t CmdSatNavShow(CMyFormDlg* page, CommandArgs args)
{
    return NamedCommand(page, args, u"Show", {u"1.1256", u"1.1257", u"1.1258", u"1.1259", u"1.1260"});
}

int32_t CmdSatNavHide(CMyFormDlg* page, CommandArgs args)
{
    return NamedCommand(page, args, u"Hide", {u"1.1261", u"1.1262", u"1.1263", u"1.1264", u"1.1265"});
}

int32_t CmdSatNavSuspend(CMyFormDlg* page, CommandArgs args)
{
    return NamedCommand(page, args, u"Suspend", {u"1.1523", u"1.1524", u"1.1525", u"1.1526", u"1.1527"});
}

int32_t CmdSatNavResume(CMyFormDlg* page, CommandArgs args)
{
    return NamedCommand(page, args, u"Resume", {u"1.1528", u"1.1529", u"1.1530", u"1.1531", u"1.1532"});
}

int32_t CmdSatNavStop(CMyFormDlg* page, CommandArgs args)
{
    return NamedCommand(page, args, u"Stop", {u"1.1533", u"1.1534", u"1.1535", u"1.1536", u"1.1537"});
}

// differs: navigator-xml-escaped
int32_t CmdSatNavSetDestination(CMyFormDlg* page, CommandArgs args)
{
    return SetPlace(page, args, u"SetDestination", {u"1.1266", u"1.1267", u"1.1268", u"1.1269", u"1.1270"});
}

int32_t CmdSatNavSetLocation(CMyFormDlg* page, CommandArgs args)
{
    return SetPlace(page, args, u"SetLocation", {u"1.1271", u"1.1272", u"1.1273", u"1.1274", u"1.1275"});
}

// The five fields name the targets for time, latitude, longitude, speed and heading, in that
// order. They are assigned only after the whole answer has been read, so a failure changes none of
// them.
int32_t CmdSatNavGetPosition(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    if (!HasLink(page, args, u"1.1356"))
        return 0;
    CString answer;
    if (!SatNavSendAndReceive(page, Request(CString(u"<Command Name=\"GetPosition\"/>\r\n")), answer, args))
        return 0;
    const SatNavPosition position = ReadSatNavPosition(answer);
    const char16_t* locations[] = {nullptr, u"1.1357", u"1.1358", u"1.1359", u"1.1360",
                                   u"1.1361", u"1.1362", u"1.1363"};
    if (position.step == 3) {
        Fail(args, -1, position.refusal, locations[3]);
        return 0;
    }
    if (position.step != 0) {
        Fail(args, position.step == 1 ? -1001 : -1002, kBadAnswer, locations[position.step]);
        return 0;
    }
    const CString values[] = {position.time, position.latitude, position.longitude, position.speed,
                              position.heading};
    // Pairs field n with value n, so the order of values is the command's parameter order.
    for (size_t n = 0; n < 5; ++n)
        AssignToReference(*page, FieldAt(fields, n), values[n], true, true, args.context);
    Succeed(args);
    return 0;
}

// Sends the page's document as it stands, without the wrapping of Request, and stores the answer
// unjudged. An answer whose Error is TRUE therefore still ends in Succeed, and the page has to
// look into the text itself.
int32_t CmdSatNavSendCommand(CMyFormDlg* page, CommandArgs args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString document = EvaluateTextField(*page, FieldAt(fields, 0), args.context);
    if (!HasLink(page, args, u"1.1364"))
        return 0;
    CString answer;
    if (!SatNavSendAndReceive(page, document, answer, args))
        return 0;
    AssignToReference(*page, FieldAt(fields, 1), answer, true, true, args.context);
    Succeed(args);
    return 0;
}
