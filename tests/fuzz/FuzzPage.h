// The page the expression and SQL targets evaluate on: the expression tests' page with a
// project database and a data database on real SQLite files below the fuzz device root
// (a labels table, a user table with rows), variables and controls filled with values.
#pragma once

#include "FuzzSupport.h"

#include "expressions/FakePage.h"
#include "runtime/DataSource.h"
#include "runtime/Database.h"
#include "runtime/Query.h"

#include <cstdlib>

namespace fuzzing {

// Serves as both the page an expression reads and the host its SQL runs against, so both sides see
// the same two databases. The constructor opens them, resets the rows of the label and client
// tables and fills the variables and controls; the overrides then return fixed answers or pointers
// to members, which last only as long as the page.
class DataPage : public FakePage, public DataSourceHost {
public:
    Database project;
    Database data;

    DataPage()
    {
        // Called for its effect alone: the device root has to exist before the two paths below are
        // opened.
        DeviceRoot::Get();
        if (!project.Open(u"\\F.QPR", u"", 5000, false) || !data.Open(u"\\F.QDB", u"", 5000, false))
            std::abort();
        Run(project, u"Create Table If Not Exists MFTAB(TABTAB Text, TABIDP Integer)");
        // The tables may survive from an earlier page, so they are created only if absent and
        // emptied before the inserts; otherwise each new page would add the same rows again.
        Run(project, u"Create Table If Not Exists MFLBL(LBLIDL Integer, LBLIDR Integer, LBLVAL Text)");
        Run(project, u"Delete From MFLBL");
        Run(project, u"Insert Into MFLBL Values(1, 12, 'Quantity'), (2, 12, 'Quantidade'), (1, 13, 'O''K')");
        Run(data, u"Create Table If Not Exists CLI(NAME Text, CITY Text, AGE Integer, M_SYN Text)");
        Run(data, u"Delete From CLI");
        Run(data, u"Insert Into CLI Values('O''Brien', 'Cork', 40, 'Y'), ('Ana', 'Porto', 31, 'Y')");
        // The apostrophe matches the CLI row stored as 'O''Brien', so a lookup by this value finds
        // a row only if the quote is doubled in the SQL.
        SetGlobal(1, u"O'Brien", 1);
        SetGlobal(2, u"40", 0);
        SetGlobal(3, u"2.5", 0);
        SetLocal(1, u"abc", 1);
        SetRun(1, u"7", 0);
        controls[1] = {u"12", 2};
        controls[2] = {u"text", 1};
        // Names lead to the numbers filled above: QTY to control 1, holding 12, and NAME to global
        // 1, holding O'Brien.
        controlNames[u"QTY"] = 1;
        globalNames[u"NAME"] = 1;
        localNames[u"L"] = 1;
    }

    Database* GetProjectDatabase() override { return &project; }
    DataSourceHost* GetDataSourceHost() override { return this; }
    bool AskYesNo(const CString&, const CString&, bool yesIsDefault) override { return yesIsDefault; }
    // The same cells for any table and column: two numbers and one text that is not a number.
    std::vector<CString> GetTableColumnCells(int, int) override { return {u"1.5", u"2", u"x"}; }

    Database* ProjectDatabase() override { return &project; }
    Database* DataDatabase() override { return &data; }
    CString LinkedProjects() override { return CString(); }
    bool IsDatabaseAttached(const CString&) override { return false; }
    CString AttachDatabase(const CString&, const CString&, const CString&) override { return u"no"; }
    RemoteConnectionPool* ServerPool() override { return nullptr; }
    int32_t TerminalCode() override { return 1; }
    CString IdentificationText() override { return CString(); }
    bool SqlInjectionOn() override { return true; }

private:
    static void Run(Database& database, const CString& sql)
    {
        // A setup statement that fails ends the process, so no input runs on a half-filled page.
        Query query(&database);
        if (!query.Execute(sql))
            std::abort();
    }
};

}  // namespace fuzzing
