// The fixture of the database command tests: a project on a temporary device (plain
// data database, so that the sqlite3 tool can read it independently), the project and
// data databases opened as the runtime opens them, a data-source host over them that
// attaches through the runtime's attach service, a page with bound controls, and helpers
// to run a command and to read the data file with the sqlite3 tool.
#pragma once

#include "actions/ExecutionContext.h"
#include "commands/database/AttachedDatabases.h"
#include "platform/Settings.h"
#include "runtime/DataSource.h"
#include "runtime/Database.h"
#include "runtime/DatabaseAttach.h"
#include "runtime/Query.h"
#include "support/FakeCommandPage.h"
#include "support/ProjectFixture.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace command_tests {

using testing_support::DataColumn;
using testing_support::FakeCommandPage;
using testing_support::FieldValues;
using testing_support::ProjectFixture;
using testing_support::Rows;

// "¤" in a test text stands for the field separator U+0002, "¦" for U+0004 and "§" for
// U+0005.
inline CString Fields(const char16_t* text)
{
    CString value(text);
    value.Replace(CString(u"¤"), CString(u'\x02'));
    value.Replace(CString(u"¦"), CString(u'\x04'));
    value.Replace(CString(u"§"), CString(u'\x05'));
    return value;
}

class TestHost : public DataSourceHost {
public:
    Database* ProjectDatabase() override { return project; }
    Database* DataDatabase() override { return data; }
    CString LinkedProjects() override { return linkedProjects; }
    bool IsDatabaseAttached(const CString& alias) override { return IsListedAsAttached(*attached, alias); }
    CString AttachDatabase(const CString& alias, const CString& file, const CString& key) override
    {
        return AttachListedDatabase(data, *attached, alias, file, key);
    }
    RemoteConnectionPool* ServerPool() override { return pool; }
    int32_t TerminalCode() override { return 1; }
    CString IdentificationText() override { return u"test"; }
    bool SqlInjectionOn() override { return true; }

    Database* project = nullptr;
    Database* data = nullptr;
    CString* attached = nullptr;
    CString linkedProjects;
    RemoteConnectionPool* pool = nullptr;
};

class DatabaseCommandTest : public ::testing::Test {
protected:
    DatabaseCommandTest() : m_fixture(u"Test", u"") {}

    // Opens the databases once the fixture's rows are in.
    // With exclusiveProject the project database is held in its exclusive transaction,
    // as the runtime holds it.
    void OpenDatabases(bool exclusiveProject = false)
    {
        m_fixture.Close();
        ASSERT_TRUE(m_project.Open(m_fixture.ProjectDevicePath(),
                                   platform::GetSecretSetting(platform::SecretSetting::ProjectKey),
                                   kDatabaseBusyTimeoutMs, exclusiveProject));
        ASSERT_TRUE(m_data.Open(m_fixture.DataDevicePath(), u"", kDatabaseBusyTimeoutMs, false));
        m_host.project = &m_project;
        m_host.data = &m_data;
        m_host.attached = &m_page.attachedDatabases;
        m_page.environment.projectDatabase = &m_project;
        m_page.environment.dataDatabase = &m_data;
        m_page.environment.dataSources = &m_host;
        m_page.environment.mainProjectName = u"Test";
        m_context = m_page.MakeContext();
    }

    CommandArgs Args(const CString& parameters, int32_t actionId = 77)
    {
        CommandArgs args;
        args.actionId = actionId;
        args.parameters = parameters;
        args.context = m_context.get();
        return args;
    }

    const ErrorRecord& Error() const { return m_page.errors; }

    // A query on the data database through our own connection.
    Rows Data(const CString& sql)
    {
        Rows rows;
        Query query(&m_data);
        EXPECT_TRUE(query.Execute(sql)) << query.errorText;
        for (bool row = query.MoveFirst(); row; row = query.MoveNext()) {
            std::vector<CString> cells;
            for (int32_t column = 0; column < query.GetColumnCount(); ++column)
                cells.push_back(query.GetField(column));
            rows.push_back(cells);
        }
        return rows;
    }

    // The sqlite3 tool's answer for a query on a file ("|" between columns, one line
    // per row), or "<no sqlite3>" when the tool is absent.
    static std::string Sqlite(const std::filesystem::path& file, const std::string& sql)
    {
        if (!testing_support::HasTool("sqlite3"))
            return "<no sqlite3>";
        const testing_support::ToolResult result =
            testing_support::RunTool({"sqlite3", "-batch", file.string(), sql}, {}, testing_support::ToolErrors::kIntoOutput);
        return result.output;
    }
    // Checks rows, M_SYN marks and integrity of the data file with the sqlite3 tool.
    void ExpectDataFile(const std::string& sql, const std::string& expected)
    {
        const std::string rows = Sqlite(m_fixture.DataFile(), sql);
        if (rows == "<no sqlite3>")
            return;
        EXPECT_EQ(rows, expected) << sql;
        EXPECT_EQ(Sqlite(m_fixture.DataFile(), "PRAGMA integrity_check;"), "ok\n");
    }

    ProjectFixture m_fixture;
    Database m_project;
    Database m_data;
    TestHost m_host;
    FakeCommandPage m_page;
    std::unique_ptr<ExecutionContext> m_context;
};

}  // namespace command_tests
