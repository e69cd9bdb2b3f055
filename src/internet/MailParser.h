// The analysis of a raw Internet message as the POP3 commands and the mail-file command
// read it: the Date, From and Subject values, a body text and the attachments, written
// into a folder under their base names and listed. The rules are small on purpose: a
// field counts at a line start, a value is decoded only when it is one encoded word as a
// whole, a multipart message is split at its top-level boundary only, every part with
// "filename=" is an attachment and the text of the other parts is joined.
#pragma once

#include "platform/CString.h"

#include <string_view>

namespace internet::mail_parser {

// What the analysis gives.
struct MailContent {
    CString from;
    CString date;
    CString subject;
    CString body;
    CString attachmentList;  // names joined with ";"
};

// The value of the first field of that name (with its colon) at a line start, decoded.
CString GetHeaderField(const CString& name, std::string_view bytes);
// A parameter of the field ("boundary"), continuation lines after a ";" included.
CString GetHeaderParameter(const CString& name, const CString& parameter, std::string_view bytes);
// A value that is one encoded word (=?charset?Q|B?text?=) decoded; others unchanged.
CString DecodeEncodedWord(const CString& text);
// "=XX" (upper-case hexadecimal) decoded to one character per byte, "=\r\n" removed.
CString DecodeQuotedPrintable(CString text, bool underscoresAsBlanks);
CString GetSinglePartBody(std::string_view bytes);
// A code page number that no system has.
constexpr int kNoCodePage = -1;
// The code page for a charset name (0: the system's own; kNoCodePage for an ISO-8859
// number beyond any code page).
int CodePageOfCharset(const CString& charset);
// The name as an attachment is written: the part after the last "\" or "/"; empty when
// nothing usable is left ("", ".", "..").
CString AttachmentFileName(const CString& name);

// The whole analysis. With `listAttachments` the names are listed (and with a folder
// written there); without it parts with a file name are passed over. An attachment file
// that cannot be written is skipped without a word: its name is listed all the same and
// the other values are read as always. The cost grows linearly with the message.
void AnalyseMessage(std::string_view bytes, bool listAttachments, const CString& folder, MailContent& content);

}  // namespace internet::mail_parser
