// What the system command tests share: device files written and read as bytes, host
// paths for the independent tools, and a page run of rows that returns its reports.
#pragma once

#include "ActionRowsOnPage.h"

#include "platform/DevicePath.h"
#include "support/Tools.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace system_test {

using namespace on_page_test;
using testing_support::HasTool;
using testing_support::RunTool;

inline std::string Host(const CString& devicePath)
{
    return platform::ResolvePath(devicePath).string();
}

inline void WriteBytes(const CString& devicePath, const std::string& bytes)
{
    const std::filesystem::path file = platform::ResolvePath(devicePath);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const CString& devicePath)
{
    std::ifstream in(platform::ResolvePath(devicePath), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A text literal of the expression language for a device path or plain text.
inline CString Quoted(const CString& text)
{
    return u"\"" + text + u"\"";
}

class SystemCommandTest : public ActionRowsPageTest {
protected:
    // Runs each list of rows on a page of its own; the reports of every page.
    std::vector<std::vector<std::vector<CString>>> RunPages(const std::vector<std::vector<Row>>& pages)
    {
        int pageId = 0;
        for (const std::vector<Row>& rows : pages)
            AddCasePage(++pageId, rows);
        OpenProjectAndData();
        std::vector<std::vector<std::vector<CString>>> results;
        for (int page = 1; page <= pageId; ++page)
            results.push_back(RunCase(page));
        return results;
    }
    std::vector<std::vector<CString>> RunRows(const std::vector<Row>& rows) { return RunPages({rows}).front(); }
};

// The reports, each described as "[a][b]..." and joined with " ".
inline std::string DescribeAll(const std::vector<std::vector<CString>>& reports)
{
    std::string text;
    for (const std::vector<CString>& report : reports)
        text += (text.empty() ? "" : " ") + Describe(report);
    return text;
}

}  // namespace system_test
