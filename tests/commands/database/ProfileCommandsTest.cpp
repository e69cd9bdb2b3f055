// Profile fields and project parameters on a real project database held in its
// exclusive transaction: reads by field code with their typing and passwords, updates
// that commit at once, values with apostrophes, and the application state's settings.
#include "CommandTestSupport.h"

#include "commands/database/ProfileCommands.h"
#include "foundation/CipherSettings.h"
#include "foundation/Conversions.h"
#include "foundation/StringCipher.h"

namespace command_tests {
namespace {

// Runs the profile and project parameter commands against seeded rows and checks each result in up
// to three places: the error record, the target variable and the stored column. SetUp inserts one
// synchronization, one database and one printer profile and a parameter before it opens the
// databases. Reads go from a field code to a variable with its type flag, and updates go from an
// expression to a column. The helpers look at both ends, and tests that share a variable or an
// error record reset it between cases.
class ProfileCommandsTest : public DatabaseCommandTest {
protected:
    void SetUp() override
    {
        // The password is stored scrambled under StoredPasswordKey, the key the commands must use
        // as well for field 10 to read back as se'cret.
        m_fixture.Insert(u"MFSYN", {{u"SYNNUM", u"2"}, {u"SYNDSC", u"Office"}, {u"SYNSRV", u"10.0.0.1"},
                                    {u"SYNPRT", u"9263"}, {u"SYNPWD", ScrambleText(u"se'cret", StoredPasswordKey())}});
        m_fixture.Insert(u"MFODB", {{u"ODBIDP", u"3"}, {u"ODBNOM", u"Local"}, {u"ODBDBN", u"Extra"},
                                    {u"ODBOPW", ScrambleText(u"key", StoredPasswordKey())}});
        // PRTACL holds two parts split by the character 2, and field 17 covers only the first. The
        // escape \x02 ends where it should because the "s" after it is no hex digit; a following
        // letter from a to f would be taken into it.
        m_fixture.Insert(u"MFPRT", {{u"PRTNUM", u"1"}, {u"PRTNOM", u"Zebra"}, {u"PRTCOM", u"4"},
                                    {u"PRTACL", u"COM4:\x02second"}});
        m_fixture.SetParameter(u"CURRENCY_DECIMAL_PLACES", u"3");
        OpenDatabases(true);
    }

