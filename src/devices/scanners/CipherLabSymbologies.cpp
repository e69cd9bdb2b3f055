// The CipherLab symbology configuration (365): one symbology group's settings read from
// the reader, the fields the action gives put in and the settings written back, through
// the entry point (or two or three) that the group has for the scan engine family of the
// reader type. The table ties each field to the setting positions it feeds.
#include "devices/scanners/CipherLabLibrary.h"
#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"

#include <array>
#include <utility>
#include <vector>

namespace scanners {
namespace {

// One bit for each scan engine family, so that a table row can serve several: kSe955 | kSm1 |
// kBasic is 25 and matches any of the three. FamilyOf gives exactly one bit, and a row applies
// when the two have a bit in common.
enum Family : uint8_t { kSe955 = 1, kSe4500 = 2, k4507 = 4, kSm1 = 8, kBasic = 16 };

// What a setting position holds: a field number 2 to 16, or one of these.
constexpr int8_t kReadOnly = 0;     // written back as read
// Such a position is fed by no field. It keeps the value read from the reader unless field 3 or
// field 4 was given; then the command computes it from the settings of those two fields before
// writing.
constexpr int8_t kCompare = -1;     // the comparison flag
// The entry point gets a null pointer here. No field number equals this value, so the loop that
// stores field values never writes through that pointer.
constexpr int8_t kNull = -2;        // a null address
// Not allowed in the first position of a row, since the address is copied from the position before
// it.
constexpr int8_t kSharedPrevious = -3;  // the same variable as the position before
// Size of the position, variable and address arrays; the count of a row must not exceed it.
constexpr int kMaximumPositions = 16;

// Describes one library entry point: which group and families it serves, and what each of its
// address parameters holds. A group may have several rows for one family, and these are called in
// table order.
struct EntryRow {
    int group;
    uint8_t families;
    const char* entry;
    // The name the missing-entry message gives, when it differs.
    const char* messageName;
    // How many entries of positions count; the rest are zero filler and are not looked at.
    // CallEntry needs a case for each count used here, because its default calls with fifteen
    // addresses.
    int count;
    // Listed in the order of the entry point's parameters after the mode. A field may stand in
    // more than one position, and then its value goes to each of them.
    std::array<int8_t, kMaximumPositions> positions;
    const char16_t* location;
};

constexpr int8_t R = kReadOnly;
constexpr int8_t C = kCompare;

// clang-format off
constexpr EntryRow kEntries[] = {
    {1, kSe955, "Upc_1D_SE955", nullptr, 15, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, u"1.1324"},
    {1, kSe4500, "Upc_2D_SE4500", nullptr, 14, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, u"1.1844"},
    {1, k4507, "Upc_2D_4507", nullptr, 14, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, u"1.1325"},
    {1, kSm1, "Upc_1D_SM1", "UPC_1D_SM1", 13, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, u"1.1874"},
    {1, kBasic, "Ean13UpcA_1D", nullptr, 9, {2, 5, 5, R, R, R, R, 7, R}, u"1.1325"},
    {1, kBasic, "UpcE_1D", nullptr, 8, {3, 5, 5, 4, 13, 8, R, R}, u"1.1325"},
    {2, kSe955, "EanJan_1D_SE955", nullptr, 8, {2, 3, 4, 5, 6, 7, 8, 9}, u"1.1326"},
    {2, kSe4500, "EanJan_2D_SE4500", nullptr, 9, {2, 3, 4, 5, 6, 7, 8, R, R}, u"1.1845"},
    {2, k4507, "EanJan_2D_4507", nullptr, 7, {2, 3, 4, 5, 6, 7, 8}, u"1.1327"},
    {2, kSm1, "EanJan_1D_SM1", "EANJAN_1D_SM1", 6, {2, 3, 4, 5, 6, 7}, u"1.1875"},
    {2, kBasic, "Ean8_1D", nullptr, 5, {2, R, R, 10, R}, u"1.1327"},
    {2, kBasic, "Ean13UpcA_1D", nullptr, 9, {3, R, R, R, R, 10, R, R, R}, u"1.1327"},
    {3, kSe955, "Code39_1D_SE955", nullptr, 9, {2, 3, 4, 5, 6, 7, 8, 9, 10}, u"1.1328"},
    {3, kSe4500, "Code39_2D_SE4500", nullptr, 9, {2, 3, 4, 5, 6, 7, 8, 9, 10}, u"1.1846"},
    {3, k4507, "Code39_2D_4507", nullptr, 9, {2, 3, 4, 5, 6, 7, 8, 9, 10}, u"1.1329"},
    {3, kSm1, "Code39_1D_SM1", "CODE39_1D_SM1", 8, {2, 4, 5, 6, 7, 8, 9, 10}, u"1.1876"},
    {3, kBasic, "Code39_1D", nullptr, 5, {2, 6, 7, 8, 11}, u"1.1329"},
    {4, kSe955, "Code93_1D_SE955", nullptr, 3, {2, 3, 4}, u"1.1330"},
    {4, kSe4500, "Code93_2D_SE4500", nullptr, 3, {2, 3, 4}, u"1.1848"},
    {4, k4507, "Code93_2D_4507", nullptr, 3, {2, 3, 4}, u"1.1331"},
    {4, kSm1, "Code93_1D_SM1", nullptr, 3, {2, 3, 4}, u"1.1877"},
    {4, kBasic, "Code93_1D", nullptr, 1, {2}, u"1.1847"},
    {5, kSe955, "Interleaved2OF5_1D_SE955", nullptr, 6, {2, 3, 4, 5, 6, 7}, u"1.1332"},
    {5, kSe4500, "Interleaved2OF5_2D_SE4500", nullptr, 6, {2, 3, 4, 5, 6, 7}, u"1.1850"},
    {5, k4507, "Interleaved2OF5_2D_4507", nullptr, 6, {2, 3, 4, 5, 6, 7}, u"1.1333"},
    {5, kSm1, "Interleaved2Of5_1D_SM1", "INTERLEAVED2OF5_1D_SM1", 5, {2, 3, 4, 5, 6}, u"1.1878"},
    // Positions 4 and 5 receive one and the same variable, the one field 8 feeds.
    {5, kBasic, "Interleaved25_1D", nullptr, 7, {2, 5, 6, 8, kSharedPrevious, 3, 4}, u"1.1849"},
    {6, kSe955, "Industrial2OF5_1D_SE955", nullptr, 3, {2, 3, 4}, u"1.1334"},
    {6, kSe4500, "Industrial2OF5_2D_SE4500", nullptr, 3, {2, 3, 4}, u"1.1335"},
    {6, k4507, "Industrial2OF5_2D_4507", nullptr, 3, {2, 3, 4}, u"1.1851"},
    {6, kSm1, "Industrial2Of5_1D_SM1", "INDUSTRIAL2OF5_1D_SM1", 3, {2, 3, 4}, u"1.1879"},
    {6, kBasic, "Industrial25_1D", nullptr, 7, {2, 5, 6, 7, C, 3, 4}, u"1.1852"},
    {7, kSe955 | kSm1 | kBasic, "Chinese2OF5_1D_SE955", nullptr, 1, {2}, u"1.1336"},
    {7, kSe4500, "Chinese2OF5_2D_SE4500", nullptr, 1, {2}, u"1.1853"},
    {7, k4507, "Chinese2OF5_2D_4507", nullptr, 1, {2}, u"1.1337"},
    {8, kSe955, "Codabar_1D_SE955", nullptr, 5, {2, 3, 4, 5, 6}, u"1.1338"},
    {8, kSe4500, "CodaBar_2D_SE4500", nullptr, 5, {2, 3, 4, 5, 6}, u"1.1856"},
    {8, k4507, "Codabar_2D_4507", nullptr, 5, {2, 3, 4, 5, 6}, u"1.1855"},
    {8, kSm1, "Codabar_1D_SM1", "CODABAR_1D_SM1", 5, {2, 3, 4, 5, 6}, u"1.1880"},
    {8, kBasic, "CodaBar_1D", nullptr, 3, {2, 7, 8}, u"1.1386"},
    {9, kSe955, "Msi_1D_SE955", nullptr, 6, {2, 3, 4, 5, 6, 7}, u"1.1340"},
    {9, kSe4500, "Msi_2D_SE4500", nullptr, 6, {2, 3, 4, 5, 6, 7}, u"1.1854"},
    {9, k4507, "Msi_2D_4507", nullptr, 6, {2, 3, 4, 5, 6, 7}, u"1.1341"},
    {9, kSm1, "Msi_1D_SM1", "MSI_1D_SM1", 6, {2, 3, 4, 5, 6, 7}, u"1.1881"},
    {9, kBasic, "Msi_1D", nullptr, 6, {2, 5, 6, C, 3, 4}, u"1.1380"},
    {10, kSe955, "GS1_DataBar_1D_SE955", "IGS1_DataBar_1D_SE955", 4, {2, 3, 4, 5}, u"1.1342"},
    {10, kSe4500, "GS1_DataBar_2D_SE4500", nullptr, 4, {2, 3, 4, 5}, u"1.1857"},
    {10, k4507, "GS1_DataBar_2D_4507", nullptr, 4, {2, 3, 4, 5}, u"1.1343"},
    {10, kSm1, "GS1_DataBar_1D_SM1", "GS1_DATABAR_1D_SM1", 3, {2, 3, 4}, u"1.1882"},
    {10, kBasic, "GS1_DataBar_1D", nullptr, 9, {3, 2, R, R, R, R, R, R, R}, u"1.1381"},
    {11, kSe955, "Code128_1D_SE955", nullptr, 3, {2, 3, 4}, u"1.1344"},
    {11, kSe4500, "Code128_2D_SE4500", nullptr, 5, {2, 3, 4, 5, 6}, u"1.1858"},
    {11, k4507, "Code128_2D_4507", nullptr, 5, {2, 3, 4, 5, 6}, u"1.1345"},
    {11, kSm1, "Code128_1D_SM1", "CODE128_1D_SM1", 3, {2, 3, 4}, u"1.1883"},
    {11, kBasic, "Code128_1D", nullptr, 1, {2}, u"1.1382"},
    {11, kBasic, "Isbt128_1D", nullptr, 1, {4}, u"1.1383"},
    {11, kBasic, "GS1_128_1D", nullptr, 3, {3, 7, kNull}, u"1.1384"},
    {12, kSe955 | kSm1 | kBasic, "Code11_1D_SE955", nullptr, 5, {2, 3, 4, 5, 6}, u"1.1346"},
    {12, kSe4500, "Code11_2D_SE4500", nullptr, 5, {2, 3, 4, 5, 6}, u"1.1347"},
    {12, k4507, "Code11_2D_4507", nullptr, 5, {2, 3, 4, 5, 6}, u"1.1347"},
    {13, kSe4500, "PostalCode_2D_SE4500", nullptr, 8, {2, 3, 4, 5, 6, 7, 8, 9}, u"1.1859"},
    {13, k4507, "PostalCode_2D_4507", nullptr, 8, {2, 3, 4, 5, 6, 7, 8, 9}, u"1.1348"},
    {14, kSe4500, "Composite_2D_SE4500", nullptr, 6, {2, 3, 4, 5, 6, 7}, u"1.1860"},
    {14, k4507, "Composite_2D_4507", nullptr, 6, {2, 3, 4, 5, 6, 7}, u"1.1349"},
    {15, kSe4500, "Symbologies_2D_SE4500", nullptr, 12, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, u"1.1861"},
    {15, k4507, "Symbologies_2D_4507", nullptr, 12, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, u"1.1350"},
    {16, k4507, "MacroPDF_2D_4507", nullptr, 3, {2, 3, 4}, u"1.1351"},
    {17, kSe955 | kSm1 | kBasic, "Matrix25_1D", nullptr, 7, {2, 6, 7, 8, C, 3, 4}, u"1.1388"},
    // Position 4 is fed by no field: field 5 is evaluated and reaches nothing.
    {17, kSe4500, "Matrix2OF5_2D_SE4500", nullptr, 6, {2, 3, 4, R, 6, 7}, u"1.1862"},
    {17, k4507, "Matrix2Of5_2D_4507", nullptr, 6, {2, 3, 4, R, 6, 7}, u"1.1387"},
};
// clang-format on

// The last field of each group 1 to 17.
constexpr int kLastField[] = {0, 16, 10, 11, 4, 8, 7, 2, 8, 7, 5, 7, 6, 9, 7, 13, 4, 8};
// The one group for which Judged takes a positive result as success whatever the interface
// generation.
constexpr int kMacroPdfGroup = 16;

// Any type not listed, 0 included, counts as kBasic, so this never fails. Groups 13 to 16 have no
// kBasic row, and for such a reader the command then finds no entry point to call.
Family FamilyOf(int32_t readerType)
{
    switch (readerType) {
    case 11: case 12: case 128: return kSe955;
    case 13: case 512: return kSe4500;
    case 64: return k4507;
    case 1024: return kSm1;
    default: return kBasic;
    }
}

// One entry point of the run with its setting variables.
struct EntryCall {
    // Points into the static kEntries table and is not owned.
    const EntryRow* row;
    void* function;
    // Start at zero, are filled by the library in the read call and are handed back to it in the
    // write call.
    std::array<int32_t, kMaximumPositions> variables{};
    // These point into variables of the same object, so an EntryCall must not be copied or moved
    // once they are set.
    std::array<int32_t*, kMaximumPositions> addresses{};
};

// Ignores its number and names int32_t* each time, which lets a pack of indexes expand into that
// many pointer parameters.
template <size_t>
using SettingAddress = int32_t*;

// Builds the function type from the index pack: indexes 0, 1 and 2 give a function taking the mode
// and three int32_t pointers. The pointer arrives untyped, so nothing but the row's count ties
// this type to the real entry point.
template <size_t... I>
int32_t CallWith(void* function, int32_t mode, const std::array<int32_t*, kMaximumPositions>& p,
                 std::index_sequence<I...>)
{
    using Function = int32_t (*)(int32_t, SettingAddress<I>...);
    return reinterpret_cast<Function>(function)(mode, p[I]...);
}

// Calls the entry point with exactly as many addresses as it has settings.
int32_t CallEntry(const EntryCall& call, int32_t mode)
{
    // The count is known only at run time while CallWith needs it at compile time, hence one case
    // for each count in the table. A row with a new count needs a new case.
    switch (call.row->count) {
    case 1: return CallWith(call.function, mode, call.addresses, std::make_index_sequence<1>());
    case 3: return CallWith(call.function, mode, call.addresses, std::make_index_sequence<3>());
    case 4: return CallWith(call.function, mode, call.addresses, std::make_index_sequence<4>());
    case 5: return CallWith(call.function, mode, call.addresses, std::make_index_sequence<5>());
    case 6: return CallWith(call.function, mode, call.addresses, std::make_index_sequence<6>());
    case 7: return CallWith(call.function, mode, call.addresses, std::make_index_sequence<7>());
    case 8: return CallWith(call.function, mode, call.addresses, std::make_index_sequence<8>());
    case 9: return CallWith(call.function, mode, call.addresses, std::make_index_sequence<9>());
    case 12: return CallWith(call.function, mode, call.addresses, std::make_index_sequence<12>());
    case 13: return CallWith(call.function, mode, call.addresses, std::make_index_sequence<13>());
    case 14: return CallWith(call.function, mode, call.addresses, std::make_index_sequence<14>());
    // Fifteen settings, the count of Upc_1D_SE955.
    default: return CallWith(call.function, mode, call.addresses, std::make_index_sequence<15>());
    }
}

// The entry points in order, each called only while the one before gave 0 or more; the
// result of the last call made.
int32_t CallSequence(const std::vector<EntryCall>& calls, int32_t mode)
{
    // Stays 0 for an empty list, which Judged takes as success.
    int32_t result = 0;
    for (const EntryCall& call : calls) {
        result = CallEntry(call, mode);
        // Only a negative result ends the run. A positive one does not, and the next call's result
        // replaces it: 2 followed by 0 returns 0.
        if (result < 0)
            break;
    }
    return result;
}

// The result to report, or 0 for success.
int32_t Judged(int32_t result, int group, int32_t apiGeneration)
{
    if (result < 0)
        return result;
    // Outside interface generation 1 a positive result is a failure too, and it is negated so that
    // the caller always gets a negative number: 3 becomes -3 with generation 2, but counts as
    // success with generation 1 or for group 16.
    if (result > 0 && apiGeneration != 1 && group != kMacroPdfGroup)
        return -result;
    return 0;
}

// Takes the nonzero number from Judged, which is always negative. Two numbers have a wording of
// their own; the others are shown as they are.
void ReportSettingFailure(const CommandArgs& args, int32_t n)
{
    if (n == -101)
        ReportFailure(args, -905, u"Error setting configurations(-101)! Reader not initialized!", u"1.1352");
    else if (n == -253)
        ReportFailure(args, -905, u"Error setting configurations(-253)! Wrong reader type!", u"1.1353");
    else
        ReportFailure(args, -905, u"Error setting configurations(" + IntToString(n) + u")!", u"1.1354");
}

}  // namespace

int32_t CmdCipherLabSetSymbologies(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    // Taken first because the later fields follow it in the action's list.
    const int group = fields.Number();
    const CipherLabReaderState& state = CipherLabState(page);
    if (!CipherLabConnected(state, args, u"1.1323"))
        return 0;
    // Any other group ends as a success without touching the reader. The test also keeps the index
    // into kLastField within its 18 entries.
    if (group < 1 || group > 17) {
        ReportSuccess(args);
        return 0;
    }
    const Family family = FamilyOf(state.readerType);
    std::vector<EntryCall> calls;
    // Collects the matching rows in table order. Group 11 on a kBasic reader gives three calls:
    // Code128_1D, Isbt128_1D and GS1_128_1D.
    for (const EntryRow& row : kEntries)
        if (row.group == group && (row.families & family) != 0)
            calls.push_back(EntryCall{&row, nullptr});
    // A second loop, run once the vector has stopped growing: push_back may move its elements, and
    // addresses set earlier would then point at the old storage.
    for (EntryCall& call : calls) {
        call.function = CipherLabEntry(state, call.row->entry);
        // Every entry point has to be found before the first is called, so a missing one leaves
        // the reader's settings unread and unchanged.
        if (call.function == nullptr) {
            const char* name = call.row->messageName != nullptr ? call.row->messageName : call.row->entry;
            ReportFailure(args, -804, CipherLabMissingEntry(name), call.row->location);
            return 0;
        }
        // Goes upwards, so that a shared position finds the address before it already set.
        for (int i = 0; i < call.row->count; ++i) {
            const int8_t held = call.row->positions[static_cast<size_t>(i)];
            int32_t* own = &call.variables[static_cast<size_t>(i)];
            call.addresses[static_cast<size_t>(i)] =
                held == kNull ? nullptr : held == kSharedPrevious ? call.addresses[static_cast<size_t>(i - 1)] : own;
        }
    }
    // The settings are read first because the write passes all of them: a position that no given
    // field feeds goes back with the value it had in the reader. A failure here returns before the
    // remaining fields are taken.
    if (!calls.empty()) {
        if (const int32_t n = Judged(CallSequence(calls, kCipherLabRead), group, state.apiGeneration); n != 0) {
            ReportSettingFailure(args, n);
            return 0;
        }
    }
    bool thirdOrFourthGiven = false;
    // Runs to the group's last field even when calls is empty, so the given fields are still
    // evaluated. Group 7 has field 2 only.
    for (int field = 2; field <= kLastField[group]; ++field) {
        // Taken as unevaluated text, because an empty field has to be told from one that evaluates
        // to something.
        const CString text = fields.Reference();
        if (field == 3 || field == 4)
            thirdOrFourthGiven = thirdOrFourthGiven || !text.IsEmpty();
        // An empty field leaves the setting as the reader gave it.
        if (text.IsEmpty())
            continue;
        const int32_t value = StringToInt(fields.EvaluateText(text));
        // One value may reach several variables and entry points. In group 1 on a kBasic reader,
        // field 5 is stored four times: twice for Ean13UpcA_1D and twice for UpcE_1D.
        for (EntryCall& call : calls)
            for (int i = 0; i < call.row->count; ++i)
                if (call.row->positions[static_cast<size_t>(i)] == field)
                    *call.addresses[static_cast<size_t>(i)] = value;
    }
    // The reader's family has no entry point for this group, for example group 13 on a kSe955
    // reader; the action counts as done.
    if (calls.empty()) {
        ReportSuccess(args);
        return 0;
    }
    // The comparison flag: whether the setting of field 4 is greater than that of field 3.
    for (EntryCall& call : calls) {
        int32_t* flag = nullptr;
        int32_t* third = nullptr;
        int32_t* fourth = nullptr;
        for (int i = 0; i < call.row->count; ++i) {
            const int8_t held = call.row->positions[static_cast<size_t>(i)];
            int32_t* address = call.addresses[static_cast<size_t>(i)];
            if (held == kCompare)
                flag = address;
            else if (held == 3)
                third = address;
            else if (held == 4)
                fourth = address;
        }
        // Rows without a comparison position are passed over. If only one of the two fields was
        // given, the other side is the value read from the reader. Settings 4 and 10 for fields 3
        // and 4 give 1; equal settings give 0.
        if (flag != nullptr && third != nullptr && fourth != nullptr && thirdOrFourthGiven)
            *flag = *fourth > *third ? 1 : 0;
    }
    // The same calls in the same order, now in write mode. When a later entry point fails, those
    // before it have already been written.
    if (const int32_t n = Judged(CallSequence(calls, kCipherLabWrite), group, state.apiGeneration); n != 0) {
        ReportSettingFailure(args, n);
        return 0;
    }
    ReportSuccess(args);
    return 0;
}

}  // namespace scanners
