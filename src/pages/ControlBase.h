// The control interface of a page: the 25 operations every control class carries and
// the state all controls share (texts, value, the rectangle for both screen
// orientations, colours, font, bindings to the page's record and to variables, refresh
// flags, the colour blink). The page, its control container and loader, the property
// commands and reference assignment reach every control through this class alone.
//
// A control class derives from the window class it wraps and from `ControlBase`; the
// window-less ones (radio group, shape) from `ControlBase` only. The defaults here
// work on the window that `GetWindow` names, so a class overrides what it does apart.
#pragma once

#include "platform/CString.h"
#include "platform/Threads.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Window.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class AppState;
class CMyFormDlg;
class ControlContainer;
struct ControlDefinitionRow;
struct ControlLoadContext;

// The type code of a control, the project column PGDTIP.
enum class ControlType : int32_t {
    Label = 1,
    Input = 2,
    Check = 3,
    Radio = 4,
    Button = 5,
    Combo = 6,
    Draw = 7,
    List = 8,
    Table = 9,
    Shape = 10,
    Image = 11,
    Chart = 12,
    Looper = 13,
    BoundLabel = 14,  // a Label with a value, a binding and a place in the focus order
};
constexpr int32_t kFirstControlType = 1;
constexpr int32_t kLastControlType = 14;
constexpr bool IsControlType(int32_t code) { return code >= kFirstControlType && code <= kLastControlType; }

// A rectangle in design units (right and bottom exclusive).
struct DesignRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class ControlBase {
public:
    ControlBase();
    // Controls are owned through this interface (the container's typed arrays hold them
    // as `std::unique_ptr<ControlBase>`), so the destructor is virtual. It stops a blink
    // thread and waits for it.
    virtual ~ControlBase();
    ControlBase(const ControlBase&) = delete;
    ControlBase& operator=(const ControlBase&) = delete;

    // ---- The 25 operations --------------------------------------------------------------
    // 1. Shows or hides the window (nothing without one).
    virtual void Show(bool show);
    // 2. A font from fontName, the size of the page's orientation and fontStyle, sent to
    //    the window; the previous font is deleted.
    virtual void RecreateGdiObjects();
    // 3. Stores `alignment` (1 left, 2 centre, 3 right).
    virtual void SetAlignment(int32_t code);
    // 4. Stores `foreColor`; with a window, invalidates a transparent control or marks
    //    it changed.
    virtual void SetForeColor(const CString& color);
    // 5. Stores `backColor` and rebuilds the background brush (none for -1, the button
    //    face for -2, else a solid brush), then as SetForeColor.
    virtual void SetBackColor(const CString& color);
    // 6. Stores `borderKind`; with a window, kind 1 adds the window border, others remove it.
    virtual void SetBorder(int32_t kind);
    // 7. Stores `enabled` and enables or disables the window.
    virtual void Enable(bool enable);
    // 8. The control's event codes with actions, separated by U+0002 (PGDEVN).
    virtual void SetEventFlags(const CString& events);
    // 9. The window, or null.
    virtual ui::Window* GetWindow() { return nullptr; }
    // 10. With a window: new font, the scaled rectangle plus the item offset, repainted.
    virtual void Relayout();
    // 11., 12. The value. The default stores it and shows it as the text.
    virtual void SetValue(const CString& newValue);
    virtual CString GetValue();
    // 13., 14. The shown text: `text` while there is no window, else the window's text.
    virtual void SetText(const CString& newText);
    virtual CString GetText();
    // 15.-18. The rectangle of the current orientation in design units.
    virtual void SetLeft(int32_t x);
    virtual void SetTop(int32_t y);
    virtual void SetWidth(int32_t width);
    virtual void SetHeight(int32_t height);
    // 19.-22.
    virtual int32_t GetLeft();
    virtual int32_t GetTop();
    virtual int32_t GetWidth();
    virtual int32_t GetHeight();
    // 23. Number of entries of a list-like control; 0 for the others.
    virtual int32_t GetItemCount() { return 0; }
    // 24. Makes the window as a child of the parent (only Relayout when it exists).
    //     Nonzero on success.
    virtual int32_t CreateControl(ui::HWND parent, int32_t windowId);
    // 25. Destroys the window and what was made for it; nothing without a window.
    virtual void DestroyControl();

