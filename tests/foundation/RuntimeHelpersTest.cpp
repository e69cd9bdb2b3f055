// The changed-control list, page event flags, registry key paths, the pinning refusal
// and the radio callback's record reading.
#include "foundation/RuntimeHelpers.h"
#include "foundation/Conversions.h"
#include "platform/DevicePath.h"
#include "support/DeviceFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The text is "#;" followed by each id and a ";", in the order of marking. Marking an id that is
// already listed keeps its place.
TEST(ChangedControlList, MarkAndUnmark)
{
    ChangedControlList list;
    list.Mark(5);
    list.Mark(5);
    EXPECT_EQ(list.Text(), CString(u"#;5;"));
    list.Mark(15);
    EXPECT_EQ(list.Text(), CString(u"#;5;15;"));
    list.Mark(5);
    EXPECT_EQ(list.Text(), CString(u"#;5;15;"));
    list.Mark(-3);
    EXPECT_EQ(list.Text(), CString(u"#;5;15;-3;"));

    // Removing 5 must leave 15 whole, although "5;" is also the end of "15;".
    list.Unmark(5);
    EXPECT_EQ(list.Text(), CString(u"#;15;-3;"));
    list.Unmark(1);
    EXPECT_EQ(list.Text(), CString(u"#;15;-3;"));
    list.Mark(5);  // marked again: to the end
    EXPECT_EQ(list.Text(), CString(u"#;15;-3;5;"));
    list.Unmark(-3);
    list.Unmark(15);
    list.Unmark(5);
    // An emptied list gives an empty text, not a bare "#;".
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Text(), CString());
    list.Unmark(15);
    EXPECT_EQ(list.Text(), CString());

    list.Mark(7);
    list.Mark(8);
    // Take returns the text and empties the list in one step.
    EXPECT_EQ(list.Take(), CString(u"#;7;8;"));
    EXPECT_EQ(list.Text(), CString());
}

TEST(ChangedControlList, ManyMarksAndUnmarksKeepTheOrderOfTheLastMark)
{
    // Enough churn that unmarked entries are dropped from the order several times.
    ChangedControlList list;
    // From the second round on, the odd ids are still listed and keep their places, while the even
    // ones are added at the end and removed again, 500 a round.
    for (int32_t round = 0; round < 5; ++round) {
        for (int32_t id = 0; id < 1000; ++id)
            list.Mark(id);
        for (int32_t id = 0; id < 1000; id += 2)
            list.Unmark(id);
    }
    // The even ids come back in falling order, so the expected text is 1, 3 up to 999 and then
    // 998, 996 down to 0.
    for (int32_t id = 998; id >= 0; id -= 2)
        list.Mark(id);
    CString expected = u"#;";
    for (int32_t id = 1; id < 1000; id += 2)
        expected += IntToString(id) + u";";
    for (int32_t id = 998; id >= 0; id -= 2)
        expected += IntToString(id) + u";";
    EXPECT_EQ(list.Text(), expected);
}

TEST(PageEventFlags, SetFromTheEventList)
{
    PageEventFlags flags;
    // Codes are separated by U+0002, and an empty entry between two separators must do no harm.
    ParseFormEventFlags(flags, u"x1\u0002s_(8)\u0002X2\u0002S_(13)\u0002\u0002KEY13");
    // Every flag is checked, not just the two expected, so that a code setting a wrong event is
    // noticed too.
    for (size_t i = 0; i < kPageEventCount; ++i) {
        const auto event = static_cast<PageEvent>(i);
        EXPECT_EQ(flags.IsSet(event), event == PageEvent::Click || event == PageEvent::OnIdle)
            << CString(GetPageEventInfo(event).traceText);
    }
    // Each parse starts afresh: an empty list clears what the one before had set.
    ParseFormEventFlags(flags, u"");
    for (bool flag : flags.flags)
        EXPECT_FALSE(flag);
    ParseFormEventFlags(flags, u"S_(16)");
    EXPECT_TRUE(flags.IsSet(PageEvent::BTDiscoveryFinished));
    EXPECT_EQ(CString(GetPageEventInfo(PageEvent::OnRFIDTagFound).code), CString(u"S_(12)"));
    EXPECT_EQ(CString(GetPageEventInfo(PageEvent::PlaneChanged).code), CString(u"S_(14)"));
}

class RegistryKeyPath : public testing::Test {
protected:
    // A successful open hands over a key handle, which is closed again at once since only the
    // result matters.
    bool KeyExists(const CString& path)
    {
        platform::HKEY key{};
        if (platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, path, 0, &key) != 0)
            return false;
        platform::RegCloseKey(key);
        return true;
    }

    DeviceFolder m_folder;
};

