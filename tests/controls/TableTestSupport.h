// The fixture of the Table tests: a page of a fixture project with one Table over the
// data table ART (COD text bound to VAR(5), QTY number bound to LVAR(3), DAT a date
// stored as DD/MM/YYYY and shown as YYYY-MM-DD), filled from the real SQLite data
// database, and helpers that run commands and drive the Table as a person would.
#pragma once

#include "ControlTestSupport.h"

#include "actions/ExecutionContext.h"
#include "controls/CMyListCtrl.h"
#include "controls/Controls.h"
#include "controls/TableCommands.h"
#include "pages/ControlContainer.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/ErrorRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace table_test {

using namespace pages_test;
using testing_support::DataColumn;
using testing_support::FieldValues;
using testing_support::kTableControl;

constexpr int kTableId = 10;

struct ArticleRow {
    const char16_t* code;
    const char16_t* quantity;
    const char16_t* date;
};

inline const std::vector<ArticleRow>& DefaultArticles()
{
    static const std::vector<ArticleRow> rows = {
        {u"alpha", u"5", u"07/03/2024"},
        {u"bravo", u"12.5", u"15/11/2023"},
        {u"charlie", u"-3", u"01/01/2025"},
        {u"delta", u"7", u"28/02/2024"},
    };
    return rows;
}

// The result of one command run: the error record after it.
struct CommandResult {
    int32_t code = 0;
    CString message;
    CString location;
};

