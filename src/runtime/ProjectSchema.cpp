// The project tables as data, and the create statements made from them.
//
// How complete each table is, and where its columns come from:
// - MFACT: complete as event raising, key-bound actions and action sets read it.
// - MFPAG: complete: the page row read by position when a page opens.
// - MFPGD: PGDIDJ (the owning page) and then the 111 columns of a control definition row
//   in the order the control loader reads them by position.
// - MFPGR, MFPLN, MFVAR, MFLVR, MFMLV, MFLBL: every column the answer lists, planes,
//   named variables, multi-language values and the language switch read.
// - MFPTD: the owner and binding columns (control, join group, order, table, column),
//   then the column list the Table reads by position ('1' left out), then the Looper's.
// - MFTAB, MFTBC, MFIND: the columns the local schema synchronisation, the table-record
//   commands, the transfer files and the online synchronisation read and mark.
// - MFODB, MFSPH, MFSYN, MFPRT: profile number and name first, then the columns in the
//   order the data sources, the stored-procedure call, the synchronisation profile and
//   the print command read them.
// - MFTER: the parameter name, value and the third column inserts leave at its default.
// - MFPRJ: no reader names its columns; it carries one column of ours (PRJNOM) only so
//   that the table can exist.
// Affinities: ids, codes, counts, flags and design units are INTEGER (they are compared
// and ordered as numbers in SQL); colours, names, patterns, expressions, SQL texts and
// numbers whose empty text means "none" are TEXT, so they read back exactly as stored.
// No column is REAL: the few fractional values (PGDMNV, PGDMXV, a Chart's PGDRHT) read
// back as written from TEXT or INTEGER columns, where REAL would turn "2" into "2.0".
#include "runtime/ProjectSchema.h"

#include <array>

