// The compositor and the two display back-ends. Composition reads each top-level
// surface under its own lock and never waits for one that is being painted: such a
// surface is taken at the next composition. An unattended headless run tells of each
// top-level window as it opens (message boxes tell of themselves, in MessageBox.cpp).
// The panel shows the composed screen turned as the display's orientation says; the
// window back-end shows the panel and turns the points of the mouse back.
#include "platform/ui/Display.h"

#include "platform/ui/GdiInternal.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"

#include <QCloseEvent>
#include <QIcon>
#include <QPixmap>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QStyleHints>
#include <QTimer>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ui {
namespace {

class ScreenWindow;

std::atomic<bool> g_started{false};
std::atomic<DisplayBackEnd> g_backEnd{DisplayBackEnd::Headless};
// The window of the window back-end. Made and deleted on the main thread; any thread
// that changes the screen asks it for an update, so the pointer is read and posted to
// under g_windowLock, and the window is deleted only once no thread can reach it.
std::mutex g_windowLock;
std::atomic<ScreenWindow*> g_window{nullptr};
std::atomic<bool> g_updatePending{false};
QGuiApplication* g_application = nullptr;  // made by StartDisplay, ended by StopDisplay
std::atomic<bool> g_unattended{false};
// How far the panel's picture is turned from the screen, counter-clockwise: 0, 90, 180
// or 270 degrees.
std::atomic<int> g_turn{0};
// What the host's close request does (main thread only).
std::function<void()> g_hostClose;
// The host window's icon, each size a top-level window last gave it, for a window made later.
std::mutex g_iconLock;
std::vector<QImage> g_hostIcon;

// The panel's size for a screen of the profile's size.
QSize PanelSize(const ScreenProfile& profile, int turn)
{
    return turn == 90 || turn == 270 ? QSize(profile.height, profile.width) : QSize(profile.width, profile.height);
}

// Unattended runs: the top-level windows already told of, or that tell of themselves,
// for as long as they exist (window lock held).
std::vector<HWND>& ToldWindows()
{
    static std::vector<HWND> windows;
    return windows;
}

// Writes the title of each top-level window that has become visible since the last
// look, bottom to top, one line each.
void TellOpenedWindows()
{
    std::string told;
    {
        detail::Guard guard(detail::WindowLock());
        std::vector<HWND>& known = ToldWindows();
        std::erase_if(known, [](HWND hwnd) { return detail::Find(hwnd) == nullptr; });
        const auto& tops = detail::Desktop().children;
        for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
            const detail::WindowRecord* r = detail::Find(*it);
            if (!r || !(r->style & WS_VISIBLE) || std::find(known.begin(), known.end(), *it) != known.end())
                continue;
            known.push_back(*it);
            told += "window \"" + r->text.ToUtf8() + "\"\n";
        }
    }
    if (!told.empty())
        std::fputs(told.c_str(), stderr);
}

// The screen picture of `area` (screen coordinates; the whole screen when null). A
// smaller area copies only the part of each surface that falls into it; an area
// outside the screen gives a null image.
QImage Compose(QRect area = QRect())
{
    struct Layer {
        std::shared_ptr<detail::Surface> surface;
        RECT rect;
    };
    std::vector<Layer> layers;
    ScreenProfile profile;
    {
        detail::Guard guard(detail::WindowLock());
        profile = GetScreenProfile();
        const auto& tops = detail::Desktop().children;
        for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
            detail::WindowRecord* r = detail::Find(*it);
            if (r && (r->style & WS_VISIBLE) && r->surface)
                layers.push_back(Layer{r->surface, r->rect});
        }
    }
    const QRect whole(0, 0, profile.width, profile.height);
    area = area.isNull() ? whole : area.intersected(whole);
    if (area.isEmpty())
        return QImage();
    QImage screen(area.size(), QImage::Format_RGB32);
    screen.fill(detail::ToColor(GetSysColor(COLOR_BACKGROUND)));
    QPainter painter(&screen);
    for (const Layer& layer : layers) {
        const QPoint origin(layer.rect.left, layer.rect.top);
        // The part of the surface inside the area, in the surface's own coordinates.
        const QRect source =
            QRect(0, 0, layer.rect.Width(), layer.rect.Height()).intersected(area.translated(-origin));
        if (source.isEmpty())
            continue;
        std::unique_lock<std::recursive_mutex> lock(layer.surface->mutex, std::try_to_lock);
        if (!lock.owns_lock()) {
            detail::ScreenChanged();
            continue;
        }
        painter.drawImage(origin + source.topLeft() - area.topLeft(), layer.surface->image, source);
    }
    return screen;
}