class TableTest : public controls_test::DataControlPageTest {
protected:
    // The page with its Table; `table` adds or replaces MFPGD fields of the Table, and
    // `columns` adds MFPTD fields per column (index 0 COD, 1 QTY, 2 DAT).
    void MakeProject(const FieldValues& table = {}, const std::vector<FieldValues>& columns = {},
                     const std::vector<ArticleRow>& rows = DefaultArticles(), int designWidth = 240,
                     int designHeight = 320)
    {
        project.AddPage(1, u"Stock", true, {{u"PAGEVN", u"X13"}});
        project.AddDataTable(1, u"ART", {DataColumn{u"COD", 1, u"20", u"0", true}, DataColumn{u"QTY", 3, u"8", u"2"},
                                         DataColumn{u"DAT", 1, u"10"}});
        for (const ArticleRow& row : rows)
            project.InsertDataRow(u"ART", {{u"COD", row.code}, {u"QTY", row.quantity}, {u"DAT", row.date}});
        FieldValues control = table;
        for (const auto& [name, value] : FieldValues{{u"PGDTOS", u"2"}, {u"PGDFVR", u"2.4"}, {u"PGDORB", u"COD"},
                                                     {u"PGDSHD", u"1"}, {u"PGDWDT", u"220"}, {u"PGDHGT", u"150"},
                                                     {u"PGDFNC", u"000000000"}, {u"PGDBCR", u"255255255"}}) {
            if (std::none_of(table.begin(), table.end(), [&](const auto& field) { return field.first == name; }))
                control.emplace_back(name, value);
        }
        project.AddControl(1, kTableId, kTableControl, u"Items", control);
        const FieldValues base[3] = {
            {{u"PTDSCI", u"COD"}, {u"PTDTXT", u"Code"}, {u"PTDIPT", u"1"}, {u"PTDVAR", u"5"}},
            {{u"PTDSCI", u"QTY"}, {u"PTDTXT", u"Qty"}, {u"PTDIPT", u"2"}, {u"PTDLVR", u"3"}, {u"PTDALI", u"3"}},
            {{u"PTDSCI", u"DAT"}, {u"PTDTXT", u"Date"}, {u"PTDIPT", u"3"}, {u"PTDMKV", u"DD/MM/YYYY"},
             {u"PTDMSK", u"YYYY-MM-DD"}, {u"PTDVAR", u"6"}},
        };
        for (int k = 0; k < 3; ++k) {
            FieldValues values = {{u"PTDIDC", CString::Formatted(u"%d", kTableId)}, {u"PTDPAR", u"0"},
                                  {u"PTDORD", CString::Formatted(u"%d", k + 1)}, {u"PTDIDP", u"ART"},
                                  {u"PTDWDT", u"70"}, {u"PTDVSB", u"1"}, {u"PTDCAL", u"0"}};
            values.insert(values.end(), base[k].begin(), base[k].end());
            if (static_cast<size_t>(k) < columns.size()) {
                for (const auto& field : columns[static_cast<size_t>(k)]) {
                    auto same = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == field.first; });
                    if (same != values.end())
                        same->second = field.second;
                    else
                        values.push_back(field);
                }
            }
            project.Insert(u"MFPTD", values);
        }
        project.AddAction(1, -2, u"X13", 1, kProbeCode, u"table");
        project.AddAction(1, -2, u"X13", 99, 23, u"");  // ends the page
        OpenProject(designWidth, designHeight);
        OpenDataDatabase();
    }

    // Runs the page; `check` gets its Table, filled, while the page is up.
    void WithTable(const std::function<void(CMyFormDlg&, CMyListCtrl&)>& check)
    {
        bool ran = false;
        Probe(u"table", [&](CMyFormDlg& page) {
            auto* table = dynamic_cast<CMyListCtrl*>(page.Controls()->FindControlByIdAndType(kTableId, kTableControl));
            ASSERT_NE(table, nullptr);
            ASSERT_EQ(table->FillRows(kFillInline), CString());
            ui::PumpMessages();
            ran = true;
            check(page, *table);
        });
        EXPECT_EQ(RunRoot(), 0);
        EXPECT_TRUE(ran);
    }

    // Runs a command function on the page with a context of its own; its error record.
    CommandResult Run(int32_t (*command)(CMyFormDlg*, CommandArgs), CMyFormDlg& page, const CString& parameters)
    {
        if (!m_context) {
            m_context = MakeExecutionContext(state.globals, page.projectPrefix);
            m_context->AttachRecords(&m_error, &m_recordCount, &m_popup);
        }
        // A stale error shows whether the command cleared the record.
        SetError(m_context->GetErrorRecord(), -99, u"stale", u"0.0", 1);
        CommandArgs args;
        args.actionId = 77;
        args.parameters = parameters;
        args.context = m_context.get();
        command(&page, args);
        ui::PumpMessages();
        const ErrorRecord& record = *m_context->GetErrorRecord();
        return CommandResult{record.code, record.message, record.location};
    }

    CString Global(int index) { return state.globals.MainTable().GetValue(index); }
    uint8_t GlobalFlag(int index) { return state.globals.MainTable().GetFlag(index); }

    static CString Shown(CMyListCtrl& table, int row, int column)
    {
        char16_t buffer[128] = {};
        ui::LVITEM item;
        item.iSubItem = column;
        item.pszText = buffer;
        item.cchTextMax = 128;
        table.SendMessage(ui::LVM_GETITEMTEXT, static_cast<ui::WPARAM>(row), reinterpret_cast<ui::LPARAM>(&item));
        return CString(buffer);
    }

    // The screen point in the middle of a cell (row, display position).
    static ui::POINT CellPoint(CMyListCtrl& table, int row, int position)
    {
        ui::RECT cell{};
        table.GetCellRect(row, position, &cell, true);
        ui::POINT point{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        ui::ClientToScreen(table.GetSafeHwnd(), &point);
        return point;
    }

    static void Pump() { ui::PumpMessages(); }

    std::unique_ptr<ExecutionContext> m_context;
    ErrorRecord m_error;
    int32_t m_recordCount = 0;
    int32_t m_popup = 0;
};

inline CString Params(std::initializer_list<const char16_t*> fields)
{
    CString text;
    bool first = true;
    for (const char16_t* field : fields) {
        if (!first)
            text += kSeparator;
        text += field;
        first = false;
    }
    return text;
}

}  // namespace table_test
