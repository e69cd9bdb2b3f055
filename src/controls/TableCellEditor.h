// The editor that the Table places over one cell to let the user change its text: an
// edit window, child of the Table, that takes the Table's font, shows the cell's text
// all selected and grows to the right as the text grows. Enter keeps the text (and tells
// the Table to skip the Enter release that follows), Escape cancels, losing the focus
// keeps; the end is reported to the Table's parent as the list view's end-of-label-edit
// notification (from the Table, with the row, the column's display position and the
// text, none when cancelled) and the window is destroyed. The Table owns the object.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Edit.h"

#include <cstdint>

class CMyListCtrl;

// The child id of the cell editor in its Table.
constexpr ui::UINT kCellEditorId = 1002;

class TableCellEditor : public ui::EditControl {
public:
    TableCellEditor(int32_t row, int32_t position, const CString& initialText, CMyListCtrl& owner,
                    const ui::RECT& cell);

    // Creates the window over the cell with the given style; false when it fails.
    bool Open(ui::DWORD style);
    // Ends the editing as a loss of the focus does (the text is kept); nothing when ended.
    void EndEditing();
    // True once the editing has ended and the handler that ended it has returned: the
    // Table may then release the object.
    bool Finished() const { return m_finished; }
    // The Table is going: the end reports nothing any more.
    void Abandon() { m_finished = true; }
    bool Cancelled() const { return m_escape; }
    int32_t Row() const { return m_row; }
    int32_t Position() const { return m_position; }

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    bool PreTranslateMessage(ui::MSG* msg) override;

private:
    void Widen();
    void Finish();

    ui::RECT m_cell;
    CMyListCtrl& m_owner;
    int32_t m_row;
    int32_t m_position;
    CString m_initialText;
    bool m_escape = false;
    bool m_ending = false;
    bool m_finished = false;
};
