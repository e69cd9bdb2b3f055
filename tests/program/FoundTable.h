// A program test whose project notes what each of its steps left into a data table of its
// own, FOUND: the project of one page (`title`) with the table's rows, made by the project
// tool on a device, run headless by the qclient executable, the table read back after the
// run in the order of its rows. The step's error record goes in through NoteError.
#pragma once

#include "ProgramProject.h"
#include "support/ProgramRun.h"
#include "support/ProjectFixture.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace program_test {

// A text column of FOUND and its size in characters.
struct FoundColumn {
    std::string name;
    int size = 20;
};

// The columns NAME (20), CODE (20) and PLACE (40) that NoteError fills, then `more`.
inline std::vector<FoundColumn> ErrorColumns(const std::vector<FoundColumn>& more = {})
{
    std::vector<FoundColumn> columns = {{"NAME", 20}, {"CODE", 20}, {"PLACE", 40}};
    columns.insert(columns.end(), more.begin(), more.end());
    return columns;
}

// The error record after the action before into FOUND as the row `name`: its code (CODE)
// and location (PLACE) through TVAR(1) and TVAR(2), with `withMessage` its message
// (MESSAGE) through TVAR(3), then the `more` columns with their values.
inline void NoteError(Actions& actions, const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& more = {}, bool withMessage = false)
{
    actions.Add(33, {"TVAR(1)", "1", "ERRORCODE"});
    actions.Add(33, {"TVAR(2)", "1", "IERRORCODE"});
    std::vector<std::pair<std::string, std::string>> columns = {
        {"NAME", Quoted(name)}, {"CODE", "TVAR(1)"}, {"PLACE", "TVAR(2)"}};
    if (withMessage) {
        actions.Add(33, {"TVAR(3)", "1", "ERRORMSG"});
        columns.emplace_back("MESSAGE", "TVAR(3)");
    }
    columns.insert(columns.end(), more.begin(), more.end());
    AddRow(actions, "FOUND", columns);
}

class FoundProject {
public:
    // The project `name` (its page titled `name` too) on `device`/device, its data database
    // keyed with `dataKey`; `moreSql` adds rows of other project tables (controls, printers).
    FoundProject(const testing_support::TempDir& device, std::string name, std::string dataKey,
                 std::vector<FoundColumn> columns, std::string moreSql = {})
        : m_device(device), m_root(device.Path() / "device"), m_name(std::move(name)), m_dataKey(std::move(dataKey)),
          m_columns(std::move(columns)), m_moreSql(std::move(moreSql))
    {
    }

    const std::filesystem::path& Root() const { return m_root; }

    // Page 1, shown first, whose opening actions are `actions`; the table FOUND.
    std::string ProjectSql(const Actions& actions) const
    {
        std::string sql = "Insert Into MFPAG (PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGFPG, PAGTIT, PAGHDD, PAGBCR, PAGEVN)\n"
                          "Values (1, 1, 240, 320, 1, " +
                          Literal(m_name) + ", 1, '255255255', 'X13');\n" + m_moreSql +
                          "Insert Into MFTAB (TABIDO, TABTAB, TABIDP, TABSYN) Values (1, 'FOUND', 0, 'Y');\n";
        int order = 0;
        for (const FoundColumn& column : m_columns)
            sql += "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
                   "Values (1, " +
                   Literal(column.name) + ", 1, '" + std::to_string(column.size) + "', '0', 0, " +
                   std::to_string(++order) + ", 'Y');\n";
        return sql + actions.Sql();
    }

    std::string DataSql() const
    {
        std::string sql = "Create Table \"FOUND\" (";
        for (const FoundColumn& column : m_columns)
            sql += "\"" + column.name + "\" NVARCHAR(" + std::to_string(column.size) + "), ";
        return sql + "M_SYN NVARCHAR(1));\n";
    }

    // Makes the project with the project tool; false, and a test failure with the tool's
    // errors, when it fails.
    bool Make(const Actions& actions) const
    {
        const std::filesystem::path project = m_device.WriteFile("project.sql", ProjectSql(actions));
        const std::filesystem::path data = m_device.WriteFile("data.sql", DataSql());
        const testing_support::ToolResult made = MakeProject(m_root, m_name, m_dataKey, project, data);
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return made.exitCode == 0;
    }

    // Runs the program headless on the project (RunHeadless, with its hang bound in
    // plain-build seconds) and reads FOUND: its rows in their order, each column in the
    // order given. A run that hangs or fails, or a table that cannot be read, fails the test.
    testing_support::Rows RunAndRead(int plainLimitSeconds = 60) const
    {
        const testing_support::ToolResult run = testing_support::RunHeadless(m_root, m_name, plainLimitSeconds);
        EXPECT_NE(run.exitCode, testing_support::kTimedOut) << run.errors;
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        std::string select;
        for (const FoundColumn& column : m_columns)
            select += (select.empty() ? "Select " : ", ") + column.name;
        testing_support::Rows found;
        EXPECT_TRUE(testing_support::ReadDatabase(m_root / m_name / (m_name + ".QDB"), CString(m_dataKey),
                                                  CString(select + " From FOUND Order By rowid"), found));
        return found;
    }

private:
    const testing_support::TempDir& m_device;
    std::filesystem::path m_root;
    std::string m_name;
    std::string m_dataKey;
    std::vector<FoundColumn> m_columns;
    std::string m_moreSql;
};

}  // namespace program_test
