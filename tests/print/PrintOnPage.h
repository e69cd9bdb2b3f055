// Print jobs as a project runs them: action 4 on a page of a fixture project, with the
// print messages, an ITEMS table (NAME, PRICE) in the data database, the templates in the
// application folder \Shop and \QClient as the working folder.
#pragma once

#include "ActionRowsOnPage.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <utility>
#include <vector>

namespace on_page_test {

class PrintOnPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        state.messages.SetDefaultPrintMessages();
    }

    // The ITEMS table with the rows (name, price), and the folder \Shop.
    void AddItems(std::initializer_list<std::pair<const char16_t*, const char16_t*>> items)
    {
        project.AddDataTable(1, u"ITEMS", {DataColumn{u"NAME", 1}, DataColumn{u"PRICE", 2}});
        for (const auto& [name, price] : items)
            ASSERT_TRUE(project.InsertDataRow(u"ITEMS", {{u"NAME", name}, {u"PRICE", price}}));
        std::filesystem::create_directories(project.DeviceRoot() / "Shop");
    }

    // A template file in \Shop.
    void WriteTemplate(const char* name, const char* text)
    {
        std::ofstream(project.DeviceRoot() / "Shop" / name, std::ios::binary) << text;
    }

    // Runs action 4 with the parameter on a page; ERRORCODE and ERRORMSG after it.
    std::vector<CString> PrintOnPage(const char16_t* parameter)
    {
        AddCasePage(1, {{4, Fields(parameter)}, Report({u"ERRORCODE", u"ERRORMSG"})});
        OpenProjectAndData();
        state.folders.applicationFolder = u"\\Shop";
        state.folders.workingFolder = u"\\QClient";
        return LastReport(RunCase(1));
    }

    // Runs action 4 once with each parameter, each on a page of its own, in order; the
    // ERRORCODE and ERRORMSG after each.
    std::vector<std::vector<CString>> PrintEachOnPage(const std::vector<CString>& parameters)
    {
        for (size_t i = 0; i < parameters.size(); ++i)
            AddCasePage(static_cast<int>(i) + 1,
                        {{4, Fields(parameters[i].GetString())}, Report({u"ERRORCODE", u"ERRORMSG"})});
        OpenProjectAndData();
        state.folders.applicationFolder = u"\\Shop";
        state.folders.workingFolder = u"\\QClient";
        std::vector<std::vector<CString>> records;
        for (size_t i = 0; i < parameters.size(); ++i)
            records.push_back(LastReport(RunCase(static_cast<int>(i) + 1)));
        return records;
    }
};

}  // namespace on_page_test
