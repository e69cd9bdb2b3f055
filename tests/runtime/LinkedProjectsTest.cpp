// Linked projects on real keyed project folders: the list parsing and the name check,
// attaching chains of links (each file read with the key of the database it joins),
// their variable tables, missing and unsafe links, the exclusive transaction around the
// attach, and detaching.
#include "runtime/LinkedProjects.h"

#include "platform/Settings.h"
#include "runtime/Database.h"
#include "runtime/Query.h"
#include "runtime/TerminalParameters.h"
#include "support/ProjectFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::ProjectFixture;

// One LINKED_PROJECTS entry as the designer writes it.
CString Link(const CString& fileName, const CString& required)
{
    return fileName + CString(kLinkedFieldSeparator) + required + CString(kLinkedEntrySeparator);
}

class LinkedProjectsTest : public ::testing::Test {
protected:
    // The main project; linked projects are copied into its folder.
    void MakeMain(const CString& name, const CString& links)
    {
        m_main = std::make_unique<ProjectFixture>(name);
        if (!links.IsEmpty())
            m_main->SetParameter(u"LINKED_PROJECTS", links);
        m_main->Close();
        m_folder = u"\\" + name;
        m_state.applicationFolder = m_folder;
        m_state.projectKey = platform::GetSecretSetting(platform::SecretSetting::ProjectKey);
        m_state.dataKey = m_main->DataKey();
    }

    // A linked project: made as a project of its own (same keys), with a marker
    // parameter and a data table holding its name, then copied into the main folder.
    void AddLinked(const CString& name, const CString& links, const CString& dataKey = u"fixture-data-key")
    {
        const std::filesystem::path folder = m_main->DeviceRoot() / m_main->Name().ToUtf8();
        {
            ProjectFixture linked(name, dataKey);
            if (!links.IsEmpty())
                linked.SetParameter(u"LINKED_PROJECTS", links);
            linked.SetParameter(u"MARK", u"project " + name);
            linked.AddDataTable(1, u"T_" + name, {{u"NAME"}});
            ASSERT_TRUE(linked.InsertDataRow(u"T_" + name, {{u"NAME", name}}));
            linked.Close();
            std::filesystem::copy_file(linked.ProjectFile(), folder / (name.ToUtf8() + ".QPR"));
            std::filesystem::copy_file(linked.DataFile(), folder / (name.ToUtf8() + ".QDB"));
        }
    }

    void Open()
    {
        ASSERT_TRUE(m_project.Open(m_main->ProjectDevicePath(),
                                   platform::GetSecretSetting(platform::SecretSetting::ProjectKey),
                                   kDatabaseBusyTimeoutMs, true));
        ASSERT_TRUE(m_data.Open(m_main->DataDevicePath(), m_main->DataKey(), kDatabaseBusyTimeoutMs, false));
    }

    bool Attach()
    {
        m_attached = InitialAttachedNames(m_main->Name());
        return AttachLinkedProjects([this](const CString& text) { m_messages.push_back(text); }, m_project, m_data,
                                    u"", m_attached, m_state);
    }

    static CString Scalar(Database& database, const CString& sql)
    {
        Query query(&database);
        if (!query.Execute(sql))
            return u"<failed>";
        query.MoveFirst();
        return query.GetField(0);
    }

    // The schemas attached to a connection, in order, without main and temp.
    static std::vector<CString> Schemas(Database& database)
    {
        Query query(&database);
        std::vector<CString> names;
        EXPECT_TRUE(query.Execute(u"pragma database_list"));
        for (bool row = query.MoveFirst(); row; row = query.MoveNext())
            if (query.GetField(1) != u"main" && query.GetField(1) != u"temp")
                names.push_back(query.GetField(1));
        return names;
    }

    std::unique_ptr<ProjectFixture> m_main;
    CString m_folder;
    Database m_project;
    Database m_data;
    GlobalVariables m_globals;
    LinkedProjectState m_state{u"", m_globals, u"", u""};
    CString m_attached;
    std::vector<CString> m_messages;
};

// ---- Parsing and names ----------------------------------------------------------------------