TEST_F(RegistryKeyPath, CreatesNestedKeysAndStopsAtAnEmptyName)
{
    // The fixture's folder is constructed before the test body runs, so the registry is reloaded
    // with that folder in place.
    platform::ReloadRegistry();
    EXPECT_EQ(CreateRegistryKeyPath(platform::HKEY_CURRENT_USER, u"Software\\Quorvel\\Client"), CString());
    EXPECT_TRUE(KeyExists(u"Software\\Quorvel\\Client"));

    // The empty name before the first backslash ends the walk before any key is made. The result
    // is an empty text, as on success, so it does not tell whether the whole path exists.
    EXPECT_EQ(CreateRegistryKeyPath(platform::HKEY_CURRENT_USER, u"\\Leading\\Name"), CString());
    EXPECT_FALSE(KeyExists(u"Leading"));

    // The literal holds two backslashes in a row: First is created, then the empty name stops the
    // walk before Second.
    EXPECT_EQ(CreateRegistryKeyPath(platform::HKEY_CURRENT_USER, u"First\\\\Second"), CString());
    EXPECT_TRUE(KeyExists(u"First"));
    EXPECT_FALSE(KeyExists(u"First\\Second"));
}

TEST(CertificatePinning, RefusedWhenAsked)
{
    // An empty result means no refusal. A text in either the second or the third argument is
    // enough to be refused, whatever the other holds.
    EXPECT_EQ(CheckCertificatePinning(nullptr, u"", u"", 1, u"a", u"b"), CString());
    const CString refusal(
        u"Server certificate validation falied!\r\nThis Quorvel client is unable to perform certificate pinning!");
    EXPECT_EQ(CheckCertificatePinning(nullptr, u"sha256/abc", u"", 0, u"", u""), refusal);
    EXPECT_EQ(CheckCertificatePinning(nullptr, u"", u"sha256/abc", 0, u"", u""), refusal);
}

void PutField(unsigned char* record, size_t offset, int32_t value)
{
    // The lowest byte goes first, so -5 is stored as FB FF FF FF. The unsigned copy keeps the
    // shifts free of sign bits.
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        record[offset + i] = static_cast<unsigned char>(bits >> (8 * i));
}

TEST(RadioCallback, CellTowerFieldsByMask)
{
    // The mask at offset 4 tells which fields count: 0x1 the one at offset 8, 0x2 the one at 12.
    // The 77 at offset 16 has no bit set and must not show up. The slots start as "x" to prove
    // that unused ones are cleared, and slot 0 turns from "1" to "0" when the record has been
    // read.
    unsigned char record[72] = {};
    PutField(record, 4, 0x1 | 0x2);
    PutField(record, 8, 262);
    PutField(record, 12, 1);
    PutField(record, 16, 77);
    CString exchange[kRadioExchangeSize] = {u"1", u"x", u"x", u"x", u"x", u"x", u"x", u"x"};
    RadioInfoResultCallback(0, 0, record, sizeof record, exchange);
    EXPECT_EQ(exchange[0], CString(u"0"));
    EXPECT_EQ(exchange[1], CString(u"262"));
    EXPECT_EQ(exchange[2], CString(u"1"));
    for (size_t i = 3; i < kRadioExchangeSize; ++i)
        EXPECT_EQ(exchange[i], CString()) << i;

    // A record too short for its GPRS fields leaves them empty instead of reading past it.
    PutField(record, 4, 0x8000 | 0x8);
    PutField(record, 20, -5);
    CString shortExchange[kRadioExchangeSize] = {u"1"};
    // The length passed is 64 although the buffer has 72 bytes; the callback must go by the
    // length. The field at offset 20 still fits and lands in slot 4.
    RadioInfoResultCallback(0, 0, record, 64, shortExchange);
    EXPECT_EQ(shortExchange[4], CString(u"-5"));
    EXPECT_EQ(shortExchange[7], CString());

    CString waiting[kRadioExchangeSize] = {u"1", u"x"};
    RadioInfoResultCallback(0, 0, nullptr, 0, waiting);
    EXPECT_EQ(waiting[0], CString(u"1"));  // no record: the command runs into its time-out
    EXPECT_EQ(waiting[1], CString());
}

TEST(RadioCallback, OperatorFillsMissingCodes)
{
    unsigned char record[80] = {};
    // The first three digits fill slot 1 and the rest slot 2, as 262 and 01. The copied text has
    // no terminator of its own; the zeroed record supplies it.
    std::memcpy(record + 56, "26201", 5);
    // Both an empty slot and "0" count as missing and are filled; the codes 222 and 10 below are
    // kept.
    CString exchange[kRadioExchangeSize] = {u"2", u"", u"0"};
    RadioInfoResultCallback(0, 0, record, sizeof record, exchange);
    EXPECT_EQ(exchange[0], CString(u"0"));
    EXPECT_EQ(exchange[1], CString(u"262"));
    EXPECT_EQ(exchange[2], CString(u"01"));

    CString known[kRadioExchangeSize] = {u"2", u"222", u"10"};
    RadioInfoResultCallback(0, 0, record, sizeof record, known);
    EXPECT_EQ(known[1], CString(u"222"));
    EXPECT_EQ(known[2], CString(u"10"));

    // Another request kind is set to "0" even without a record, unlike kind "1" above, which keeps
    // waiting.
    CString other[kRadioExchangeSize] = {u"7"};
    RadioInfoResultCallback(0, 0, nullptr, 0, other);
    EXPECT_EQ(other[0], CString(u"0"));
}

}  // namespace
