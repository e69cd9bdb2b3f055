// Control definition rows: the 111 columns of the project table MFPGD from which the
// control loader builds a control, read by position, the two statements that read the
// rows of one page or of one Looper's item layout, and the loader itself
// (`LoadControlFromRow`), which turns a row into the control's shared state and hands
// the class its own settings.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Types.h"

#include <array>
#include <cstdint>

class CMyFormDlg;
class ControlBase;
class ControlContainer;
class Query;

// Column positions of a definition row (the select list's order).
enum ControlColumn : int {
    PGDIDC, PGDTIP, PGDXPS, PGDYPS, PGDWDT, PGDHGT, PGDHDD, PGDEDT, PGDIM1, PGDFNT,
    PGDFNS, PGDFNC, PGDFNP, PGDJTF, PGDFCR, PGDBCR, PGDSTP, PGDMSK, PGDDFV, PGDMNL,
    PGDMXL, PGDMNV, PGDMXV, PGDLHG, PGDIPT, PGDMND, PGDFOR, PGDTXT, PGDDSC, PGDFCE,
    PGDSVR, PGDSID, PGDSFD, PGDDFD, PGDTID, PGDTFD, PGDPTH, PGDPLN, PGDNOM, PGDSHD,
    PGDDEC, PGDSLV, PGDEVN, PGDTOS, PGDSQA, PGDOPT, PGDCTB, PGDCCL, PGDORB, PGDFLT,
    PGDLEP, PGDIDP, PGDBDR, PGDBDE, PGDTPM, PGDIM2, PGDTPC, PGDLNS, PGDIMX, PGDIMY,
    PGDXP2, PGDYP2, PGDWD2, PGDHG2, PGDANE, PGDATF, PGDMKV, PGDFVR, PGDSGL, PGDADS,
    PGDRHT, PGDTPB, PGDORC, PGDERC, PGDSRB, PGDSLT, PGDDET, PGDLCR, PGDSTC, PGDELH,
    PGDIMW, PGDIMH, PGDITX, PGDITY, PGDITW, PGDITH, PGDRDC, PGDCRP, PGDCRL, PGDPID,
    PGDLOP, PGDLOL, PGDCWP, PGDCWL, PGDCHP, PGDCHL, PGDSFS, PGDDBP, PGDTX1, PGDTX0,
    PGDBDC, PGDBSH, PGDNCP, PGDNCL, PGDHTX, PGDFS2, PGDWRP, PGDSFC, PGDSFP, PGDSBC,
    PGDACL,
};
constexpr int kControlColumnCount = 111;
static_assert(PGDACL + 1 == kControlColumnCount);

// The names of the columns in select-list order.
const std::array<const char16_t*, kControlColumnCount>& ControlColumnNames();

// One row: the texts of the 111 columns, with readers for numbers.
struct ControlDefinitionRow {
    std::array<CString, kControlColumnCount> columns;

    const CString& Text(ControlColumn column) const { return columns[column]; }
    // StringToInt: an empty or non-numeric text gives 0.
    int32_t Int(ControlColumn column) const;
    double Double(ControlColumn column) const;
    // Reads the current row of a query made by ReadControlDefinitionRows.
    static ControlDefinitionRow FromQuery(const Query& rows);
};

// The error text a failing read starts with.
inline constexpr const char16_t* kControlsReadError = u"Error reading the controls of the page!\r\n";

// Runs the count statement (types and their counts) into `counts` and, when it worked,
// the row statement (rows in focus order) into `rows`, for the page's id and the parent
// (0 for the page's own controls, a Looper's id for its item layout). Empty text on
// success, else kControlsReadError followed by the failing query's error text.
CString ReadControlDefinitionRows(CMyFormDlg& page, int32_t parentId, Query& counts, Query& rows);

// What the loader needs beside the control and its row.
struct ControlLoadContext {
    CMyFormDlg* page = nullptr;
    ControlContainer* container = nullptr;
    bool createWindows = false;
    ui::HWND parentWindow;
    int32_t windowId = 0;
    ControlBase* lastShape = nullptr;  // the most recent Shape of the same container
    bool looperItem = false;           // the container is a Looper's item page
};

// Applies the row to the control, whose class the container chose by PGDTIP; with
// createWindows, makes its window. Reports nothing: unreadable numbers are 0.
void LoadControlFromRow(ControlBase& control, const ControlDefinitionRow& row, const ControlLoadContext& context);


// The design-table prefix of a control's entry source (PGDDBP): empty column the page's
// project prefix, the project's own database name none, any other name that name and ".".
CString EntrySourcePrefix(const CMyFormDlg& page, const ControlDefinitionRow& row);
