// The import row writer on the remote path: a table whose database profile names the
// synchronisation server gets statement text through the server connection pool (a
// recording pool here), without M_SYN, without "Or Replace", names unquoted as the
// profile says, text values quoted with doubled quotes and numbers checked before any
// text is sent.
#include "ActionRowsOnPage.h"

#include "commands/dataexchange/ImportRowWriter.h"
#include "support/RecordingPool.h"

namespace on_page_test {
namespace {

using dataexchange::ImportRow;
using dataexchange::ImportRowWriter;

// The application state as the data source sees it, with a server pool.
class HostWithPool : public DataSourceHost {
public:
    // Both references are only borrowed, so the wrapped host and the pool must outlive this
    // object.
    HostWithPool(DataSourceHost& inner, RemoteConnectionPool& pool) : m_inner(inner), m_pool(pool) {}
    Database* ProjectDatabase() override { return m_inner.ProjectDatabase(); }
    Database* DataDatabase() override { return m_inner.DataDatabase(); }
    CString LinkedProjects() override { return m_inner.LinkedProjects(); }
    bool IsDatabaseAttached(const CString& alias) override { return m_inner.IsDatabaseAttached(alias); }
    CString AttachDatabase(const CString& alias, const CString& file, const CString& key) override
    {
        return m_inner.AttachDatabase(alias, file, key);
    }
    // This is the one answer that does not come from the wrapped host. With it, statements for a
    // remote table land in the test's pool, where their text can be read back.
    RemoteConnectionPool* ServerPool() override { return &m_pool; }
    int32_t TerminalCode() override { return m_inner.TerminalCode(); }
    CString IdentificationText() override { return m_inner.IdentificationText(); }
    bool SqlInjectionOn() override { return m_inner.SqlInjectionOn(); }

private:
    DataSourceHost& m_inner;
    RemoteConnectionPool& m_pool;
};

class ImportRowWriterTest : public ActionRowsPageTest {};

TEST_F(ImportRowWriterTest, RemoteRowsTravelAsCheckedStatementText)
{
    // The rows link up by number: TABIDP 7 finds ODBIDP 7, and ODBNUM 3 finds SYNNUM 3. Changing
    // one number without its partner breaks the way from the table to its server.
    project.Insert(u"MFTAB", {{u"TABIDO", u"9"}, {u"TABTAB", u"REMOTE"}, {u"TABIDP", u"7"}, {u"TABSYN", u"N"}});
    project.Insert(u"MFODB", {{u"ODBIDP", u"7"}, {u"ODBTYP", u"1"}, {u"ODBNUM", u"3"}, {u"ODBUAQ", u"0"},
                              {u"ODBPRF", u"dbo"}});
    project.Insert(u"MFSYN", {{u"SYNNUM", u"3"}, {u"SYNSRV", u"10.0.0.5"}, {u"SYNPRT", u"9263"}});
    AddCasePage(1, {});
    OpenProjectAndData();

    // Declared in the order pool, host, source, because each is used by the next. Destruction runs
    // in reverse, so nothing is left pointing at a destroyed object.
    testing_support::RecordingPool pool;
    HostWithPool host(state, pool);
    DataSource source(&host);
    ASSERT_TRUE(source.Connect(u"", u"", u"REMOTE", true)) << source.errorText;
    ImportRowWriter writer;
    writer.Begin(source, u"REMOTE", true);
    EXPECT_FALSE(writer.MarksRows());

    // The third member of a field marks a number. The text it's is sent as 'it''s', and " .5 " is
    // trimmed and completed to 0.5.
    EXPECT_TRUE(writer.Write(ImportRow{{u"CODE", u"it's", false}, {u"QTY", u" .5 ", true}}));
    // Unchecked, the first value would close the value list and begin a second row. The empty
    // value is refused as well, so a number field has to hold something.
    for (const char16_t* injected : {u"1),('N',2", u"0 Or 1=1", u""}) {
        EXPECT_FALSE(writer.Write(ImportRow{{u"CODE", u"x", false}, {u"QTY", injected, true}}));
        CString shown = injected;
        // The refused value appears in the message with its quotes doubled: 1),('N',2 becomes
        // 1),(''N'',2.
        shown.Replace(CString(u"'"), CString(u"''"));
        EXPECT_EQ(writer.Statement(), u"Insert Into dbo.REMOTE(CODE,QTY) Values('x'," + shown + u")")
            << "the message shows the statement as built";
    }
    // The pool refuses the next statement but still records its text, which is why this failed
    // write counts among the executed ones below.
    pool.nextAnswer = 4;
    EXPECT_FALSE(writer.Write(ImportRow{{u"CODE", u"y", false}}));
    EXPECT_EQ(writer.ErrorText(), u"Error executing an SQL query in a remote database!\r\nthe link said no");

    // Five writes were made: one good, three refused before sending, one failed by the server.
    // That leaves two texts, and the size must hold before they are indexed.
    ASSERT_EQ(pool.executed.size(), 2u) << "refused numbers never reach the server";
    EXPECT_EQ(pool.executed[0], u"Insert Into dbo.REMOTE(CODE,QTY) Values('it''s',0.5)");
    EXPECT_EQ(pool.executed[1], u"Insert Into dbo.REMOTE(CODE) Values('y')");
}

TEST(PlainNumbers, OnlyPlainDecimalNumbersPass)
{
    struct Case {
        const char16_t* value;
        const char16_t* literal;  // null: refused
    };
    // Accepted values lose outer spaces and gain a zero before a leading point, while 1e5 and 2.
    // stay as written. An exponent without digits, a lone point, hexadecimal and a doubled sign
    // are refused.
    for (const Case& c : std::vector<Case>{{u"12", u"12"},       {u" -3.25 ", u"-3.25"}, {u".5", u"0.5"},
                                           {u"-.5", u"-0.5"},    {u"1e5", u"1e5"},       {u"2.", u"2."},
                                           {u"", nullptr},       {u"1),('N',2", nullptr}, {u"0 Or 1=1", nullptr},
                                           {u"0x10", nullptr},   {u"1e", nullptr},       {u".", nullptr},
                                           {u"1;drop", nullptr}, {u"--1", nullptr}}) {
        CString literal;
        const bool plain = dataexchange::PlainNumber(c.value, literal);
        EXPECT_EQ(plain, c.literal != nullptr) << CString(c.value).ToUtf8();
        // The literal is compared only when the value was accepted and one is expected. What it
        // holds after a refusal is not checked.
        if (plain && c.literal) {
            EXPECT_EQ(literal, CString(c.literal));
        }
    }
}

}  // namespace
}  // namespace on_page_test