namespace {

constexpr ColumnAffinity kText = ColumnAffinity::Text;
constexpr ColumnAffinity kInteger = ColumnAffinity::Integer;

// Actions bound to the events of pages and controls.
constexpr ProjectColumn kActionColumns[] = {
    {u"ACTIDJ", kInteger, u"0"},   // page id; -1 for the project's global action sets
    {u"ACTIDC", kInteger, u"0"},   // control id; -2 for the page itself
    {u"ACTEVN", kText, u"''"},     // event code ("X1", "S_(6)", "P_3", a key code)
    {u"ACTORD", kInteger, u"0"},   // position within the event
    {u"ACTACT", kInteger, u"0"},   // command code 1 to 622
    {u"ACTPAR", kText, u"''"},     // parameter text, fields separated by U+0002
    {u"ACTIDA", kInteger, u"0"},   // action id, reported with errors
};

// Pages, in the order of the page row.
constexpr ProjectColumn kPageColumns[] = {
    {u"PAGIDJ", kInteger, u"0"},
    {u"PAGFSC", kInteger, u"0"},   // full screen
    {u"PAGWDT", kInteger, u"0"},
    {u"PAGHGT", kInteger, u"0"},
    {u"PAGDSC", kText, u"''"},
    {u"PAGFPG", kInteger, u"0"},   // 1 = the project's first page
    {u"PAGTIT", kText, u"''"},
    {u"PAGPOS", kInteger, u"0"},   // centred
    {u"PAGXPS", kInteger, u"0"},
    {u"PAGYPS", kInteger, u"0"},
    {u"PAGBCR", kText, u"''"},     // colour RRRGGGBBB; anything else reads white
    {u"PAGSQL", kText, u"''"},
    {u"PAGIMG", kText, u"''"},
    {u"PAGPTH", kText, u"''"},
    {u"PAGBIX", kInteger, u"0"},
    {u"PAGBIY", kInteger, u"0"},
    {u"PAGBIW", kInteger, u"0"},
    {u"PAGBIH", kInteger, u"0"},
    {u"PAGHDD", kInteger, u"0"},   // 1 = shown
    {u"PAGBIM", kInteger, u"0"},
    {u"PAGEVN", kText, u"''"},     // event codes with actions, separated by U+0002
    {u"PAGXP2", kInteger, u"0"},
    {u"PAGYP2", kInteger, u"0"},
    {u"PAGWD2", kInteger, u"0"},
    {u"PAGHG2", kInteger, u"0"},
    {u"PAGVSC", kInteger, u"0"},
    {u"PAGHSC", kInteger, u"0"},
    {u"PAGTBR", kInteger, u"0"},   // title bar
    {u"PAGSBR", kInteger, u"0"},   // task bar stays shown
};

// Controls: the owning page, then the control definition row by position. The bound
// variables default to -1 (none); "empty = none" numbers (PGDMXL, PGDMNV, PGDMXV,
// PGDDEC) are texts.
constexpr ProjectColumn kControlColumns[] = {
    {u"PGDIDJ", kInteger, u"0"},
    {u"PGDIDC", kInteger, u"0"},
    {u"PGDTIP", kInteger, u"0"},
    {u"PGDXPS", kInteger, u"0"},
    {u"PGDYPS", kInteger, u"0"},
    {u"PGDWDT", kInteger, u"0"},
    {u"PGDHGT", kInteger, u"0"},
    {u"PGDHDD", kInteger, u"0"},
    {u"PGDEDT", kInteger, u"0"},
    {u"PGDIM1", kText, u"''"},
    {u"PGDFNT", kText, u"''"},
    {u"PGDFNS", kInteger, u"0"},
    {u"PGDFNC", kText, u"''"},
    {u"PGDFNP", kInteger, u"0"},
    {u"PGDJTF", kInteger, u"0"},
    {u"PGDFCR", kText, u"''"},
    {u"PGDBCR", kText, u"''"},
    {u"PGDSTP", kInteger, u"0"},
    {u"PGDMSK", kText, u"''"},
    {u"PGDDFV", kText, u"''"},
    {u"PGDMNL", kText, u"''"},
    {u"PGDMXL", kText, u"''"},
    {u"PGDMNV", kText, u"''"},
    {u"PGDMXV", kText, u"''"},
    {u"PGDLHG", kInteger, u"0"},
    {u"PGDIPT", kInteger, u"0"},
    {u"PGDMND", kInteger, u"0"},
    {u"PGDFOR", kInteger, u"0"},
    {u"PGDTXT", kText, u"''"},
    {u"PGDDSC", kText, u"''"},
    {u"PGDFCE", kText, u"''"},
    {u"PGDSVR", kInteger, u"-1"},
    {u"PGDSID", kText, u"''"},
    {u"PGDSFD", kText, u"''"},
    {u"PGDDFD", kText, u"''"},
    {u"PGDTID", kText, u"''"},
    {u"PGDTFD", kText, u"''"},
    {u"PGDPTH", kText, u"''"},
    {u"PGDPLN", kInteger, u"0"},
    {u"PGDNOM", kText, u"''"},
    {u"PGDSHD", kInteger, u"0"},
    {u"PGDDEC", kText, u"''"},
    {u"PGDSLV", kInteger, u"-1"},
    {u"PGDEVN", kText, u"''"},
    {u"PGDTOS", kInteger, u"0"},
    {u"PGDSQA", kText, u"''"},
    {u"PGDOPT", kInteger, u"0"},
    {u"PGDCTB", kText, u"''"},
    {u"PGDCCL", kText, u"''"},
    {u"PGDORB", kText, u"''"},
    {u"PGDFLT", kText, u"''"},
    {u"PGDLEP", kText, u"''"},
    {u"PGDIDP", kText, u"''"},
    {u"PGDBDR", kInteger, u"0"},
    {u"PGDBDE", kText, u"''"},
    {u"PGDTPM", kInteger, u"0"},
    {u"PGDIM2", kText, u"''"},
    {u"PGDTPC", kText, u"''"},
    {u"PGDLNS", kInteger, u"0"},
    {u"PGDIMX", kInteger, u"0"},
    {u"PGDIMY", kInteger, u"0"},
    {u"PGDXP2", kInteger, u"0"},
    {u"PGDYP2", kInteger, u"0"},
    {u"PGDWD2", kInteger, u"0"},
    {u"PGDHG2", kInteger, u"0"},
    {u"PGDANE", kInteger, u"0"},
    {u"PGDATF", kInteger, u"0"},
    {u"PGDMKV", kText, u"''"},
    {u"PGDFVR", kText, u"''"},
    {u"PGDSGL", kInteger, u"0"},
    {u"PGDADS", kInteger, u"0"},
    {u"PGDRHT", kInteger, u"0"},
    {u"PGDTPB", kInteger, u"0"},
    {u"PGDORC", kText, u"''"},
    {u"PGDERC", kText, u"''"},
    {u"PGDSRB", kText, u"''"},
    {u"PGDSLT", kInteger, u"0"},
    {u"PGDDET", kInteger, u"0"},
    {u"PGDLCR", kText, u"''"},
    {u"PGDSTC", kText, u"''"},
    {u"PGDELH", kInteger, u"0"},
    {u"PGDIMW", kInteger, u"0"},
    {u"PGDIMH", kInteger, u"0"},
    {u"PGDITX", kInteger, u"0"},
    {u"PGDITY", kInteger, u"0"},
    {u"PGDITW", kInteger, u"0"},
    {u"PGDITH", kInteger, u"0"},
    {u"PGDRDC", kInteger, u"0"},
    {u"PGDCRP", kInteger, u"0"},
    {u"PGDCRL", kInteger, u"0"},
    {u"PGDPID", kInteger, u"0"},
    {u"PGDLOP", kInteger, u"0"},
    {u"PGDLOL", kInteger, u"0"},
    {u"PGDCWP", kInteger, u"0"},
    {u"PGDCWL", kInteger, u"0"},
    {u"PGDCHP", kInteger, u"0"},
    {u"PGDCHL", kInteger, u"0"},
    {u"PGDSFS", kInteger, u"0"},
    {u"PGDDBP", kText, u"''"},
    {u"PGDTX1", kText, u"''"},
    {u"PGDTX0", kText, u"''"},
    {u"PGDBDC", kText, u"''"},
    {u"PGDBSH", kText, u"''"},
    {u"PGDNCP", kInteger, u"0"},
    {u"PGDNCL", kInteger, u"0"},
    {u"PGDHTX", kText, u"''"},
    {u"PGDFS2", kInteger, u"0"},
    {u"PGDWRP", kInteger, u"0"},
    {u"PGDSFC", kText, u"''"},
    {u"PGDSFP", kInteger, u"0"},
    {u"PGDSBC", kText, u"''"},
    {u"PGDACL", kText, u"''"},
};

// Fixed answers of Combo, List and Radio controls.
constexpr ProjectColumn kAnswerColumns[] = {
    {u"PGRIDJ", kInteger, u"0"},
    {u"PGRIDC", kInteger, u"0"},
    {u"PGRRSP", kText, u"''"},     // value
    {u"PGRSCR", kText, u"''"},     // shown text
    {u"PGRPOS", kInteger, u"0"},
};

// Plane titles.
constexpr ProjectColumn kPlaneColumns[] = {
    {u"PLNIDJ", kInteger, u"0"},
    {u"PLNIDV", kInteger, u"0"},
    {u"PLNTIT", kText, u"''"},
};

// Columns of Table and Looper controls.
constexpr ProjectColumn kControlColumnColumns[] = {
    {u"PTDIDC", kInteger, u"0"},   // the Table or Looper control id
    {u"PTDPAR", kInteger, u"0"},   // 0 = a shown column; above 0 a join group
    {u"PTDORD", kInteger, u"0"},
    {u"PTDIDP", kText, u"''"},     // bound table
    {u"PTDSCI", kText, u"''"},     // bound column of that table
    {u"PTDLBL", kText, u"''"},
    {u"PTDWDT", kInteger, u"0"},
    {u"PTDVAR", kInteger, u"-1"},
    {u"PTDALI", kInteger, u"0"},
    {u"PTDRND", kText, u"''"},     // decimals, an expression
    {u"PTDTXT", kText, u"''"},     // header text
    {u"PTDCAL", kInteger, u"0"},
    {u"PTDCAT", kText, u"''"},
    {u"PTDLVR", kInteger, u"-1"},
    {u"PTDIND", kInteger, u"0"},
    {u"PTDIPT", kInteger, u"0"},
    {u"PTDMXL", kInteger, u"-1"},
    {u"PTDMSK", kText, u"''"},
    {u"PTDMKV", kText, u"''"},
    {u"PTDMLT", kInteger, u"0"},
    {u"PTDVSB", kInteger, u"0"},   // not 0 = shown
    {u"PTDSGN", kInteger, u"0"},
    {u"PTDTSP", kText, u"''"},
    {u"PTDDSP", kText, u"''"},
    {u"PTDRZS", kInteger, u"0"},
    {u"PTDSFX", kText, u"''"},
    {u"PTDTCT", kText, u"''"},     // Looper: "CTRL(n)" of the item control
    {u"PTDTPR", kInteger, u"0"},   // Looper: property number
};

// Labels of every language; the LBLPLN default -1 means "not a plane title".
constexpr ProjectColumn kLabelColumns[] = {
    {u"LBLIDR", kInteger, u"0"},
    {u"LBLIDL", kInteger, u"0"},
    {u"LBLVAL", kText, u"''"},
    {u"LBLFLD", kText, u"''"},
    {u"LBLIDJ", kInteger, u"0"},
    {u"LBLIDC", kInteger, u"0"},
    {u"LBLPTD", kInteger, u"0"},
    {u"LBLPGR", kInteger, u"0"},
    {u"LBLPLN", kInteger, u"-1"},
};

// Multi-language values (voice words, event names).
constexpr ProjectColumn kMultiLanguageColumns[] = {
    {u"MLVIDL", kInteger, u"0"},
    {u"MLVIDR", kInteger, u"0"},
    {u"MLVTYP", kInteger, u"0"},
    {u"MLVVAL", kText, u"''"},
};

// Named global and page variables.
constexpr ProjectColumn kVariableColumns[] = {
    {u"VARNOM", kText, u"''"},
    {u"VARIDV", kInteger, u"0"},
};
constexpr ProjectColumn kPageVariableColumns[] = {
    {u"LVRIDJ", kInteger, u"0"},
    {u"LVRNOM", kText, u"''"},
    {u"LVRIDV", kInteger, u"0"},
};

// Definitions of the user tables of the data database.
constexpr ProjectColumn kTableColumns[] = {
    {u"TABIDO", kInteger, u"0"},
    {u"TABTAB", kText, u"''"},
    {u"TABIDP", kInteger, u"0"},   // database profile; below 1 = none (local)
    {u"TABSYN", kText, u"''"},
    {u"TABFLT", kText, u"''"},
    {u"TABFVR", kText, u"''"},
};

// Columns of the user tables. Size and decimals are texts: they go into the data
// table's create statement as stored.
constexpr ProjectColumn kTableColumnColumns[] = {
    {u"TBCIDO", kInteger, u"0"},
    {u"TBCCOL", kText, u"''"},
    {u"TBCTYP", kInteger, u"1"},   // 1 text, 2 integer, 3 decimal, 4 date, 5 time, 6 both
    {u"TBCSIZ", kText, u"'0'"},
    {u"TBCDEC", kText, u"'0'"},
    {u"TBCKEY", kInteger, u"0"},
    {u"TBCORD", kInteger, u"0"},
    {u"TBCSYN", kText, u"''"},
    {u"TBCIMK", kText, u"''"},
    {u"TBCMSK", kText, u"''"},
    {u"TBCTPC", kInteger, u"0"},   // sent to the server
    {u"TBCTPD", kInteger, u"0"},   // received from the server
};

// Indexes of the user tables.
constexpr ProjectColumn kIndexColumns[] = {
    {u"INDIDO", kInteger, u"0"},
    {u"INDIDI", kInteger, u"0"},
    {u"INDTBL", kText, u"''"},
    {u"INDCOL", kText, u"''"},
    {u"INDWAY", kInteger, u"0"},   // 2 descending
    {u"INDORD", kInteger, u"0"},
};

// Database connection profiles (DBPRF(n)).
constexpr ProjectColumn kDatabaseProfileColumns[] = {
    {u"ODBIDP", kInteger, u"0"},
    {u"ODBNOM", kText, u"''"},
    {u"ODBTYP", kInteger, u"0"},
    {u"ODBODB", kText, u"''"},
    {u"ODBDBN", kText, u"''"},
    {u"ODBOUS", kText, u"''"},
    {u"ODBOPW", kText, u"''"},     // stored scrambled
    {u"ODBOLP", kInteger, u"0"},
    {u"ODBPRT", kInteger, u"0"},
    {u"ODBCST", kText, u"''"},     // stored scrambled
    {u"ODBNUM", kInteger, u"0"},   // synchronisation profile; below 1 = on the device
    {u"ODBLTM", kInteger, u"0"},
    {u"ODBRTM", kInteger, u"0"},
    {u"ODBUAQ", kInteger, u"0"},
    {u"ODBNLO", kInteger, u"0"},
    {u"ODBPRF", kText, u"''"},
    {u"ODBPTH", kText, u"''"},
};

// Stored procedures of remote databases.
constexpr ProjectColumn kProcedureColumns[] = {
    {u"SPHIDS", kInteger, u"0"},
    {u"SPHNOM", kText, u"''"},
    {u"SPHIDP", kInteger, u"0"},   // database profile
};

// Synchronisation (communication) profiles (SYN(n)).
constexpr ProjectColumn kSyncProfileColumns[] = {
    {u"SYNNUM", kInteger, u"0"},
    {u"SYNDSC", kText, u"''"},
    {u"SYNTIP", kInteger, u"0"},   // 1 serial, 2 modem, 3 TCP/IP, 4 Bluetooth
    {u"SYNPRT", kInteger, u"0"},
    {u"SYNBDR", kInteger, u"0"},
    {u"SYNPAR", kInteger, u"0"},
    {u"SYNDTB", kInteger, u"0"},
    {u"SYNSTB", kInteger, u"0"},
    {u"SYNFLX", kText, u"''"},
    {u"SYNTMO", kInteger, u"0"},
    {u"SYNTNT", kInteger, u"0"},
    {u"SYNTMW", kInteger, u"0"},
    {u"SYNREC", kText, u"''"},     // "N" = no receiving
    {u"SYNALT", kText, u"''"},
    {u"SYNNOM", kText, u"''"},
    {u"SYNSRV", kText, u"''"},
    {u"SYNTEL", kText, u"''"},
    {u"SYNUSR", kText, u"''"},
    {u"SYNPWD", kText, u"''"},     // stored scrambled
    {u"SYNMPW", kText, u"''"},     // stored scrambled
    {u"SYNCMG", kInteger, u"0"},
    {u"SYNENC", kInteger, u"0"},
};

// Printer profiles (PRT(n)).
constexpr ProjectColumn kPrinterProfileColumns[] = {
    {u"PRTNUM", kInteger, u"0"},
    {u"PRTNOM", kText, u"''"},
    {u"PRTPRT", kInteger, u"0"},
    {u"PRTCTP", kInteger, u"0"},
    {u"PRTCOM", kInteger, u"0"},
    {u"PRTBDR", kInteger, u"0"},
    {u"PRTDTB", kInteger, u"0"},
    {u"PRTSTB", kInteger, u"0"},
    {u"PRTPAR", kInteger, u"0"},
    {u"PRTSRV", kText, u"''"},
    {u"PRTTMW", kInteger, u"0"},
    {u"PRTQRV", kInteger, u"0"},
    {u"PRTACL", kText, u"''"},     // fields separated by U+0002; field 0 the port name
};

// Named parameters of the project (and of the terminal).
constexpr ProjectColumn kParameterColumns[] = {
    {u"TERPAR", kText, u"''"},
    {u"TERVAL", kText, u"''"},
    {u"TERSYN", kText, u"''"},
};

constexpr ProjectColumn kProjectColumns[] = {
    {u"PRJNOM", kText, u"''"},
};

constexpr ProjectTable kTables[] = {
    {u"MFACT", kActionColumns},
    {u"MFPAG", kPageColumns},
    {u"MFPGD", kControlColumns},
    {u"MFPGR", kAnswerColumns},
    {u"MFPLN", kPlaneColumns},
    {u"MFPTD", kControlColumnColumns},
    {u"MFLBL", kLabelColumns},
    {u"MFMLV", kMultiLanguageColumns},
    {u"MFVAR", kVariableColumns},
    {u"MFLVR", kPageVariableColumns},
    {u"MFTAB", kTableColumns},
    {u"MFTBC", kTableColumnColumns},
    {u"MFIND", kIndexColumns},
    {u"MFODB", kDatabaseProfileColumns},
    {u"MFSPH", kProcedureColumns},
    {u"MFSYN", kSyncProfileColumns},
    {u"MFPRT", kPrinterProfileColumns},
    {u"MFTER", kParameterColumns},
    {u"MFPRJ", kProjectColumns},
};

// The control definition row has exactly 111 columns after the page id.
static_assert(std::size(kControlColumns) == 112);

const char16_t* AffinityName(ColumnAffinity affinity)
{
    switch (affinity) {
    case ColumnAffinity::Integer:
        return u"INTEGER";
    case ColumnAffinity::Real:
        return u"REAL";
    case ColumnAffinity::Text:
        break;
    }
    return u"TEXT";
}

}  // namespace

