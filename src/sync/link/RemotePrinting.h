// Remote printing over the first-version server link: the drawing requests "62" that the
// print engine sends instead of drawing on a local bitmap, each a sub-code followed by
// its arguments separated by U+0008, answered by "63" with "OK" and results or the
// server's error text. The requests themselves are members of ServerLink.
#pragma once

#include "platform/CString.h"

#include <cstdint>

namespace synclink {

inline constexpr const char* kRemotePrintCode = "62";
inline constexpr const char* kRemotePrintAnswerCode = "63";
// The printer text of the print engine's measuring pass (it only finds a report's height).
inline constexpr const char16_t* kMeasuringPassPrinter = u"Q_DETERMINE_HEIGHT_Q";
// Text-drawing flags of the print engine: measuring (calculate the rectangle, single
// line) and the flag it adds to its own when it draws (no prefix processing).
inline constexpr uint32_t kMeasureTextFlags = 1056;
inline constexpr uint32_t kNoPrefixFlag = 2048;

// The sub-codes of the drawing requests.
enum class RemotePrintSubCode {
    Close = 0,
    Connect = 1,
    FinishDocument = 2,
    GetDeviceCaps = 3,
    NewPage = 4,
    SetFont = 5,
    SetFontColor = 6,
    FrameRect = 7,
    Ellipse = 8,
    DrawLine = 9,
    GetTextHeight = 10,
    DrawText = 11,
    DrawImage = 12,
    GetTextHeightEx = 13,
};

// A rectangle in printer dots, margins included.
struct PrintRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The payload of one drawing request: the sub-code in decimal, then each argument after
// one U+0008.
class RemotePrintRequest {
public:
    explicit RemotePrintRequest(RemotePrintSubCode subCode);
    RemotePrintRequest& Add(const CString& text);
    RemotePrintRequest& Add(int32_t value);
    RemotePrintRequest& AddFlags(uint32_t flags);
    // Rounded to three decimals, "." as decimal point, no trailing zeros.
    RemotePrintRequest& AddSize(double size);
    RemotePrintRequest& Add(const PrintRect& rect);
    const CString& Payload() const { return m_payload; }

private:
    CString m_payload;
};

}  // namespace synclink
