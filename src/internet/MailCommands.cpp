// The mail commands over the application state's SMTP and POP3 clients: parameter
// fields read and evaluated, stored passwords unscrambled just before use, results
// stored through references, failures in the run's error record.
#include "internet/MailCommands.h"

#include "actions/CommandSupport.h"
#include "actions/ExecutionContext.h"
#include "actions/ReferenceAssignment.h"
#include "foundation/CipherSettings.h"
#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextEscapes.h"
#include "foundation/Tokenizer.h"
#include "internet/Pop3Client.h"
#include "internet/SmtpClient.h"
#include "pages/CMyFormDlg.h"
#include "platform/CodePage.h"
#include "platform/MailProgram.h"
#include "runtime/AppState.h"
#include "runtime/ErrorRecord.h"

#include <algorithm>
#include <vector>

namespace internet {
namespace {

// Parameters nest up to three levels: \x02 parts the fields, \x04 the entries of a list field,
// \x05 the type, names and addresses of one recipient entry. The splitting is done on the raw text
// before evaluation, so one of these characters that evaluation brings in stays part of its value.
constexpr char16_t kFieldSeparator = u'\x02';
constexpr char16_t kEntrySeparator = u'\x04';
constexpr char16_t kPartSeparator = u'\x05';
constexpr char16_t kNotConnected[] = u"Not connected!";
constexpr char16_t kNoRecipients[] = u"No message recipients found!";

using command_support::Fail;
using command_support::FieldAt;
using command_support::SplitPlain;
using command_support::Succeed;

CString Text(CMyFormDlg& page, const CString& field, const CommandArgs& args)
{
    return EvaluateTextField(page, field, args.context);
}

// The result stays text: callers convert it with StringToInt, compare it with "1", or hand it to
// the client as it is.
CString Number(CMyFormDlg& page, const CString& field, const CommandArgs& args)
{
    return EvaluateNumericField(page, field, args.context);
}

// A text as the composer carries UTF-8: one character per UTF-8 byte.
CString Utf8Characters(const CString& text)
{
    // é (U+00E9) is the bytes C3 A9 in UTF-8 and so becomes two characters. The conversion is made
    // once per text; a second pass would encode those two characters again.
    return platform::AnsiToString(StringToUtf8(text));
}

// The six connect fields, as both connect commands read them.
struct ConnectFields {
    CString host;
    int32_t port = 0;
    CString userName;
    CString password;
    bool secure = false;
    bool startTls = false;
};

ConnectFields ReadConnectFields(CMyFormDlg& page, const CommandArgs& args)
{
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    ConnectFields read;
    read.host = Text(page, FieldAt(fields, 0), args);
    read.port = StringToInt(Number(page, FieldAt(fields, 1), args));
    read.userName = Text(page, FieldAt(fields, 2), args);
    // The field is stored scrambled as a whole, so it has to be unscrambled first; what comes out
    // is still an expression that needs evaluating.
    read.password = Text(page, UnscrambleText(FieldAt(fields, 3), StoredPasswordKey()), args);
    // The switches compare exact text: "1" turns one on, while an empty field, "01" or "2" leaves
    // it off.
    read.secure = Number(page, FieldAt(fields, 4), args) == u"1";
    read.startTls = Number(page, FieldAt(fields, 5), args) == u"1";
    return read;
}

uint16_t PortOf(int32_t value, uint16_t defaultPort)
{
    // Zero is judged on the full value before the low 16 bits are taken: 0 gives the default,
    // 65561 gives 25, -1 gives 65535, and 65536 gives port 0 and not the default.
    return value == 0 ? defaultPort : static_cast<uint16_t>(value & 0xFFFF);
}

// One recipient of the shared recipient list: its type (2 Cc, 3 Bcc, else To), name
// and address.
struct Recipient {
    int type;
    CString name;
    CString address;
};

// The recipient list as the send-mail and mailto commands walk it: an empty entry ends
// it, an entry without addresses is passed over, an entry's addresses end at the first
// empty one.
std::vector<Recipient> ReadRecipients(CMyFormDlg& page, const CString& list, const CommandArgs& args)
{
    std::vector<Recipient> recipients;
    for (const CString& entry : SplitPlain(list, kEntrySeparator)) {
        // This looks at the raw entry, before evaluation, so a trailing separator ends the list
        // here. An entry that merely evaluates to no address is skipped further down and the walk
        // goes on.
        if (entry.IsEmpty())
            break;
        const std::vector<CString> parts = SplitPlain(entry, kPartSeparator);
        const int type = StringToInt(Number(page, FieldAt(parts, 0), args));
        const CString names = Text(page, FieldAt(parts, 1), args);
        const CString addresses = Text(page, FieldAt(parts, 2), args);
        if (addresses.IsEmpty())
            continue;
        // Names and addresses are paired by position. Names N1, N2 with addresses A1, A2 make two
        // recipients of the same type; addresses A1, empty, A3 make just one, as the gap ends the
        // loop. The loop relies on GetDelimitedField giving an empty text past the last part.
        for (int index = 0;; ++index) {
            const CString address = GetDelimitedField(addresses, index, u'\r');
            if (address.IsEmpty())
                break;
            recipients.push_back({type, GetDelimitedField(names, index, u'\r'), address});
        }
    }
    return recipients;
}

// The attachment paths: each entry's value, split at carriage returns; an empty value
// ends the list.
std::vector<CString> ReadAttachmentPaths(CMyFormDlg& page, const CString& list, const CommandArgs& args)
{
    std::vector<CString> paths;
    for (const CString& entry : SplitPlain(list, kEntrySeparator)) {
        // Here the evaluated value decides, unlike in ReadRecipients: an entry whose expression
        // yields nothing ends the list, and the entries after it are not evaluated.
        const CString value = Text(page, entry, args);
        if (value.IsEmpty())
            break;
        for (int index = 0;; ++index) {
            const CString path = GetDelimitedField(value, index, u'\r');
            if (path.IsEmpty())
                break;
            paths.push_back(path);
        }
    }
    return paths;
}

// The filter sees single bytes, yet the result is read back as UTF-8. It must therefore keep or
// encode the bytes of a multi-byte character together, or a broken sequence would reach FromUtf8.
CString PercentEncoded(const std::string& bytes, bool (*keep)(unsigned char))
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char character : bytes) {
        // Plain char may be signed; without the cast a byte such as C3 would be negative and index
        // outside the digit table.
        const auto byte = static_cast<unsigned char>(character);
        if (keep(byte)) {
            out += character;
        } else {
            out += '%';
            // High half first: '?' is 3F, so the digits are kHex[3] and kHex[15], giving %3F.
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return CString::FromUtf8(out);
}

// Texts and numbers take the same path to a reference; the helpers differ in the second flag
// alone, true here and false in StoreNumber.
void Store(CMyFormDlg& page, const CString& reference, const CString& value, const CommandArgs& args)
{
    AssignToReference(page, reference, value, true, true, args.context);
}

void StoreNumber(CMyFormDlg& page, const CString& reference, const CString& value, const CommandArgs& args)
{
    AssignToReference(page, reference, value, true, false, args.context);
}

// Connects the client afresh with the connect fields; the port 0 takes the default.
template <class Client>
void ConnectClient(CMyFormDlg& page, Client& client, uint16_t defaultPort, int32_t failureCode,
                   const char16_t* location, const CommandArgs& args)
{
    // The fields are evaluated while the earlier connection still stands. It is then dropped
    // whatever the new attempt brings, so a failed connect leaves the earlier one closed.
    const ConnectFields fields = ReadConnectFields(page, args);
    client.Disconnect();
    // User name, password and port travel as members of the client, not as arguments, so they must
    // be in place before Connect. Setting them after Disconnect lets the earlier session end with
    // its own values.
    client.userName = fields.userName;
    client.password = fields.password;
    client.port = PortOf(fields.port, defaultPort);
    // The clients report by text: an empty one means success, anything else is the message for the
    // error record. The other commands here read their results the same way.
    const CString error = client.Connect(fields.host, fields.secure, fields.startTls);
    if (error.IsEmpty())
        Succeed(args);
    else
        Fail(args, failureCode, error, location);
}

// Stores the header fields and the body of a read message (fields 2 to 5) and, when
// field 6 names a reference, its unique id; false, with nothing stored, when one of
// its texts is too long.
bool StoreMessage(CMyFormDlg& page, const std::vector<CString>& fields, const mail_parser::MailContent& content,
                  bool wantUid, const CString& uid, const CommandArgs& args)
{
    // The check comes before the first store, so a refused message leaves the references
    // untouched. Callers then return without a Fail or Succeed of their own.
    if (RefuseLongMailContent(args, content))
        return false;
    Store(page, FieldAt(fields, 2), content.from, args);
    Store(page, FieldAt(fields, 3), content.date, args);
    Store(page, FieldAt(fields, 4), content.subject, args);
    Store(page, FieldAt(fields, 5), content.body, args);
    if (wantUid)
        Store(page, FieldAt(fields, 6), uid, args);
    return true;
}

// Whether the client is connected; otherwise `code` with "Not connected!" at `location`.
template <class Client>
bool Connected(Client& client, int32_t code, const char16_t* location, const CommandArgs& args)
{
    if (client.IsConnected())
        return true;
    Fail(args, code, kNotConnected, location);
    return false;
}

}  // namespace

SmtpClient& SmtpClientOf(AppState& state)
{
    // The cast gives null both when the state holds no client and when it holds one of another
    // type; either way a new client takes its place. The state owns it, so the connection made by
    // CmdSmtpConnect is the one CmdSendMail finds later.
    auto* client = dynamic_cast<SmtpClient*>(state.smtpClient.get());
    if (client == nullptr) {
        state.smtpClient = std::make_unique<SmtpClient>();
        client = static_cast<SmtpClient*>(state.smtpClient.get());
    }
    return *client;
}

Pop3Client& Pop3ClientOf(AppState& state)
{
    // Works as SmtpClientOf does, on a slot of its own: the POP3 and SMTP connections can stand
    // side by side, and all POP3 commands of one state share this client.
    auto* client = dynamic_cast<Pop3Client*>(state.pop3Client.get());
    if (client == nullptr) {
        state.pop3Client = std::make_unique<Pop3Client>();
        client = static_cast<Pop3Client*>(state.pop3Client.get());
    }
    return *client;
}

// differs: mailto-addresses-encoded
CString MailtoAddress(const CString& address)
{
    // '?', '&' and '#' would end the address inside the link, and a bare '%' would be read as the
    // start of an escape, so "a%41" goes out as "a%2541". Bytes from 0x80 up are kept, which
    // leaves non-ASCII characters whole. The lambda captures nothing because PercentEncoded takes
    // a plain function pointer.
    return PercentEncoded(StringToUtf8(address), [](unsigned char byte) {
        return byte > 0x20 && byte != 0x7F && byte != '?' && byte != '&' && byte != '#' && byte != '%';
    });
}

bool RefuseLongMailContent(const CommandArgs& args, const mail_parser::MailContent& content)
{
    size_t longest = 0;
    // The longest text stands for all of them against the cap. The attachment list is counted too,
    // although StoreMessage does not store it: CmdPop3ReadMessage does so afterwards, relying on
    // this check.
    for (const CString* text : {&content.from, &content.date, &content.subject, &content.body, &content.attachmentList})
        longest = std::max(longest, static_cast<size_t>(text->GetLength()));
    return command_support::RefuseTextPastCap(args, longest);
}

}  // namespace internet

