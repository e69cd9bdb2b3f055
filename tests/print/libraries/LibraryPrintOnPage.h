// The fixture of the printer-library back-ends on a page: a fixture project with printer
// profiles of type -8 (PRT(1), GT10DLL.DLL) and -28 (PRT(2), prnlib.dll), the data
// table ITEMS, templates written under the application folder "\Shop", and action 4 run
// on a page of its own per print, with the error record read back after it.
#pragma once

#include "ActionRowsOnPage.h"
#include "PrintSims.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace on_page_test {

// A template whose print fails: what the case arranges (after the library path is reset
// to none and the simulated library reset) and the errors its record ends with.
struct ErrorCase {
    const char* name;
    const char* text;
    std::function<void(print_sims::SimLibrary&, print_sims::SimulatedLibraryPath&)> arrange;
    CString errors;
};

class LibraryPrintOnPageTest : public ActionRowsPageTest {
protected:
    void SetUp() override
    {
        ActionRowsPageTest::SetUp();
        state.messages.SetDefaultPrintMessages();
        project.Insert(u"MFPRT", {{u"PRTNUM", u"1"}, {u"PRTNOM", u"Engine"}, {u"PRTPRT", u"-8"}});
        project.Insert(u"MFPRT", {{u"PRTNUM", u"2"}, {u"PRTNOM", u"Prn"}, {u"PRTPRT", u"-28"}});
        project.AddDataTable(1, u"ITEMS", {DataColumn{u"NAME", 1}, DataColumn{u"PRICE", 2}});
        for (const auto& [name, price] : {std::pair{u"apple", u"3"}, {u"pear", u"7"}, {u"plum", u"5"}})
            ASSERT_TRUE(project.InsertDataRow(u"ITEMS", {{u"NAME", name}, {u"PRICE", price}}));
        std::filesystem::create_directories(Shop());
        std::filesystem::create_directories(project.DeviceRoot() / "QClient");
    }

    std::filesystem::path Shop() const { return project.DeviceRoot() / "Shop"; }

    void WriteTemplate(const std::string& name, const std::string& text)
    {
        std::ofstream(Shop() / name, std::ios::binary) << text;
    }

    // Adds a page that prints the template on profile n through action 4 and reports the
    // error record after it.
    void Print(int printer, const std::string& templateName)
    {
        const CString parameter = u"PRT(" + IntToString(printer) + u")¤\"" + CString::FromUtf8(templateName) +
                                  u"\"¤¤¤¤¤¤¤¤¤";
        AddCasePage(++m_pages, {{4, Fields(parameter.GetString())}, Report({u"ERRORCODE", u"ERRORMSG"})});
    }

    // Opens the project and runs the pages added so far, each after its step; the record
    // of each.
    std::vector<std::vector<CString>> RunAll(const std::vector<std::function<void()>>& beforeEach = {})
    {
        OpenProjectAndData();
        state.folders.applicationFolder = u"\\Shop";
        state.folders.workingFolder = u"\\QClient";
        std::vector<std::vector<CString>> records;
        for (int page = 1; page <= m_pages; ++page) {
            if (static_cast<size_t>(page - 1) < beforeEach.size() && beforeEach[static_cast<size_t>(page - 1)])
                beforeEach[static_cast<size_t>(page - 1)]();
            records.push_back(LastReport(RunCase(page)));
        }
        return records;
    }

    // One template printed on profile n; its error record.
    std::vector<CString> PrintOne(int printer, const std::string& text)
    {
        WriteTemplate("report.txt", text);
        Print(printer, "report.txt");
        return RunAll().at(0);
    }

    // Prints each case's template on profile n, on a page of its own, and checks that
    // its record is the print failure with the case's errors.
    void ExpectErrorCases(int printer, print_sims::SimLibrary& sim, const std::vector<ErrorCase>& cases);

    print_sims::SimulatedLibraryPath m_path;
    int m_pages = 0;
};

inline const std::vector<CString> kPrinted = {u"0", u""};
inline const CString kPrintFailed = u"Error printing!\r\nPrint engine message:\r\n";

inline std::vector<CString> Failed(const CString& errors)
{
    return {u"-3", kPrintFailed + errors};
}

inline void LibraryPrintOnPageTest::ExpectErrorCases(int printer, print_sims::SimLibrary& sim,
                                                     const std::vector<ErrorCase>& cases)
{
    for (const ErrorCase& c : cases) {
        WriteTemplate(std::string("case") + std::to_string(m_pages + 1) + ".txt", c.text);
        Print(printer, "case" + std::to_string(m_pages + 1) + ".txt");
    }
    std::vector<std::function<void()>> steps;
    for (const ErrorCase& c : cases)
        steps.push_back([&, arrange = c.arrange] {
            m_path.Use(std::string());
            sim.Reset();
            if (arrange)
                arrange(sim, m_path);
        });
    const auto records = RunAll(steps);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(records[i], Failed(cases[i].errors)) << cases[i].name << ": " << Describe(records[i]);
}

}  // namespace on_page_test