// What the panel shows: the composed screen, turned.
QImage PanelPicture()
{
    const int turn = g_turn.load();
    const QImage screen = Compose();
    if (turn == 0 || screen.isNull())
        return screen;
    // A negative angle turns an image counter-clockwise (y grows downwards).
    return screen.transformed(QTransform().rotate(-turn));
}

// The device's virtual key of a host key, 0 for keys the device has none of. Letters
// and digits are their keys; the other characters are the keys that give them on the
// device's (US) keyboard, Shift up or down; the keypad's keys are keypad keys while Num
// Lock is on, and the moving keys they give without it.
UINT VirtualKeyOf(const QKeyEvent& event)
{
    const int key = event.key();
    if (event.modifiers() & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return VK_NUMPAD0 + static_cast<UINT>(key - Qt::Key_0);
        switch (key) {
        case Qt::Key_Asterisk: return VK_MULTIPLY;
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Minus: return VK_SUBTRACT;
        case Qt::Key_Period:
        case Qt::Key_Comma: return VK_DECIMAL;
        case Qt::Key_Slash: return VK_DIVIDE;
        default: break;  // Enter and the moving keys are the main keys
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Clear: return VK_CLEAR;  // the keypad's 5 without Num Lock
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_Meta:
    case Qt::Key_Super_L: return VK_LWIN;
    // The digit keys with Shift.
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    // The punctuation keys, without and with Shift.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Period:
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Slash:
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return VK_OEM_7;
    default: return 0;
    }
}

// The device's key for a host key: its virtual key when the key gives its text on the
// device too (or gives no text, or comes with Control or Alt), else 0 - a character that
// the host's layout (or a Caps Lock the device did not see) gives travels as itself, so
// it is never mistyped.
UINT DeviceKeyOf(const QKeyEvent& event)
{
    const UINT vk = VirtualKeyOf(event);
    const QString text = event.text();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (vk == 0 || text.size() != 1 || text[0].unicode() < 0x20 ||
        (modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        return vk;
    bool shift = (modifiers & Qt::ShiftModifier) != 0;
    if (vk >= 'A' && vk <= 'Z' && (GetAsyncKeyState(static_cast<int>(VK_CAPITAL)) & 0x01))
        shift = !shift;  // the device's Caps Lock turns the letters
    const char16_t given = KeyCharacter(vk, shift);
    return given == 0 || given == text[0].unicode() ? vk : 0;
}

// The window back-end: shows the composed screen; the mouse acts as the stylus.
class ScreenWindow final : public QRasterWindow {
public:
    ScreenWindow()
    {
        m_hold.setSingleShot(true);
        QObject::connect(&m_hold, &QTimer::timeout, this, [this] {
            InjectTapAndHold(PanelToScreen(POINT{m_holdPoint.x(), m_holdPoint.y()}));
        });
    }

    // Shows the icon a top-level window set last (none when it set none).
    void ShowHostIcon()
    {
        std::vector<QImage> pictures;
        {
            std::lock_guard<std::mutex> lock(g_iconLock);
            pictures = g_hostIcon;
        }
        QIcon icon;
        for (const QImage& picture : pictures)
            if (!picture.isNull())
                icon.addPixmap(QPixmap::fromImage(picture));
        setIcon(icon);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        g_updatePending = false;
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), PanelPicture());
    }
    // Each button as it is: the left one is the stylus, the right one the device's right
    // button; the others are passed on for what they are. A left press held still for
    // the host's press-and-hold time is a tap-and-hold.
    void mousePressEvent(QMouseEvent* event) override
    {
        const UINT message = ButtonMessage(event->button(), true);
        if (message == 0)
            return;
        if (event->button() == Qt::LeftButton) {
            m_holdPoint = event->position().toPoint();
            m_hold.start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
        }
        Mouse(message, event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const UINT message = ButtonMessage(event->button(), false);
        if (message == 0)
            return;
        if (event->button() == Qt::LeftButton)
            m_hold.stop();
        Mouse(message, event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_hold.isActive() && (event->position().toPoint() - m_holdPoint).manhattanLength() >
                                     QGuiApplication::styleHints()->startDragDistance())
            m_hold.stop();  // moved: a drag, not a hold
        Mouse(WM_MOUSEMOVE, event);
    }
    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint at = event->position().toPoint();
        InjectWheel(PanelToScreen(POINT{at.x(), at.y()}), event->angleDelta().y());
    }
    // The window manager's close button: the window stays while the program ends as
    // its handler says.
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        if (g_hostClose) {
            const std::function<void()> handler = g_hostClose;
            handler();
        }
    }
    void keyPressEvent(QKeyEvent* event) override { Key(event, false); }
    void keyReleaseEvent(QKeyEvent* event) override { Key(event, true); }

private:
    static UINT ButtonMessage(Qt::MouseButton button, bool down)
    {
        switch (button) {
        case Qt::LeftButton: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        case Qt::RightButton: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        case Qt::MiddleButton: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        default: return 0;  // the device has no other buttons
        }
    }
    // The buttons held once the event is through, as the messages' key state.
    static void Mouse(UINT message, QMouseEvent* event)
    {
        const Qt::MouseButtons buttons = event->buttons();
        WPARAM keys = 0;
        if (buttons & Qt::LeftButton)
            keys |= MK_LBUTTON;
        if (buttons & Qt::RightButton)
            keys |= MK_RBUTTON;
        if (buttons & Qt::MiddleButton)
            keys |= MK_MBUTTON;
        if (event->modifiers() & Qt::ShiftModifier)
            keys |= MK_SHIFT;
        if (event->modifiers() & Qt::ControlModifier)
            keys |= MK_CONTROL;
        const QPoint at = event->position().toPoint();
        InjectMouse(message, PanelToScreen(POINT{at.x(), at.y()}), keys);
    }
    void Key(QKeyEvent* event, bool up)
    {
        // A key goes up as the key it went down as, whatever the modifiers did meanwhile.
        UINT vk = 0;
        const quint32 scanCode = event->nativeScanCode();
        const auto pressed = scanCode ? m_pressedKeys.find(scanCode) : m_pressedKeys.end();
        if (up && pressed != m_pressedKeys.end()) {
            vk = pressed->second;
            m_pressedKeys.erase(pressed);
        } else {
            vk = DeviceKeyOf(*event);
            if (!up && scanCode)
                m_pressedKeys[scanCode] = vk;
        }
        if (vk) {
            keybd_event(static_cast<BYTE>(vk), 0, up ? KEYEVENTF_KEYUP : 0, 0);
            return;
        }
        // Characters without a key of their own arrive as they are, each as its packet
        // key (a key of the device would give what the device's layout says).
        if (!up && !event->text().isEmpty()) {
            const QString text = event->text();
            std::vector<UINT> characters;
            for (const char16_t unit : std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                           static_cast<size_t>(text.size())))
                characters.push_back(unit);
            PostKeybdMessage(HWND_KEYBOARD_FOCUS, 0, 0, static_cast<UINT>(characters.size()), nullptr,
                             characters.data());
        }
    }

    QTimer m_hold;       // runs while the left button is held still
    QPoint m_holdPoint;  // where it went down, on the panel
    std::unordered_map<quint32, UINT> m_pressedKeys;  // host scan code: the key it went down as
};

}  // namespace