using namespace internet;

int32_t CmdSmtpConnect(CMyFormDlg* page, CommandArgs args)
{
    // Without a page or its state the command ends with nothing recorded. The return value is 0 on
    // every path; success or failure is told through Succeed and Fail.
    if (page == nullptr || page->appState == nullptr)
        return 0;
    // Port 25 stands in for a zero port whether or not a secure connection is asked for, so a
    // server on another port needs it given.
    ConnectClient(*page, SmtpClientOf(*page->appState), 25, -1401, u"1.535", args);
    return 0;
}

int32_t CmdPop3Connect(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    // The same connect path as for SMTP, with 110 in place of a zero port, again regardless of the
    // secure switches.
    ConnectClient(*page, Pop3ClientOf(*page->appState), 110, -1501, u"1.539", args);
    return 0;
}

int32_t CmdSendMail(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString senderName = Text(*page, FieldAt(fields, 0), args);
    const CString senderAddress = Text(*page, FieldAt(fields, 1), args);
    // Both lists are kept raw here, since they must be split before evaluation. Their entries are
    // evaluated after the connection check, so without a connection they are not evaluated at all.
    const CString recipientList = FieldAt(fields, 2);
    const CString attachmentList = FieldAt(fields, 3);
    const CString subject = Text(*page, FieldAt(fields, 4), args);
    const CString body = Text(*page, FieldAt(fields, 5), args);
    SmtpClient& client = SmtpClientOf(*page->appState);
    if (!Connected(client, -1402, u"1.536", args))
        return 0;
    MailMessage message;
    // Subject, names and body go through the UTF-8 form; the addresses are passed on as they were
    // evaluated.
    message.subject = Utf8Characters(subject);
    message.senderName = Utf8Characters(senderName);
    message.senderAddress = senderAddress;
    // Just the first six characters count, in any letter case: "<HTML>" makes an HTML body, while
    // a leading blank or "<html lang=" leaves it plain text.
    const bool html = body.Left(6).CompareNoCase(u"<html>") == 0;
    const MailBodyPart part(Utf8Characters(body), html ? u"text/html" : u"text/plain", u"UTF-8", EncodingAuto);

    const std::vector<Recipient> recipients = ReadRecipients(*page, recipientList, args);
    for (const Recipient& recipient : recipients) {
        const MailRecipient entry(recipient.address, Utf8Characters(recipient.name));
        if (recipient.type == 2)
            message.ccList.push_back(entry);
        else if (recipient.type == 3)
            message.bccList.push_back(entry);
        else
            message.toList.push_back(entry);
    }
    // Entries may exist and still yield no address, so the test is on the recipients read, not on
    // the field. It comes before the attachment list is evaluated.
    if (recipients.empty()) {
        Fail(args, -1404, kNoRecipients, u"1.537");
        return 0;
    }
    message.AddBodyPart(part);
    // One object serves all the paths: each round gives it the next path and sets base64 again
    // after SetPath, in place of the automatic choice it was built with.
    MailAttachment attachment(CString(), CString(), false, CString(), u"iso-8859-1", EncodingAuto);
    for (const CString& path : ReadAttachmentPaths(*page, attachmentList, args)) {
        attachment.SetPath(path);
        attachment.encoding = EncodingBase64;
        message.AddAttachment(attachment);
    }
    const CString error = client.SendMail(message);
    if (error.IsEmpty())
        Succeed(args);
    else
        Fail(args, -1403, error, u"1.538");
    return 0;
}

