// The control container: the controls of one page, or of one item page of a Looper. It
// builds them from the definition rows through the control factory, owns them, finds
// them by id, by id and type, by name and inside the Loopers' item pages, reads and
// sets their values and properties by id, repaints them, stops their blinking and
// gives item pages windows and takes them away again.
#pragma once

#include "pages/ControlBase.h"
#include "platform/CString.h"
#include "platform/ui/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class AppState;
class CMyFormDlg;
class Query;
struct ControlDefinitionRow;

// What a Looper control offers the container that holds it: its item pages (one
// container each). The accessors wait while the Looper is still filling.
class LooperItems {
public:
    virtual ~LooperItems() = default;
    virtual ControlContainer* GetCurrentItem() = 0;        // null when none is current
    virtual ControlContainer* GetItem(int32_t index) = 0;  // from 0; null out of range
    virtual int32_t GetCurrentIndex() = 0;                 // -1 none
    virtual int32_t GetItemPageCount() = 0;
    // Visible-range markers to -1, item pages laid out again.
    virtual void RelayoutItems() = 0;
};

// A Table or Looper that fills itself in the background.
class BackgroundFilling {
public:
    virtual ~BackgroundFilling() = default;
    // Sets the stop-filling flag and waits until the filling has ended.
    virtual void StopFillingAndWait() = 0;
};

// A Table as a data loop walks it (the page's answer to the loop over Table rows).
class TableRowAccess {
public:
    virtual ~TableRowAccess() = default;
    // Waits until the filling has ended; the rows stored, a blank and a totals row
    // included, and whether those two follow the data rows.
    virtual int32_t GetRowsAfterFilling(bool& hasTotals) = 0;
    // Selects a row: its cells go into the variables bound to the columns at once, the
    // list view follows through posted messages. -1 selects none.
    virtual int32_t SelectRow(int32_t row) = 0;
};

// A control with a selected entry: List, Combo, Radio, Table, Looper.
class SelectableControl {
public:
    virtual ~SelectableControl() = default;
    virtual int32_t GetSelectedIndex() = 0;  // from 0; -1 nothing selected
};

// A control whose keyboard focus lies on windows of a group rather than on one window
// of its own (the radio group and its buttons): the page's focus moves ask it whether
// it has the focus and hand the focus to it.
class FocusGroup {
public:
    virtual ~FocusGroup() = default;
    virtual bool HasFocus() const = 0;  // one of its windows has the keyboard focus
    virtual void SetFocus() = 0;        // the focus to its first window, when it has one
};

// Window ids handed to item pages run from 10000 to 59999 and then start again.
constexpr int32_t kFirstItemWindowId = 10000;
constexpr int32_t kLastItemWindowId = 59999;
// Window ids of a page's controls start here, one per built control.
constexpr int32_t kFirstPageWindowId = 1000;

class ControlContainer {
public:
    explicit ControlContainer(AppState* state) : appState(state) {}
    virtual ~ControlContainer();
    ControlContainer(const ControlContainer&) = delete;
    ControlContainer& operator=(const ControlContainer&) = delete;

    // Builds the controls of the page's definition rows with the given parent id.
    // Queries given by the caller must have been run by ReadControlDefinitionRows; null
    // ones are made and run here. Empty text on success, else the read error (nothing
    // built).
    CString BuildControls(CMyFormDlg* page, int32_t parentId, ui::HWND parentWindow, bool createWindows,
                          Query* counts, Query* rows);
    // The definition rows of one parent as read once, for building the same controls many
    // times (the item pages of a Looper) without reading and converting the rows again.
    struct Layout {
        std::vector<ControlDefinitionRow> rows;  // in focus order
        size_t controlCount = 0;                 // controls of the known types
    };
    // The layout of two queries run by ReadControlDefinitionRows.
    static std::shared_ptr<const Layout> ReadLayout(Query& counts, Query& rows);
    // Builds the controls of a layout read before, as BuildControls does.
    void BuildControls(CMyFormDlg* page, ui::HWND parentWindow, bool createWindows, const Layout& layout);
    void ReleaseControls();
    void DestroyControls();
    // Gives every control a window at the offset, with window ids from the counter.
    void CreateControlsAt(int32_t offsetX, int32_t offsetY, int32_t& windowIdCounter);
    void RelayoutControls();

