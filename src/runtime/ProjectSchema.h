// The layout of a project database (<name>.QPR) as data: every design and profile table
// with its columns in the order the runtime reads them, each with a type affinity and
// the default an untouched column holds. Makers of projects (the test fixture, the
// project-making tool) create the tables from here; readers never consult it.
#pragma once

#include "platform/CString.h"

#include <span>
#include <vector>

enum class ColumnAffinity { Text, Integer, Real };

struct ProjectColumn {
    const char16_t* name;          // e.g. "PAGIDJ"
    ColumnAffinity affinity;
    const char16_t* defaultValue;  // an SQL literal: "0", "-1", "''"
};

struct ProjectTable {
    const char16_t* name;          // e.g. "MFPAG"
    std::span<const ProjectColumn> columns;
};

// Every table of a project database, in the order they are created.
std::span<const ProjectTable> ProjectTables();

// The tables of the terminal configuration database Quorvel.qdb (MFTER and MFSYN, laid
// out as in a project).
std::vector<const ProjectTable*> TerminalTables();
// "Create Table If Not Exists MFTER (...)" and the same for MFSYN: what makes a new or
// bare terminal configuration database one that its readers can read.
std::vector<CString> TerminalCreateStatements();

// The table or column of that name, compared without regard to case as SQLite compares
// identifiers; null when the schema has none.
const ProjectTable* FindProjectTable(const CString& name);
const ProjectColumn* FindProjectColumn(const ProjectTable& table, const CString& name);
// The position of a column in its table, -1 when absent.
int ProjectColumnIndex(const ProjectTable& table, const CString& name);

// "Create Table MFPAG (PAGIDJ INTEGER DEFAULT 0, ...)"; with ifMissing
// "Create Table If Not Exists MFPAG (...)".
CString CreateTableStatement(const ProjectTable& table, bool ifMissing = false);
// The create statements of every project table, in ProjectTables() order.
std::vector<CString> ProjectCreateStatements();
