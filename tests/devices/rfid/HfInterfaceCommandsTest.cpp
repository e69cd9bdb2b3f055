// The HF interface commands (340, 341, 345 to 347) as a project runs them, over the
// simulated "NordicIDDLL.dll" that the reader command 338 binds: values by key path and
// type, the tag selection, tag memory with and without the <n> notation, the library's
// codes in the failures, and "Not connected!" before and after the binding's life.
#include "NordicIdSims.h"

namespace {

using namespace scanner_test;
class HfInterfaceCommandsTest : public NordicIdPageTest {};

TEST_F(HfInterfaceCommandsTest, ValuesAreReadAndSetByTheirTypes)
{
    sim.Get<void (*)(const char16_t*, int32_t)>("Sim_SetInteger")(u"RFID.Power", -1);
    sim.Get<void (*)(const char16_t*, const char16_t*)>("Sim_SetString")(u"RFID.Name", u"yes");
    const Reports reports = RunRows({
        {338, Fields(u"¤\"RFID\"")},
        // A DWORD with every bit set is stored as minus one; a string "yes" stays "yes".
        {340, Fields(u"¤\"RFID.Power\"¤3¤VAR(1)")}, Error(),
        {340, Fields(u"¤\"RFID.Name\"¤2¤VAR(2)")}, Error(),
        // A string value is a numeric field: 10+5 goes out as "15".
        {341, Fields(u"¤\"RFID.Name\"¤2¤10°101+°1015")}, Error(),
        {341, Fields(u"¤\"RFID.Power\"¤4¤\"27\"")}, Error(),
        Check(u"arm", [this](CMyFormDlg&) {
            sim.FailNext("IGetValueInt", 9);
            sim.FailNext("ISetValueDWORD", 11);
        }),
        {340, Fields(u"¤\"RFID.Power\"¤4¤VAR(1)")}, Error(),
        {341, Fields(u"¤\"RFID.Power\"¤3¤\"1\"")}, Error(),
        Report({u"VAR(1)", u"VAR(2)"}),
    });
    const std::vector<std::vector<CString>> expected = {
        Success(), Success(), Success(), Success(),
        Expect(-1, u"Error getting property value!\r\n9", u"1.1221"),
        Expect(-1, u"Error setting property value!\r\n11", u"1.1223")};
    EXPECT_EQ(errors, expected);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0][0], u"-1");  // kept after the failed read
    EXPECT_EQ(reports[0][1], u"yes");
    const std::string log = sim.CallLog();
    EXPECT_NE(log.find("ISetValueString(RFID,RFID.Name,15)"), std::string::npos) << log;
    EXPECT_EQ(sim.Get<int32_t (*)(const char16_t*)>("Sim_GetInteger")(u"RFID.Power"), 27);
}

TEST_F(HfInterfaceCommandsTest, TagsAreSelectedReadAndWrittenWithOrWithoutTheNotation)
{
    const char bytes[] = {'A', '\r', 'B', '<'};
    sim.Get<void (*)(const char16_t*, const char*, int32_t)>("Sim_SetBytes")(u"RFID.Tag", bytes, 4);
    const Reports reports = RunRows({
        {338, Fields(u"¤\"RFID\"")},
        {345, Fields(u"¤2¤\"E0040100\"")}, Error(),
        {346, Fields(u"¤1¤2¤1¤3¤VAR(1)")}, Error(),
        {346, Fields(u"¤1¤2¤0°101+°1011¤3¤VAR(2)")}, Error(),
        {346, Fields(u"¤1¤2¤2¤3¤VAR(3)")}, Error(),
        {347, Fields(u"¤4¤5¤1¤\"A<0>B\"")}, Error(),
        {347, Fields(u"¤4¤5¤0¤\"A<0>B\"")}, Error(),
        Check(u"arm", [this](CMyFormDlg&) {
            sim.FailNext("IRFIDSelectTag", 3);
            sim.FailNext("IRFIDReadTag", 4);
            sim.FailNext("IRFIDWriteTag", 5);
        }),
        {345, Fields(u"¤2¤\"\"")}, Error(),
        {346, Fields(u"¤1¤2¤1¤3¤VAR(1)")}, Error(),
        {347, Fields(u"¤4¤5¤1¤\"x\"")}, Error(),
        Report({u"VAR(1)", u"VAR(2)", u"VAR(3)"}),
    });
    const std::vector<std::vector<CString>> expected = {
        Success(), Success(), Success(), Success(), Success(), Success(),
        Expect(-915, u"Error selecting tag!\r\n3", u"1.1231"), Expect(-903, u"Error reading tag!\r\n4", u"1.1233"),
        Expect(-904, u"Error writing tag!\r\n5", u"1.1235")};
    EXPECT_EQ(errors, expected);
    ASSERT_EQ(reports.size(), 1u);
    // Coded when the evaluated field is exactly "1" (0+1 gives "1" too); read data stay
    // as they were after the failed read.
    EXPECT_EQ(reports[0][0], u"A<13>B<60>");
    EXPECT_EQ(reports[0][1], u"A<13>B<60>");
    EXPECT_EQ(reports[0][2], u"A\rB<");
    const std::vector<std::string> lines = sim.CallLines();
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("IRFIDSelectTag(RFID,,2,E0040100)"));
    EXPECT_TRUE(has("IRFIDReadTag(RFID,,1,2,3)"));
    EXPECT_TRUE(has("IRFIDWriteTag(RFID,,4,5,65 0 66)"));
    EXPECT_TRUE(has("IRFIDWriteTag(RFID,,4,5,65 60 48 62 66)"));
    EXPECT_TRUE(has("IRFIDSelectTag(RFID,,2,null)"));
}

TEST_F(HfInterfaceCommandsTest, WithoutTheBindingEachCommandRefusesAtItsLocation)
{
    RunRows({
        {340, Fields(u"¤\"k\"¤2¤VAR(1)")}, Error(), {341, Fields(u"¤\"k\"¤2¤1")}, Error(),
        {345, Fields(u"¤1¤\"id\"")}, Error(), {346, Fields(u"¤1¤2¤0¤3¤VAR(1)")}, Error(),
        {347, Fields(u"¤1¤2¤0¤\"x\"")}, Error(),
        {338, Fields(u"¤\"RFID\"")}, {339, Fields(u"¤")},
        {346, Fields(u"¤1¤2¤0¤3¤VAR(1)")}, Error(),
    });
    const std::vector<std::vector<CString>> expected = {
        Expect(-912, u"Not connected!", u"1.1220"), Expect(-912, u"Not connected!", u"1.1222"),
        Expect(-912, u"Not connected!", u"1.1230"), Expect(-912, u"Not connected!", u"1.1232"),
        Expect(-912, u"Not connected!", u"1.1234"), Expect(-912, u"Not connected!", u"1.1232")};
    EXPECT_EQ(errors, expected);
}

}  // namespace
