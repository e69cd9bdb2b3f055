// The mail message record and its composition: the standard header fields, the
// multipart layout (mixed, alternative, a nested alternative beside attachments), the
// part headers and the encoded contents, attachment types from the device's registry or
// else the host's MIME database.
#include "internet/MailMessage.h"

#include "foundation/Files.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/HostApplications.h"
#include "platform/LastError.h"
#include "platform/Registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace internet {
namespace {

// Indexed by a day number that starts at 0 for Sunday. The names are fixed English, whatever the
// device's language, and each holds three letters and a terminator so that it can be passed to
// "%s".
constexpr char16_t kDayNames[7][4] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
constexpr char16_t kMonthNames[12][4] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                         u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// Carriage returns and line feeds of a header value become blanks: a value never
// starts a header line of its own.
// differs: mail-composition-safe
CString HeaderSafe(CString text)
{
    // Each character is replaced on its own, so a CR LF pair becomes two blanks.
    text.Replace(u'\r', u' ');
    text.Replace(u'\n', u' ');
    return text;
}

// Gives "name" <address> with the name in double quotes, or just <address> when the name is empty.
CString Mailbox(const CString& name, const CString& address)
{
    CString text;
    if (!name.IsEmpty())
        text = u"\"" + HeaderSafe(name) + u"\" ";
    return text + u"<" + address + u">";
}

// Joins the mailboxes with a comma and a folded line: the tab after CR LF marks the next line as a
// continuation of the same header. The result must not go through HeaderSafe, which would flatten
// these folds. An empty list gives an empty value.
CString RecipientList(const std::vector<MailRecipient>& recipients)
{
    CString value;
    for (size_t index = 0; index < recipients.size(); ++index) {
        if (index > 0)
            value += u",\r\n\t";
        value += Mailbox(recipients[index].name, recipients[index].address);
    }
    return value;
}

// Decides whether Compose adds a charset parameter. Case does not matter, so "TEXT/HTML" passes; a
// type shorter than five characters compares unequal.
bool BeginsWithText(const CString& type)
{
    return type.Left(5).CompareNoCase(u"text/") == 0;
}

void Write(std::string& out, const CString& text)
{
    out += platform::StringToAnsi(text);
}

// The host's type for the name and bytes, when it is one a header can carry as it stands.
CString HostContentType(const CString& name, const std::string& bytes)
{
    // At most the first 4096 bytes are handed over as a sample, so a large attachment is not
    // copied whole for the lookup.
    const CString type = platform::HostMimeType(name, bytes.substr(0, 4096));
    // A quote or semicolon in the type would run into the parameters that Compose appends after
    // it, so such a type falls back to the general one.
    const bool plain = !type.IsEmpty() && type.FindOneOf(u"\r\n\";") < 0;
    return plain ? type : CString(u"application/octet-stream");
}

// The content type of an attachment: a name without a dot has no extension to look up
// and goes as "application/octet-stream"; otherwise the type the device's registry gives
// the extension (from the first dot on), else the host's MIME database's for the name and
// the first bytes.
CString AttachmentContentType(const CString& name, const std::string& bytes)
{
    // The first dot counts, not the last: "a.tar.gz" is looked up as ".tar.gz".
    const int dot = name.Find(u'.');
    if (dot < 0)
        return u"application/octet-stream";
    platform::HKEY key{};
    // differs: mail-composition-safe
    if (platform::RegOpenKeyEx(platform::HKEY_CLASSES_ROOT, name.Mid(dot), platform::KEY_READ, &key) != 0)
        return HostContentType(name, bytes);
    uint32_t type = 0;
    uint8_t data[520] = {};
    uint32_t size = sizeof data;
    CString found;
    // The value is read as 16-bit units, so a string type and an even size of at least one unit
    // are required before the buffer is looked at as text.
    if (platform::RegQueryValueEx(key, u"Content Type", &type, data, &size) == 0 &&
        (type == platform::REG_SZ || type == platform::REG_EXPAND_SZ) && size >= 2 && size % 2 == 0) {
        // Only a terminated string of plain type characters is taken.
        const auto* units = reinterpret_cast<const char16_t*>(data);
        const int count = static_cast<int>(size / 2);
        int length = 0;
        // Stops at the terminator or at the end of the data. "text/plain" with its terminator is
        // 22 bytes: count is 11 and length ends at 10. Without a terminator length reaches count,
        // and the check below turns the value down.
        while (length < count && units[length] != 0)
            ++length;
        CString value(units, length);
        value.Trim();
        if (length < count && !value.IsEmpty() && value.FindOneOf(u"\r\n\"") < 0)
            found = value;
    }
    // Reached on each path once the key is open; the checks above leave `found` empty instead of
    // returning early, so the key is not leaked.
    platform::RegCloseKey(key);
    return found.IsEmpty() ? HostContentType(name, bytes) : found;
}

}  // namespace

