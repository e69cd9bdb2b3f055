// The native library commands (228 to 230) on a fixture project's page, calling the test
// vendor library "VendorCalc.dll": functions of 0 to 20 arguments, floats, every type
// code by value and by reference, text buffers, results by address, padded and packed
// records checked against the library's own header, window and device-context handles,
// the slots' failures and locations, and the refusals that keep a call from running.
#include "ActionRowsOnPage.h"

#include "actions/ReferenceAssignment.h"
#include "commands/system/DllMarshalling.h"
#include "controls/CMySignature.h"
#include "commands/system/ExternalLibraryCommands.h"
#include "native/NativeTestRecords.h"
#include "platform/DevicePath.h"
#include "platform/Library.h"
#include "support/BuildPaths.h"

#include <cstddef>

namespace on_page_test {
namespace {

using Reports = std::vector<std::vector<CString>>;

// Builds action rows as control-character-separated text, runs them on a fixture page with RunRows
// and compares the strings that the Report rows collected. A call is described by a Call, turned
// into a row by CallRow, and carries arguments encoded as scalar or record entries. Slot rows and
// call rows of one run share state.userLibraries, so a slot must be loaded before a call names it,
// and a Report must stand right after the call whose status it is to show. Check rows run code on
// the page between commands, to preset variables or to observe handles, message boxes and
// reference counts. The fixture points the library search at the test library's folder and empties
// the slots afterwards.
constexpr int kLoadDll = 228;
constexpr int kUnloadDll = 229;
constexpr int kCallDll = 230;
constexpr int kDrawControl = 7;
// The quotes are part of the text: the name travels as a quoted literal, as function names do in
// CallRow.
const CString kLibrary = u"\"VendorCalc.dll\"";

// One scalar entry: kind 0, type, by-reference flag, size, value.
CString Scalar(int type, int byReference, int size, const CString& value)
{
    // Scalar(3, 0, 0, u"4") gives the five parts 0, 3, 0, 0 and 4 with \x05 between them. The
    // leading 0 marks a scalar; RecordEntry starts with 1 instead.
    return IntToString(0) + u'\x05' + IntToString(type) + u'\x05' + IntToString(byReference) + u'\x05' +
           IntToString(size) + u'\x05' + value;
}

// Separators stand only between items, so an empty list gives an empty text, while an empty item
// still keeps its place. RefusedCallsRunNothingAndWriteNothing relies on that: an empty entry
// between two others leaves two \x04 side by side.
CString Join(const std::vector<CString>& items, char16_t separator)
{
    CString text;
    for (size_t index = 0; index < items.size(); ++index) {
        // Testing the index and not whether the text is empty keeps the separator after an empty
        // first item.
        if (index > 0)
            text += separator;
        text += items[index];
    }
    return text;
}

// The tests fill this by position, as in {slot, function, resultType, form, target, entries,
// packing}, so the order of the members matters and a new one belongs at the end with a default.
struct Call {
    CString slot;  // "DLL(n)" or empty: the library loaded for this call
    CString function;
    // Uses the same type codes as the arguments; the default 3 is the signed integer.
    int resultType = 3;
    // With 0 the returned value itself is the result; with 1 it is an address, and the result is
    // read there.
    int form = 0;
    CString target;
    std::vector<CString> entries;
    // Matters for record entries: 0 goes with PaddedRecord and 1 with PackedRecord.
    int packing = 0;
};

// The parameter has ten fields separated by \x02. The entry list is the eighth, with \x04 between
// entries, \x05 between the parts of one entry and \x07 inside a record's lists. Each level has a
// separator of its own, so the levels nest without escaping.
Row CallRow(const Call& call)
{
    // The library name is filled in only when no slot is named. Otherwise its field stays empty
    // but keeps its separator, so that the later fields do not shift.
    const CString parameter = call.slot + u'\x02' + (call.slot.IsEmpty() ? kLibrary : CString()) + u'\x02' + u"\"" +
                              call.function + u"\"" + u'\x02' + u"0" + u'\x02' + IntToString(call.resultType) +
                              u'\x02' + IntToString(call.form) + u'\x02' + call.target + u'\x02' +
                              Join(call.entries, u'\x04') + u'\x02' + u"0" + u'\x02' + IntToString(call.packing);
    return {kCallDll, parameter};
}

// The slot text goes in unchecked, which lets the slot tests pass numbers out of range and names
// that are no slot.
Row Load(const CString& slot, const CString& name = kLibrary)
{
    return {kLoadDll, slot + u'\x02' + name};
}

Row Unload(const CString& slot)
{
    return {kUnloadDll, slot};
}

// Replaces the library search path for the length of one test and puts the earlier one back, so
// the tests do not affect each other through it.
class ExternalLibraryTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        // Has to be read before the next line replaces the path, or TearDown would restore the
        // test folder.
        m_libraryPath = platform::GetLibraryPath();
        platform::SetLibraryPath({testing_support::build_paths::qclient_native_library_dir});
    }
    void TearDown() override
    {
        // The page goes first, so that the libraries are still loaded while it is taken down.
        ActionRowsPageTest::TearDown();
        // The loop variable is a reference: setting it to null empties the slot itself, and no
        // freed handle stays behind in the state. Tests may therefore end with their slots still
        // loaded.
        for (platform::ModuleHandle& library : state.userLibraries) {
            if (library != nullptr)
                platform::FreeLibrary(library);
            library = nullptr;
        }
        platform::SetLibraryPath(m_libraryPath);
    }
    // Gives a row, not an immediate assignment, so the value is set when the run reaches this
    // place between its neighbours. Pass text as false for a value that is to be stored as a
    // number.
    Row Preset(const CString& reference, const CString& value, bool text = true)
    {
        // The lambda copies its values because it runs after Preset has returned.
        return Check(u"preset " + reference + u"=" + value, [reference, value, text](CMyFormDlg& page) {
            AssignToReference(page, reference, value, true, text, nullptr);
        });
    }
    std::vector<std::filesystem::path> m_libraryPath;
};

