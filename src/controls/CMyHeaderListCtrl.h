// The Table's header: takes over the list view's header window and paints the column
// titles in the Table's own header colours and font (unless the Table's header back
// colour is "-2", which leaves the system's look). A window class only: it raises no
// events and has no control face.
#pragma once

#include "platform/ui/Header.h"

class CMyListCtrl;

class CMyHeaderListCtrl : public ui::HeaderControl {
public:
    CMyHeaderListCtrl() = default;

    // The Table whose colours and font the header reads.
    void SetOwner(CMyListCtrl* owner) { m_owner = owner; }
    CMyListCtrl* Owner() const { return m_owner; }

    bool OnChildNotify(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result) override;

private:
    // The answer to one custom-draw stage of the header.
    ui::LRESULT CustomDraw(ui::NMCUSTOMDRAW& draw);

    CMyListCtrl* m_owner = nullptr;
};
