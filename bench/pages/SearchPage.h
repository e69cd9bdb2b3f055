// The page of the refill benchmarks: a search Input at the top whose change event (X6)
// refreshes the control under it (id 20) out of VIS, of which the rows whose NAME begins
// with "AB" (150 unless a benchmark asks for more) match both "A" and "AB"; keys typed
// into the Input through the page's message loop.
#pragma once

#include "../support/BenchProjectPage.h"

#include "foundation/Conversions.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "runtime/Query.h"

#include <vector>

namespace search_page {

constexpr int kItems = 150;
constexpr int kInputId = 2;
constexpr int kListId = 20;

// Page 1 with the Input, over VIS (COD, NAME, CITY, HOUR, then `more` columns).
inline void AddPageAndInput(BenchProjectPage& page, const std::vector<testing_support::DataColumn>& more = {})
{
    using testing_support::DataColumn;
    page.project.AddPage(1, u"Visits", true, {{u"PAGEVN", u"X13"}});
    std::vector<DataColumn> columns = {DataColumn{u"COD", 1, u"20", u"0", true}, DataColumn{u"NAME", 1, u"50"},
                                       DataColumn{u"CITY", 1, u"50"}, DataColumn{u"HOUR", 1, u"10"}};
    columns.insert(columns.end(), more.begin(), more.end());
    page.project.AddDataTable(1, u"VIS", columns);
    page.project.AddControl(1, kInputId, testing_support::kInputControl, u"Search",
                            {{u"PGDXPS", u"0"}, {u"PGDYPS", u"0"}, {u"PGDWDT", u"240"}, {u"PGDHGT", u"22"},
                             {u"PGDEVN", u"X6"}});
}

// The Input's X6 refreshes control 20 with the fill option; the page's probe "shown"
// after it opens, then its close. Opens the project and fills VIS with `rows` rows, of
// which `matching` (a divisor of `rows`) begin with "AB"; `moreColumn` and `moreValue`
// give one more column of VIS with its value per row i.
inline void OpenAndFill(BenchProjectPage& page, Database& data, int fillOption, int rows,
                        const CString& moreColumn = {}, const CString& moreValue = {}, int matching = kItems)
{
    const CString separator = pages_test::kSeparator;
    page.project.AddAction(1, kInputId, u"X6", 1, 24,
                           u"CTRL(20)" + separator + u"1" + separator + u"0" + separator + IntToString(fillOption) +
                               separator + u"0" + separator + u"0");
    page.project.AddAction(1, -2, u"X13", 1, pages_test::kProbeCode, u"shown");
    page.project.AddAction(1, -2, u"X13", 2, 23, u"");
    page.OpenProject();
    if (data.Open(page.project.DataDevicePath(), page.project.DataKey(), kDatabaseBusyTimeoutMs, false)) {
        const CString column = moreColumn.IsEmpty() ? CString() : u", " + moreColumn;
        const CString value = moreValue.IsEmpty() ? CString() : moreValue + u", ";
        Query fill(&data);
        fill.Execute(u"With Recursive n(i) As (Select 1 Union All Select i + 1 From n Where i < " + IntToString(rows) +
                     u") Insert Into VIS(COD, NAME, CITY, HOUR" + column + u", M_SYN) Select printf('V%05d', i), "
                     u"Case When i % " + IntToString(rows / matching) + u" = 0 Then 'AB patient ' || i Else "
                     u"'Z patient ' || i End, 'Town ' || (i % 37), printf('%02d:%02d', i % 24, i % 60), " + value +
                     u"'Y' From n");
    }
    page.state.dataDatabase = &data;
}

// Types one key into the focused Input and serves the page until it has nothing left to
// do (the refill done and painted).
inline void TypeAndServe(const CString& key)
{
    if (key == u"\b")
        ui::PressKey(ui::VK_BACK);
    else
        ui::TypeText(key);
    ui::PumpMessages();
}

}  // namespace search_page