// The arguments are position * 7 - 60, from -53 to 80, so both signs occur. Each one is weighted
// by its position in the expected sum, so a dropped or swapped argument changes the result.
TEST_F(ExternalLibraryTest, CallsOfZeroToTwentyArgumentsReceiveEveryArgument)
{
    std::vector<Row> rows = {Load(u"DLL(1)")};
    for (int count = 0; count <= 20; ++count) {
        // Each call stores into a variable of its own, VAR(1) for Sum0 up to VAR(21) for Sum20, so
        // a result left by an earlier call cannot pass for this one.
        Call call{u"DLL(1)", u"Sum" + IntToString(count), 3, 0, u"VAR(" + IntToString(count + 1) + u")", {}};
        for (int position = 1; position <= count; ++position)
            call.entries.push_back(Scalar(3, 0, 0, IntToString(position * 7 - 60)));
        rows.push_back(CallRow(call));
        rows.push_back(Report({u"ERRORCODE", call.target.GetString()}));
    }
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), 21u);
    for (int count = 0; count <= 20; ++count) {
        // The count * 100000 part tells which SumN ran. For two arguments the result is 200000 + 1
        // * -53 + 2 * -46 = 199855.
        int expected = count * 100000;
        for (int position = 1; position <= count; ++position)
            expected += position * (position * 7 - 60);
        SCOPED_TRACE(count);
        EXPECT_EQ(reports[count][0], u"0") << Describe(reports[count]);
        EXPECT_EQ(reports[count][1], IntToString(expected));
    }
}

// Each row sends one value through EchoWord and reads the word back under a result type that may
// differ, which shows the bits that were really passed.
TEST_F(ExternalLibraryTest, ByValueCodesAndResultsConvertAsTheTablesSay)
{
    struct Case {
        int type;
        int size;
        const char16_t* value;
        int resultType;
        const char16_t* expected;
    };
    // Some of the sums behind the table: 4000000000 - 4294967296 = -294967296 when read as signed,
    // 70000 - 65536 = 4464 in 16 bits, and "xy" is 120 + 121 * 256 = 31096. A size for a text
    // counts its closing zero, so size 4 passes three characters.
    const Case cases[] = {
        {2, 0, u"5", 3, u"1"},                  // a boolean byte passes 1
        {2, 0, u"0", 2, u"0"},
        {3, 0, u"-123456", 3, u"-123456"},
        {9, 0, u"42", 9, u"42"},
        {4, 0, u"4294967295", 4, u"4294967295"},
        {10, 0, u"4000000000", 3, u"-294967296"},
        {5, 0, u"-2", 3, u"65534"},             // two bytes in a zeroed word
        {5, 0, u"-2", 5, u"-2"},
        {6, 0, u"70000", 3, u"4464"},
        {6, 0, u"65535", 6, u"65535"},
        {3, 0, u"7", 2, u"1"},                  // any non-zero word is true
        {7, 0, u"\"ABC\"", 3, u"65"},           // one character
        {7, 4, u"\"ABCDEF\"", 3, u"4407873"},   // "ABC" and a zero byte: 0x00434241
        {8, 3, u"\"xyz\"", 3, u"31096"},        // "xy" and a zero byte
        {12, 0, u"\"\u00e9t\u00e9\"", 3, u"233"},
        {12, 2, u"\"Qz\"", 3, u"81"},           // one unit and a zero unit
        {3, 0, u"66", 7, u"B"},                 // the low byte as a character
        {3, 0, u"321", 12, u"\u0141"},
        {16, 0, u"-9", 3, u"-9"},               // codes from 16 on are signed integers
        {3, 0, u"5", 0, u"kept"},               // no value stored for code 0
    };
    std::vector<Row> rows = {Load(u"DLL(2)")};
    for (const Case& test : cases) {
        // The known value shows whether the call stored anything at all; the last case, with
        // result code 0, expects it to remain.
        rows.push_back(Preset(u"VAR(1)", u"kept"));
        rows.push_back(CallRow({u"DLL(2)", u"EchoWord", test.resultType, 0, u"VAR(1)",
                                {Scalar(test.type, 0, test.size, test.value)}}));
        rows.push_back(Report({u"ERRORCODE", u"VAR(1)"}));
    }
    const Reports reports = RunRows(rows);
    // The loop below indexes the reports by case, so a wrong count has to end the test here.
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(reports[index][0], u"0") << Describe(reports[index]);
        EXPECT_EQ(reports[index][1], cases[index].expected);
    }
}

