// The splash dialog of a project: its picture (from the project's icon module or a
// file), optionally a text over it, shown centred for a fixed time before the first
// page opens; a transparent splash is drawn over a copy of the screen taken just
// before it shows. The dialog ends itself; the UI thread serves nothing else meanwhile.
#pragma once

#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "runtime/ProjectParameters.h"

class AppState;

class SplashDialog : public ui::Dialog {
public:
    SplashDialog(AppState& state, const SplashSettings& settings, ui::HWND parent = ui::HWND());
    ~SplashDialog() override;

    ui::BOOL OnInitDialog() override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    // Called once the splash has been shown and painted, before the wait. Nothing is
    // due then; tests look at the splash here.
    virtual void OnShown() {}

    bool HasPicture() const { return m_picture != nullptr; }
    bool IsTransparent() const { return m_transparent; }

    static constexpr int kDefaultPictureId = 1028;

private:
    void Paint(ui::HDC dc);

    AppState& m_state;
    SplashSettings m_settings;
    ui::HBITMAP m_picture = nullptr;
    int m_pictureWidth = 0;
    int m_pictureHeight = 0;
    bool m_transparent = false;
    ui::COLORREF m_transparentColor = 0;
    ui::HBITMAP m_screenCopy = nullptr;
    ui::HFONT m_font = nullptr;
};

// A bitmap (the caller's, DeleteObject) with the whole screen as it is composed now;
// null when it cannot be taken.
ui::HBITMAP CaptureScreenBitmap();
