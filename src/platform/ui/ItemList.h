// The short forms that the list box and the combo box share: one class sends the item
// messages (add, insert, delete, reset, select, count, texts, data, heights, search)
// through the message numbers of its kind, so both controls, and the page controls
// built on them, reach their items by the same names. Each kind keeps its own names
// beside them where the class library has them (GetText, GetLBText).
#pragma once

#include "platform/ui/Window.h"

#include <cstdint>

namespace ui {

// The message numbers of one kind of item window.
struct ItemListMessages {
    UINT addString;
    UINT insertString;
    UINT deleteString;
    UINT resetContent;
    UINT setCurSel;
    UINT getCurSel;
    UINT getCount;
    UINT getText;
    UINT getTextLen;
    UINT setItemData;
    UINT getItemData;
    UINT setItemHeight;
    UINT getItemHeight;
    UINT findString;
    UINT findStringExact;
    UINT setTopIndex;
    UINT getTopIndex;
};

// LB_* and CB_* (the tables live with their controls).
extern const ItemListMessages kListBoxItemMessages;
extern const ItemListMessages kComboBoxItemMessages;

class ItemListWindow : public Window {
public:
    explicit ItemListWindow(const ItemListMessages& messages) : m_messages(messages) {}

    // Each sends its message, so subclasses and derived classes see it.
    int AddString(const CString& text);
    int InsertString(int index, const CString& text);  // index -1: at the end
    int DeleteString(int index);
    void ResetContent();
    int SetCurSel(int index);  // -1 or out of range clears
    int GetCurSel();
    int GetCount();
    CString GetItemText(int index);  // empty for an index out of range
    int GetItemTextLen(int index);
    int SetItemData(int index, uintptr_t data);
    uintptr_t GetItemData(int index);
    int SetItemHeight(int index, int height);
    int GetItemHeight(int index);
    int FindString(int startAfter, const CString& text);
    int FindStringExact(int startAfter, const CString& text);
    int SetTopIndex(int index);
    int GetTopIndex();

    const ItemListMessages& ItemMessages() const { return m_messages; }

private:
    const ItemListMessages& m_messages;
};

}  // namespace ui