TEST_F(ExternalLibraryTest, ValuesOfCodeZeroAreStillEvaluatedThoughNothingIsPassed)
{
    // "1" minus "2" is no text operation: the evaluator shows its message, which proves
    // the value was evaluated; the argument itself stays empty.
    const CString value = Fields(u"1°101-°1012");
    struct Case {
        const char* name;
        CString entry;
    };
    const Case cases[] = {
        {"by value", Scalar(0, 0, 0, value)},
        {"by reference", Scalar(0, 1, 0, value)},
        {"a record field", CString(u"1") + u'\x05' + u"0" + u'\x05' + u"0" + u'\x05' + u"0" + u'\x05' + value},
    };
    // 99 is a value no case expects, so a check row that did not run fails the comparison with 1.
    std::vector<size_t> boxes(std::size(cases), 99);
    std::vector<Row> rows = {Load(u"DLL(3)")};
    for (size_t index = 0; index < std::size(cases); ++index) {
        const CString name = IntToString(static_cast<int32_t>(index));
        // Emptying the log right before the call makes its size afterwards the number of boxes
        // from that call alone. The queued answer is for the box that the evaluation shows.
        rows.push_back(Check(u"quiet " + name, [](CMyFormDlg&) {
            ui::TakeMessageBoxLog();
            ui::QueueMessageBoxAnswer(0);
        }));
        rows.push_back(CallRow({u"DLL(3)", u"EchoWord", 0, 0, u"", {cases[index].entry}}));
        // The index is copied because the loop moves on before the row runs; boxes is taken by
        // reference and outlives RunRows.
        rows.push_back(Check(u"boxes " + name,
                             [&boxes, index](CMyFormDlg&) { boxes[index] = ui::TakeMessageBoxLog().size(); }));
        rows.push_back(Report({u"ERRORCODE"}));
    }
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].name);
        EXPECT_EQ(reports[index][0], u"0") << Describe(reports[index]);
        // Exactly one box means that the value was evaluated once, and the status above is still 0
        // in spite of the message.
        EXPECT_EQ(boxes[index], 1u);
    }
}

// Covers a float alone, a float between two integers, and a float cell passed by reference.
TEST_F(ExternalLibraryTest, FloatsTravelAsFloatsInAndOut)
{
    const Reports reports = RunRows({
        Load(u"DLL(1)"),
        CallRow({u"DLL(1)", u"HalfOf", 11, 0, u"VAR(1)", {Scalar(11, 0, 0, u"2.5")}}),
        CallRow({u"DLL(1)", u"MixedFloat", 3, 0, u"VAR(2)",
                 {Scalar(3, 0, 0, u"4"), Scalar(11, 0, 0, u"0.25"), Scalar(3, 0, 0, u"9")}}),
        Preset(u"VAR(3)", u"1.5", false),
        CallRow({u"DLL(1)", u"DoubleFloat", 11, 0, u"VAR(4)", {Scalar(11, 1, 0, u"VAR(3)")}}),
        // The single-precision value shows with up to 9 decimals.
        CallRow({u"DLL(1)", u"HalfOf", 11, 0, u"VAR(5)", {Scalar(11, 0, 0, u"0.1")}}),
        Report({u"ERRORCODE", u"VAR(1)", u"VAR(2)", u"VAR(3)", u"VAR(4)", u"VAR(5)"}),
    });
    ASSERT_EQ(reports.size(), 1u);
    // 0.1 has no exact single-precision form. Half of the nearest one is about 0.0500000007, which
    // nine decimals show as 0.050000001; a value kept in double precision would show 0.05.
    EXPECT_EQ(reports[0][5], u"0.050000001");
    EXPECT_EQ(reports[0][0], u"0");
    EXPECT_EQ(reports[0][1], u"1.25");
    EXPECT_EQ(reports[0][2], u"4034");
    // DoubleFloat turns 1.5 into 3 twice over: in the cell read back into VAR(3), and in the
    // result stored in VAR(4).
    EXPECT_EQ(reports[0][3], u"3");
    EXPECT_EQ(reports[0][4], u"3");
}

TEST_F(ExternalLibraryTest, ByReferenceCellsAreReadBackIntoTheirReferences)
{
    // before is preset into VAR(5), result is what the function returned, and after is what VAR(5)
    // holds once its cell was read back.
    struct Case {
        const char* function;
        int type;
        int size;
        const char16_t* before;
        const char16_t* result;
        const char16_t* after;
    };
    // The integer functions return the cell as they found it and then change it, so 4294967295
    // comes back as -1 under result type 3 while the cell wraps to 0. BumpShort goes down by one,
    // not up: -32768 wraps to 32767. FillWide returns the first unit it found, 97 for "a" and 0
    // for an empty text.
    const Case cases[] = {
        {"BumpByte", 2, 0, u"5", u"1", u"2"},  // the cell holds 1, the function adds one
        {"BumpInt", 3, 0, u"-8", u"-8", u"-7"},
        {"BumpInt", 9, 0, u"99", u"99", u"100"},
        {"BumpInt", 1, 0, u"3", u"3", u"4"},
        {"BumpUInt", 4, 0, u"4294967295", u"-1", u"0"},
        {"BumpUInt", 10, 0, u"7", u"7", u"8"},
        {"BumpShort", 5, 0, u"-32768", u"-32768", u"32767"},
        {"BumpUShort", 6, 0, u"65535", u"65535", u"0"},
        {"BumpHandle", 13, 0, u"41", u"41", u"42"},
        {"BumpHandle", 15, 0, u"9", u"9", u"10"},
        {"UpperText", 7, 4, u"abcdef", u"6", u"ABCD"},     // the whole text goes; size units come back
        {"UpperText", 7, 0, u"mixed Case", u"10", u"MIXED CASE"},
        {"UpperText", 8, 0, u"bytes", u"5", u"BYTES"},
        {"FillWide", 12, 10, u"", u"0", u"Wide!\0\0\0\0\0"},  // all 10 units come back
        {"FillWide", 12, 0, u"abcdefghij", u"97", u"Wide!"},  // the cell takes the whole text
        {"FillBytes", 8, 4, u"", u"4", u"A\u00e9\0B"},        // bytes widened as they are
        {"FillBytes", 7, 4, u"", u"4", u"A\uffe9\0B"},        // bytes widened as signed
    };
    std::vector<Row> rows = {Load(u"DLL(3)")};
    for (const Case& test : cases) {
        // The text codes are preset as text and the others as numbers, to match what the reference
        // is later read back as.
        const bool text = test.type == 7 || test.type == 8 || test.type == 12;
        rows.push_back(Preset(u"VAR(5)", test.before, text));
        rows.push_back(CallRow({u"DLL(3)", CString::FromUtf8(test.function), 3, 0, u"VAR(6)",
                                {Scalar(test.type, 1, test.size, u"VAR(5)")}}));
        rows.push_back(Report({u"ERRORCODE", u"VAR(6)", u"VAR(5)"}));
    }
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(std::string(cases[index].function) + " " + std::to_string(cases[index].type));
        EXPECT_EQ(reports[index][0], u"0") << Describe(reports[index]);
        EXPECT_EQ(reports[index][1], cases[index].result);
        // This constructor stops at the first zero unit, which is right only for size 0, where the
        // text read back ends there too.
        CString expected(cases[index].after);
        if (cases[index].size > 0) {
            expected = CString();
            for (int unit = 0; unit < cases[index].size; ++unit)
                expected += cases[index].after[unit];
        }
        EXPECT_EQ(reports[index][2], expected) << reports[index][2].ToUtf8();
    }
}

