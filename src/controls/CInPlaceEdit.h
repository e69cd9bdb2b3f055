// The in-place cell editor of the Table: an edit window placed over one cell. It takes
// the Table's font, starts with the cell's text selected, widens itself while the text
// outgrows the cell (up to the Table's right edge), and ends at its first focus loss:
// it reports the result to the Table's parent as the list view's end-of-label-edit
// notification (LVN_ENDLABELEDIT; no text when Escape cancelled it) and destroys its
// window. Enter ends it with the text and sets the Table's end-by-Enter flag. The
// object belongs to the Table, which may also end the editing by calling `EndEditing`,
// and releases it once `Finished` (the handler of the notification has returned).
// Deleting the object, even from within that handler, ends it without a report.
#pragma once

#include "platform/ui/Edit.h"

#include <cstdint>

class CInPlaceEdit : public ui::EditControl {
public:
    // item, subItem: the cell's row and column; table: the Table's window (the editor's
    // parent); cell: the cell's rectangle in the Table's client coordinates;
    // endedByEnter (may be null): the Table's flag that Enter sets.
    CInPlaceEdit(int32_t item, int32_t subItem, const CString& initialText, ui::Window& table, const ui::RECT& cell,
                 uint8_t* endedByEnter = nullptr);
    ~CInPlaceEdit() override;

    // Makes the window over the cell with the Table's style bits and window id, takes
    // the Table's font and the focus and selects the whole text. False when the window
    // could not be made.
    bool Create(ui::DWORD style, ui::UINT id);
    // Ends the editing as a focus loss does (the Table calls it when a header is tapped).
    void EndEditing(ui::HWND newFocus = ui::HWND());

    int32_t Item() const { return m_item; }
    int32_t SubItem() const { return m_subItem; }
    bool Cancelled() const { return m_escape; }
    // True once the editing is over and the handler of its notification has returned,
    // or when the window could not be made: the Table may then delete the object.
    bool Finished() const { return m_finished; }

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    bool PreTranslateMessage(ui::MSG* msg) override;

private:
    void OnChar(ui::WPARAM wParam, ui::LPARAM lParam);
    void WidenToText();

    ui::RECT m_cell;
    ui::Window& m_table;
    int32_t m_item;
    int32_t m_subItem;
    CString m_initialText;
    bool m_escape = false;
    bool m_ending = false;
    bool m_finished = false;
    uint8_t* m_endedByEnter;
    // While the notification is out: set when the object is deleted meanwhile.
    bool* m_deleted = nullptr;
};
