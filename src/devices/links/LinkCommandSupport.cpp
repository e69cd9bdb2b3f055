// Field reading, result storing, device text and read bounds of the link commands.
#include "devices/links/LinkCommandSupport.h"

#include "actions/ReferenceAssignment.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "platform/Clock.h"
#include "platform/DeviceSettings.h"
#include "platform/NumberSetting.h"

namespace links::link_support {

namespace {

constexpr char16_t kLimitsSection[] = u"PortLimits";
constexpr int64_t kDefaultByteLimit = 1048576;
constexpr int64_t kDefaultTimeLimitMs = 60000;

int64_t LimitSetting(const char16_t* key, int64_t fallback)
{
    return platform::NumberSetting(kLimitsSection, key, fallback, 1, 0x7FFFFFFF);
}

}  // namespace

AppState* StateOf(CMyFormDlg* page)
{
    return page != nullptr ? page->appState : nullptr;
}

LinkFields::LinkFields(CMyFormDlg* page, const CommandArgs& args) : m_page(page), m_args(args), m_rest(args.parameters)
{
}

CString LinkFields::Next()
{
    if (m_exhausted)
        return CString();
    const int separator = m_rest.Find(u'\x02');
    if (separator < 0) {
        m_exhausted = true;
        return m_rest;
    }
    CString field = m_rest.Left(separator);
    m_rest = m_rest.Mid(separator + 1);
    return field;
}

CString LinkFields::Reference()
{
    return Next();
}

CString LinkFields::Text()
{
    const CString field = Next();
    if (m_page == nullptr)
        return field;
    return EvaluateTextField(*m_page, field, m_args.context);
}

CString LinkFields::NumberText()
{
    const CString field = Next();
    if (m_page == nullptr)
        return field;
    return EvaluateNumericField(*m_page, field, m_args.context);
}

int32_t LinkFields::Number()
{
    return EvaluateNumber(Next());
}

int32_t LinkFields::EvaluateNumber(const CString& field) const
{
    if (m_page == nullptr)
        return StringToInt(field);
    return StringToInt(EvaluateNumericField(*m_page, field, m_args.context));
}

void StoreRaw(CMyFormDlg* page, const CString& reference, const CString& value, const CommandArgs& args)
{
    if (page != nullptr)
        AssignToReference(*page, reference, value, true, true, args.context);
}

void StoreNumber(CMyFormDlg* page, const CString& reference, const CString& value, const CommandArgs& args)
{
    if (page != nullptr)
        AssignToReference(*page, reference, value, true, false, args.context);
}

std::string TextToDeviceBytes(const CString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()));
    for (char16_t unit : text.View())
        bytes.push_back(static_cast<char>(unit & 0xFF));
    return bytes;
}

CString DeviceBytesToText(const unsigned char* bytes, int count, bool coded)
{
    std::u16string text;
    text.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const unsigned char byte = bytes[i];
        if (coded && (byte < 32 || byte == '"' || byte == '<')) {
            for (char digit : "<" + std::to_string(byte) + ">")
                text.push_back(static_cast<char16_t>(digit));
        } else {
            text.push_back(static_cast<char16_t>(byte));
        }
    }
    return CString(text);
}

ReadBounds GetReadBounds()
{
    return ReadBounds{LimitSetting(u"ReadByteLimit", kDefaultByteLimit),
                      LimitSetting(u"ReadTimeLimit", kDefaultTimeLimitMs)};
}

int64_t ClockSeconds()
{
    return platform::GetClock().UtcMs() / 1000;
}

int64_t ClockTicks()
{
    return platform::GetClock().MonotonicMs();
}

}  // namespace links::link_support
