// What the page commands ask of the Input, the Table and the Looper through the control
// interface: their start state for the reset commands (actions 2 and 42), the
// stop-filling request (action 432), and the Input's limits and hint text as the
// property commands (34, 293) set and read them.
#include "controls/CMyEdit.h"
#include "controls/CMyListCtrl.h"
#include "controls/CMyLooper.h"

#include "foundation/Conversions.h"
#include "foundation/NumberFormat.h"
#include "runtime/AppState.h"

// ---- Input --------------------------------------------------------------------------------

void CMyEdit::ResetToStartState()
{
    // An automatic date or time is taken again; a time stamp keeps its value; the
    // terminal code kind shows the terminal code; any other Input its default value.
    if (settings.autoFill)
        RefreshDisplayedValue();
    else if (Kind() == InputKind::TimeStamp)
        return;
    else if (Kind() == InputKind::TerminalCode)
        SetValue(appState != nullptr ? appState->terminalCode : CString());
    else
        SetValue(settings.defaultValue);
}

void CMyEdit::SetClassProperty(int32_t property, const CString& text)
{
    // An empty text switches the limit off, as does a limit the Input's kind has not.
    const bool textKind = Kind() == InputKind::Text;
    const bool numberKind = Kind() == InputKind::Number;
    switch (property) {
    case 49:
        settings.hasMaximumLength = !text.IsEmpty() && textKind;
        if (settings.hasMaximumLength)
            settings.maximumLength = StringToInt(text);
        break;
    case 50:
        settings.hasMinimum = !text.IsEmpty() && numberKind;
        if (settings.hasMinimum)
            settings.minimum = StringToDouble(text);
        break;
    case 51:
        settings.hasMaximum = !text.IsEmpty() && numberKind;
        if (settings.hasMaximum)
            settings.maximum = StringToDouble(text);
        break;
    case 52:
        settings.hasDecimals = !text.IsEmpty() && numberKind;
        if (settings.hasDecimals)
            settings.decimals = StringToInt(text);
        break;
    default: break;
    }
}

CString CMyEdit::GetClassProperty(int32_t property)
{
    switch (property) {
    case 14: return m_hintText;
    case 49: return settings.hasMaximumLength ? IntToString(settings.maximumLength) : CString();
    case 50: return settings.hasMinimum ? FormatNumber(settings.minimum, 30, 10, false) : CString();
    case 51: return settings.hasMaximum ? FormatNumber(settings.maximum, 30, 10, false) : CString();
    case 52: return settings.hasDecimals ? IntToString(settings.decimals) : CString();
    default: return CString();
    }
}

// ---- Table --------------------------------------------------------------------------------

void CMyListCtrl::ResetToStartState()
{
    // Every row goes (a running fill is stopped first and its late posts are stale);
    // the bound variables follow the Table, which has no current row now.
    StopFillingAndWait();
    m_bStopFill.store(false);
    m_fillGeneration.fetch_add(1);
    m_nRowCount.store(0);
    ApplyItemCount(0, 0);
    ReleaseRowCache();
    m_nLastSelRow = -1;
    m_nLastSelColumn = -1;
    m_bHasTotals = false;
    m_nBlankRow.store(-1);
    m_nTotalsRow.store(-1);
    ClearBoundVariables();
}

std::vector<CString> CMyListCtrl::GetColumnCells(int32_t column)
{
    const int32_t rows = GetRowCount();
    std::vector<CString> cells;
    cells.reserve(static_cast<size_t>(rows > 0 ? rows : 0));
    for (int32_t row = 0; row < rows; ++row)
        cells.push_back(GetCellText(row, column - 1));
    return cells;
}

void CMyListCtrl::RequestStopFilling()
{
    if (m_bFilling.load())
        m_bStopFill.store(true);
}

// ---- Looper -------------------------------------------------------------------------------

void CMyLooper::ResetToStartState()
{
    DeleteItem(-1);
}

void CMyLooper::RequestStopFilling()
{
    if (m_filling.load())
        m_stopRequest.store(true);
}
