// `KeyboardDialog`, the modal on-screen alphanumeric keyboard: a read-only text field
// and 63 keys; Caps Lock, Shift and the accent key choose among four character layers;
// OK gives the text back (result 5), Cancel abandons it (0). Typing on a hardware
// keyboard inserts too. The look (fonts, colours, borders, image keys) comes from the
// keyboard look values of the application state.
//
// Callers that want the dialog in one call (the Input control, the input dialog
// command, the print engine) use ShowKeyboardDialog.
#pragma once

#include "controls/ImageKeyButton.h"
#include "controls/InputDialogLook.h"
#include "platform/CString.h"
#include "platform/ui/Dialog.h"

#include <array>
#include <memory>
#include <vector>

class AppState;

class KeyboardDialog : public InputDialogBase {
public:
    // Ids of the field and of the keys that are not character keys.
    static constexpr int kFieldId = 1281;
    static constexpr int kAccentId = 1742;
    static constexpr int kSpaceId = 1280;
    static constexpr int kEnterId = 1292;
    static constexpr int kCapsLockId = 1740;
    static constexpr int kShiftId = 1741;
    static constexpr int kClearId = 1265;
    static constexpr int kBackspaceId = 1273;
    static constexpr int kOkId = 1324;
    static constexpr int kCancelId = 1323;

    explicit KeyboardDialog(ui::HWND parent = ui::HWND());
    ~KeyboardDialog() override;

    // Inputs, set before DoModal.
    CString title;
    bool keepTaskBar = false;
    double widthFactor = 1.0;
    double heightFactor = 1.0;
    int maxLength = 0;        // 0: no limit on insertion
    bool password = false;
    bool enterAllowed = false;
    CString text;             // in: the start text; out after 5: the result
    bool capsLock = false;
    bool shift = false;
    // OK, Cancel, Space, Caps Lock, Shift, Clear, Enter; empty: the built-in caption.
    std::array<CString, 7> captions;

    // The id of the character key that shows `plain` (the upper-case plain caption of
    // the template: "Q", "1", "&&" ...); 0 for none.
    static int CharacterKeyId(const CString& plainCaption);
    // The character a key inserts in a layer (0 for no character key).
    static char16_t LayerCharacter(int keyId, bool accents, bool upper);
    bool IsAccents() const { return m_accents; }

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override;
    bool PreTranslateMessage(ui::MSG* msg) override;

private:
    void ApplyLook();
    void UpdateCaptions();
    void ReadStates();
    void InsertText(const CString& insert);
    void Backspace();
    void Clear();
    void Accept();
    ui::HWND Field() const { return GetDlgItem(kFieldId); }

    bool m_accents = false;
    std::unique_ptr<ui::Window> m_passwordField;
};

struct KeyboardRequest {
    CString title;
    int maxLength = 0;
    bool password = false;
    bool enterAllowed = false;
    bool keepTaskBar = false;
    bool capsLock = false;  // the keyboard's state when it opens
    bool shift = false;
    double widthFactor = 1.0;
    double heightFactor = 1.0;
    std::array<CString, 7> captions;  // OK, Cancel, Space, Caps Lock, Shift, Clear, Enter
};

// Runs the keyboard modally with `text` as start text; on 5 `text` holds the result,
// any other result leaves it unchanged.
int ShowKeyboardDialog(AppState& state, const KeyboardRequest& request, CString& text);
