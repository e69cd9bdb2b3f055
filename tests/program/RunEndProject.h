// A project for the ends of a run: its first page, as it opens, writes the row "before"
// into the data table MARKS, leaves the file \waiting.txt on the device (the sign that
// it now waits) and runs what the case gives, which does not end by itself within the
// test's bound; then it would write the row "after". A run asked to end while it waits
// ends with status 0 and its line, the row "before" kept in a data database that opens
// whole, and no row "after": the list stopped where it waited.
#pragma once

#include "support/BuildPaths.h"
#include "support/ChildProcess.h"
#include "support/ProjectFixture.h"
#include "support/TempDir.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace run_end {

inline constexpr const char* kProjectName = "Waits";
inline constexpr const char* kDataKey = "run-end-data-key";

// One action of the page's opening list: its code and its fields, which hold U+0002
// between fields, U+0004 and U+0005 inside them and U+0011 inside conditions.
struct Action {
    int code;
    std::vector<std::string> fields;
};

// What a case runs once it has said that it waits; it must not end by itself within the
// test's bound (ten minutes here). A case that needs a peer (a server that answers slowly or not at all) starts
// it before the run and names its address in its actions.
struct WaitingCase {
    const char* name;
    std::vector<Action> actions;
};

// A condition that always holds, for the loops below.
inline const std::string kAlways = std::string("1\x11") + "301=\x11" + "3011";

inline std::vector<WaitingCase> WaitingCases()
{
    return {
        {"WAIT 600000 taking the page's messages", {{54, {"600000", "1"}}}},
        {"WAIT 600000 without the page's messages", {{54, {"600000", "0"}}}},
        {"a WHILE that waits 100 ms a round", {{75, {kAlways}}, {54, {"100", "1"}}, {76, {}}}},
        {"a WHILE that never waits", {{75, {kAlways}}, {33, {"TVAR(1)", "1", "\"busy\""}}, {76, {}}}},
    };
}

// An SQL text literal of a parameter text, the separators as char() calls.
inline std::string Literal(const std::string& text)
{
    std::string sql = "'";
    for (char c : text) {
        if (c == '\x02' || c == '\x04' || c == '\x05' || c == '\x11') {
            sql += "' || char(" + std::to_string(static_cast<int>(c)) + ") || '";
        } else if (c == '\'') {
            sql += "''";
        } else {
            sql += c;
        }
    }
    return sql + "'";
}

inline std::string Join(const std::vector<std::string>& pieces, char separator)
{
    std::string text;
    for (size_t index = 0; index < pieces.size(); ++index)
        text += (index > 0 ? std::string(1, separator) : std::string()) + pieces[index];
    return text;
}

inline Action Mark(const std::string& name)
{
    return {22, {"3.0", "1", "TBL(MARKS)", Join({"COL(NAME)", "1", "", "\"" + name + "\""}, '\x05'), "0", "1"}};
}

inline std::string ProjectSql(const WaitingCase& waiting)
{
    std::vector<Action> actions = {Mark("before"), {445, {"\"\\waiting.txt\"", "\"waiting\"", "3", "0"}}};
    actions.insert(actions.end(), waiting.actions.begin(), waiting.actions.end());
    actions.push_back(Mark("after"));
    std::string sql =
        "Insert Into MFPAG (PAGIDJ, PAGFSC, PAGWDT, PAGHGT, PAGFPG, PAGTIT, PAGHDD, PAGBCR, PAGEVN)\n"
        "Values (1, 1, 240, 320, 1, 'Waits', 1, '255255255', 'X13');\n"
        "Insert Into MFTAB (TABIDO, TABTAB, TABIDP, TABSYN) Values (1, 'MARKS', 0, 'Y');\n"
        "Insert Into MFTBC (TBCIDO, TBCCOL, TBCTYP, TBCSIZ, TBCDEC, TBCKEY, TBCORD, TBCSYN)\n"
        "Values (1, 'NAME', 1, '20', '0', 0, 1, 'Y');\n";
    for (size_t index = 0; index < actions.size(); ++index) {
        const std::string order = std::to_string(index + 1);
        sql += "Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) Values (1, -2, 'X13', " +
               order + ", " + std::to_string(actions[index].code) + ", " +
               Literal(Join(actions[index].fields, '\x02')) + ", " + order + ");\n";
    }
    return sql;
}

// Makes the project of the case in `root` (a folder of `work`).
inline testing::AssertionResult MakeDevice(const testing_support::TempDir& work, const std::filesystem::path& root,
                                           const WaitingCase& waiting)
{
    const std::filesystem::path project = work.WriteFile("project.sql", ProjectSql(waiting));
    const std::filesystem::path data =
        work.WriteFile("data.sql", "Create Table \"MARKS\" (\"NAME\" NVARCHAR(20), M_SYN NVARCHAR(1));\n");
    const testing_support::ToolResult made =
        testing_support::RunTool({QCLIENT_MKPROJECT_PATH, "--device-root", root.string(), "--name", kProjectName,
                                  "--data-key", kDataKey, "--force", project.string(), data.string()},
                                 {}, testing_support::ToolErrors::kIntoOutput);
    if (made.exitCode != 0)
        return testing::AssertionFailure() << made.output;
    return testing::AssertionSuccess();
}

inline std::filesystem::path WaitingSign(const std::filesystem::path& root)
{
    return root / "waiting.txt";
}

// The rows of MARKS, read through SQLite with the data key: the file opens whole.
inline testing::AssertionResult MarksAre(const std::filesystem::path& root, const testing_support::Rows& expected)
{
    testing_support::Rows rows;
    const std::filesystem::path file = root / kProjectName / (std::string(kProjectName) + ".QDB");
    if (!testing_support::ReadDatabase(file, CString(kDataKey), u"Select NAME From MARKS Order By rowid", rows))
        return testing::AssertionFailure() << file << " does not open as the data database";
    testing_support::Rows integrity;
    if (!testing_support::ReadDatabase(file, CString(kDataKey), u"Pragma integrity_check", integrity) ||
        integrity != testing_support::Rows{{u"ok"}})
        return testing::AssertionFailure() << file << " is damaged";
    if (rows != expected) {
        std::string names;
        for (const std::vector<CString>& row : rows)
            names += " " + (row.empty() ? std::string() : row.front().ToUtf8());
        return testing::AssertionFailure() << "MARKS holds:" << names;
    }
    return testing::AssertionSuccess();
}

// Whether the process has ended (a zombie not yet reaped counts as ended).
inline bool Ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Looks every 20 ms until `condition` holds; false when it did not within `milliseconds`.
template <typename Condition>
bool AwaitFor(int milliseconds, Condition condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The lines the program writes until it ends; false when it still runs after
// `milliseconds`.
inline bool ReadToEnd(testing_support::ChildProcess& program, int milliseconds, std::vector<std::string>& lines)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        const std::string line = program.ReadLine(static_cast<int>(left));
        if (!line.empty()) {
            lines.push_back(line);
            continue;
        }
        // Its output ended: the process follows a moment later.
        return AwaitFor(static_cast<int>(std::max<long long>(left, 1)), [&] { return Ended(program.Pid()); });
    }
}

}  // namespace run_end