TEST(LinkedProjectsParseTest, EntriesUpToTheFirstEmptyOne)
{
    struct Case {
        CString value;
        std::vector<std::pair<CString, bool>> expected;
    };
    const CString entry(kLinkedEntrySeparator);
    const CString field(kLinkedFieldSeparator);
    const Case cases[] = {
        {u"", {}},
        {Link(u"SALES", u"1"), {{u"SALES", true}}},
        {Link(u"SALES.QPR", u"0"), {{u"SALES", false}}},  // the alias is the text before the first "."
        {Link(u"a.b.c", u"2"), {{u"a", true}}},
        {Link(u"A", u"1") + Link(u"B", u"0") + entry + Link(u"C", u"1"), {{u"A", true}, {u"B", false}}},
        {u"A" + field + u" -3" + entry, {{u"A", true}}},
        {u"A" + field + u"x" + entry, {{u"A", false}}},  // no number reads as 0
        {u"A", {{u"A", false}}},                          // no flag, no final separator
        {Link(u".QPR", u"1"), {{u"", true}}},             // an empty alias, skipped by the attach
    };
    for (const Case& test : cases) {
        const std::vector<LinkedProjectEntry> entries = ParseLinkedProjects(test.value);
        ASSERT_EQ(entries.size(), test.expected.size()) << test.value.ToUtf8();
        for (size_t index = 0; index < entries.size(); ++index) {
            EXPECT_EQ(entries[index].alias, test.expected[index].first) << test.value.ToUtf8();
            EXPECT_EQ(entries[index].required, test.expected[index].second) << test.value.ToUtf8();
        }
    }
}

TEST(LinkedProjectsParseTest, PlainNamesOnly)
{
    const std::pair<CString, bool> cases[] = {
        {u"SALES", true},      {u"Sales 2", true},  {u"b-1_x", true},     {u"", false},
        {u"a\"b", false},      {u"a'b", false},     {u"sub\\B", false},   {u"sub/B", false},
        {u"C:B", false},       {u"a;b", false},     {u"a.b", false},      {u"a\tb", false},
        {u"a]b", false},       {u"a`b", false},     {u"*", false},
    };
    for (const auto& [name, plain] : cases)
        EXPECT_EQ(IsPlainProjectName(name), plain) << name.ToUtf8();
    EXPECT_EQ(InitialAttachedNames(u"Main"), u";MAIN;");
}

// ---- Attaching and detaching ----------------------------------------------------------------

TEST_F(LinkedProjectsTest, ChainWithALinkBackAttachesEachProjectOnce)
{
    MakeMain(u"A", Link(u"B", u"1"));
    AddLinked(u"B", Link(u"C.QPR", u"1"));
    AddLinked(u"C", Link(u"A", u"1") + Link(u"b", u"1"));  // back to the main project and to B
    Open();

    ASSERT_TRUE(Attach());
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(m_globals.GetLinkedProjects(), u"B;C");
    EXPECT_EQ(m_globals.GetLinkedProjectCount(), 2);
    EXPECT_EQ(m_attached, u";A;B;C;");
    EXPECT_EQ(Schemas(m_project), (std::vector<CString>{u"B", u"C"}));
    EXPECT_EQ(Schemas(m_data), (std::vector<CString>{u"B", u"C"}));
    // Both kinds of file are read with the key of the database they were attached to.
    EXPECT_EQ(Scalar(m_project, u"Select TERVAL From \"C\".MFTER Where TERPAR='MARK'"), u"project C");
    EXPECT_EQ(Scalar(m_data, u"Select NAME From \"B\".T_B"), u"B");
    EXPECT_EQ(Scalar(m_data, u"Select NAME From \"C\".T_C"), u"C");
    // The exclusive transaction was begun again.
    EXPECT_EQ(sqlite3_get_autocommit(m_project.Handle()), 0);

    // One fresh variable table per linked project.
    for (const CString name : {u"B", u"C"}) {
        const auto table = m_globals.Resolve(name);
        ASSERT_TRUE(table) << name.ToUtf8();
        EXPECT_NE(table.get(), &m_globals.MainTable());
        EXPECT_EQ(table->GetSize(), 1000);
        EXPECT_EQ(table->GetValue(999), u"");
        EXPECT_EQ(table->GetFlag(0), 1);
    }
    EXPECT_NE(m_globals.Resolve(u"B"), m_globals.Resolve(u"C"));

    // Detached at the end of the run, after the exclusive transaction was committed.
    Query commit(&m_project);
    ASSERT_TRUE(commit.Commit());
    EXPECT_TRUE(DetachLinkedProjects(m_project, m_data, m_state));
    EXPECT_EQ(m_globals.GetLinkedProjectCount(), 0);
    EXPECT_EQ(m_globals.GetLinkedProjects(), u"");
    EXPECT_EQ(m_globals.Resolve(u"B").get(), &m_globals.MainTable());
    EXPECT_TRUE(Schemas(m_project).empty());
    EXPECT_TRUE(Schemas(m_data).empty());
    EXPECT_TRUE(DetachLinkedProjects(m_project, m_data, m_state));  // nothing attached: still true
}

