// The CipherLab user preferences (363): the scan engine's preference record read, the
// values the action gives put in (some mapped) and written back, through the entry point
// of the engine family that the reader type names; type 64 has a second record for the
// symbology security level.
#include "devices/scanners/CipherLabLibrary.h"
#include "devices/scanners/ScannerFrame.h"
#include "foundation/Conversions.h"

#include <array>

namespace scanners {
namespace {

// The action's fields are numbered from 1 and a record's positions from 0. The two limits are both
// seven but independent: fields index `given`, positions index `values`.
constexpr int kPreferenceFields = 7;
constexpr int kMaximumValues = 7;

// A position of a record: the field that feeds it (1 to 7, 0 none) and its mapping.
enum class Mapping { None, OneGivesFive, TwoGivesTen, FourGivesOne };
struct Position {
    int field;
    Mapping mapping;
};

// The count decides how many of the seven positions are used and which call form CallRecord takes,
// so a row with a count other than 3, 4 or 7 needs its own case there.
struct PreferenceRow {
    const char* entry;
    int count;
    std::array<Position, kMaximumValues> positions;
    // Locations: missing, read -101, read -253, read other, write -101, write -253, write other.
    std::array<const char16_t*, 7> locations;
};

constexpr PreferenceRow kUserPreferences4507 = {
    "UserPreferences_2D_4507", 3, {{{1, Mapping::None}, {3, Mapping::None}, {5, Mapping::None}}},
    {u"1.1302", u"1.1303", u"1.1304", u"1.1305", u"1.1306", u"1.1307", u"1.1308"}};
// Type 64 spreads the fields over two records: 1, 3 and 5 go to the row above, 4, 6 and 7 to this
// one, and field 2 to neither.
constexpr PreferenceRow kSecurityLevel4507 = {
    "SymbologySecurityLevel_2D_4507", 3, {{{4, Mapping::None}, {6, Mapping::None}, {7, Mapping::TwoGivesTen}}},
    {u"1.1309", u"1.1310", u"1.1311", u"1.1312", u"1.1313", u"1.1314", u"1.1315"}};
// The fifth and sixth positions have no field, so they are written back as they were read; field 5
// lands in the seventh position, and fields 6 and 7 are ignored.
constexpr PreferenceRow kUserPreferencesSe955 = {
    "UserPreferences_1D_SE955", 7,
    {{{1, Mapping::None}, {2, Mapping::OneGivesFive}, {3, Mapping::None}, {4, Mapping::None}, {0, Mapping::None},
      {0, Mapping::None}, {5, Mapping::None}}},
    {u"1.1316", u"1.1317", u"1.1318", u"1.1319", u"1.1320", u"1.1321", u"1.1322"}};
constexpr PreferenceRow kUserPreferencesSm1 = {
    "USERPREFERENCES_1D_SM1", 4,
    {{{1, Mapping::None}, {3, Mapping::None}, {4, Mapping::None}, {5, Mapping::None}}},
    {u"1.1867", u"1.1868", u"1.1869", u"1.1870", u"1.1871", u"1.1872", u"1.1873"}};
// Positions do not follow field order here: field 5 feeds the first, field 4 the second, and the
// third keeps the value read.
constexpr PreferenceRow kUserPreferences1D = {
    "UserPreferences_1D", 3, {{{5, Mapping::FourGivesOne}, {4, Mapping::None}, {0, Mapping::None}}},
    {u"1.1316", u"1.1317", u"1.1318", u"1.1319", u"1.1320", u"1.1321", u"1.1322"}};

using PreferencesFunction = int32_t (*)(int32_t, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*,
                                        int32_t*);

// Each real mapping has two outcomes, so any value but the named one gives 6: with TwoGivesTen, 2
// gives 10 while 0 and 3 both give 6.
int32_t Mapped(int32_t value, Mapping mapping)
{
    switch (mapping) {
    case Mapping::OneGivesFive: return value == 1 ? 5 : 6;
    case Mapping::TwoGivesTen: return value == 2 ? 10 : 6;
    case Mapping::FourGivesOne: return value == 4 ? 1 : 6;
    case Mapping::None: break;
    }
    return value;
}

// Calls the entry point with the operation and the record's addresses, as many as the
// row has (the library reads no more arguments than its own record holds).
int32_t CallRecord(void* entry, int count, int32_t operation, std::array<int32_t, kMaximumValues>& values)
{
    // The library fills the caller's array through these pointers on a read and takes its values
    // from the same array on a write.
    int32_t* p[kMaximumValues];
    for (int i = 0; i < kMaximumValues; ++i)
        p[i] = &values[static_cast<size_t>(i)];
    // The pointer must be cast to the signature the entry point really has, since calling through
    // another one is undefined behaviour; hence one cast for each record size.
    switch (count) {
    case 3:
        return reinterpret_cast<int32_t (*)(int32_t, int32_t*, int32_t*, int32_t*)>(entry)(operation, p[0], p[1],
                                                                                           p[2]);
    case 4:
        return reinterpret_cast<int32_t (*)(int32_t, int32_t*, int32_t*, int32_t*, int32_t*)>(entry)(
            operation, p[0], p[1], p[2], p[3]);
    default:
        return reinterpret_cast<PreferencesFunction>(entry)(operation, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
    }
}

CString ResultMessage(const char16_t* verb, int32_t r)
{
    if (r == -101)
        return CString(u"Error ") + verb + u" preferences(-101)! Reader not initialized!";
    if (r == -253)
        return CString(u"Error ") + verb + u" preferences(-253)! Wrong reader type!";
    return CString(u"Error ") + verb + u" preferences(" + IntToString(r) + u")!";
}

const char16_t* ResultLocation(const PreferenceRow& row, bool write, int32_t r)
{
    // Index 0 is the missing entry, so reads start at 1 and writes at 4. A write that fails with
    // -253 gives 4 + 1 = 5, which is "1.1307" in the first row.
    const size_t base = write ? 4 : 1;
    return row.locations[base + (r == -101 ? 0 : r == -253 ? 1 : 2)];
}

}  // namespace

int32_t CmdCipherLabUserPreferences(CMyFormDlg* page, CommandArgs args)
{
    if (!HasApplicationState(page))
        return 0;
    ScannerFields fields(page, args);
    std::array<CString, kPreferenceFields + 1> given;
    for (int field = 1; field <= kPreferenceFields; ++field)
        given[static_cast<size_t>(field)] = fields.Reference();
    const CipherLabReaderState& state = CipherLabState(page);
    if (!CipherLabConnected(state, args, u"1.1301"))
        return 0;
    std::vector<const PreferenceRow*> rows;
    switch (state.readerType) {
    case 64: rows = {&kUserPreferences4507, &kSecurityLevel4507}; break;
    case 128: case 11: case 12: rows = {&kUserPreferencesSe955}; break;
    case 1024: rows = {&kUserPreferencesSm1}; break;
    default: rows = {&kUserPreferences1D}; break;
    }
    // Each record is read, changed and written before the next one starts, so a failure in the
    // second record of type 64 leaves the first already written.
    for (const PreferenceRow* row : rows) {
        bool any = false;
        for (int i = 0; i < row->count; ++i) {
            const int field = row->positions[static_cast<size_t>(i)].field;
            any = any || (field != 0 && !given[static_cast<size_t>(field)].IsEmpty());
        }
        // A record without given values is not even looked up, so its missing entry point cannot
        // fail the command; with no values at all the command reports success.
        if (!any)
            continue;
        void* entry = CipherLabEntry(state, row->entry);
        if (entry == nullptr) {
            ReportFailure(args, -804, CipherLabMissingEntry(row->entry), row->locations[0]);
            return 0;
        }
        std::array<int32_t, kMaximumValues> values{};
        // The read comes first because the write passes the whole record: positions without a
        // given value must carry what the reader holds, not the zeros of the array.
        if (const int32_t r = CallRecord(entry, row->count, kCipherLabRead, values); r < 0) {
            ReportFailure(args, -905, ResultMessage(u"reading", r), ResultLocation(*row, false, r));
            return 0;
        }
        // Fields in field order, each into the positions it feeds.
        for (int field = 1; field <= kPreferenceFields; ++field) {
            const CString& text = given[static_cast<size_t>(field)];
            bool belongs = false;
            for (int i = 0; i < row->count; ++i)
                belongs = belongs || row->positions[static_cast<size_t>(i)].field == field;
            if (text.IsEmpty() || !belongs)
                continue;
            // The text is evaluated once per record, and not at all when the record has no
            // position for the field.
            const int32_t value = fields.EvaluateNumber(text);
            for (int i = 0; i < row->count; ++i) {
                const Position& position = row->positions[static_cast<size_t>(i)];
                if (position.field == field)
                    values[static_cast<size_t>(i)] = Mapped(value, position.mapping);
            }
        }
        if (const int32_t r = CallRecord(entry, row->count, kCipherLabWrite, values); r < 0) {
            ReportFailure(args, -905, ResultMessage(u"writing", r), ResultLocation(*row, true, r));
            return 0;
        }
    }
    ReportSuccess(args);
    return 0;
}

}  // namespace scanners