    // ---- What the loader hands a class beyond the shared fields ---------------------------
    // The class reads the settings of its own columns from the definition row. Called by
    // the loader at the start of the type-specific part.
    virtual void LoadClassSettings(const ControlDefinitionRow& row, const ControlLoadContext& context);
    // Called by the container once the loader has applied the whole row (and made the
    // window when the page builds them): work that needs the loaded value.
    virtual void LoadFinished() {}
    // The class's flag of the value-change event X6; the loader clears it while a row is
    // applied ("quiet") and restores it at the end. Returns the flag it had.
    virtual bool SetChangeEventEnabled(bool enabled);
    // Refills the entries from fixed values or SQL (List, Combo, Radio); error text.
    virtual CString FillItems(int32_t first, int32_t second);
    // The page refresh's fill of a data control: the Table reads its rows and the
    // Looper its item pages with the fill option; every other class refills its entries
    // (FillItems with the two values; the Chart its series). Error text, empty on success.
    virtual CString RefreshContent(int32_t /*fillOption*/, int32_t first, int32_t second)
    {
        return FillItems(first, second);
    }
    // Selects entry n counted from 1 of a list-like control, 0 for none: a List, Combo or
    // Radio its item, a Check its state (n), a Table row n - 1 and a Looper item n - 1
    // (waiting while they fill). The other classes ignore it.
    virtual void SelectEntry(int32_t /*position*/) {}
    // Input: read-only state, hint text, automatic date and time.
    virtual void SetReadOnly(bool readOnly);
    virtual void SetHintText(const CString& hint);
    virtual void RefreshDisplayedValue() {}
    // A class with a blink of its own would handle Blink here and return true. Every
    // class blinks through the shared blink thread (Radio and Shape by their own
    // SetBackColor), so none overrides it.
    virtual bool OwnBlink(bool, const CString&, const CString&, int32_t, int32_t) { return false; }
    // A property of the property commands that only the class knows (18 the Image's
    // picture, 49 to 52 the Input's limits); others ignore it.
    virtual void SetClassProperty(int32_t, const CString&) {}
    // After the container repainted the control: a Table handles its pending list
    // messages, a Shape repaints its area of the page, a Radio redraws its buttons.
    virtual void AfterRepaint() {}
    // ---- What the page commands ask of a class (the defaults do nothing) -----------------
    // Back to the start state (the reset commands 2 and 42): an Input takes its default
    // value again, a Combo, List or Radio selects nothing, a Check is unchecked, a Table
    // loses its rows (its bound variables follow), a Looper its items.
    virtual void ResetToStartState() {}
    // Table and Looper: sets the stop-filling request and returns at once (action 432).
    virtual void RequestStopFilling() {}
    // Draw: fills the rectangle (pixels) with the back colour; all four 0 clear the whole
    // drawing (action 14).
    virtual void ClearDrawArea(int32_t /*x*/, int32_t /*y*/, int32_t /*width*/, int32_t /*height*/) {}
    // The read side of SetClassProperty (14 the Input's hint, 18 the Image's picture, 49
    // to 52 the Input's limits); empty where the class keeps no such property.
    virtual CString GetClassProperty(int32_t /*property*/) { return CString(); }
    // Input: whether it is read-only (property 2 reads "3" then).
    virtual bool IsReadOnlyInput() { return false; }
    // Table: the stored cells of a column (from 1), row by row, once its filling has
    // ended (the sum of a column); none for other classes.
    virtual std::vector<CString> GetColumnCells(int32_t /*column*/) { return {}; }
    // The frame element (border mode 2): a page shape element tells the control it
    // frames, from the control's pixel size, the insets that keep the control's content
    // inside the frame and, for a rectangle, which sides it draws (left, top, right,
    // bottom; "1" drawn). Other controls are no frame: no insets, all sides.
    struct FrameShape {
        int32_t insetX = 0;
        int32_t insetY = 0;
        bool rectangle = false;
        CString sides = u"1111";
    };
    virtual FrameShape DescribeAsFrame(int32_t /*framedWidth*/, int32_t /*framedHeight*/) const { return {}; }
    // The frame insets of a control of border mode 2 with a frame element (and the
    // frame's sides), for the scaled rectangle of the current orientation; none otherwise.
    FrameShape GetFrameInsets() const
    {
        if (borderKind != 2 || captionShape == nullptr)
            return FrameShape{};
        const ui::RECT rect = ScaledRect();
        return captionShape->DescribeAsFrame(rect.right - rect.left, rect.bottom - rect.top);
    }
    // The window id the loader hands the class.
    void SetWindowId(int32_t windowId) { m_windowId = windowId; }
    int32_t GetWindowId() const { return m_windowId; }