int32_t CmdPop3MessageCount(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    Pop3Client& client = Pop3ClientOf(*page->appState);
    if (!Connected(client, -1502, u"1.542", args))
        return 0;
    // The client hands the count over as text, but it is stored as a number. The reference is
    // written after the request has succeeded, so a failure leaves its old value.
    CString count;
    const CString error = client.GetMessageCount(count);
    if (!error.IsEmpty()) {
        Fail(args, -1503, error, u"1.543");
        return 0;
    }
    StoreNumber(*page, FieldAt(fields, 0), count, args);
    Succeed(args);
    return 0;
}

int32_t CmdPop3ListUniqueIds(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    // Control codes are decoded after evaluation, so a computed separator may contain them too. If
    // nothing is left, a carriage return parts the ids.
    CString separator = DecodeControlCodes(Text(*page, FieldAt(fields, 2), args));
    if (separator.IsEmpty())
        separator = u"\r";
    Pop3Client& client = Pop3ClientOf(*page->appState);
    if (!Connected(client, -1502, u"1.1238", args))
        return 0;
    CString list;
    int count = 0;
    const CString error = client.GetUidList(list, count, separator);
    if (!error.IsEmpty()) {
        Fail(args, -1503, error, u"1.1239");
        return 0;
    }
    // List and count are stored together, once the request has succeeded; field 0 takes the ids
    // and field 1 their number.
    Store(*page, FieldAt(fields, 0), list, args);
    StoreNumber(*page, FieldAt(fields, 1), IntToString(count), args);
    Succeed(args);
    return 0;
}