namespace detail {

void ScreenChanged()
{
    if (g_unattended)
        TellOpenedWindows();
    std::lock_guard<std::mutex> lock(g_windowLock);
    ScreenWindow* window = g_window.load();
    if (!window || g_updatePending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        window, [] { if (ScreenWindow* w = g_window.load()) w->update(); }, Qt::QueuedConnection);
}

// Runs `change` on the screen window on the main thread (the window's, where pixmaps
// live) when the window is there then; nothing without it.
void ChangeScreenWindow(void (*change)(ScreenWindow&))
{
    std::lock_guard<std::mutex> lock(g_windowLock);
    ScreenWindow* window = g_window.load();
    if (!window)
        return;
    QMetaObject::invokeMethod(
        window,
        [change] {
            if (ScreenWindow* w = g_window.load())
                change(*w);
        },
        Qt::QueuedConnection);
}

void ScreenResized()
{
    ChangeScreenWindow([](ScreenWindow& window) {
        window.resize(PanelSize(GetScreenProfile(), g_turn.load()));
        window.update();
    });
}

void SetHostWindowIcon(const std::vector<QImage>& pictures)
{
    {
        std::lock_guard<std::mutex> lock(g_iconLock);
        g_hostIcon = pictures;
    }
    ChangeScreenWindow([](ScreenWindow& window) { window.ShowHostIcon(); });
}

void SetPanelTurn(int degrees)
{
    const int previous = g_turn.exchange(degrees);
    if (previous == degrees)
        return;
    ScreenResized();
    ScreenChanged();
}

void ToldElsewhere(HWND hwnd)
{
    Guard guard(WindowLock());
    ToldWindows().push_back(hwnd);
}

}  // namespace detail

