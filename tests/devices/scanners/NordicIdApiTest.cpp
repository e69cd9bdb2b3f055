// The Nordic ID hardware library binding against the simulated NordicIDDLL.dll: the load
// results for a missing library or export, the value conversions of each type, the RFID
// tag calls with the library's memory given back, and nothing called while unloaded.
#include "ScannerSims.h"

#include "devices/scanners/NordicIdApi.h"

namespace scanner_test {
namespace {

using scanners::NordicIdApi;

// Runs one binding object against the simulated library and checks two things for a call: the
// result code handed back and the text line the library logged, which shows the converted
// arguments. The log, armed failures and stored values live in the library, so each test starts
// with a reset. Members are built in the order declared and destroyed in reverse, so the binding
// goes before the library handle and the path it depends on.
class NordicIdApiTest : public ::testing::Test {
protected:
    void SetUp() override { sim.Reset(); }
    void TearDown() override
    {
        // Also runs after a failed assertion or a load whose initialisation failed, so its result
        // is ignored: it answers 1 when nothing is loaded. Hidden exports are not fixture state
        // and would reach the next test.
        api.Uninitialize();
        platform::SetHiddenExports({});
    }
    // A failed assertion returns from this helper alone; the calling test goes on with an unloaded
    // binding.
    void Load() { ASSERT_EQ(api.Load(scanners::kNordicLibraryName, u"Scanner"), 0); }
    std::string LastCall() const
    {
        const std::vector<std::string> lines = sim.CallLines();
        return lines.empty() ? std::string() : lines.back();
    }