std::span<const ProjectTable> ProjectTables()
{
    return kTables;
}

std::vector<const ProjectTable*> TerminalTables()
{
    return {FindProjectTable(u"MFTER"), FindProjectTable(u"MFSYN")};
}

const ProjectTable* FindProjectTable(const CString& name)
{
    for (const ProjectTable& table : kTables) {
        if (name.CompareNoCase(table.name) == 0)
            return &table;
    }
    return nullptr;
}

int ProjectColumnIndex(const ProjectTable& table, const CString& name)
{
    for (size_t index = 0; index < table.columns.size(); ++index) {
        if (name.CompareNoCase(table.columns[index].name) == 0)
            return static_cast<int>(index);
    }
    return -1;
}

const ProjectColumn* FindProjectColumn(const ProjectTable& table, const CString& name)
{
    const int index = ProjectColumnIndex(table, name);
    return index < 0 ? nullptr : &table.columns[static_cast<size_t>(index)];
}

CString CreateTableStatement(const ProjectTable& table, bool ifMissing)
{
    CString statement = CString(ifMissing ? u"Create Table If Not Exists " : u"Create Table ") + table.name + u" (";
    for (size_t index = 0; index < table.columns.size(); ++index) {
        const ProjectColumn& column = table.columns[index];
        if (index > 0)
            statement += u", ";
        statement += CString(column.name) + u" " + AffinityName(column.affinity) + u" DEFAULT " +
                     column.defaultValue;
    }
    return statement + u")";
}

std::vector<CString> TerminalCreateStatements()
{
    std::vector<CString> statements;
    for (const ProjectTable* table : TerminalTables())
        statements.push_back(CreateTableStatement(*table, true));
    return statements;
}

std::vector<CString> ProjectCreateStatements()
{
    std::vector<CString> statements;
    for (const ProjectTable& table : kTables)
        statements.push_back(CreateTableStatement(table));
    return statements;
}