bool StartDisplay(const DisplayOptions& options)
{
    if (g_started)
        return true;
    SetScreenProfile(options.profile);
    DisplayBackEnd backEnd = options.backEnd;
    const bool hasDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (backEnd == DisplayBackEnd::Automatic)
        backEnd = hasDisplay ? DisplayBackEnd::Window : DisplayBackEnd::Headless;
    if (!QGuiApplication::instance()) {
        // Without a display and without a platform named by the user, Qt would end the
        // process when the application object is made: the window cannot be opened.
        if (backEnd == DisplayBackEnd::Window && !hasDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            return false;
        static int argc = 1;
        static char name[] = "qclient";
        static char* argv[] = {name, nullptr};
        bool choosePlatform = false;
        if (backEnd == DisplayBackEnd::Headless) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        } else if ((choosePlatform = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))) {
            // A display that is named but cannot be reached (a server gone, a wrong name)
            // would also end the process: Qt tries the platforms of a list in turn, and
            // the last one, offscreen, always opens.
            QByteArray platforms;
            if (std::getenv("WAYLAND_DISPLAY"))
                platforms += "wayland;";
            if (std::getenv("DISPLAY"))
                platforms += "xcb;";
            qputenv("QT_QPA_PLATFORM", platforms + "offscreen");
        }
        g_application = new QGuiApplication(argc, argv);
        // Programs this one starts choose their own platform.
        if (choosePlatform)
            qunsetenv("QT_QPA_PLATFORM");
    }
    const bool screenless = QGuiApplication::platformName() == QLatin1String("offscreen") ||
                            QGuiApplication::platformName() == QLatin1String("minimal");
    // Asked for nothing in particular, a run whose display cannot be reached goes on
    // headless; asked for a window, it fails with its reason.
    if (options.backEnd == DisplayBackEnd::Automatic && screenless)
        backEnd = DisplayBackEnd::Headless;
    if (backEnd == DisplayBackEnd::Window) {
        if (screenless)
            return false;
        auto* window = new ScreenWindow;
        window->setTitle(QString::fromStdString(options.title));
        window->resize(PanelSize(options.profile, g_turn.load()));
        window->ShowHostIcon();
        window->show();
        // The keyboard comes to the window as it shows, also where no window manager
        // gives it (the platform sets the input focus itself once the window is mapped).
        window->requestActivate();
        std::lock_guard<std::mutex> lock(g_windowLock);
        g_window = window;
    }
    g_backEnd = backEnd;
    g_unattended = options.unattended && backEnd == DisplayBackEnd::Headless;
    g_started = true;
    return true;
}

void StopDisplay()
{
    ScreenWindow* window = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_windowLock);
        window = g_window.exchange(nullptr);
    }
    delete window;  // no thread posts to it any more; its pending updates go with it
    g_started = false;
    g_backEnd = DisplayBackEnd::Headless;
    g_unattended = false;
    {
        detail::Guard guard(detail::WindowLock());
        ToldWindows().clear();
    }
    delete g_application;
    g_application = nullptr;
}

void SetHostCloseHandler(std::function<void()> handler)
{
    g_hostClose = std::move(handler);
}

DisplayBackEnd GetDisplayBackEnd()
{
    return g_backEnd.load();
}

bool IsUnattended()
{
    return g_unattended.load();
}

bool SaveScreenshot(const std::string& path)
{
    return PanelPicture().save(QString::fromStdString(path), "PNG");
}

POINT PanelToScreen(POINT panel)
{
    const ScreenProfile profile = GetScreenProfile();
    const int w = profile.width;
    const int h = profile.height;
    switch (g_turn.load()) {
    case 90: return POINT{w - 1 - panel.y, panel.x};
    case 180: return POINT{w - 1 - panel.x, h - 1 - panel.y};
    case 270: return POINT{panel.y, h - 1 - panel.x};
    default: return panel;
    }
}

POINT ScreenToPanel(POINT screen)
{
    const ScreenProfile profile = GetScreenProfile();
    const int w = profile.width;
    const int h = profile.height;
    switch (g_turn.load()) {
    case 90: return POINT{screen.y, w - 1 - screen.x};
    case 180: return POINT{w - 1 - screen.x, h - 1 - screen.y};
    case 270: return POINT{h - 1 - screen.y, screen.x};
    default: return screen;
    }
}

int GetPanelTurn()
{
    return g_turn.load();
}

bool SaveWindowScreenshot(HWND hwnd, const std::string& path)
{
    RECT rect;
    if (!GetWindowRect(hwnd, &rect))
        return false;
    return Compose().copy(rect.left, rect.top, rect.Width(), rect.Height()).save(QString::fromStdString(path), "PNG");
}

COLORREF GetScreenPixel(int x, int y)
{
    // Only the one pixel is composed: callers read many pixels one by one.
    const QImage screen = Compose(QRect(x, y, 1, 1));
    if (screen.isNull())
        return CLR_INVALID;  // outside the screen
    return detail::FromColor(screen.pixel(0, 0));
}

std::vector<uint32_t> GetScreenPixels(int& width, int& height)
{
    const QImage screen = Compose();
    width = screen.width();
    height = screen.height();
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(screen.constScanLine(y));
        for (int x = 0; x < width; ++x)
            pixels.push_back(row[x] & 0x00FFFFFFu);  // RGB32 keeps 0xFF in the top byte
    }
    return pixels;
}

}  // namespace ui