// A null type stands for "text/plain". The charset reaches the message only when the type begins
// with "text/".
MailBodyPart::MailBodyPart(const CString& bodyText, const char16_t* type, const CString& charsetName,
                           TransferEncoding partEncoding)
    : text(bodyText)
{
    contentType = type != nullptr ? CString(type) : CString(u"text/plain");
    charset = charsetName;
    encoding = partEncoding;
}

// Nothing is looked up or opened here. Compose fills in an empty type from the name and the bytes,
// and an empty name from the path.
MailAttachment::MailAttachment(const CString& filePath, const CString& name, bool inlineFlag, const CString& type,
                               const CString& charsetName, TransferEncoding partEncoding)
    : path(filePath), displayName(name), isInline(inlineFlag)
{
    contentType = type;
    charset = charsetName;
    encoding = partEncoding;
}

// Gives the index of the first entry of that name, or -1, which RemoveAt takes as nothing to do;
// Replace and Remove rely on that.
int MailHeaderList::Find(const CString& name) const
{
    for (size_t index = 0; index < m_entries.size(); ++index) {
        if (m_entries[index].first == name)
            return static_cast<int>(index);
    }
    return -1;
}

void MailHeaderList::RemoveAt(int index)
{
    if (index >= 0 && static_cast<size_t>(index) < m_entries.size())
        m_entries.erase(m_entries.begin() + index);
}

void MailHeaderList::Append(const CString& name, const CString& value)
{
    m_entries.emplace_back(name, value);
}

// The new entry goes to the end of the list, not to the old one's place. Compose writes the list
// backwards, so a replaced header moves towards the top of the message.
void MailHeaderList::Replace(const CString& name, const CString& value)
{
    RemoveAt(Find(name));
    Append(name, value);
}

// Keeps a value that is already set, which lets a caller's own header win over the defaults in
// BuildHeaders.
void MailHeaderList::AddWhenAbsent(const CString& name, const CString& value)
{
    if (Find(name) < 0)
        Append(name, value);
}

void MailHeaderList::Remove(const CString& name)
{
    RemoveAt(Find(name));
}

// Turns minutes west of UTC into a signed number whose decimal digits read as hhmm. Each whole
// hour is 60 minutes but counts 100, hence the extra 40. A bias of 300 gives -300 - 5 * 40 = -500;
// a bias of -330 gives 330 + 5 * 40 = 530, as the division truncates towards zero.
int32_t ZoneOffsetFromBias(int32_t biasMinutes)
{
    return -biasMinutes - (biasMinutes / 60) * 40;
}

// The time and the zone offset are both taken at construction, so the Date header tells when the
// message was made, not when it was composed or sent.
MailMessage::MailMessage() : createdAt(platform::GetLocalTime())
{
    platform::TimeZoneInformation zone;
    const uint32_t which = platform::GetTimeZoneInformation(zone);
    // The seasonal bias is added to the base one: 300 with a daylight bias of -60 makes 240, an
    // offset of -400. When neither season is reported the base bias stands alone.
    int32_t bias = zone.bias;
    if (which == platform::kTimeZoneIdStandard)
        bias += zone.standardBias;
    else if (which == platform::kTimeZoneIdDaylight)
        bias += zone.daylightBias;
    zoneOffset = ZoneOffsetFromBias(bias);
}

bool MailMessage::AddBodyPart(const MailBodyPart& part)
{
    bodyParts.push_back(part);
    return true;
}

// The file is not touched until Compose, so a path that cannot be opened is reported there and not
// here.
bool MailMessage::AddAttachment(const MailAttachment& attachment)
{
    attachments.push_back(attachment);
    return true;
}