// Uses form 1, so the type code says how to read the memory that the returned address points at.
TEST_F(ExternalLibraryTest, ResultsGivenByAddressAreReadAtTheAddress)
{
    struct Case {
        const char* function;
        int type;
        const char16_t* expected;
    };
    // A null address is no failure: the status stays 0. Codes 3 and 7 then store an empty text,
    // while 13 and 0 store "0". This differs from a by-value result of code 0, which leaves the
    // variable alone.
    const Case cases[] = {
        {"ByteAddress", 2, u"200"},         {"IntAddress", 3, u"-7"},      {"UIntAddress", 4, u"4000000000"},
        {"ShortAddress", 5, u"-3"},         {"FloatAddress", 11, u"2.5"}, {"NarrowAddress", 7, u"Narrow text"},
        {"WideAddress", 12, u"Wide text"},  {"NullAddress", 3, u""},      {"NullAddress", 7, u""},
        {"NullAddress", 13, u"0"},          {"NullAddress", 0, u"0"},
    };
    std::vector<Row> rows = {Load(u"DLL(4)")};
    for (const Case& test : cases) {
        // With "kept" in place beforehand, an empty result proves that something was stored.
        rows.push_back(Preset(u"VAR(7)", u"kept"));
        rows.push_back(CallRow({u"DLL(4)", CString::FromUtf8(test.function), test.type, 1, u"VAR(7)", {}}));
        rows.push_back(Report({u"ERRORCODE", u"VAR(7)"}));
    }
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].function);
        EXPECT_EQ(reports[index][0], u"0") << Describe(reports[index]);
        EXPECT_EQ(reports[index][1], cases[index].expected);
    }
}

// The record entry of NativeTestRecords.h: a code-0 field sits between `small` and `text`.
CString RecordEntry()
{
    // The four lists run in parallel: the fifth item of each describes the text field, with type
    // 7, by value, size 5 and VAR(15). A change to one list needs the same change in the other
    // three.
    const CString types = Join({u"2", u"3", u"5", u"0", u"7", u"12", u"11", u"3", u"13", u"6"}, u'\x07');
    // Only the eighth field, the counter, is passed by reference, so the record holds a pointer to
    // a cell there.
    const CString flags = Join({u"0", u"0", u"0", u"0", u"0", u"0", u"0", u"1", u"0", u"0"}, u'\x07');
    const CString sizes = Join({u"0", u"0", u"0", u"0", u"5", u"3", u"0", u"0", u"0", u"0"}, u'\x07');
    // Every value is a reference, which gives each field a place to be read back into.
    const CString values = Join({u"VAR(11)", u"VAR(12)", u"VAR(13)", u"VAR(14)", u"VAR(15)", u"VAR(16)",
                                 u"VAR(17)", u"VAR(18)", u"VAR(19)", u"VAR(20)"},
                                u'\x07');
    return u"1\x05" + types + u'\x05' + flags + u'\x05' + sizes + u'\x05' + values;
}