    CString Var(int index) { return m_page.globals.MainTable().GetValue(index); }
    uint8_t Flag(int index) { return m_page.globals.MainTable().GetFlag(index); }
    // Gives the first column of the first row. A failed statement or an empty result becomes a
    // "<failed ...>" text, so the comparison in the test fails and shows the database's message.
    // It reads through m_project itself, so it cannot tell a committed change from a pending one.
    CString Project(const CString& sql)
    {
        Query query(&m_project);
        if (!query.Execute(sql) || !query.MoveFirst())
            return u"<failed " + query.errorText + u">";
        return query.GetField(0);
    }
};

TEST_F(ProfileCommandsTest, ReadsByFieldCode)
{
    struct Case {
        int32_t (*command)(ActionPage&, CommandArgs);
        const char16_t* parameters;
        int32_t error;
        const char16_t* location;
        const char16_t* value;
        uint8_t flag;
    };
    // A refused read must leave variable 1 as the text "kept". An unclosed "SYN(2" and a number
    // with more text behind it are refused as malformed with -403, while a well-formed number
    // without a row gives -404. Numeric fields such as the port also change the variable's flag to
    // a number.
    const Case cases[] = {
        {CmdReadSyncProfile, u"SYN(2)¤6¤VAR(1)", 0, u"", u"10.0.0.1", kVariableText},
        {CmdReadSyncProfile, u"syn(2)¤1¤VAR(1)", 0, u"", u"9263", kVariableNumber},
        {CmdReadSyncProfile, u"SYN(2)¤10¤VAR(1)", 0, u"", u"se'cret", kVariableText},
        {CmdReadSyncProfile, u"SYN(2)¤0¤VAR(1)", -403, u"1.1170", u"kept", kVariableText},
        {CmdReadSyncProfile, u"SYN(9)¤6¤VAR(1)", -404, u"1.1171", u"kept", kVariableText},
        {CmdReadSyncProfile, u"SYN(2¤6¤VAR(1)", -403, u"1.1170", u"kept", kVariableText},
        {CmdReadSyncProfile, u"SYN(2 Or 1=1)¤6¤VAR(1)", -403, u"1.1170", u"kept", kVariableText},
        {CmdReadDbProfile, u"DBPRF(3)¤3¤VAR(1)", 0, u"", u"key", kVariableText},
        {CmdReadDbProfile, u"DBPRF(3)¤4¤VAR(1)", 0, u"", u"Extra", kVariableText},
        {CmdReadDbProfile, u"DBPRF(3)¤12¤VAR(1)", -6, u"1.1172", u"kept", kVariableText},
        {CmdReadDbProfile, u"DBPRF(4)¤4¤VAR(1)", -402, u"1.455", u"kept", kVariableText},
        {CmdReadPrinterProfile, u"PRT(1)¤17¤VAR(1)", 0, u"", u"COM4:", kVariableText},
        {CmdReadPrinterProfile, u"PRT(1)¤1¤VAR(1)", 0, u"", u"4", kVariableNumber},
        {CmdReadPrinterProfile, u"PRT(1)¤1¤VAR(1)¤PRJ(Gone)", -413, u"1.1174", u"kept", kVariableText},
        {CmdReadPrinterProfile, u"PRT(1)¤1¤VAR(1)¤PRJ(Test)", 0, u"", u"4", kVariableNumber},
        {CmdReadPrinterProfile, u"PRT(2)¤1¤VAR(1)", -414, u"1.1175", u"kept", kVariableText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Fields(c.parameters).ToUtf8());
        // Seeded anew for each case: the second one leaves 9263 flagged as a number, which would
        // otherwise be found by the refused reads after it.
        m_page.globals.MainTable().Set(1, u"kept", true, kVariableText);
        ClearError(&m_page.errors);
        c.command(m_page, Args(Fields(c.parameters)));
        EXPECT_EQ(Error().code, c.error) << Error().message;
        EXPECT_EQ(Error().location, CString(c.location));
        EXPECT_EQ(Var(1), CString(c.value));
        EXPECT_EQ(Flag(1), c.flag);
    }
}

TEST_F(ProfileCommandsTest, UpdatesCommitAndKeepApostrophes)
{
    m_page.profileStamp.Renew(u"old");
    ASSERT_EQ(CmdUpdateSyncProfile(m_page, Args(Fields(u"SYN(2)¤6¤\"O'Brien's host\""))), 1) << Error().message;
    EXPECT_EQ(Project(u"Select SYNSRV From MFSYN Where SYNNUM = 2"), CString(u"O'Brien's host"));
    // Only the length is compared: the three characters of "old" must have given way to a text of
    // 14.
    EXPECT_EQ(m_page.profileStamp.Text().GetLength(), 14);

    // A password is written scrambled and reads back plain.
    const CString stored = ScrambleText(u"\"new'pass\"", StoredPasswordKey());
    // The scrambled text is joined on after Fields has run, so Fields does not process its
    // characters. What was scrambled is the quoted expression, but the column must hold the value
    // without its quotes.
    ASSERT_EQ(CmdUpdateSyncProfile(m_page, Args(Fields(u"SYN(2)¤10¤") + stored)), 1) << Error().message;
    EXPECT_EQ(UnscrambleText(Project(u"Select SYNPWD From MFSYN Where SYNNUM = 2"), StoredPasswordKey()),
              CString(u"new'pass"));
    CmdReadSyncProfile(m_page, Args(Fields(u"SYN(2)¤10¤VAR(2)")));
    EXPECT_EQ(Var(2), CString(u"new'pass"));

    ASSERT_EQ(CmdUpdateSyncProfile(m_page, Args(Fields(u"SYN(2)¤11¤"))), 1);
    EXPECT_EQ(Project(u"Select SYNTMO From MFSYN Where SYNNUM = 2"), CString(u"0")) << "an empty number writes 0";
    // There is no profile 7. The code is the one a read gives, but the location differs: 1.436
    // here and 1.1171 for a read.
    CmdUpdateSyncProfile(m_page, Args(Fields(u"SYN(7)¤6¤\"x\"")));
    EXPECT_EQ(Error().code, -404);
    EXPECT_EQ(Error().location, CString(u"1.436"));

    ASSERT_EQ(CmdUpdatePrinterProfile(m_page, Args(Fields(u"PRT(1)¤17¤\"\\\\O'Brien\\\\lpt\""))), 1) << Error().message;
    // Only the part before the character 2 is replaced, so "second" must survive the update.
    EXPECT_EQ(Project(u"Select PRTACL From MFPRT"), CString(u"\\\\O'Brien\\\\lpt\x02second"));
    ASSERT_EQ(CmdUpdatePrinterProfile(m_page, Args(Fields(u"PRT(1)¤14¤5"))), 1) << Error().message;
    EXPECT_EQ(Project(u"Select PRTPRT From MFPRT"), CString(u"5"));
    // The value 5 that field 14 has just taken is refused for field 8.
    CmdUpdatePrinterProfile(m_page, Args(Fields(u"PRT(1)¤8¤5")));
    EXPECT_EQ(Error().code, -103);
    EXPECT_EQ(Error().location, CString(u"1.511"));

    // Still inside the exclusive transaction, and what was committed is in the file.
    EXPECT_TRUE(m_project.Close());
    Rows rows;
    ASSERT_TRUE(testing_support::ReadDatabase(m_fixture.ProjectFile(),
                                              platform::GetSecretSetting(platform::SecretSetting::ProjectKey),
                                              u"Select SYNSRV From MFSYN", rows));
    // The whole result is compared, which also shows that the update to the missing profile 7
    // added no row.
    EXPECT_EQ(rows, (Rows{{u"O'Brien's host"}}));
}

// The row's existence is proved before a numeric field's value is refused as no number
// (1e999 evaluates to "INF"): a missing profile reports -404 or -414 whatever the value
// (it reported -103).
TEST_F(ProfileCommandsTest, UpdatesProveTheRowBeforeRefusingANonNumber)
{
    struct Case {
        int32_t (*command)(ActionPage&, CommandArgs);
        const char16_t* parameters;
        int32_t error;
        const char16_t* location;
        const char16_t* message;
    };
    // Each command gets the same value twice, first for a missing row and then for an existing
    // one, so the difference in error comes from the row alone.
    const Case cases[] = {
        {CmdUpdateSyncProfile, u"SYN(7)¤1¤1e999", -404, u"1.436",
         u"Synchronization configuration not found on the data base!"},
        {CmdUpdateSyncProfile, u"SYN(2)¤1¤1e999", -103, u"1.437",
         u"Error updating synchronization configuration!\r\nThe value is not a number!"},
        {CmdUpdatePrinterProfile, u"PRT(9)¤2¤1e999", -414, u"1.510", u"Printer configuration not found on the data base!"},
        {CmdUpdatePrinterProfile, u"PRT(1)¤2¤1e999", -103, u"1.511",
         u"Error updating printer configuration!\r\nThe value is not a number!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Fields(c.parameters).ToUtf8());
        ClearError(&m_page.errors);
        EXPECT_EQ(c.command(m_page, Args(Fields(c.parameters))), 0);
        EXPECT_EQ(Error().code, c.error);
        EXPECT_EQ(Error().location, CString(c.location));
        EXPECT_EQ(Error().message, CString(c.message));
    }
    EXPECT_EQ(Project(u"Select SYNPRT From MFSYN Where SYNNUM = 2"), CString(u"9263"));
    // SetUp gives PRTBDR no value, so 0 is what the row started with.
    EXPECT_EQ(Project(u"Select PRTBDR From MFPRT Where PRTNUM = 1"), CString(u"0"));
}

TEST_F(ProfileCommandsTest, ProjectParameters)
{
    // An unknown name is no error: the command returns 1 and sets the variable to an empty value
    // flagged as a number.
    ASSERT_EQ(CmdGetProjectParameter(m_page, Args(Fields(u"currency_decimal_places¤VAR(1)¤"))), 1) << Error().message;
    EXPECT_EQ(Var(1), CString()) << "names are looked up as written";
    EXPECT_EQ(Flag(1), kVariableNumber);
    CmdGetProjectParameter(m_page, Args(Fields(u"CURRENCY_DECIMAL_PLACES¤VAR(1)¤PRJ(Test)")));
    EXPECT_EQ(Var(1), CString(u"3"));

    ASSERT_EQ(CmdSetProjectParameter(m_page, Args(Fields(u"O'Brien's setting¤\"it's\""))), 1) << Error().message;
    CmdGetProjectParameter(m_page, Args(Fields(u"O'Brien's setting¤VAR(2)¤")));
    EXPECT_EQ(Var(2), CString(u"it's"));
    EXPECT_EQ(Flag(2), kVariableText);

    // The settings sit in different objects and have different types, so each case brings its own
    // reader that returns the page's current value as a text.
    struct Case {
        const char16_t* parameters;
        std::function<CString()> read;
        const char16_t* expected;
    };
    // An empty product code falls back to QC40. The QX'9 case must stay last, because the check
    // after the linked context expects to find that value still in place.
    const Case cases[] = {
        {u"decimal_separator¤\",\"", [this] { return m_page.numbers.decimalSeparator; }, u","},
        {u"THOUSAND_SEPARATOR¤\"'\"", [this] { return m_page.numbers.thousandSeparator; }, u"'"},
        {u"CURRENCY_SYMBOL¤\"EUR\"", [this] { return m_page.numbers.currencySymbol; }, u"EUR"},
        {u"CURRENCY_DECIMAL_PLACES¤4", [this] { return IntToString(m_page.numbers.currencyDecimalPlaces); }, u"4"},
        {u"PRJ_IDLE_TIME¤1500", [this] { return IntToString(m_page.flags.projectIdleTime); }, u"1500"},
        {u"QRV_PRODUCT_CODE¤\"\"", [this] { return m_page.flags.productCode; }, u"QC40"},
        {u"QRV_PRODUCT_CODE¤\"QX'9\"", [this] { return m_page.flags.productCode; }, u"QX'9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Fields(c.parameters).ToUtf8());
        ASSERT_EQ(CmdSetProjectParameter(m_page, Args(Fields(c.parameters))), 1) << Error().message;
        EXPECT_EQ(c.read(), CString(c.expected));
    }
    // The name is stored in the letter case it was given, although the lower-case form did set the
    // page's decimal separator.
    EXPECT_EQ(Project(u"Select TERVAL From MFTER Where TERPAR = 'decimal_separator'"), CString(u","));

    auto linked = m_page.MakeContext();
    linked->SetProjectPrefix(u"ORDERS.");
    CommandArgs args = Args(Fields(u"QRV_PRODUCT_CODE¤\"QZ\""));
    // args holds a bare pointer, so linked must live until the command returns. With the ORDERS.
    // prefix the command returns 0 and the page's product code stays as it was.
    args.context = linked.get();
    EXPECT_EQ(CmdSetProjectParameter(m_page, args), 0);
    EXPECT_EQ(Error().location, CString(u"1.2343"));
    EXPECT_EQ(m_page.flags.productCode, CString(u"QX'9"));
}

}  // namespace
}  // namespace command_tests