    // ---- Finding ----------------------------------------------------------------------------
    ControlBase* FindControlById(int32_t id);
    ControlBase* FindControlByIdAndType(int32_t id, int32_t controlType);
    ControlBase* FindControlInLooperItem(int32_t id, int32_t itemIndex);
    ControlBase* FindDrawControlById(int32_t id);
    int32_t FindControlIdByName(const CString& name);
    // The first control of this container's own list with the id (no Looper search).
    ControlBase* FindOwnControl(int32_t id) const;
    // Every control of this container's own list with the id, in the list's order.
    const std::vector<ControlBase*>& OwnControlsWithId(int32_t id) const;

    // ---- Access by id (a text id is read with StringToInt) -------------------------------
    ui::Window* GetControlWindowById(int32_t id);
    ui::HWND GetControlHandleById(int32_t id);
    int32_t GetControlValueKindById(int32_t id);
    CString GetControlValueById(int32_t id);
    CString GetControlValueById(const CString& id);
    CString GetControlValueForSqlById(int32_t id);
    void SetControlValueById(int32_t id, const CString& text);
    void SetControlPropertyById(int32_t id, int32_t property, const CString& text);
    // The property change of SetControlPropertyById on a control already found.
    void ApplyControlProperty(ControlBase& control, int32_t property, const CString& text);

    void RepaintControls(int32_t id, bool all);
    void StopBlinkingControls();
    // Stops the background filling of every Table and Looper and waits for each.
    void StopFillingControls();

    // ---- Contents ----------------------------------------------------------------------------
    const std::vector<ControlBase*>& Controls() const
    {
        CheckThread();
        return controls;
    }
    const std::vector<std::unique_ptr<ControlBase>>& ControlsOfType(int32_t controlType) const;
    const std::vector<int32_t>& FocusOrder() const { return focusOrder; }
    // Each Looper of the container with its item pages.
    void ForEachLooper(const std::function<void(ControlBase&, LooperItems&)>& visit) const;

    AppState* appState = nullptr;
    LooperItems* ownerLooper = nullptr;
    ui::HWND parentWindow;
    CMyFormDlg* page = nullptr;
    bool createWindows = false;

private:
    // The controls are the page's thread's: the thread checks hear of a touch from another.
    void CheckThread() const;
    // A build: the lists emptied and sized for `total` controls, then one control a row.
    struct BuildState {
        int32_t windowId = kFirstPageWindowId;
        ControlBase* lastShape = nullptr;
    };
    void BeginBuild(size_t total);
    void AddControlFromRow(const ControlDefinitionRow& row, BuildState& state);
    // Enters a control just built into the indexes; the first control of a name (in lower
    // case) and of an id among the Draw controls stays the one found.
    void IndexControl(ControlBase& control, int32_t controlType);
    void ClearIndexes();

    std::vector<ControlBase*> controls;
    std::array<std::vector<std::unique_ptr<ControlBase>>, kLastControlType + 1> typed;  // index = type code
    std::vector<int32_t> focusOrder;
    // The controls of `controls` by id, by id and type and by name, so that a reference
    // (CTRL(n), DYN_CTRL(name)) costs the same on a page of ten controls and of 50,000.
    std::unordered_map<int32_t, std::vector<ControlBase*>> m_byId;
    std::unordered_map<int32_t, ControlBase*> m_drawById;  // the Draw controls (row type 7)
    std::unordered_map<CString, int32_t> m_idByName;
};

// True for the types that take part in focus moves: 2, 3, 4, 5, 6, 8, 9 and 14.
bool TakesPartInFocusOrder(int32_t controlType);