// Checks the layout twice: directly through DllRecordLayout against the compiler's offsets, and
// then by a real call whose function reads and changes the fields.
TEST_F(ExternalLibraryTest, RecordsAreLaidOutAsTheSharedHeaderSays)
{
    // The text member stands twice because the code-0 field before it has no member in the header.
    // It takes no room, so its offset is that of the field after it.
    const std::vector<size_t> padded = {offsetof(PaddedRecord, flag),    offsetof(PaddedRecord, count),
                                        offsetof(PaddedRecord, small),   offsetof(PaddedRecord, text),
                                        offsetof(PaddedRecord, text),    offsetof(PaddedRecord, wide),
                                        offsetof(PaddedRecord, ratio),   offsetof(PaddedRecord, counter),
                                        offsetof(PaddedRecord, window),  offsetof(PaddedRecord, tail)};
    const std::vector<size_t> packed = {offsetof(PackedRecord, flag),    offsetof(PackedRecord, count),
                                        offsetof(PackedRecord, small),   offsetof(PackedRecord, text),
                                        offsetof(PackedRecord, text),    offsetof(PackedRecord, wide),
                                        offsetof(PackedRecord, ratio),   offsetof(PackedRecord, counter),
                                        offsetof(PackedRecord, window),  offsetof(PackedRecord, tail)};
    std::vector<Row> rows;
    // Both rounds go into one run, and the function changes the variables, so each round presets
    // all ten again. Without that the packed round would start from 2000 in VAR(12) and not from
    // 1000.
    for (int packing = 0; packing <= 1; ++packing) {
        // The packing and the offset lists are copied, as the check runs later, inside RunRows. A
        // failed ASSERT in the lambda ends only this check.
        rows.push_back(Check(u"layout " + IntToString(packing), [packing, padded, packed](CMyFormDlg& page) {
            CommandArgs args;
            size_t extent = 0;
            const std::vector<DllRecordField> fields = DllRecordLayout(page, args, RecordEntry(), packing, extent);
            ASSERT_EQ(fields.size(), padded.size());
            for (size_t index = 0; index < fields.size(); ++index)
                EXPECT_EQ(fields[index].offset, packing == 1 ? packed[index] : padded[index]) << "field " << index;
            // The padded extent stops after the two bytes of tail, so padding that
            // sizeof(PaddedRecord) may add at the end is not counted. The packed record has none,
            // so its sizeof serves.
            const size_t end = packing == 1 ? sizeof(PackedRecord) : offsetof(PaddedRecord, tail) + 2;
            EXPECT_EQ(extent, end);
        }));
        // What the function sees and what it leaves behind.
        rows.push_back(Preset(u"VAR(11)", u"0", false));
        rows.push_back(Preset(u"VAR(12)", u"1000", false));
        rows.push_back(Preset(u"VAR(13)", u"-20", false));
        rows.push_back(Preset(u"VAR(14)", u"untouched"));
        rows.push_back(Preset(u"VAR(15)", u"abcdefg"));
        rows.push_back(Preset(u"VAR(16)", u"q"));
        rows.push_back(Preset(u"VAR(17)", u"1.5", false));
        rows.push_back(Preset(u"VAR(18)", u"300", false));
        rows.push_back(Preset(u"VAR(19)", u"70", false));
        rows.push_back(Preset(u"VAR(20)", u"65535", false));
        rows.push_back(CallRow({u"DLL(5)", packing == 1 ? u"VisitPacked" : u"VisitPadded", 3, 0, u"VAR(1)",
                                {RecordEntry()}, packing}));
        rows.push_back(Report({u"ERRORCODE", u"VAR(1)", u"VAR(11)", u"VAR(12)", u"VAR(13)", u"VAR(14)", u"VAR(15)",
                               u"VAR(16)", u"VAR(17)", u"VAR(18)", u"VAR(19)", u"VAR(20)"}));
    }
    // Put in front after the loop, so that one load serves both rounds.
    rows.insert(rows.begin(), Load(u"DLL(5)"));
    const Reports reports = RunRows(rows);
    ASSERT_EQ(reports.size(), 2u);
    // flag 0 + count 1000 - 20 + 'a' + 0 (the text's fifth byte ends it) + 'q' + 15 + 300 + 70 + 65535.
    const int sum = 0 + 1000 - 20 + 'a' + 0 + 'q' + 15 + 300 + 70 + 65535;
    // Both layouts must give the same values; only the offsets differ.
    for (const std::vector<CString>& report : reports) {
        EXPECT_EQ(report[0], u"0") << Describe(report);
        // The sum comes to 67110. The ratio enters as 15, ten times its 1.5, so that it can be
        // added as a whole number.
        EXPECT_EQ(report[1], IntToString(sum));
        EXPECT_EQ(report[2], u"1");
        EXPECT_EQ(report[3], u"2000");
        EXPECT_EQ(report[4], u"-21");
        EXPECT_EQ(report[5], u"untouched");  // a field of code 0 reads nothing back
        // The closing zero is added by hand because all five units of the field come back, and a
        // literal alone would end before it.
        EXPECT_EQ(report[6], CString(u"ABCD") + u'\0');
        EXPECT_EQ(report[7], CString(u"Z") + u'\0' + u'\0');
        EXPECT_EQ(report[8], u"3");
        // The counter went from 300 to 305 in the cell its pointer led to, so fields by reference
        // are read back as well.
        EXPECT_EQ(report[9], u"305");
        EXPECT_EQ(report[10], u"71");
        // The 16-bit tail wraps from 65535 to 0.
        EXPECT_EQ(report[11], u"0");
    }
}

// A record field that the function points at memory of its own is no cell of the call: its
// reference keeps its value and the library's memory is not freed, while the fields beside
// it are read back.
TEST_F(ExternalLibraryTest, ARecordFieldPointedElsewhereIsNeitherReadNorFreed)
{
    // The presets are those of the layout test, so the function receives a complete padded record.
    const Reports reports = RunRows({
        Load(u"DLL(5)"), Preset(u"VAR(11)", u"0", false), Preset(u"VAR(12)", u"1000", false),
        Preset(u"VAR(13)", u"-20", false), Preset(u"VAR(14)", u"untouched"), Preset(u"VAR(15)", u"abcdefg"),
        Preset(u"VAR(16)", u"q"), Preset(u"VAR(17)", u"1.5", false), Preset(u"VAR(18)", u"300", false),
        Preset(u"VAR(19)", u"70", false), Preset(u"VAR(20)", u"65535", false),
        CallRow({u"DLL(5)", u"RepointPadded", 3, 0, u"VAR(1)", {RecordEntry()}, 0}),
        // The library's number is still its own: a second call finds it as it was.
        CallRow({u"DLL(5)", u"RepointPadded", 3, 0, u"VAR(1)", {RecordEntry()}, 0}),
        Report({u"ERRORCODE", u"VAR(12)", u"VAR(18)"}),
    });
    ASSERT_EQ(reports.size(), 1u);
    // VAR(12) went from 1000 to 1001 and then 1002, which shows that both calls ran and read their
    // ordinary fields back. VAR(18) belongs to the repointed field and keeps its 300.
    EXPECT_EQ(reports[0], (std::vector<CString>{u"0", u"1002", u"300"})) << Describe(reports[0]);
}