int32_t CmdPop3ReadMessage(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    // Fields 0, 1, 8 and 9 are inputs and are evaluated; 2 to 7 name the references that take
    // results and are passed on raw.
    const CString number = Number(*page, FieldAt(fields, 0), args);
    const CString uid = Text(*page, FieldAt(fields, 1), args);
    const CString folder = Text(*page, FieldAt(fields, 8), args);
    const CString rawFile = Text(*page, FieldAt(fields, 9), args);
    Pop3Client& client = Pop3ClientOf(*page->appState);
    if (!Connected(client, -1502, u"1.540", args))
        return 0;
    mail_parser::MailContent content;
    CString uidOut;
    // The raw field decides whether an id is wanted. A null pointer tells the client that it is
    // not, and the same flag later keeps StoreMessage from storing one.
    const bool wantUid = !FieldAt(fields, 6).IsEmpty();
    const CString error = client.RetrieveMessage(number, uid, content, wantUid ? &uidOut : nullptr, folder, rawFile);
    if (!error.IsEmpty()) {
        Fail(args, -1503, error, u"1.541");
        return 0;
    }
    // The attachment list is stored after this step, so a message refused for its length leaves
    // that reference alone as well.
    if (!StoreMessage(*page, fields, content, wantUid, uidOut, args))
        return 0;
    Store(*page, FieldAt(fields, 7), content.attachmentList, args);
    Succeed(args);
    return 0;
}