// The first four headers are defaults that give way to existing entries; the others are rebuilt
// from the message's fields on each call and displace entries of the same name. The order of calls
// fixes the order in the message, reversed: From, appended last, is written first.
void MailMessage::BuildHeaders()
{
    headers.AddWhenAbsent(u"X-Priority", u"3 (Normal)");
    headers.AddWhenAbsent(u"X-MSMail-Priority", u"Normal");
    headers.AddWhenAbsent(u"X-Mailer", u"Quorvel E-Mail");
    headers.AddWhenAbsent(u"Importance", u"Normal");
    // An out-of-range day or month falls back to the first name, which keeps the index inside the
    // tables. Months count from 1, so they are reduced by one.
    const int day = createdAt.dayOfWeek < 7 ? createdAt.dayOfWeek : 0;
    const int month = createdAt.month >= 1 && createdAt.month <= 12 ? createdAt.month - 1 : 0;
    headers.Replace(u"Date", CString::Formatted(u"%s, %d %s %d %d:%02d:%02d %c%04d", kDayNames[day],
                                                static_cast<int>(createdAt.day), kMonthNames[month],
                                                static_cast<int>(createdAt.year), static_cast<int>(createdAt.hour),
                                                static_cast<int>(createdAt.minute), static_cast<int>(createdAt.second),
                                                zoneOffset > 0 ? u'+' : u'-', std::abs(zoneOffset)));
    headers.Replace(u"Subject", HeaderSafe(subject));
    headers.Replace(u"To", RecipientList(toList));
    headers.Replace(u"Cc", RecipientList(ccList));
    headers.Replace(u"From", Mailbox(senderName, senderAddress));
}