// The handles are known only while the page is up, so the first row records them and the
// comparison follows after the run.
TEST_F(ExternalLibraryTest, WindowAndDeviceContextHandlesOfThePage)
{
    // The second argument is the control's id and the third its type. kDrawControl is also 7, but
    // as a type; HCTRL(7) means this input control.
    project.AddControl(1, 7, testing_support::kInputControl, u"Field");
    project.AddControl(1, 8, kDrawControl, u"Sign", {{u"PGDWDT", u"100"}, {u"PGDHGT", u"60"}});
    // Shared because the check row holds a copy of the pointer and fills the list during the run.
    auto expected = std::make_shared<std::vector<CString>>();
    const Reports reports = RunRows({
        Check(u"handles", [expected](CMyFormDlg& page) {
            // Handles are kept as decimal text, the form in which the reports give them back.
            expected->push_back(Int64ToString(static_cast<int64_t>(page.GetSafeHwnd().Value())));
            ControlBase* control = page.Controls()->FindControlById(7);
            ui::Window* window = control != nullptr ? control->GetWindow() : nullptr;
            expected->push_back(window != nullptr ? Int64ToString(static_cast<int64_t>(window->GetSafeHwnd().Value()))
                                                  : CString(u"none"));
            // The cast gives null for a missing control as well as for one of another class; both
            // end as "none", which no decimal handle can equal.
            auto* draw = dynamic_cast<CMySignature*>(page.Controls()->FindControlById(8));
            expected->push_back(draw != nullptr && draw->CanvasDc() != nullptr
                                    ? Int64ToString(static_cast<int64_t>(reinterpret_cast<uintptr_t>(draw->CanvasDc())))
                                    : CString(u"none"));
        }),
        Load(u"DLL(6)"),
        CallRow({u"DLL(6)", u"EchoHandle", 13, 0, u"VAR(1)", {Scalar(13, 0, 0, u"HFORM")}}),
        CallRow({u"DLL(6)", u"EchoHandle", 14, 0, u"VAR(2)", {Scalar(14, 0, 0, u"HCTRL(7)")}}),
        Preset(u"VAR(9)", u"7", false),
        CallRow({u"DLL(6)", u"EchoHandle", 13, 0, u"VAR(3)", {Scalar(13, 0, 0, u"HCTRL(VAR(9))")}}),
        CallRow({u"DLL(6)", u"EchoHandle", 13, 0, u"VAR(4)", {Scalar(13, 0, 0, u"HCTRL(99)")}}),
        CallRow({u"DLL(6)", u"EchoHandle", 13, 0, u"VAR(5)", {Scalar(13, 0, 0, u"12345678901")}}),
        CallRow({u"DLL(6)", u"HasDeviceContext", 3, 0, u"VAR(6)", {Scalar(15, 0, 0, u"HFORM")}}),
        CallRow({u"DLL(6)", u"HasDeviceContext", 3, 0, u"VAR(7)", {Scalar(15, 0, 0, u"HCTRL(7)")}}),
        CallRow({u"DLL(6)", u"HasDeviceContext", 3, 0, u"VAR(8)", {Scalar(15, 0, 0, u"HCTRL(99)")}}),
        // A Draw control of the page hands over its drawing surface itself.
        CallRow({u"DLL(6)", u"EchoHandle", 15, 0, u"VAR(9)", {Scalar(15, 0, 0, u"HCTRL(8)")}}),
        Report({u"ERRORCODE", u"VAR(1)", u"VAR(2)", u"VAR(3)", u"VAR(4)", u"VAR(5)", u"VAR(6)", u"VAR(7)",
                u"VAR(8)", u"VAR(9)"}),
    });
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(expected->size(), 3u);
    const std::vector<CString>& report = reports[0];
    EXPECT_EQ(report[0], u"0") << Describe(report);
    // Rules out two zeros passing as equal on the next line.
    EXPECT_NE((*expected)[0], u"0");
    EXPECT_EQ(report[1], (*expected)[0]);
    EXPECT_NE((*expected)[1], u"none");
    EXPECT_EQ(report[2], (*expected)[1]);
    // VAR(9) holds 7 at that point, so an evaluated id would have given the input control's
    // handle. The last call stores into VAR(9) again.
    EXPECT_EQ(report[3], u"0");  // the id between the brackets is not evaluated
    EXPECT_EQ(report[4], u"0");
    // The number is beyond 32 bits (4294967295), so the handle is passed and returned at more than
    // 32 bits.
    EXPECT_EQ(report[5], u"12345678901");
    EXPECT_EQ(report[6], u"1");
    EXPECT_EQ(report[7], u"1");
    // An id without a control gives a null device context, where the form and the input control
    // above give a real one.
    EXPECT_EQ(report[8], u"0");
    EXPECT_NE((*expected)[2], u"none");
    EXPECT_EQ(report[9], (*expected)[2]);
}

