// What the input dialogs (on-screen keyboard, numeric keypad, date and time dialog)
// share of their look: the fonts of the keyboard look values, the scaling of a dialog's
// items by the caller's factors, the border switch, the image keys laid over the push
// buttons when the key type asks for them, and the dialog base that owns the fonts and
// image keys and paints the background in the look's colour.
#pragma once

#include "controls/ImageKeyButton.h"
#include "platform/CString.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Types.h"

#include <memory>
#include <vector>

class AppState;

// A font of the look: face, size in points (times the height factor, floor taken on
// the product), style code (bold 2 5 6 7, italic 4 5 7 8, underlined 3 6 7 8), at the
// given dots per inch. The caller deletes it.
ui::HFONT CreateInputDialogFont(const CString& face, int size, int style, double heightFactor, int dpi);

// Moves an item of the dialog: left and top times the factors, right and bottom the new
// left and top plus the width and height times the factors, each truncated.
void ScaleDialogItem(ui::HWND dialog, ui::HWND item, double widthFactor, double heightFactor);

// Adds or removes WS_BORDER.
void SetItemBorder(ui::HWND item, bool border);

// Gives an item the look: scaled as ScaleDialogItem does, then the font, then the border.
void FitDialogItem(ui::HWND dialog, ui::HWND item, double widthFactor, double heightFactor, ui::HFONT font,
                   bool border);

// Lays an image key over each of the dialog's keys (in the order given), hiding the key.
// Only for key type 2 and more; the keys take the look values of the application state.
std::vector<std::unique_ptr<CTeclImage>> MakeImageKeys(AppState& state, ui::HWND dialog, const std::vector<int>& keyIds,
                                                       ui::HFONT keyFont);

// The read-only text field of the keyboard and the keypad: its selection, the caret
// placed (with the focus) and scrolled into view, and Backspace (the selection, or the
// character before the caret).
void GetFieldSelection(ui::HWND field, int& start, int& end);
void PlaceFieldCaret(ui::HWND field, int position);
void BackspaceInField(ui::HWND field);

// The base of the three input dialogs: the look's fonts and image keys it owns, the
// background filled with the look's colour (the dialog's own without an application
// state), and the answer of an unattended run.
class InputDialogBase : public ui::Dialog {
public:
    // The dialog's own accept and cancel keys: an unattended run clicks the first (and
    // the second when the dialog refuses its value and stays open).
    InputDialogBase(const ui::DialogTemplate& dialogTemplate, ui::HWND parent, int acceptKeyId, int cancelKeyId);
    ~InputDialogBase() override;

    AppState* appState = nullptr;
    const std::vector<std::unique_ptr<CTeclImage>>& ImageKeys() const { return m_imageKeys; }

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

protected:
    // The image keys go first, then the window, then the fonts; a dialog calls it in its
    // own destructor, while its members still live.
    void ReleaseLook();

    ui::HFONT m_inputFont = nullptr;
    ui::HFONT m_keyFont = nullptr;
    std::vector<std::unique_ptr<CTeclImage>> m_imageKeys;

private:
    int m_acceptKeyId;
    int m_cancelKeyId;
};
