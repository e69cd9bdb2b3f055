// The drawing requests of remote printing on an identified server link: each request
// goes out as "62" in UTF-8 and waits for its "63" answer, which becomes the link's last
// error text; a send or receive failure disconnects the link, a wrong or negative answer
// leaves it open. Images follow their request as an image-file transfer.
#include "sync/link/RemotePrinting.h"

#include "sync/link/ServerLink.h"

#include "foundation/Conversions.h"
#include "foundation/Files.h"
#include "foundation/NumberFormat.h"
#include "foundation/Tokenizer.h"
#include "platform/Device.h"

#include <algorithm>
#include <cstdint>

namespace synclink {
namespace {

// Turns each drawing call into an exchange on the link. An Hdc method takes m_useLock, builds its
// payload with RemotePrintRequest and passes it to DrawingRequest, which sends, receives, checks
// and reports; the lock spans both frames, so no other method here can put its own frame between
// them. HdcClose goes through EndSession instead, and HdcDrawImage runs its own exchange because
// the image travels between request and answer. Apart from HdcClose, a result is 0 or a number
// counted from the method's base that tells which step failed, with the reason in error.
constexpr int kSizePrecision = 12;
constexpr int kSizeDecimals = 3;

// The CString stands first so that + joins texts; two bare char16_t pointers cannot be added.
CString SendFailedText(const char16_t* name)
{
    return CString(u"Error sending HDC ") + name + u" request!";
}

CString NoAnswerText(const char16_t* name)
{
    return CString(u"Error receiving HDC ") + name + u" request answer or timeout occurred!";
}

CString InvalidAnswerText(const char16_t* name)
{
    return CString(u"Invalid answer received to HDC ") + name + u" request!";
}

}  // namespace

// ---- The request payload ---------------------------------------------------------------

RemotePrintRequest::RemotePrintRequest(RemotePrintSubCode subCode)
    : m_payload(IntToString(static_cast<int32_t>(subCode)))
{
}

// The separator goes in front of each argument, so an empty text still takes up a field and the
// arguments after it keep their positions.
RemotePrintRequest& RemotePrintRequest::Add(const CString& text)
{
    m_payload += kServerFieldSeparator;
    m_payload += text;
    return *this;
}

RemotePrintRequest& RemotePrintRequest::Add(int32_t value)
{
    return Add(IntToString(value));
}

// Writes the flags as an unsigned number: 2147483648 goes out as such, where Add(int32_t) would
// make it negative.
RemotePrintRequest& RemotePrintRequest::AddFlags(uint32_t flags)
{
    return Add(UIntToString(flags));
}

// A float size such as 8.1f widens to about 8.10000038 as a double; rounding to three decimals
// brings it back to 8.1.
RemotePrintRequest& RemotePrintRequest::AddSize(double size)
{
    return Add(FormatNumber(size, kSizePrecision, kSizeDecimals, false));
}

// Adds four fields, not one: the rectangle 10, 20, 300, 400 in a FrameRect request gives 7, 10,
// 20, 300 and 400 with U+0008 between them.
RemotePrintRequest& RemotePrintRequest::Add(const PrintRect& rect)
{
    return Add(rect.left).Add(rect.top).Add(rect.right).Add(rect.bottom);
}

// ---- The requests -------------------------------------------------------------------------

int ServerLink::DrawingRequest(const CString& payload, const char16_t* name, int firstCode, bool wholeAnswer,
                               CString* answerOut, CString& error)
{
    // The caller must hold m_useLock, since no lock is taken here. The failure codes count up from
    // firstCode: HdcConnect passes 51 and gets 51 for a failed send, 52 for no answer, 53 for a
    // wrong answer code and 54 for a refusal.
    if (!SendFrame(kRemotePrintCode, payload, 1)) {
        Disconnect();
        error = SendFailedText(name);
        return firstCode;
    }
    if (!ReceiveFrame()) {
        Disconnect();
        // AnswerRefused is asked after Disconnect, so what it reports has to outlive the closing
        // of the link.
        error = AnswerRefused() ? CString(kTextTooLongMessage) : NoAnswerText(name);
        return firstCode + 1;
    }
    // Returning here skips SetLastError, so the payload of a frame with another code does not
    // become the last error text.
    if (m_receivedCode != kRemotePrintAnswerCode) {
        error = InvalidAnswerText(name);
        return firstCode + 2;
    }
    const CString answer = PayloadUtf8();
    // Runs before the answer is judged, so after a success the last error text reads "OK", with
    // any results behind it.
    SetLastError(answer);
    // With wholeAnswer, "OK" followed by a separator and more fields is a refusal; without it only
    // the first field has to be "OK". HdcConnect is the one caller that asks for the whole answer.
    const bool ok = wholeAnswer ? answer == CString(u"OK")
                                : GetDelimitedField(answer, 0, kServerFieldSeparator) == CString(u"OK");
    if (!ok) {
        error = GetDelimitedField(answer, 1, kServerFieldSeparator);
        return firstCode + 3;
    }
    if (answerOut != nullptr)
        *answerOut = answer;
    // On success error is left as the caller passed it.
    return 0;
}

int ServerLink::HdcClose()
{
    platform::CriticalSectionLock use(m_useLock);
    return EndSession(kRemotePrintCode, RemotePrintRequest(RemotePrintSubCode::Close).Payload());
}

int ServerLink::HdcConnect(const CString& printer, CString& error)
{
    platform::CriticalSectionLock use(m_useLock);
    return DrawingRequest(RemotePrintRequest(RemotePrintSubCode::Connect).Add(printer).Payload(), u"connection", 51,
                          true, nullptr, error);
}

int ServerLink::HdcFinishDocument(CString& error)
{
    platform::CriticalSectionLock use(m_useLock);
    return DrawingRequest(RemotePrintRequest(RemotePrintSubCode::FinishDocument).Payload(), u"FinishDocument", 61,
                          false, nullptr, error);
}

// The four outputs are written only when the result is 0; on failure they keep the caller's
// values.
int ServerLink::HdcGetDeviceCaps(int& first, int& resolution, int& offsetX, int& offsetY, CString& error)
{
    platform::CriticalSectionLock use(m_useLock);
    CString answer;
    const int result = DrawingRequest(RemotePrintRequest(RemotePrintSubCode::GetDeviceCaps).Payload(),
                                      u"GetDeviceCaps", 71, false, &answer, error);
    if (result == 0) {
        // Field 0 is the "OK" itself, so the values start at field 1.
        first = StringToInt(GetDelimitedField(answer, 1, kServerFieldSeparator));
        resolution = StringToInt(GetDelimitedField(answer, 2, kServerFieldSeparator));
        offsetX = StringToInt(GetDelimitedField(answer, 3, kServerFieldSeparator));
        offsetY = StringToInt(GetDelimitedField(answer, 4, kServerFieldSeparator));
    }
    return result;
}

int ServerLink::HdcNewPage(CString& error)
{
    platform::CriticalSectionLock use(m_useLock);
    return DrawingRequest(RemotePrintRequest(RemotePrintSubCode::NewPage).Payload(), u"NewPage", 81, false, nullptr,
                          error);
}

int ServerLink::HdcSetFont(float size, unsigned char bold, unsigned char italic, unsigned char underline,
                           const CString& fontName, CString& error)
{
    platform::CriticalSectionLock use(m_useLock);
    RemotePrintRequest request(RemotePrintSubCode::SetFont);
    // Any non-zero style byte is sent as 1, so 255 and 1 make the same request.
    request.AddSize(size).Add(bold ? 1 : 0).Add(italic ? 1 : 0).Add(underline ? 1 : 0).Add(fontName);
    return DrawingRequest(request.Payload(), u"SetFont", 91, false, nullptr, error);
}

// Counts from 101, as do the methods after it up to HdcDrawText, so such a code tells the failed
// step but not the request.
int ServerLink::HdcSetFontColor(const CString& colour, CString& error)
{
    platform::CriticalSectionLock use(m_useLock);
    return DrawingRequest(RemotePrintRequest(RemotePrintSubCode::SetFontColor).Add(colour).Payload(), u"SetFont", 101,
                          false, nullptr, error);
}

int ServerLink::HdcFrameRect(const PrintRect& rect, CString& error)
{
    platform::CriticalSectionLock use(m_useLock);
    return DrawingRequest(RemotePrintRequest(RemotePrintSubCode::FrameRect).Add(rect).Payload(), u"FramRect", 101,
                          false, nullptr, error);
}

int ServerLink::HdcEllipse(const PrintRect& rect, CString& error)
{
    platform::CriticalSectionLock use(m_useLock);
    return DrawingRequest(RemotePrintRequest(RemotePrintSubCode::Ellipse).Add(rect).Payload(), u"Ellipse", 101, false,
                          nullptr, error);
}

int ServerLink::HdcDrawLine(int x1, int y1, int x2, int y2, int width, CString& error)
{
    platform::CriticalSectionLock use(m_useLock);
    RemotePrintRequest request(RemotePrintSubCode::DrawLine);
    request.Add(x1).Add(y1).Add(x2).Add(y2).Add(width);
    return DrawingRequest(request.Payload(), u"DrawLine", 101, false, nullptr, error);
}

int ServerLink::HdcGetTextHeight(const CString& text, unsigned flags, int& height, CString& error)
{
    platform::CriticalSectionLock use(m_useLock);
    CString answer;
    const int result = DrawingRequest(
        RemotePrintRequest(RemotePrintSubCode::GetTextHeight).Add(text).AddFlags(flags).Payload(), u"GetTextHeight",
        101, false, &answer, error);
    if (result == 0)
        height = StringToInt(GetDelimitedField(answer, 1, kServerFieldSeparator));
    return result;
}

// Differs from HdcGetTextHeight only in the sub-code, 13 instead of 10.
int ServerLink::HdcGetTextHeightEx(const CString& text, unsigned flags, int& height, CString& error)
{
    platform::CriticalSectionLock use(m_useLock);
    CString answer;
    const int result = DrawingRequest(
        RemotePrintRequest(RemotePrintSubCode::GetTextHeightEx).Add(text).AddFlags(flags).Payload(), u"GetTextHeight",
        101, false, &answer, error);
    if (result == 0)
        height = StringToInt(GetDelimitedField(answer, 1, kServerFieldSeparator));
    return result;
}

int ServerLink::HdcDrawText(const CString& text, const PrintRect& rect, unsigned flags, CString& error)
{
    platform::CriticalSectionLock use(m_useLock);
    return DrawingRequest(RemotePrintRequest(RemotePrintSubCode::DrawText).Add(text).Add(rect).AddFlags(flags).Payload(),
                          u"DrawText", 101, false, nullptr, error);
}

int ServerLink::HdcDrawImage(const CString& file, int x, int y, int width, int height, CString& error)
{
    constexpr const char16_t* kName = u"DrawImage";
    platform::CriticalSectionLock use(m_useLock);
    RemotePrintRequest request(RemotePrintSubCode::DrawImage);
    // The request's length field has 32 bits: a longer file is told as the most it holds,
    // never as its length's low bits (the bytes themselves travel in blocks).
    const uint64_t length = std::min<uint64_t>(GetFileLength64(file), INT32_MAX);
    // A file of 3221225472 bytes is announced as 2147483647; the cast without the bound would give
    // -1073741824.
    request.Add(file).Add(static_cast<int32_t>(length)).Add(x).Add(y).Add(width).Add(height);
    // A file the server did not confirm travels again with its request, tries + 1 times in all.
    int transfer = -1;
    CString transferError;
    // With tries 2 the counter runs 2, 1, 0, which allows three rounds; a negative tries counts as
    // 0 and still gives one.
    for (int attempts = std::max(m_settings.tries, 0); attempts >= 0;) {
        if (!SendFrame(kRemotePrintCode, request.Payload(), 1)) {
            Disconnect();
            error = SendFailedText(kName);
            return 101;
        }
        // A result of 0 ends the loop as sent, a positive one ends the whole call at once, and a
        // negative one starts another round on the same link while attempts remain.
        transfer = SendImageFile(file, transferError);
        --attempts;
        if (transfer == 0)
            break;
        if (transfer > 0) {
            Disconnect();
            error = SendFailedText(kName) + u"\r\n" + transferError;
            return 102;
        }
    }
    // Only a transfer still negative after the last round gets here.
    if (transfer != 0) {
        Disconnect();
        error = SendFailedText(kName) + u"\r\n" + transferError;
        return 103;
    }
    // Drops any text the caller passed in, so a success returns with an empty error.
    error.Empty();
    if (!ReceiveFrame()) {
        Disconnect();
        error = AnswerRefused() ? CString(kTextTooLongMessage) : NoAnswerText(kName);
        return 104;
    }
    if (m_receivedCode != kRemotePrintAnswerCode) {
        error = InvalidAnswerText(kName);
        return 105;
    }
    const CString answer = PayloadUtf8();
    SetLastError(answer);
    if (GetDelimitedField(answer, 0, kServerFieldSeparator) == CString(u"OK"))
        return 0;
    error = GetDelimitedField(answer, 1, kServerFieldSeparator);
    return 106;
}

}  // namespace synclink
