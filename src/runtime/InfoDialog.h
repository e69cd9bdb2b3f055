// The info dialog of the launcher: a small modal window with the product picture (bitmap
// 150 of the program), the version text and three free lines from QClient.ini in the
// working folder. It reads nothing else and changes nothing. Its paint draws the texts of
// all static controls, hidden ones included, on white.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Dialog.h"

// What the dialog takes from the application state.
struct InfoDialogState {
    CString workingFolder;  // device path of the folder holding QClient.ini
};

class InfoDialog : public ui::Dialog {
public:
    explicit InfoDialog(ui::HWND parent = ui::HWND());
    ~InfoDialog() override;

    // Set by the caller before DoModal; may be null (no labels then).
    const InfoDialogState* appState = nullptr;

    ui::BOOL OnInitDialog() override;
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

    static constexpr int kOkButtonId = 1163;
    static constexpr int kVersionId = 1048;
    static constexpr int kLabelIds[3] = {1038, 1039, 1040};
    // Where the picture control lies in the dialog (it has no id of its own).
    static constexpr ui::RECT kPictureRect{10, 10, 146, 54};

private:
    void CreateControls();
    void OnPaint();

    ui::HBITMAP m_picture = nullptr;  // shown by the picture control, owned here
};