    // ---- Shared operations ------------------------------------------------------------------
    // Stores `visible`; shows the window when visible and on plane 0 or the current plane.
    void SetVisible(bool show);
    // Invalidates the window (erasing) and the control's area on the container's window.
    void Invalidate();
    // Invalidates, with erasing, the area the control covers on its container's window:
    // its window's rectangle there; a control without a window (a Shape) its own.
    virtual void InvalidatePageArea();
    // The same for the control and its caption shape, the frame around it: what a
    // property change repaints, so that the page shows it at once.
    void InvalidatePageAreaWithFrame();
    void SetFont(const CString& face, int32_t size0, int32_t size1, int32_t style);
    // The refresh command's reset: value reload, and for kind 1 (kind 3 only while
    // empty) the entries' reload with the two refresh options (each set when 1): the
    // copy-from-previous-item flag and the second option.
    void ResetRefreshState(bool resetValue, int32_t kind, int32_t copyFromPrevious, int32_t secondOption = 0);
    // The value as SQL text: apostrophes doubled; a numeric control's empty value is "0"
    // and never quoted; otherwise in single quotes when asked.
    CString GetValueForSql(bool quote);
    // The colour blink: Radio and Shape have their own; others run BlinkThread.
    void Blink(bool on, const CString& color1, const CString& color2, int32_t interval, int32_t count);
    // True when the event list set by SetEventFlags names the code (case ignored).
    bool HasEvent(const CString& code) const;
    // The scaled rectangle of the current orientation plus the item offset, in pixels.
    ui::RECT ScaledRect() const;
    // The rectangle the class gives its window, in pixels: the scaled rectangle, or for
    // a class that sits inside a frame element that rectangle shrunk by the frame's insets.
    virtual ui::RECT LayoutRect() const { return ScaledRect(); }
    // The current orientation of the page (0 without one).
    int Orientation() const;
    // Whether the window should be visible now: `visible` and on plane 0 or the page's plane.
    bool ShowsOnCurrentPlane() const;
    // Marks the control changed on its page.
    void MarkChanged();
    // The solid background brush of `backColor` (null for a transparent control).
    ui::HBRUSH BackgroundBrush() const { return m_backBrush; }
    // The stored background brush itself: the page's colour handlers put a transparent
    // control's cut-out brush there (the control deletes what it holds).
    ui::HBRUSH* BackgroundBrushSlot() { return &m_backBrush; }
    // Stops the blink thread and waits for it (serving the colour changes it sends).
    void StopBlinkAndWait();

    // ---- Shared state -------------------------------------------------------------------------
    CString text;
    CString value;
    AppState* appState = nullptr;
    int16_t plane = 0;
    CMyFormDlg* page = nullptr;
    ControlContainer* container = nullptr;
    std::array<DesignRect, 2> designRect{};
    int32_t itemOffsetX = 0;
    int32_t itemOffsetY = 0;
    CString name;
    int32_t id = 0;
    bool visible = true;
    CString tagText;
    bool enabled = true;
    int32_t borderKind = 0;
    ControlBase* captionShape = nullptr;
    bool isCaptionShape = false;  // a Shape that frames another control (loader sets it)
    CString backColor = u"255255255";
    CString foreColor = u"000000000";
    int32_t alignment = 1;
    std::array<CString, 2> blinkColors;
    int32_t blinkInterval = 0;
    int32_t blinkCount = -1;
    std::atomic<bool> blinkStop{false};
    std::atomic<bool> blinkRunning{false};
    std::atomic<bool> blinkRestart{false};
    int32_t valueKind = 1;
    bool mandatory = false;
    int32_t type = 0;
    bool valueLoaded = true;
    bool contentLoaded = true;
    // The first refresh option: a list-like control on a Looper item page takes its
    // entries from the same control of the item before; a Looper refreshes the
    // data-bound controls of each new item page.
    bool copyPreviousItemContent = false;
    // The second refresh option: a Looper hands it to the controls of each new item page
    // as their first option.
    bool secondRefreshOption = false;
    CString fontName;
    std::array<int32_t, 2> fontSize{};
    int32_t fontStyle = 0;
    CString valueExpression;
    int32_t boundGlobalVariable = -1;
    int32_t boundPageVariable = -1;
    CString saveField;
    CString saveTable;
    CString columnMask;
    int32_t columnType = -1;
    CString displayField;
    CString lookupField;
    CString sourceTable;

protected:
    // Makes the class's window at `rect` (pixels, in the parent's client coordinates).
    // The default makes none and fails; window classes override it.
    virtual bool CreateWindowAt(ui::HWND parent, const ui::RECT& rect, ui::DWORD style, int32_t windowId);
    // Stores the blink settings' colour; the blink thread calls it. Default SetBackColor.
    virtual void BlinkColor(const CString& color) { SetBackColor(color); }

private:
    void BlinkThread(std::stop_token stop);
    // After a position or size setter: one side (0 left, 1 top) or size (2 width, 3
    // height) of the window takes its place in LayoutRect, the rest stays as it is.
    void PlaceWindowSide(int side);

    std::mutex m_blinkLock;           // guards the blink settings the thread reads
    CString m_blinkKeptColor;         // the background colour before the blink
    CString m_events;                 // PGDEVN as given
    bool m_changeEventEnabled = false;
    int32_t m_windowId = 0;
    ui::HFONT m_font = nullptr;
    ui::HBRUSH m_backBrush = nullptr;
    platform::Thread m_blinkThread;
    ui::HWND m_blinkPageWindow;  // the page's window as the blink thread sends to it
};

// A colour text as the background colour reads it: every negative value is transparent.
bool IsTransparentColor(const CString& color);
