// The item short forms of the list box and the combo box, sent by message number.
#include "platform/ui/ItemList.h"

#include "platform/ui/ComboBox.h"

#include <algorithm>
#include <string>

namespace ui {

// Turns item calls on a list box or a combo box into window messages, so one set of methods serves
// both controls. Each method takes its message number from m_messages, sends it with the arguments
// packed into wParam and lParam, and narrows the reply to its own return type. The methods here
// keep no copy of the items: the control that answers holds them. The two tables list their
// numbers in the same order, and a swapped entry would still compile but send the wrong message.
const ItemListMessages kListBoxItemMessages{
    LB_ADDSTRING,  LB_INSERTSTRING,  LB_DELETESTRING,   LB_RESETCONTENT,   LB_SETCURSEL,  LB_GETCURSEL,
    LB_GETCOUNT,   LB_GETTEXT,       LB_GETTEXTLEN,     LB_SETITEMDATA,    LB_GETITEMDATA, LB_SETITEMHEIGHT,
    LB_GETITEMHEIGHT, LB_FINDSTRING, LB_FINDSTRINGEXACT, LB_SETTOPINDEX,   LB_GETTOPINDEX,
};

const ItemListMessages kComboBoxItemMessages{
    CB_ADDSTRING,  CB_INSERTSTRING,  CB_DELETESTRING,   CB_RESETCONTENT,   CB_SETCURSEL,  CB_GETCURSEL,
    CB_GETCOUNT,   CB_GETLBTEXT,     CB_GETLBTEXTLEN,   CB_SETITEMDATA,    CB_GETITEMDATA, CB_SETITEMHEIGHT,
    CB_GETITEMHEIGHT, CB_FINDSTRING, CB_FINDSTRINGEXACT, CB_SETTOPINDEX,   CB_GETTOPINDEX,
};

namespace {

// Passes the address of the text's own characters, not a copy. That is enough because SendMessage
// returns only after the message is handled; a posted message could outlive the text.
LPARAM TextParam(const CString& text)
{
    return reinterpret_cast<LPARAM>(text.GetString());
}

}  // namespace

int ItemListWindow::AddString(const CString& text)
{
    return static_cast<int>(SendMessage(m_messages.addString, 0, TextParam(text)));
}

int ItemListWindow::InsertString(int index, const CString& text)
{
    return static_cast<int>(SendMessage(m_messages.insertString, static_cast<WPARAM>(index), TextParam(text)));
}

int ItemListWindow::DeleteString(int index)
{
    return static_cast<int>(SendMessage(m_messages.deleteString, static_cast<WPARAM>(index)));
}

void ItemListWindow::ResetContent()
{
    SendMessage(m_messages.resetContent);
}

int ItemListWindow::SetCurSel(int index)
{
    // An index of -1 wraps to the largest WPARAM value, so the receiver has to narrow it to a
    // signed int to see -1 again.
    return static_cast<int>(SendMessage(m_messages.setCurSel, static_cast<WPARAM>(index)));
}

int ItemListWindow::GetCurSel()
{
    return static_cast<int>(SendMessage(m_messages.getCurSel));
}

int ItemListWindow::GetCount()
{
    return static_cast<int>(SendMessage(m_messages.getCount));
}

// Asks for the length first, then has the control fill a buffer of that size; a negative reply to
// either message gives an empty string.
CString ItemListWindow::GetItemText(int index)
{
    const int length = GetItemTextLen(index);
    if (length < 0)
        return CString();
    // The message carries no buffer size, so the buffer needs room for the terminator too: a text
    // of 3 units gets 4.
    std::u16string buffer(static_cast<size_t>(length) + 1, u'\0');
    const auto copied =
        SendMessage(m_messages.getText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    if (copied < 0)
        return CString();
    // The smaller count wins, so a reply of 4 for a length of 3 still yields 3 units.
    return CString(buffer.data(), static_cast<int>(std::min<LRESULT>(copied, length)));
}

int ItemListWindow::GetItemTextLen(int index)
{
    return static_cast<int>(SendMessage(m_messages.getTextLen, static_cast<WPARAM>(index)));
}

int ItemListWindow::SetItemData(int index, uintptr_t data)
{
    return static_cast<int>(
        SendMessage(m_messages.setItemData, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}

uintptr_t ItemListWindow::GetItemData(int index)
{
    // A reply of -1 comes out as the largest uintptr_t, just like stored data with all bits set.
    return static_cast<uintptr_t>(SendMessage(m_messages.getItemData, static_cast<WPARAM>(index)));
}

int ItemListWindow::SetItemHeight(int index, int height)
{
    return static_cast<int>(SendMessage(m_messages.setItemHeight, static_cast<WPARAM>(index), height));
}

int ItemListWindow::GetItemHeight(int index)
{
    return static_cast<int>(SendMessage(m_messages.getItemHeight, static_cast<WPARAM>(index)));
}

int ItemListWindow::FindString(int startAfter, const CString& text)
{
    return static_cast<int>(SendMessage(m_messages.findString, static_cast<WPARAM>(startAfter), TextParam(text)));
}

int ItemListWindow::FindStringExact(int startAfter, const CString& text)
{
    return static_cast<int>(
        SendMessage(m_messages.findStringExact, static_cast<WPARAM>(startAfter), TextParam(text)));
}

int ItemListWindow::SetTopIndex(int index)
{
    return static_cast<int>(SendMessage(m_messages.setTopIndex, static_cast<WPARAM>(index)));
}

int ItemListWindow::GetTopIndex()
{
    return static_cast<int>(SendMessage(m_messages.getTopIndex));
}

}  // namespace ui
