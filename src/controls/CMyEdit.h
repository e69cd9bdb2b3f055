// The Input control (kind 2): the page's edit field. Its input kind (ControlBase's
// valueKind, the column PGDIPT) decides what it holds: 1 text, 2 number, 3 date, 4 time,
// 5 time stamp, 6 terminal code, 7 password, 8 date and time. It filters typed
// characters, corrects the text on every change, checks it when the focus leaves, keeps
// the shown text and the stored value apart for the date and time kinds, and writes its
// value into its bound VAR(n) and LVAR(n) as the user types (type flag number for kind
// 2, text for the others). It raises Click, GetFocus, LoseFocus, the change of its text,
// DoubleClick, KeyPressed and RClick (OnScanned is raised for it by the page), and runs
// the actions bound to keys of it: loaded once, run for the key whose code they carry.
// A key that nothing of the Input used goes on to the page's KeyPressed.
#pragma once

#include "controls/ControlFrame.h"
#include "foundation/CommandArgs.h"
#include "foundation/TimeStamps.h"
#include "pages/ControlBase.h"
#include "platform/ui/Edit.h"

#include <memory>
#include <vector>

// The input kinds (PGDIPT).
enum class InputKind : int32_t {
    Text = 1,
    Number = 2,
    Date = 3,
    Time = 4,
    TimeStamp = 5,
    TerminalCode = 6,
    Password = 7,
    DateTime = 8,
};

class CMyEdit : public ui::EditControl, public ControlBase {
public:
    // The event codes of the Input, in the order of its flags.
    enum EventIndex : size_t { kClick, kGetFocus, kLoseFocus, kChange, kDoubleClick, kKeyPressed, kRightClick, kScanned };

    CMyEdit();
    ~CMyEdit() override;

    // ---- ControlBase ----------------------------------------------------------------------
    ui::Window* GetWindow() override { return GetSafeHwnd() ? static_cast<ui::Window*>(this) : nullptr; }
    void SetAlignment(int32_t code) override;
    void SetBackColor(const CString& color) override;
    void SetBorder(int32_t kind) override;
    void SetEventFlags(const CString& events) override;
    // New font, then the window to its layout rectangle, repainted.
    void Relayout() override;
    void SetValue(const CString& newValue) override;
    CString GetValue() override;
    int32_t CreateControl(ui::HWND parent, int32_t windowId) override;
    void DestroyControl() override;
    void LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context) override;
    bool SetChangeEventEnabled(bool enabled) override;
    void SetReadOnly(bool readOnly) override;
    void SetHintText(const CString& hint) override { m_hintText = hint; }
    void RefreshDisplayedValue() override;
    // The page commands' view (ControlCommandHooks.cpp): reset, limits 49 to 52, hint.
    void ResetToStartState() override;
    void SetClassProperty(int32_t property, const CString& text) override;
    CString GetClassProperty(int32_t property) override;
    bool IsReadOnlyInput() override { return m_readOnly; }

    // ---- The Input's own operations ---------------------------------------------------------
    CString GetHintText() const { return m_hintText; }
    bool IsReadOnly() const { return m_readOnly; }
    // Selects start .. end of the window text; scrolls the caret into view unless noScroll.
    void SetSelection(int32_t start, int32_t end, bool noScroll);
    // The window text as the stored value (the date and time kinds by their patterns),
    // written into the bound variables.
    void StoreTypedValue();
    // Set by the input-dialog command while its dialog edits this Input.
    void SetDialogEdit(bool on) { m_dialogEdit = on; }
    bool IsDialogEdit() const { return m_dialogEdit; }
    InputKind Kind() const { return static_cast<InputKind>(valueKind); }
    bool HasEventFlag(EventIndex index) const { return m_flags.IsSet(index); }
    const CString& StoredValue() const { return m_storedValue; }

    // The key hook of the page and of the Looper (Enter on key-down) and of the Input's
    // own key messages: stores the key as the last key code (KEYPRESSED), raises "X15"
    // and runs the Input's actions bound to the key. True when no action ran, so that
    // the caller raises the page's KeyPressed; false also when the actions closed the
    // page (the Input is gone then: touch nothing).
    bool KeyPressed(int32_t keyCode);
    // Loads the actions bound to keys of this Input once (count -1 until loaded; a
    // failed read shows "Error reading the actions of the page!" and leaves it -1).
    void LoadInputKeyActions();
    // The number of cached key actions, -1 while not loaded.
    int32_t KeyActionCount() const { return m_keyActionCount; }

    // Limits and patterns (set from the definition row, or directly by tests and the
    // property commands).
    struct Settings {
        bool multiLine = false;
        bool allowNegative = true;
        bool autoFill = false;
        CString displayPattern;
        CString valuePattern;
        CString stampPrefix;
        bool hasDecimals = false;
        bool hasMaximumLength = false;
        bool hasMinimum = false;
        bool hasMaximum = false;
        int32_t decimals = 0;
        int32_t maximumLength = 0;
        double minimum = 0;
        double maximum = 0;
        CString defaultValue;  // PGDDFV, taken again by the reset commands
    };
    Settings settings;

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    bool OnChildNotify(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* result) override;

private:
    // After the change corrections of every text change: "X6", then a transparent
    // Input has the page under it drawn again.
    void OnTextChanged();
    // WM_KILLFOCUS: checks, default handling, then (unless a dialog edits the Input)
    // the bound variables and "X3"; nothing of that when no window takes the focus.
    ui::LRESULT OnKillFocus(ui::WPARAM wParam, ui::LPARAM lParam);
    // WM_KEYDOWN / WM_KEYUP as the project's EVN_KEY mode chooses them.
    ui::LRESULT OnKey(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
    // Default handling, then the event when its flag is set and no dialog edits the Input.
    ui::LRESULT DefaultThenRaise(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam, EventIndex event,
                                 const char16_t* traceWord);
    uint8_t TypeFlag() const;
    // The scaled rectangle inside the frame element's insets; in border mode 2 the right
    // and top edges one pixel further in, clear of the frame's line.
    ui::RECT LayoutRect() const override;
    // Whether a typed character is taken; handles the group separator itself.
    bool AcceptCharacter(char16_t character);
    void CorrectChangedText();
    void CheckOnFocusLoss();
    CString LimitNumberText(CString text) const;
    void SetWindowTextKeepingSelection(const CString& newText);
    // Sets the window text and runs the change handling for it: the layer reflects the
    // edit's change notification to this object only while no other notification of
    // the edit is being handled, so inside one the handling runs from here.
    void SetTextAndHandleChange(const CString& newText);
    void HandleChange();

    EventFlags<8> m_flags{{u"X1", u"X2", u"X3", u"X6", u"X7", u"X15", u"X18", u"S_(6)"}};
    // The per-key action cache (-1 until loaded).
    int32_t m_keyActionCount = -1;
    std::vector<int32_t> m_keyCodes;
    std::vector<int32_t> m_commandCodes;
    std::vector<CommandArgs> m_keyActions;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int m_notificationDepth = 0;  // notifications of this edit being handled
    // The window text the change handling last ran for: the edit reports a change for
    // every text it is given, also for the text it shows already, and only a real change
    // of the text is handled (an X6 that sets the value it was given would run again).
    CString m_changeHandledText;
    uint64_t m_changesHandled = 0;  // changes HandleChange took up, nested ones included
    bool m_dialogEdit = false;
    bool m_readOnly = false;
    CString m_storedValue;
    CString m_hintText;
    TimeStampCounter m_stampCounter;
};