// The first field of each report is the status and the last mostly the location, which differs by
// command: 1.798 for loading, 1.800 for unloading and 1.802 for calling with a slot number out of
// range.
TEST_F(ExternalLibraryTest, SlotsAndTheirFailures)
{
    const Reports reports = RunRows({
        Load(u"DLL(0)"), Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"}),
        Load(u"DLL(11)"), Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"}),
        Load(u"SLOT(1)"), Report({u"ERRORCODE", u"ERRORMSG"}),
        Load(u"DLL(1)", u"\"NoSuchVendor.dll\""), Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"}),
        Unload(u"DLL(12)"), Report({u"ERRORCODE", u"IERRORCODE"}),
        Unload(u"DLL(2)"), Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"}),  // an empty slot
        CallRow({u"DLL(-1)", u"Sum0", 3, 0, u"VAR(1)", {}}), Report({u"ERRORCODE", u"IERRORCODE"}),
        CallRow({u"DLL(3)", u"Sum0", 3, 0, u"VAR(1)", {}}), Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE"}),
        // dll(...) names a slot too, and the number is cut to 16 bits.
        Load(u"dll(65537)"), Report({u"ERRORCODE"}),
        CallRow({u"DLL(1)", u"Sum1", 3, 0, u"VAR(1)", {Scalar(3, 0, 0, u"4")}}), Report({u"ERRORCODE", u"VAR(1)"}),
        Unload(u"DLL(1)"), Report({u"ERRORCODE"}),
        CallRow({u"DLL(1)", u"Sum0", 3, 0, u"VAR(1)", {}}), Report({u"ERRORCODE", u"IERRORCODE"}),
        CallRow({u"", u"Sum0", 3, 0, u"VAR(1)", {}}), Report({u"ERRORCODE", u"VAR(1)"}),
    });
    ASSERT_EQ(reports.size(), 13u);
    EXPECT_EQ(reports[0][0], u"-6");
    EXPECT_EQ(reports[0][1], u"Invalid DLL ID!\r\nID: 0");
    EXPECT_EQ(reports[0][2], u"1.798");
    EXPECT_EQ(reports[1][1], u"Invalid DLL ID!\r\nID: 11");
    // A text that does not name a slot counts as number 0 and fails like DLL(0).
    EXPECT_EQ(reports[2][1], u"Invalid DLL ID!\r\nID: 0");
    EXPECT_EQ(reports[3][0], u"-801");
    // Only the first 20 characters are compared, the fixed line with its line end; what follows is
    // left open.
    EXPECT_EQ(reports[3][1].Left(20), u"Error Loading DLL!\r\n");
    EXPECT_EQ(reports[3][2], u"1.799");
    EXPECT_EQ(reports[4][0], u"-6");
    EXPECT_EQ(reports[4][1], u"1.800");
    EXPECT_EQ(reports[5][0], u"-802");
    EXPECT_EQ(reports[5][1].Left(21), u"Error Unlading DLL!\r\n");
    // More than the 21 fixed characters means that a detail follows the first line.
    EXPECT_GT(reports[5][1].GetLength(), 21);
    EXPECT_EQ(reports[5][2], u"1.801");
    EXPECT_EQ(reports[6][0], u"-6");
    EXPECT_EQ(reports[6][1], u"1.802");
    // A slot in range but empty gives -803 for a call, apart from the -6 of a bad number and the
    // -802 of unloading an empty slot.
    EXPECT_EQ(reports[7][0], u"-803");
    EXPECT_EQ(reports[7][1], u"DLL not loaded!\r\nID: 3");
    EXPECT_EQ(reports[7][2], u"1.803");
    EXPECT_EQ(reports[8][0], u"0");
    EXPECT_EQ(reports[9][0], u"0");
    // 100000 + 1 * 4: the library loaded as dll(65537) answers as DLL(1), since 65537 - 65536 = 1.
    EXPECT_EQ(reports[9][1], u"100004");
    EXPECT_EQ(reports[10][0], u"0");
    EXPECT_EQ(reports[11][0], u"-803");
    // With an empty slot text the call loads the library for itself, so it works although slot 1
    // was just unloaded.
    EXPECT_EQ(reports[12][0], u"0");
    EXPECT_EQ(reports[12][1], u"0");
}

// The lookup fails after the entries were prepared, so the target and the references can be
// checked for their old values.
TEST_F(ExternalLibraryTest, MissingExportsStillWriteBackAndNameTheArgumentCount)
{
    const Reports reports = RunRows({
        Load(u"DLL(1)"),
        Preset(u"VAR(2)", u"11", false),
        Preset(u"VAR(1)", u"kept"),
        CallRow({u"DLL(1)", u"NoSuchFunction", 3, 0, u"VAR(1)",
                 {Scalar(3, 0, 0, u"1"), Scalar(3, 1, 0, u"VAR(2)"), Scalar(7, 1, 0, u"\"text\"")}}),
        Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE", u"VAR(1)", u"VAR(2)"}),
        CallRow({u"DLL(1)", u"NoSuchFunction", 3, 0, u"VAR(1)", {}}), Report({u"IERRORCODE"}),
        CallRow({u"DLL(1)", u"NoSuchFunction", 3, 0, u"VAR(1)", {Scalar(3, 0, 0, u"1")}}), Report({u"IERRORCODE"}),
        CallRow({u"", u"NoSuchFunction", 3, 0, u"VAR(1)", {}}), Report({u"ERRORCODE", u"IERRORCODE"}),
    });
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0][0], u"-804");
    EXPECT_EQ(reports[0][1].Left(34), u"Error loading function from dll!\r\n");
    // The location depends on the number of arguments: 1.805 for one and 1.807 for three, but
    // 1.825 for none.
    EXPECT_EQ(reports[0][2], u"1.807");
    EXPECT_EQ(reports[0][3], u"kept");
    EXPECT_EQ(reports[0][4], u"11");
    EXPECT_EQ(reports[1][0], u"1.825");
    EXPECT_EQ(reports[2][0], u"1.805");
    // A library loaded only for the call reports a missing export with the same code and location
    // as one in a slot.
    EXPECT_EQ(reports[3][0], u"-804");
    EXPECT_EQ(reports[3][1], u"1.825");
}