    SimulatedLibraryPath path;
    SimLibrary sim{scanners::kNordicLibraryName};
    NordicIdApi api;
};

TEST_F(NordicIdApiTest, AnUnloadedBindingAnswersOneAndLeavesTheLibraryAlone)
{
    // The two start texts tell the contracts apart: GetValue empties its output even while
    // unloaded, ReadTag leaves its output as it was.
    CString value = u"stale";
    CString data = u"kept";
    int32_t count = 7;
    EXPECT_EQ(api.GetValue(u"Scanner.Module", 2, value), 1);
    EXPECT_EQ(value, u"");
    EXPECT_EQ(api.SetValue(u"Scanner.Timeout", 3, u"2"), 1);
    EXPECT_EQ(api.Execute(u"Scanner.Reset"), 1);
    EXPECT_EQ(api.SaveProfile(u"P"), 1);
    EXPECT_EQ(api.LoadProfile(u"P"), 1);
    EXPECT_EQ(api.SelectTagType(u"ISO15693"), 1);
    EXPECT_EQ(api.GetTagIdList(&value, nullptr, count), 1);
    EXPECT_EQ(api.SelectTag(1, u"E2"), 1);
    EXPECT_EQ(api.ReadTag(1, 2, 3, data), 1);
    EXPECT_EQ(data, u"kept");
    EXPECT_EQ(api.WriteTag(1, 2, u"AB"), 1);
    EXPECT_EQ(api.Uninitialize(), 1);
    EXPECT_EQ(sim.CallLog(), "");
}

TEST_F(NordicIdApiTest, LoadNamesTheFirstMissingExportByItsNumber)
{
    // Each export is hidden alone, so the number belongs to it. 1 is kept for the library itself,
    // and the last three exports share 21.
    const struct {
        const char* hidden;
        int32_t result;
    } cases[] = {{"IInitialize", 2},      {"IFreeMemoryB", 5},    {"IRFIDWriteTag", 10}, {"IGetValueBin", 11},
                 {"ISetValueBool", 20},   {"IExecute", 21},       {"ISaveProfile", 21},  {"ILoadProfile", 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hidden);
        platform::SetHiddenExports({c.hidden});
        EXPECT_EQ(api.Load(scanners::kNordicLibraryName, u"Scanner"), c.result);
        EXPECT_FALSE(api.IsLoaded()) << "freed again";
    }
    platform::SetHiddenExports({});
    EXPECT_EQ(api.Load(u"NoSuchLibrary.dll", u"Scanner"), 1);
    EXPECT_EQ(sim.CallLog(), "") << "IInitialize is never reached";
    // 9 comes from IInitialize and is passed through as it is. IsLoaded tells it from an export
    // number, as those loads end with the library freed.
    sim.FailNext("IInitialize", 9);
    EXPECT_EQ(api.Load(scanners::kNordicLibraryName, u"Keyboard"), 9);
    EXPECT_TRUE(api.IsLoaded()) << "a failed initialisation leaves the library for Uninitialize";
}

TEST_F(NordicIdApiTest, ValuesToSetAreConvertedByTheirType)
{
    Load();
    // Numbers are read from the leading part of the text: "  -7x" gives -7 and "abc" gives 0.
    // Types 1 and 9 both go out as bytes with their count, one byte per character, so U+0141 keeps
    // its low byte 0x41, which is 65.
    const struct {
        int32_t type;
        const char16_t* value;
        const char* call;
    } cases[] = {
        {3, u"42", "ISetValueDWORD(Scanner,Key,42)"},
        {3, u"abc", "ISetValueDWORD(Scanner,Key,0)"},
        {4, u"  -7x", "ISetValueInt(Scanner,Key,-7)"},
        {5, u"1", "ISetValueBool(Scanner,Key,1)"},
        {2, u"Text", "ISetValueString(Scanner,Key,Text)"},
        {1, u"AB", "ISetValueBin(Scanner,Key,65 66/2)"},
        {9, u"\u0141A", "ISetValueBin(Scanner,Key,65 65/2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(api.SetValue(u"Key", c.type, c.value), 0);
        EXPECT_EQ(LastCall(), c.call);
    }
    sim.FailNext("ISetValueDWORD", 33);
    EXPECT_EQ(api.SetValue(u"Key", 3, u"1"), 33) << "the library's result comes back unchanged";
}

TEST_F(NordicIdApiTest, ValuesReadBecomeTextsByTheirType)
{
    Load();
    auto setInteger = sim.Get<void (*)(const char16_t*, int32_t)>("Sim_SetInteger");
    auto setString = sim.Get<void (*)(const char16_t*, const char16_t*)>("Sim_SetString");
    auto setBytes = sim.Get<void (*)(const char16_t*, const char*, int32_t)>("Sim_SetBytes");
    setInteger(u"Flag", 1);
    setInteger(u"All", -1);
    setString(u"Module", u"Symbol SE955");
    // 200 characters are stored and 129 come back. The byte value needs its explicit length 5
    // because of the zero inside; read as type 1 it ends there, as "ab".
    setString(u"Long", std::u16string(200, u'x').c_str());
    setBytes(u"Bin", "ab\0cd", 5);
    const struct {
        const char16_t* key;
        int32_t type;
        CString value;
    } cases[] = {
        {u"Flag", 5, u"1"},
        {u"All", 3, u"-1"},
        {u"All", 4, u"-1"},
        {u"Module", 2, u"Symbol SE955"},
        {u"Long", 2, CString(std::u16string(129, u'x'))},
        {u"Bin", 1, u"ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.key).ToUtf8());
        CString value;
        EXPECT_EQ(api.GetValue(c.key, c.type, value), 0);
        EXPECT_EQ(value, c.value);
    }
    CString value = u"stale";
    EXPECT_NE(api.GetValue(u"Missing", 3, value), 0);
    EXPECT_EQ(value, u"") << "a failed get leaves the value empty";
}

TEST_F(NordicIdApiTest, TagCallsGiveTheLibrarysMemoryBack)
{
    Load();
    auto outstanding = sim.Get<int32_t (*)()>("Sim_Outstanding");
    auto setBytes = sim.Get<void (*)(const char16_t*, const char*, int32_t)>("Sim_SetBytes");
    CString first;
    CString second;
    int32_t count = 0;
    EXPECT_EQ(api.GetTagIdList(&first, &second, count), 0);
    EXPECT_EQ(first, u"E200A1;E200A2");
    EXPECT_EQ(second, u"1;2");
    EXPECT_EQ(count, 2);
    // A null output means that list is not requested: the log shows "-" in its place.
    EXPECT_EQ(api.GetTagIdList(nullptr, &second, count), 0);
    EXPECT_EQ(LastCall(), "IRFIDGetTagIDList(Scanner,,-,second)");
    EXPECT_EQ(outstanding(), 0);

    // Unlike GetValue, ReadTag does not stop at a zero byte: the three bytes A, 0, B come back as
    // "AB".
    setBytes(u"RFID.Tag", "A\0B", 3);
    CString data;
    EXPECT_EQ(api.ReadTag(1, 2, 3, data), 0);
    EXPECT_EQ(data, u"AB");
    EXPECT_EQ(LastCall(), "IRFIDReadTag(Scanner,,1,2,3)");
    sim.FailNext("IRFIDReadTag", 4);
    EXPECT_EQ(api.ReadTag(1, 2, 3, data), 4);
    EXPECT_EQ(data, u"AB") << "a failed read leaves the data";
    EXPECT_EQ(outstanding(), 0) << "the block is given back on failure too";

    // An empty tag id reaches the library as a null pointer, not as an empty text.
    EXPECT_EQ(api.SelectTag(3, u""), 0);
    EXPECT_EQ(LastCall(), "IRFIDSelectTag(Scanner,,3,null)");
    EXPECT_EQ(api.SelectTag(3, u"E2"), 0);
    EXPECT_EQ(LastCall(), "IRFIDSelectTag(Scanner,,3,E2)");
    EXPECT_EQ(api.WriteTag(4, 5, u"AB"), 0);
    EXPECT_EQ(LastCall(), "IRFIDWriteTag(Scanner,,4,5,65 66)");
    EXPECT_EQ(api.Uninitialize(), 0);
    EXPECT_EQ(sim.Get<int32_t (*)()>("Sim_OpenContexts")(), 0);
}

}  // namespace
}  // namespace scanner_test
