// The changed-control list, page event flags, registry key paths, the pinning refusal
// and the radio callback. The radio records are read with their size checked, since
// they come from a driver outside the program.
#include "foundation/RuntimeHelpers.h"

#include "foundation/Conversions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/Tokenizer.h"

#include <cstring>

namespace {

// Independent helpers share this section: a mark list that tolerates stale entries, event flags
// looked up by code, a registry walk and a radio callback that picks its handler from the state
// text. The rows below must stand in the order of PageEvent, because GetPageEventInfo indexes them
// by the enum value and ParseFormEventFlags uses the row number as the flag number. A new event
// therefore needs its enumerator, its row and the count changed together.
constexpr PageEventInfo kPageEvents[kPageEventCount] = {
    {u"X1", u"Form::Click ("},
    {u"X4", u"Form::OpenForm ("},
    {u"X5", u"Form::CloseForm ("},
    {u"X13", u"Form::AfterOpenForm ("},
    {u"X14", u"Form::ScreenRotation ("},
    {u"X15", u"Form::KeyPressed ("},
    {u"X18", u"Form::RClick ("},
    {u"X19", u"Form::XButtonClick ("},
    {u"S_(1)", u"Form::Monitor ("},
    {u"S_(2)", u"Form::OnSysTrayClick ("},
    {u"S_(3)", u"Form::OnNetConnect ("},
    {u"S_(4)", u"Form::OnNetDisconnect ("},
    {u"S_(5)", u"Form::OnWakeup ("},
    {u"S_(6)", u"Form::OnScanned ("},
    {u"S_(7)", u"Form::OnBaracodaScanned ("},
    {u"S_(8)", u"Form::OnIdle ("},
    {u"S_(9)", u"Form::ScanTriggerPressed ("},
    {u"S_(10)", u"Form::ScanTriggerReleased ("},
    {u"S_(11)", u"Form::GPIEvent ("},
    {u"S_(12)", u"Form::OnRFIDTagFound ("},
    {u"S_(14)", u"Form::PlaneChanged ("},
    {u"S_(15)", u"Form::BTDeviceFound ("},
    {u"S_(16)", u"Form::BTDiscoveryFinished ("},
};

// Reads a little-endian 32-bit field of a radio record; false past its end.
bool ReadField(const void* record, size_t size, size_t offset, int32_t& value)
{
    // The field at offset 68 needs a record of at least 72 bytes. Assembling single bytes also
    // spares the record any alignment requirement.
    if (offset + 4 > size)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(record) + offset;
    value = static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                                 uint32_t{bytes[3]} << 24);
    return true;
}

void TakeCellTowerInfo(const void* record, size_t size, CString* exchange)
{
    struct Field {
        size_t offset;
        int32_t maskBit;
    };
    // Field i lands in exchange[i + 1]: offset 8 under bit 0x1 fills exchange[1], and offset 68
    // under bit 0x8000 fills exchange[7].
    static constexpr Field kFields[] = {{8, 0x1},  {12, 0x2},    {16, 0x4},   {20, 0x8},
                                        {24, 0x10}, {64, 0x4000}, {68, 0x8000}};
    for (size_t i = 1; i < kRadioExchangeSize; ++i)
        exchange[i].Empty();
    if (!record)
        return;
    int32_t mask = 0;
    // A record too short to hold the mask leaves it 0, so no field is taken and the texts stay
    // empty.
    ReadField(record, size, 4, mask);
    for (size_t i = 0; i < std::size(kFields); ++i) {
        int32_t value = 0;
        if ((mask & kFields[i].maskBit) && ReadField(record, size, kFields[i].offset, value))
            exchange[i + 1] = IntToString(value);
    }
    exchange[0] = u"0";
}

void TakeOperator(const void* record, size_t size, CString* exchange)
{
    constexpr size_t kNumericNameOffset = 56;
    if (record && size > kNumericNameOffset) {
        const auto* name = static_cast<const char*>(record) + kNumericNameOffset;
        // The length is bounded by the rest of the record, since the name may run to its end
        // without a terminating zero.
        const size_t length = strnlen(name, size - kNumericNameOffset);
        if (length > 0) {
            const CString numeric = MultiByteToString(name, static_cast<int>(length), 0);
            // A name "26201" gives "262" here and "01" below. Only an empty or "0" text is filled,
            // so codes already known are kept.
            if (exchange[1].IsEmpty() || exchange[1] == u"0")
                exchange[1] = numeric.Left(3);
            if (exchange[2].IsEmpty() || exchange[2] == u"0")
                exchange[2] = numeric.Mid(3, 2);
        }
    }
    exchange[0] = u"0";
}

}  // namespace