// CallCount runs before the refused calls and again after them, so equal counts prove that no
// library function ran in between. The Sum1 call comes after the second count and does not disturb
// it.
TEST_F(ExternalLibraryTest, RefusedCallsRunNothingAndWriteNothing)
{
    // One reference and twenty values make 21 entries, one above the limit of 20; the reference
    // lets the test check that VAR(2) stays 5.
    std::vector<CString> tooMany;
    tooMany.push_back(Scalar(3, 1, 0, u"VAR(2)"));
    for (int index = 1; index <= 20; ++index)
        tooMany.push_back(Scalar(3, 0, 0, u"1"));
    const Reports reports = RunRows({
        Load(u"DLL(1)"),
        CallRow({u"DLL(1)", u"CallCount", 3, 0, u"VAR(10)", {}}),
        Preset(u"VAR(1)", u"kept"),
        Preset(u"VAR(2)", u"5", false),
        CallRow({u"DLL(1)", u"Sum20", 3, 0, u"VAR(1)", tooMany}),
        Report({u"ERRORCODE", u"ERRORMSG", u"IERRORCODE", u"VAR(1)", u"VAR(2)"}),
        // An inline text longer than the argument word.
        CallRow({u"DLL(1)", u"EchoWord", 3, 0, u"VAR(1)", {Scalar(3, 1, 0, u"VAR(2)"), Scalar(7, 0, 5, u"\"long\"")}}),
        Report({u"ERRORCODE", u"ERRORMSG", u"VAR(1)", u"VAR(2)"}),
        CallRow({u"DLL(1)", u"EchoWord", 3, 0, u"VAR(1)", {Scalar(12, 0, 3, u"\"ab\"")}}),
        Report({u"ERRORCODE"}),
        CallRow({u"DLL(1)", u"CallCount", 3, 0, u"VAR(11)", {}}),
        // The list ends at its first empty entry.
        CallRow({u"DLL(1)", u"Sum1", 3, 0, u"VAR(12)", {Scalar(3, 0, 0, u"3"), u"", Scalar(3, 0, 0, u"9")}}),
        Report({u"ERRORCODE", u"VAR(10)", u"VAR(11)", u"VAR(12)"}),
    });
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0][0], u"-6");
    // The count in the message covers all the entries, the one by reference included.
    EXPECT_EQ(reports[0][1], u"Too many parameters!\r\nCount: 21");
    EXPECT_EQ(reports[0][2], u"1.802");
    EXPECT_EQ(reports[0][3], u"kept");
    EXPECT_EQ(reports[0][4], u"5");
    EXPECT_EQ(reports[1][0], u"-6");
    // Parameters are numbered from 1, so 2 is the text. Size 5 is refused for code 7, where the
    // by-value test passes size 4; for code 12 the step is from 2 to 3.
    EXPECT_EQ(reports[1][1], u"Invalid parameter!\r\nParameter: 2");
    EXPECT_EQ(reports[1][2], u"kept");
    EXPECT_EQ(reports[1][3], u"5");
    EXPECT_EQ(reports[2][0], u"-6");
    // No function ran between the two counts (the count does not count itself).
    EXPECT_EQ(reports[3][2], reports[3][1]) << Describe(reports[3]);
    // 100000 + 1 * 3: the 9 behind the empty entry was not passed.
    EXPECT_EQ(reports[3][3], u"100003");
}

// Slot 1 keeps the library loaded while the calls load the same one for themselves. A path that
// ended without freeing its own load would raise the count to 2, and it would stay there for the
// later checks.
TEST_F(ExternalLibraryTest, LibrariesAreFreedWhereverTheCallEnds)
{
    auto references = std::make_shared<std::vector<int>>();
    // Makes a named check row that notes the count at that place in the run; the list is shared
    // with the test body, which reads it afterwards.
    auto count = [this, references](const CString& name) {
        return Check(name, [this, references](CMyFormDlg&) {
            // Index 0 is the slot that the rows call DLL(1).
            references->push_back(platform::GetLibraryReferences(state.userLibraries[0]));
        });
    };
    std::vector<CString> tooMany(21, Scalar(3, 0, 0, u"1"));
    const Reports reports = RunRows({
        Load(u"DLL(1)"), count(u"after one load"),
        // A second load into the same slot gives the first library back.
        Load(u"DLL(1)"), count(u"after reloading"),
        CallRow({u"", u"Sum0", 3, 0, u"VAR(1)", {}}), count(u"after a call"),
        CallRow({u"", u"NoSuchFunction", 3, 0, u"VAR(1)", {}}), count(u"after a missing export"),
        CallRow({u"", u"EchoWord", 3, 0, u"VAR(1)", {Scalar(8, 0, 9, u"\"x\"")}}), count(u"after a refused text"),
        CallRow({u"", u"Sum20", 3, 0, u"VAR(1)", tooMany}), count(u"after too many entries"),
        Report({u"ERRORCODE"}),
    });
    // Without this, check rows that did not run would leave the loop below with nothing to
    // compare.
    ASSERT_EQ(references->size(), 6u);
    for (int held : *references)
        EXPECT_EQ(held, 1);
}

}  // namespace
}  // namespace on_page_test