int32_t CmdPop3ReadTop(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString number = Number(*page, FieldAt(fields, 0), args);
    const CString uid = Text(*page, FieldAt(fields, 1), args);
    // Field 7 is an input here, the number of lines, whereas in CmdPop3ReadMessage it names the
    // reference for the attachment list. Fields 0 to 6 mean the same in both.
    const CString lines = Number(*page, FieldAt(fields, 7), args);
    Pop3Client& client = Pop3ClientOf(*page->appState);
    if (!Connected(client, -1502, u"1.1236", args))
        return 0;
    mail_parser::MailContent content;
    CString uidOut;
    const bool wantUid = !FieldAt(fields, 6).IsEmpty();
    const CString error = client.RetrieveTop(number, uid, content, wantUid ? &uidOut : nullptr, lines);
    if (!error.IsEmpty()) {
        Fail(args, -1503, error, u"1.1237");
        return 0;
    }
    if (!StoreMessage(*page, fields, content, wantUid, uidOut, args))
        return 0;
    Succeed(args);
    return 0;
}

int32_t CmdPop3DeleteMessage(CMyFormDlg* page, CommandArgs args)
{
    if (page == nullptr || page->appState == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    const CString number = Number(*page, FieldAt(fields, 0), args);
    const CString uid = Text(*page, FieldAt(fields, 1), args);
    Pop3Client& client = Pop3ClientOf(*page->appState);
    if (!Connected(client, -1502, u"1.544", args))
        return 0;
    // Number and unique id are both handed over; which of them picks the message is left to the
    // client.
    const CString error = client.DeleteMessage(number, uid);
    if (!error.IsEmpty())
        Fail(args, -1503, error, u"1.545");
    else
        Succeed(args);
    return 0;
}

int32_t CmdMailto(CMyFormDlg* page, CommandArgs args)
{
    // The application state is not needed here: the link goes to the mail program, and neither
    // client is used.
    if (page == nullptr)
        return 0;
    const std::vector<CString> fields = SplitPlain(args.parameters, kFieldSeparator);
    // The sender's name and address are evaluated but their results are dropped, as the link
    // carries no sender. The six fields have the same places as in CmdSendMail.
    Text(*page, FieldAt(fields, 0), args);
    Text(*page, FieldAt(fields, 1), args);
    const CString recipientList = FieldAt(fields, 2);
    const CString attachmentList = FieldAt(fields, 3);
    const CString subject = Text(*page, FieldAt(fields, 4), args);
    const CString body = Text(*page, FieldAt(fields, 5), args);
    CString to;
    CString cc;
    CString bcc;
    const std::vector<Recipient> recipients = ReadRecipients(*page, recipientList, args);
    for (const Recipient& recipient : recipients) {
        const CString address = MailtoAddress(recipient.address);
        // The first address of a kind brings the prefix, later ones a comma: Cc addresses A2 and
        // A3 build "&cc=A2,A3". A kind without addresses adds nothing to the link.
        if (recipient.type == 2)
            cc += (cc.IsEmpty() ? CString(u"&cc=") : CString(u",")) + address;
        else if (recipient.type == 3)
            bcc += (bcc.IsEmpty() ? CString(u"&bcc=") : CString(u",")) + address;
        else
            to += (to.IsEmpty() ? CString() : CString(u",")) + address;
    }
    if (recipients.empty()) {
        Fail(args, -1404, kNoRecipients, u"1.2333");
        return 0;
    }
    // The subject part is present even when empty, so it carries the '?' and all later parts can
    // begin with '&'. To A1, Cc A2, subject S and body B give "mailto:A1?subject=S&cc=A2&body=B".
    const CString link = u"mailto:" + to + u"?subject=" + UrlEncodeForMailto(subject) + cc + bcc + u"&body=" +
                         UrlEncodeForMailto(body);
    // This runs before the mail program is opened, so a command that names an attachment fails
    // without showing a message. One path is enough to refuse, hence just the first of each value
    // is looked at.
    for (const CString& entry : SplitPlain(attachmentList, kEntrySeparator)) {
        const CString value = Text(*page, entry, args);
        if (value.IsEmpty())
            break;
        const CString path = GetDelimitedField(value, 0, u'\r');
        if (!path.IsEmpty()) {
            Fail(args, -507, u"Error attaching file: " + path + u"\r\nmailTo does not support attachments.", u"1.2334");
            return 0;
        }
    }
    if (!platform::OpenWithMailProgram(link)) {
        Fail(args, -4, u"Error executing shell command!\r\n" + GetLastErrorText(false), u"1.2335");
        return 0;
    }
    Succeed(args);
    return 0;
}