void ChangedControlList::Mark(int32_t controlNumber)
{
    // A control that is already marked keeps its place in the order.
    if (m_marks.contains(controlNumber))
        return;
    // The number tells a new mark from a stale one. Marking 12 and 7, then unmarking and marking
    // 12 again, leaves (12,0), (7,1), (12,2) in the order while the map holds 2 for 12, so Text
    // skips the first entry and gives "#;7;12;".
    const uint64_t mark = m_nextMark++;
    m_marks.emplace(controlNumber, mark);
    m_order.emplace_back(controlNumber, mark);
}

void ChangedControlList::Unmark(int32_t controlNumber)
{
    if (m_marks.erase(controlNumber) == 0)
        return;
    if (m_marks.empty()) {
        m_order.clear();
        return;
    }
    // Unmarked entries stay in the order until they outnumber the marked ones.
    if (m_order.size() > 2 * m_marks.size() + 16)
        DropStaleEntries();
}

// Unmark calls this once the order is longer than twice the marks plus 16; with 4 marks left, that
// is at 25 entries. More than half of the entries go in such a sweep, which keeps the average cost
// of an unmark constant.
void ChangedControlList::DropStaleEntries()
{
    std::erase_if(m_order, [this](const std::pair<int32_t, uint64_t>& entry) {
        const auto found = m_marks.find(entry.first);
        return found == m_marks.end() || found->second != entry.second;
    });
}

CString ChangedControlList::Text() const
{
    if (m_marks.empty())
        return CString();
    CString text = u"#;";
    for (const auto& [controlNumber, mark] : m_order) {
        const auto found = m_marks.find(controlNumber);
        if (found != m_marks.end() && found->second == mark)
            text += IntToString(controlNumber) + u";";
    }
    return text;
}

CString ChangedControlList::Take()
{
    CString text = Text();
    m_order.clear();
    m_marks.clear();
    return text;
}

const PageEventInfo& GetPageEventInfo(PageEvent event)
{
    return kPageEvents[static_cast<size_t>(event)];
}

void ParseFormEventFlags(PageEventFlags& pageFlags, CString eventList)
{
    pageFlags.flags.fill(false);
    if (eventList.IsEmpty())
        return;
    Tokenizer tokens(eventList, u'\u0002');
    while (tokens.HasMoreTokens()) {
        const CString token = tokens.NextToken();
        for (size_t i = 0; i < kPageEventCount; ++i) {
            if (token.CompareNoCase(kPageEvents[i].code) == 0) {
                pageFlags.flags[i] = true;
                break;
            }
        }
    }
}

CString CreateRegistryKeyPath(platform::HKEY root, CString keyPath)
{
    Tokenizer names(keyPath, u'\\');
    CString name = names.NextToken();
    // Past this check the loop runs at least once, so the close after it gets an opened key and
    // not the caller's root.
    if (name.IsEmpty())
        return CString();
    platform::HKEY current = root;
    while (!name.IsEmpty()) {
        platform::HKEY next{};
        const long result = platform::RegCreateKeyEx(current, name, 0, &next, nullptr);
        // The parent is closed before the result is looked at, so the error return leaves no key
        // open. The root belongs to the caller and stays open. Keys created before a failure are
        // not removed.
        if (current != root)
            platform::RegCloseKey(current);
        if (result != 0)
            return u"Error opening subkey \"nextSubKeyName\"" + GetErrorCodeText(static_cast<uint32_t>(result));
        current = next;
        name = names.NextToken();
    }
    platform::RegCloseKey(current);
    return CString();
}

CString CheckCertificatePinning(const void*, CString firstPinning, CString secondPinning, int, CString, CString)
{
    // One non-empty pinning text is enough for the refusal; the remaining arguments play no part.
    if (firstPinning.IsEmpty() && secondPinning.IsEmpty())
        return CString();
    return u"Server certificate validation falied!\r\nThis Quorvel client is unable to perform certificate pinning!";
}

void RadioInfoResultCallback(uint32_t, uint32_t, const void* record, size_t recordSize, CString* exchange)
{
    if (!exchange)
        return;
    // The state text must be set before the radio answers, as it alone selects how the record is
    // read. With any other state the record is ignored and only the state changes.
    if (exchange[0] == u"1")
        TakeCellTowerInfo(record, recordSize, exchange);
    else if (exchange[0] == u"2")
        TakeOperator(record, recordSize, exchange);
    else
        exchange[0] = u"0";
}
