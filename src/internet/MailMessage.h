// One e-mail to be sent: sender, recipients, subject, body parts, attachments, its
// header list and the moment it was made, and its composition into the MIME text of the
// SMTP DATA phase with the transfer encodings (7bit, 8bit, quoted-printable, base64).
// Texts are wide texts whose characters stand for bytes of the system code page; a
// caller that wants other bytes on the wire (UTF-8) stores one character per byte.
#pragma once

#include "platform/CString.h"
#include "platform/Time.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace internet {

enum TransferEncoding : int32_t {
    EncodingAuto = 0,             // chosen from the content
    Encoding7Bit = 1,
    Encoding8Bit = 2,
    EncodingQuotedPrintable = 3,
    EncodingBase64 = 4,
};

enum MultipartType : int32_t {
    MultipartAuto = 0,  // mixed with attachments, else alternative
    MultipartMixed = 1,
    MultipartAlternative = 2,
    MultipartRelated = 3,
};

struct MailRecipient {
    MailRecipient() = default;
    MailRecipient(const CString& address, const CString& name) : name(name), address(address) {}
    CString name;
    CString address;  // without angle brackets
};

struct MailPart {
    CString contentType;
    CString charset;    // written for "text/" types only
    CString contentId;  // without angle brackets; empty: no Content-ID
    TransferEncoding encoding = EncodingAuto;
};

struct MailBodyPart : MailPart {
    // A null content type stands for "text/plain".
    MailBodyPart(const CString& text, const char16_t* contentType, const CString& charset, TransferEncoding encoding);
    CString text;
};

struct MailAttachment : MailPart {
    MailAttachment(const CString& path, const CString& displayName, bool isInline, const CString& contentType,
                   const CString& charset, TransferEncoding encoding);
    void SetPath(const CString& newPath) { path = newPath; }
    CString path;         // device path of the file
    CString displayName;  // empty: the path after its last backslash
    bool isInline = false;
};

// The header fields of a message, in order; names compared exactly.
class MailHeaderList {
public:
    int Find(const CString& name) const;
    void RemoveAt(int index);
    void Append(const CString& name, const CString& value);
    // Removes the entry when present, then appends: a replaced header moves to the end.
    void Replace(const CString& name, const CString& value);
    void AddWhenAbsent(const CString& name, const CString& value);
    void Remove(const CString& name);
    const std::vector<std::pair<CString, CString>>& Entries() const { return m_entries; }

private:
    std::vector<std::pair<CString, CString>> m_entries;
};

// The hours-and-minutes offset east of UTC for a bias in minutes (UTC = local + bias):
// -bias - (bias / 60) * 40, so a bias of -90 gives 130 and 300 gives -500.
int32_t ZoneOffsetFromBias(int32_t biasMinutes);

class MailMessage {
public:
    // Takes the local time and the time zone in effect now.
    MailMessage();

    bool AddBodyPart(const MailBodyPart& part);
    bool AddAttachment(const MailAttachment& attachment);

    // The DATA text (without the final dot line); false with the error text when an
    // attachment cannot be opened or is larger than the size limit. Fills the header list
    // and decides an automatic multipart type.
    bool Compose(std::string& text, CString& error);
    void BuildHeaders();

    CString senderName;
    CString senderAddress;
    std::vector<MailRecipient> toList;
    CString subject;
    std::vector<MailBodyPart> bodyParts;
    std::vector<MailRecipient> ccList;
    std::vector<MailRecipient> bccList;
    std::vector<MailAttachment> attachments;
    MailHeaderList headers;
    platform::SystemTime createdAt;
    MultipartType multipartType = MultipartAuto;
    CString messageId;
    int32_t zoneOffset = 0;
    // The largest attachment file composed (bytes); 0: no bound.
    int64_t attachmentLimit = 0;
};

// The transfer encodings. Content is bytes; results are bytes of the system code page.
namespace mime {

constexpr int kLineWidth = 76;

TransferEncoding ChooseEncoding(const unsigned char* bytes, size_t count);
// The encoding's name: "7bit", "8bit", "quoted-printable" or "base64".
const char* EncodingName(TransferEncoding encoding);
// Long lines broken after the last of " -;.,?!" within the width (or at the width, moved
// back to the start of a UTF-8 sequence that the width would split); every line end
// becomes "\r\n" (a lone CR too); a lone LF stays inside its line.
std::string WrapLines(std::string_view text, int width = kLineWidth);
std::string EncodeQuotedPrintable(std::string_view text);
// Every lone CR and lone LF becomes "\r\n".
std::string NormaliseLineEnds(std::string_view text);
// Every byte above 126 becomes "?".
std::string ReplaceNonAscii(std::string_view text);
// A second "." in front of every line that begins with ".", the first line included.
std::string DoubleLeadingDots(std::string_view text);
// The content encoded (automatic: chosen first) with its line ends made "\r\n" and its
// dots doubled; `used` receives the encoding applied. The first three encodings stop at
// a zero byte.
std::string EncodeContent(TransferEncoding encoding, const unsigned char* bytes, size_t count, TransferEncoding& used);

}  // namespace mime

}  // namespace internet
