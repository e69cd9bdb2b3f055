// Fuzz target: the analysis of a raw mail message (header fields, encoded words, bodies,
// the multipart walk) as retrieval and the mail-file command run it. Nothing is written:
// the attachment folder is empty, so names are only listed.
#include "FuzzSupport.h"

#include "internet/MailParser.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool listAttachments = input.ConsumeBool();
    const std::string message = input.ConsumeRemainingBytesAsString();
    internet::mail_parser::MailContent content;
    internet::mail_parser::AnalyseMessage(message, listAttachments, CString(), content);
    if (!listAttachments && !content.attachmentList.IsEmpty())
        std::abort();
    internet::mail_parser::GetHeaderParameter(u"Content-Type:", u"boundary", message);
    internet::mail_parser::DecodeEncodedWord(CString::FromUtf8(message));
    internet::mail_parser::DecodeQuotedPrintable(CString::FromUtf8(message), true);
    const CString name = internet::mail_parser::AttachmentFileName(CString::FromUtf8(message));
    if (name.Find(u'\\') >= 0 || name.Find(u'/') >= 0 || name == u".." || name == u".")
        std::abort();
    return 0;
}
