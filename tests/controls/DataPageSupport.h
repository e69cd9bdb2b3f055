// What the tests of data commands on real pages share: a fixture project whose pages run
// their MFACT actions as the program does (the control classes, the database commands'
// loop and reference hooks), opened as a project run opens it (the project database held
// in its exclusive transaction, the data database beside it), and helpers that write
// action parameters, Table columns, side databases and device settings.
#pragma once

#include "ControlTestSupport.h"

#include "commands/database/DatabaseCommands.h"
#include "controls/Controls.h"
#include "pages/ControlContainer.h"
#include "platform/Settings.h"
#include "runtime/Query.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>

namespace data_pages_test {

using namespace pages_test;
using testing_support::DataColumn;
using testing_support::FieldValues;
using testing_support::Rows;
using testing_support::kTableControl;

constexpr int kLooperControl = 13;

// Fields joined by U+0002, as an action's parameter text holds them.
inline CString Params(std::initializer_list<CString> fields)
{
    CString text;
    bool first = true;
    for (const CString& field : fields) {
        if (!first)
            text += kSeparator;
        text += field;
        first = false;
    }
    return text;
}

// The statement builder's insert (kind 1) of (column, value type, expression) items.
struct ColumnItem {
    const char16_t* column;
    const char16_t* type;
    const char16_t* expression;
};
inline CString InsertStatement(const CString& table, std::initializer_list<ColumnItem> items)
{
    CString list;
    for (const ColumnItem& item : items) {
        if (!list.IsEmpty())
            list += kItem;
        list += CString(u"COL(") + item.column + u")" + kPart + item.type + kPart + kPart + item.expression;
    }
    return Params({u"", u"1", u"TBL(" + table + u")", list, u"0"});
}

// Code 33's parameter: the expression's text into the variable.
inline CString Capture(int variable, const CString& expression)
{
    return Params({CString::Formatted(u"VAR(%d)", variable), u"1", expression});
}

class DataPageTest : public controls_test::DataControlPageTest {
protected:
    static void SetUpTestSuite()
    {
        DataControlPageTest::SetUpTestSuite();
        InstallDatabaseCommandHooks();
    }

    // Opens the project database in its exclusive transaction and the data database.
    void OpenDatabases()
    {
        OpenProject();
        database.Close();
        ASSERT_TRUE(database.Open(project.ProjectDevicePath(),
                                  platform::GetSecretSetting(platform::SecretSetting::ProjectKey),
                                  kDatabaseBusyTimeoutMs, true));
        OpenDataDatabase();
    }

    // A column of a Table or Looper (an MFPTD row of the control).
    void AddColumn(int controlId, int order, const CString& table, const CString& column, const FieldValues& extra = {})
    {
        FieldValues values = {{u"PTDIDC", CString::Formatted(u"%d", controlId)}, {u"PTDPAR", u"0"},
                              {u"PTDORD", CString::Formatted(u"%d", order)}, {u"PTDIDP", table},
                              {u"PTDSCI", column}, {u"PTDTXT", column}, {u"PTDWDT", u"60"}, {u"PTDVSB", u"1"}};
        values.insert(values.end(), extra.begin(), extra.end());
        project.Insert(u"MFPTD", values);
    }

    // A Table over a project table: columns from MFPTD, ordered by `orderBy`.
    void AddTable(int pageId, int controlId, const CString& orderBy, const FieldValues& extra = {})
    {
        FieldValues values = {{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", orderBy}, {u"PGDSHD", u"1"},
                              {u"PGDWDT", u"220"}, {u"PGDHGT", u"120"}, {u"PGDFNC", u"000000000"},
                              {u"PGDBCR", u"255255255"}};
        values.insert(values.end(), extra.begin(), extra.end());
        project.AddControl(pageId, controlId, kTableControl, CString::Formatted(u"Table%d", controlId), values);
    }

    // An SQLite file of the device made with a key, holding the statements' tables.
    static void MakeSideDatabase(const CString& devicePath, const CString& key, std::initializer_list<CString> sql)
    {
        Database side;
        ASSERT_TRUE(side.Open(devicePath, key, kDatabaseBusyTimeoutMs, false));
        Query query(&side);
        for (const CString& statement : sql)
            ASSERT_TRUE(query.Execute(statement)) << query.errorText.ToUtf8();
        side.Close();
    }

    // A setting of the device's settings file (\Windows\qclient.ini).
    void WriteDeviceSetting(const char* section, const char* name, const char* value)
    {
        const std::filesystem::path folder = project.DeviceRoot() / "Windows";
        std::filesystem::create_directories(folder);
        std::ofstream out(folder / "qclient.ini", std::ios::app);
        out << "[" << section << "]\r\n" << name << "=" << value << "\r\n";
    }

    CString Global(int index) { return state.globals.MainTable().GetValue(index); }

    template <typename T>
    static T* ControlOf(CMyFormDlg& page, int id)
    {
        return page.Controls() != nullptr ? dynamic_cast<T*>(page.Controls()->FindControlById(id)) : nullptr;
    }

};

}  // namespace data_pages_test
