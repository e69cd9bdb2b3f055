// The projects the program tests build with the project tool: text literals of action
// parameters (their separators as char() calls), the opening actions of page 1 (one MFACT
// row each, in the order they are added) and the device the tool makes from the SQL.
#pragma once

#include "support/BuildPaths.h"
#include "support/Tools.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace program_test {

// An SQL text literal of a parameter text: fields joined by U+0002, list items by U+0004,
// item parts by U+0005 and condition parts by U+0011, as char() calls.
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

// A text of a field, in the quotes of a constant.
inline std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// The opening actions of page 1, one MFACT row each.
class Actions {
public:
    void Add(int code, const std::vector<std::string>& fields)
    {
        ++m_order;
        m_sql += "Insert Into MFACT (ACTIDJ, ACTIDC, ACTEVN, ACTORD, ACTACT, ACTPAR, ACTIDA) Values (1, -2, 'X13', " +
                 std::to_string(m_order) + ", " + std::to_string(code) + ", " + Literal(Join(fields, '\x02')) + ", " +
                 std::to_string(m_order) + ");\n";
    }
    const std::string& Sql() const { return m_sql; }

private:
    std::string m_sql;
    int m_order = 0;
};

// A row into the data table `table` (action 22): each column's name with the value put in it.
inline void AddRow(Actions& actions, const std::string& table,
                   const std::vector<std::pair<std::string, std::string>>& columns)
{
    std::vector<std::string> items;
    for (const auto& [column, value] : columns)
        items.push_back(Join({"COL(" + column + ")", "1", "", value}, '\x05'));
    actions.Add(22, {"3.0", "1", "TBL(" + table + ")", Join(items, '\x04'), "0", "1"});
}

// Makes the project `name` on the device `root` from the SQL files `project` and `data`,
// its data database enciphered with `dataKey`; the tool's errors in the output.
inline testing_support::ToolResult MakeProject(const std::filesystem::path& root, const std::string& name,
                                               const std::string& dataKey, const std::filesystem::path& project,
                                               const std::filesystem::path& data)
{
    return testing_support::RunTool({QCLIENT_MKPROJECT_PATH, "--device-root", root.string(), "--name", name,
                                     "--data-key", dataKey, project.string(), data.string()},
                                    {}, testing_support::ToolErrors::kIntoOutput);
}

}  // namespace program_test