// Builds the whole message in `text`. On false, `error` holds the reason and `text` holds an
// unfinished message that must not be sent.
bool MailMessage::Compose(std::string& text, CString& error)
{
    text.clear();
    error.Empty();
    // An entry left by an earlier composition would carry an old boundary, or declare a multipart
    // that a single part no longer is.
    headers.Remove(u"Content-Type");
    CString outer;
    CString inner;
    const uint32_t tick = platform::GetTickCount();
    // With a single part `outer` stays empty, and the code below takes that as the sign to write
    // no boundaries.
    if (attachments.size() + bodyParts.size() > 1) {
        outer.Format(u"CSmtpMsgPart123X456_000_%08X", tick);
        // The choice is stored in the message itself, so a later composition finds it already
        // made.
        if (multipartType == MultipartAuto)
            multipartType = attachments.empty() ? MultipartAlternative : MultipartMixed;
        const char16_t* subtype = multipartType == MultipartMixed         ? u"mixed"
                                  : multipartType == MultipartAlternative ? u"alternative"
                                                                          : u"related";
        headers.Append(u"Content-Type", CString(u"multipart/") + subtype + u";\r\n\tboundary=\"" + outer + u"\"");
    }
    headers.Replace(u"MIME-Version", u"1.0");
    headers.Remove(u"Message-ID");
    if (!messageId.IsEmpty())
        headers.Append(u"Message-ID", u"<" + HeaderSafe(messageId) + u">");
    // Called last, because the list is written from its end: its headers come out above
    // MIME-Version and Content-Type.
    BuildHeaders();

    const auto& entries = headers.Entries();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        Write(text, entry->first + u": " + entry->second + u"\r\n");
    // The leading empty line ends the message's headers. A single part gets none here, so its own
    // Content-Type and encoding lines below join the message's headers.
    if (!outer.IsEmpty())
        text += "\r\nThis is a multipart message in MIME format\r\n";
    // Several bodies beside attachments are alternatives of each other, not of the files, so they
    // are grouped in a part of their own. The different middle number keeps the inner boundary
    // distinct even when both ticks are equal.
    if (!attachments.empty() && bodyParts.size() > 1) {
        inner.Format(u"CSmtpMsgPart123X456_001_%08X", platform::GetTickCount());
        Write(text, u"\r\n--" + outer + u"\r\nContent-Type: multipart/alternative;\r\n\tboundary=\"" + inner + u"\"\r\n");
    }

    for (const MailBodyPart& part : bodyParts) {
        // The CR LF before the dashes is needed because encoded content need not end with a line
        // end, and a boundary must start a line.
        if (!inner.IsEmpty() || !outer.IsEmpty())
            Write(text, u"\r\n--" + (inner.IsEmpty() ? outer : inner) + u"\r\n");
        CString header = u"Content-Type: " + HeaderSafe(part.contentType);
        if (BeginsWithText(part.contentType))
            header += u";\r\n\tcharset=\"" + HeaderSafe(part.charset) + u"\"";
        header += u"\r\n";
        const std::string content = platform::StringToAnsi(part.text);
        TransferEncoding used = EncodingAuto;
        // Encoding comes before the header is finished: with automatic choice, the name to declare
        // is known only from `used`.
        const std::string encoded =
            mime::EncodeContent(part.encoding, reinterpret_cast<const unsigned char*>(content.data()), content.size(), used);
        header += CString(u"Content-Transfer-Encoding: ") + mime::EncodingName(used);
        if (!part.contentId.IsEmpty())
            header += u"\r\nContent-ID: <" + HeaderSafe(part.contentId) + u">";
        Write(text, header);
        text += "\r\n\r\n";
        text += encoded;
    }
    // Closes the alternatives before the first attachment, which then belongs to the outer level.
    if (!inner.IsEmpty())
        Write(text, u"\r\n--" + inner + u"--\r\n");

    for (const MailAttachment& attachment : attachments) {
        const std::unique_ptr<FILE, int (*)(FILE*)> file(platform::OpenFile(attachment.path, u"rb"), &std::fclose);
        if (file == nullptr) {
            error = u"Error opening file \"" + attachment.path + u"\"!\r\n" + platform::GetSystemMessage(platform::GetLastError());
            return false;
        }
        std::string bytes;
        // Finds the size by seeking to the end, so that the limit is checked before anything is
        // read into memory. A failed seek or tell leaves -1, which skips the limit check and ends
        // as unreadable. A limit of zero or less means none.
        bool readable = std::fseek(file.get(), 0, SEEK_END) == 0;
        const long size = readable ? std::ftell(file.get()) : -1;
        // differs: mail-composition-safe
        if (size >= 0 && attachmentLimit > 0 && size > attachmentLimit) {
            error = u"Error opening file \"" + attachment.path + u"\"!\r\nThe file is larger than the mail size limit.";
            return false;
        }
        readable = readable && size >= 0 && std::fseek(file.get(), 0, SEEK_SET) == 0;
        // An attachment of hundreds of megabytes is long work: read a piece at a time,
        // looking at the run's end between the pieces.
        readable = readable && AppendStreamInPieces(file.get(), static_cast<size_t>(size), bytes);
        if (!readable)
            continue;  // a file that opens but cannot be read is left out
        // Written only after the file has been read, so a file that is left out leaves no empty
        // part behind.
        if (!outer.IsEmpty())
            Write(text, u"\r\n--" + outer + u"\r\n");
        CString name = attachment.displayName;
        // Takes what follows the last backslash. Without one ReverseFind gives -1, and Mid(0)
        // keeps the whole path.
        if (name.IsEmpty())
            name = attachment.path.Mid(attachment.path.ReverseFind(u'\\') + 1);
        name = HeaderSafe(name);
        CString type = AttachmentContentType(name, bytes);
        // A type given with the attachment wins over the one looked up.
        if (!attachment.contentType.IsEmpty())
            type = HeaderSafe(attachment.contentType);
        CString header = u"Content-Type: " + type;
        if (BeginsWithText(type))
            header += u";\r\n\tcharset=\"" + HeaderSafe(attachment.charset) + u"\"";
        header += u";\r\n\tname=\"" + name + u"\"\r\n";
        TransferEncoding used = EncodingAuto;
        const std::string encoded = mime::EncodeContent(
            attachment.encoding, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), used);
        header += CString(u"Content-Transfer-Encoding: ") + mime::EncodingName(used) + u"\r\n";
        header += CString(u"Content-Disposition: ") + (attachment.isInline ? u"inline" : u"attachment") +
                  u";\r\n\tfilename=\"" + name + u"\"";
        if (!attachment.contentId.IsEmpty())
            header += u"\r\nContent-ID: <" + HeaderSafe(attachment.contentId) + u">";
        Write(text, header);
        text += "\r\n\r\n";
        text += encoded;
    }
    // The two dashes after the boundary mark the end of the whole multipart.
    if (!outer.IsEmpty())
        Write(text, u"\r\n--" + outer + u"--\r\n");
    return true;
}

}  // namespace internet