TEST_F(LinkedProjectsTest, ExclusiveTransactionIsCommittedOnlyWhenThereAreLinks)
{
    // A row written before the attach survives a rollback after it only when the attach
    // committed the transaction.
    struct Case {
        const char16_t* links;
        bool committed;
    };
    const Case cases[] = {{u"", false}, {u"B\x0005" u"1\x0002", true}, {u"Missing\x0005" u"0\x0002", true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(CString(test.links).ToUtf8());
        m_project.Close();
        m_data.Close();
        m_globals.ClearLinkedProjects();
        m_main.reset();
        MakeMain(u"A", test.links);
        AddLinked(u"B", u"");
        Open();
        Query query(&m_project);
        ASSERT_TRUE(SetTerminalParameter(&query, u"WRITTEN", u"yes", false));
        ASSERT_TRUE(Attach());
        EXPECT_EQ(sqlite3_get_autocommit(m_project.Handle()), 0);
        // Linked variable tables exist exactly for the attached links.
        EXPECT_EQ(m_globals.Resolve(u"B").get() != &m_globals.MainTable(), test.links == CString(u"B\x0005" u"1\x0002"));
        ASSERT_TRUE(query.RollbackTransaction(u""));
        EXPECT_EQ(GetTerminalParameter(&query, u"WRITTEN"), test.committed ? u"yes" : u"");
        ASSERT_TRUE(query.BeginExclusiveTransaction());
        DetachLinkedProjects(m_project, m_data, m_state);
    }
}

TEST_F(LinkedProjectsTest, MissingLinkedProjects)
{
    struct Case {
        const char16_t* required;
        bool result;
        const char16_t* message;  // null: none
    };
    const Case cases[] = {
        {u"0", true, nullptr},
        {u"1", false, u"Error attaching sub project!\r\nFile \"\\A\\Gone.QPR\" not found!"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(CString(test.required).ToUtf8());
        m_project.Close();
        m_data.Close();
        m_main.reset();
        m_messages.clear();
        MakeMain(u"A", Link(u"Gone.QPR", test.required) + Link(u"B", u"1"));
        AddLinked(u"B", u"");
        Open();
        EXPECT_EQ(Attach(), test.result);
        if (test.message) {
            EXPECT_EQ(m_messages, std::vector<CString>{test.message});
            EXPECT_EQ(m_globals.GetLinkedProjectCount(), 0);  // stopped before B
        } else {
            EXPECT_TRUE(m_messages.empty());
            EXPECT_EQ(m_globals.GetLinkedProjects(), u"B");
            EXPECT_TRUE(m_globals.Resolve(u"B"));
        }
        DetachLinkedProjects(m_project, m_data, m_state);
    }
}

TEST_F(LinkedProjectsTest, NamesThatAreNoPlainNamesAreRefused)
{
    // Each name once opened the attach to a file outside the folder or to SQL of its own.
    for (const CString name : {u"sub\\B", u"B\" As X --", u"B' As X --", u"B;C"}) {
        SCOPED_TRACE(name.ToUtf8());
        m_project.Close();
        m_data.Close();
        m_main.reset();
        m_messages.clear();
        MakeMain(u"A", Link(name, u"0"));
        Open();
        EXPECT_FALSE(Attach());
        EXPECT_EQ(m_messages, std::vector<CString>{kLinkedAttachError});
        EXPECT_TRUE(Schemas(m_project).empty());
        EXPECT_EQ(m_globals.GetLinkedProjectCount(), 0);
    }
}

TEST_F(LinkedProjectsTest, FolderWithAQuoteIsBoundAsAParameter)
{
    MakeMain(u"O'Brien", Link(u"B.QPR", u"1"));
    AddLinked(u"B", u"");
    Open();
    ASSERT_TRUE(Attach()) << (m_messages.empty() ? "" : m_messages[0].ToUtf8());
    EXPECT_EQ(Scalar(m_data, u"Select NAME From \"B\".T_B"), u"B");
    EXPECT_EQ(m_attached, u";O'BRIEN;B;");
}

TEST_F(LinkedProjectsTest, DataFileOfAnotherKeyFailsTheDataAttach)
{
    MakeMain(u"A", Link(u"B", u"1"));
    AddLinked(u"B", u"", u"another data key");
    Open();
    EXPECT_FALSE(Attach());
    EXPECT_EQ(m_messages, std::vector<CString>{kLinkedAttachDataError});
}

TEST_F(LinkedProjectsTest, UnreadableProjectPropertiesStopTheAttach)
{
    MakeMain(u"A", u"");
    Database plain;  // a database without MFTER
    ASSERT_TRUE(plain.Open(u"\\A\\plain.db", u"", kDatabaseBusyTimeoutMs, false));
    Open();
    CString attached = u";A;";
    EXPECT_FALSE(AttachLinkedProjects([this](const CString& text) { m_messages.push_back(text); }, plain, m_data, u"",
                                      attached, m_state));
    EXPECT_EQ(m_messages, std::vector<CString>{kLinkedReadError});
}

}  // namespace
