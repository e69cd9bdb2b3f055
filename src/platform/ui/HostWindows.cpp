// Other programs' windows over X11, through a connection of our own (xcb): the window
// list (_NET_CLIENT_LIST when a window manager keeps one, else the root's children in
// stacking order), titles (_NET_WM_NAME, else WM_NAME) and process ids (_NET_WM_PID);
// activation as a window manager is asked (_NET_ACTIVE_WINDOW) and, for a server without
// one, by raising the window and giving it the focus ourselves; keys and taps through
// the XTest extension, so they reach the other program as a person's input would.
#include "platform/ui/HostWindows.h"

#include "platform/ui/DeviceShell.h"
#include "platform/ui/Display.h"
#include "platform/ui/XcbAtom.h"
#include "platform/SystemLibrary.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ui::host {
namespace {

// One connection for the run, made on first use; null when there is no X server.
struct Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    bool xtest = false;
    xcb_atom_t clientList = 0, wmPid = 0, netWmName = 0, utf8 = 0, activeWindow = 0;
};

std::mutex g_lock;

// The XTEST extension's client library, bound when the connection is made; without it no
// input is made up.
#define QCLIENT_XTEST_FUNCTIONS(F) F(xcb_test_id) F(xcb_test_fake_input)
QCLIENT_SYSTEM_LIBRARY(XtestLibrary, Xtest, "libxcb-xtest.so.0", QCLIENT_XTEST_FUNCTIONS)

// The connection when other programs' windows are reachable (lock held).
Connection* Open()
{
    static Connection state;
    static bool tried = false;
    if (GetDisplayBackEnd() != DisplayBackEnd::Window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    if (!tried) {
        tried = true;
        int screenNumber = 0;
        xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return nullptr;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
            xcb_screen_next(&screens);
        state.connection = connection;
        state.root = screens.data->root;
        const xcb_query_extension_reply_t* xtest =
            Xtest() != nullptr ? xcb_get_extension_data(connection, Xtest()->xcb_test_id) : nullptr;
        state.xtest = xtest != nullptr && xtest->present;
        state.clientList = InternAtom(connection, "_NET_CLIENT_LIST");
        state.wmPid = InternAtom(connection, "_NET_WM_PID");
        state.netWmName = InternAtom(connection, "_NET_WM_NAME");
        state.utf8 = InternAtom(connection, "UTF8_STRING");
        state.activeWindow = InternAtom(connection, "_NET_ACTIVE_WINDOW");
    }
    return state.connection != nullptr ? &state : nullptr;
}

// A property's bytes; empty when the window does not have it.
std::string Property(const Connection& c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c.connection, xcb_get_property(c.connection, 0, window, property, type, 0, 1 << 16), nullptr);
    std::string bytes;
    if (reply != nullptr && reply->type != XCB_ATOM_NONE) {
        const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
        const int length = xcb_get_property_value_length(reply);
        bytes.assign(data, data + length);
    }
    std::free(reply);
    return bytes;
}

uint32_t ProcessOf(const Connection& c, xcb_window_t window)
{
    const std::string bytes = Property(c, window, c.wmPid, XCB_ATOM_CARDINAL);
    uint32_t pid = 0;
    if (bytes.size() >= sizeof pid)
        std::memcpy(&pid, bytes.data(), sizeof pid);
    return pid;
}

CString TitleOf(const Connection& c, xcb_window_t window)
{
    std::string title = Property(c, window, c.netWmName, c.utf8);
    if (!title.empty())
        return CString::FromUtf8(title);
    title = Property(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    std::u16string latin1(title.begin(), title.end());
    for (char16_t& unit : latin1)
        unit = static_cast<char16_t>(static_cast<uint8_t>(unit));
    return CString(latin1);
}

std::vector<xcb_window_t> Children(const Connection& c, xcb_window_t window, xcb_window_t* parent = nullptr)
{
    std::vector<xcb_window_t> children;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c.connection, xcb_query_tree(c.connection, window), nullptr);
    if (tree != nullptr) {
        const xcb_window_t* list = xcb_query_tree_children(tree);
        children.assign(list, list + xcb_query_tree_children_length(tree));
        if (parent != nullptr)
            *parent = tree->parent;
    }
    std::free(tree);
    return children;  // bottom first
}

bool Viewable(const Connection& c, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c.connection, xcb_get_window_attributes(c.connection, window), nullptr);
    const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

// The program's window in a top-level window: itself, or the client that a window
// manager's frame holds (the first child that says its process).
xcb_window_t ClientOf(const Connection& c, xcb_window_t topLevel)
{
    if (ProcessOf(c, topLevel) != 0 || !TitleOf(c, topLevel).IsEmpty())
        return topLevel;
    for (xcb_window_t child : Children(c, topLevel)) {
        if (ProcessOf(c, child) != 0)
            return child;
    }
    return topLevel;
}

// Every shown top-level client window, top first, with its process and title.
std::vector<HostWindow> AllWindows(const Connection& c)
{
    std::vector<xcb_window_t> order;
    const std::string managed = Property(c, c.root, c.clientList, XCB_ATOM_WINDOW);
    if (!managed.empty()) {
        for (size_t offset = 0; offset + 4 <= managed.size(); offset += 4) {
            xcb_window_t window = 0;
            std::memcpy(&window, managed.data() + offset, 4);
            order.insert(order.begin(), window);  // the list is in mapping order: the latest first
        }
    } else {
        const std::vector<xcb_window_t> children = Children(c, c.root);
        order.assign(children.rbegin(), children.rend());
    }
    std::vector<HostWindow> windows;
    for (xcb_window_t window : order) {
        if (managed.empty() && !Viewable(c, window))
            continue;
        const xcb_window_t client = ClientOf(c, window);
        windows.push_back(HostWindow{client, ProcessOf(c, client), TitleOf(c, client)});
    }
    return windows;
}

uint32_t Self()
{
    return static_cast<uint32_t>(::getpid());
}

// The top-level window (a child of the root) that holds the window.
xcb_window_t TopLevelOf(const Connection& c, xcb_window_t window)
{
    for (int depth = 0; depth < 64 && window != XCB_NONE && window != c.root; ++depth) {
        xcb_window_t parent = XCB_NONE;
        Children(c, window, &parent);
        if (parent == c.root || parent == XCB_NONE)
            return window;
        window = parent;
    }
    return window;
}

// The root position of a point of this program's screen window (its top-level window
// that says our process id), when it is shown.
std::optional<POINT> RootPoint(const Connection& c, POINT screen)
{
    for (const HostWindow& window : AllWindows(c)) {
        if (window.processId != Self())
            continue;
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            c.connection, xcb_translate_coordinates(c.connection, window.id, c.root, 0, 0), nullptr);
        if (reply == nullptr)
            continue;
        // The screen window shows the panel: the screen turned as the display is.
        const POINT panel = ScreenToPanel(screen);
        const POINT point{reply->dst_x + panel.x, reply->dst_y + panel.y};
        std::free(reply);
        return point;
    }
    return std::nullopt;
}

// The host key code and whether Shift is needed for the key symbol; 0 when no key has it.
xcb_keycode_t KeyFor(const Connection& c, uint32_t keysym, bool* shift)
{
    const xcb_setup_t* setup = xcb_get_setup(c.connection);
    const uint8_t first = setup->min_keycode;
    const uint8_t count = static_cast<uint8_t>(setup->max_keycode - first + 1);
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        c.connection, xcb_get_keyboard_mapping(c.connection, first, count), nullptr);
    xcb_keycode_t found = 0;
    if (mapping != nullptr) {
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
        const int perKey = mapping->keysyms_per_keycode;
        for (int key = 0; key < count && found == 0; ++key) {
            for (int level = 0; level < 2 && level < perKey && found == 0; ++level) {
                if (symbols[key * perKey + level] == keysym) {
                    found = static_cast<xcb_keycode_t>(first + key);
                    *shift = level == 1;
                }
            }
        }
    }
    std::free(mapping);
    return found;
}

// The key symbol of a device virtual-key code: letters are keys (their lower-case
// symbol), digits, the numeric keypad, editing and modifier keys.
uint32_t KeysymOfVirtualKey(BYTE key)
{
    if (key >= 'A' && key <= 'Z')
        return static_cast<uint32_t>(key - 'A' + 'a');
    if ((key >= '0' && key <= '9') || key == ' ')
        return key;
    if (key >= 0x60 && key <= 0x69)
        return 0xFFB0u + (key - 0x60u);  // KP_0 ..
    switch (key) {
    case 0x08: return 0xFF08;  // BackSpace
    case 0x09: return 0xFF09;  // Tab
    case 0x0D: return 0xFF0D;  // Return
    case 0x10: return 0xFFE1;  // Shift_L
    case 0x11: return 0xFFE3;  // Control_L
    case 0x12: return 0xFFE9;  // Alt_L
    case 0x1B: return 0xFF1B;  // Escape
    case 0x23: return 0xFF57;  // End
    case 0x24: return 0xFF50;  // Home
    case 0x25: return 0xFF51;  // Left
    case 0x26: return 0xFF52;  // Up
    case 0x27: return 0xFF53;  // Right
    case 0x28: return 0xFF54;  // Down
    case 0x2E: return 0xFFFF;  // Delete
    default: return 0;
    }
}

uint32_t KeysymOfCharacter(char16_t unit)
{
    switch (unit) {
    case u'\r':
    case u'\n': return 0xFF0D;
    case u'\t': return 0xFF09;
    case u'\b': return 0xFF08;
    default: return unit < 0x100 ? unit : 0x01000000u | unit;
    }
}

void FakeKey(const Connection& c, xcb_keycode_t key, bool up)
{
    Xtest()->xcb_test_fake_input(c.connection, up ? XCB_KEY_RELEASE : XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE,
                                 0, 0, 0);
}

}  // namespace

bool Available()
{
    std::lock_guard lock(g_lock);
    return Open() != nullptr;
}

std::vector<HostWindow> ListWindows()
{
    std::lock_guard lock(g_lock);
    const Connection* c = Open();
    if (c == nullptr)
        return {};
    std::vector<HostWindow> windows = AllWindows(*c);
    std::erase_if(windows, [](const HostWindow& window) { return window.processId == Self(); });
    return windows;
}

bool Activate(uint32_t id)
{
    std::lock_guard lock(g_lock);
    const Connection* c = Open();
    if (c == nullptr || id == 0)
        return false;
    // Asked of the window manager, as a pager asks (source 2)...
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = c->activeWindow;
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c->connection, 0, c->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // ... and done directly, for a server that has none.
    xcb_map_window(c->connection, id);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c->connection, TopLevelOf(*c, id), XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_generic_error_t* error = xcb_request_check(
        c->connection, xcb_set_input_focus_checked(c->connection, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME));
    const bool done = error == nullptr;
    std::free(error);
    xcb_flush(c->connection);
    return done;
}

bool ActivateProcessWindow(uint32_t processId)
{
    if (processId == 0)
        return false;
    for (const HostWindow& window : ListWindows()) {
        if (window.processId == processId)
            return Activate(window.id);
    }
    return false;
}

bool ActivateAllProcessWindows(uint32_t processId)
{
    if (processId == 0)
        return false;
    const std::vector<HostWindow> windows = ListWindows();
    bool any = false;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (it->processId == processId)
            any = Activate(it->id) || any;
    }
    return any;
}

bool KeyboardIsElsewhere()
{
    std::lock_guard lock(g_lock);
    const Connection* c = Open();
    if (c == nullptr || !c->xtest)
        return false;
    xcb_get_input_focus_reply_t* focus =
        xcb_get_input_focus_reply(c->connection, xcb_get_input_focus(c->connection), nullptr);
    const xcb_window_t window = focus != nullptr ? focus->focus : XCB_NONE;
    std::free(focus);
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT || window == c->root)
        return false;
    const uint32_t owner = ProcessOf(*c, ClientOf(*c, TopLevelOf(*c, window)));
    const uint32_t direct = ProcessOf(*c, window);
    return (direct != 0 ? direct : owner) != Self() && (direct != 0 || owner != 0);
}

bool SendKey(BYTE virtualKey, bool up)
{
    std::lock_guard lock(g_lock);
    const Connection* c = Open();
    const uint32_t keysym = KeysymOfVirtualKey(virtualKey);
    if (c == nullptr || !c->xtest || keysym == 0)
        return false;
    bool shift = false;
    const xcb_keycode_t key = KeyFor(*c, keysym, &shift);
    if (key == 0)
        return false;
    FakeKey(*c, key, up);
    xcb_flush(c->connection);
    return true;
}

bool TypeText(const CString& text)
{
    std::lock_guard lock(g_lock);
    const Connection* c = Open();
    if (c == nullptr || !c->xtest)
        return false;
    bool all = true;
    bool shiftDown = false;
    const xcb_keycode_t shiftKey = KeyFor(*c, 0xFFE1, &shiftDown);
    for (int index = 0; index < text.GetLength(); ++index) {
        bool shift = false;
        const xcb_keycode_t key = KeyFor(*c, KeysymOfCharacter(text[index]), &shift);
        if (key == 0 || (shift && shiftKey == 0)) {
            all = false;
            continue;
        }
        if (shift)
            FakeKey(*c, shiftKey, false);
        FakeKey(*c, key, false);
        FakeKey(*c, key, true);
        if (shift)
            FakeKey(*c, shiftKey, true);
    }
    xcb_flush(c->connection);
    return all;
}

bool PointIsElsewhere(POINT screen)
{
    std::lock_guard lock(g_lock);
    const Connection* c = Open();
    const std::optional<POINT> root = c != nullptr && c->xtest ? RootPoint(*c, screen) : std::nullopt;
    if (!root)
        return false;
    const int x = root->x;
    const int y = root->y;
    // The topmost shown top-level window at the point.
    const std::vector<xcb_window_t> children = Children(*c, c->root);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!Viewable(*c, *it))
            continue;
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(c->connection, xcb_get_geometry(c->connection, *it), nullptr);
        const bool inside = geometry != nullptr && x >= geometry->x && y >= geometry->y &&
                            x < geometry->x + geometry->width + 2 * geometry->border_width &&
                            y < geometry->y + geometry->height + 2 * geometry->border_width;
        std::free(geometry);
        if (!inside)
            continue;
        const uint32_t owner = ProcessOf(*c, ClientOf(*c, *it));
        return owner != Self();
    }
    return false;
}

bool SendMouse(DWORD flags, POINT screen)
{
    std::lock_guard lock(g_lock);
    const Connection* c = Open();
    const std::optional<POINT> root = c != nullptr && c->xtest ? RootPoint(*c, screen) : std::nullopt;
    if (!root)
        return false;
    auto fake = [&](uint8_t type, uint8_t detail) {
        Xtest()->xcb_test_fake_input(c->connection, type, detail, XCB_CURRENT_TIME, c->root,
                                     static_cast<int16_t>(root->x), static_cast<int16_t>(root->y), 0);
    };
    if (flags & MOUSEEVENTF_MOVE)
        fake(XCB_MOTION_NOTIFY, 0);
    if (flags & MOUSEEVENTF_LEFTDOWN)
        fake(XCB_BUTTON_PRESS, 1);
    if (flags & MOUSEEVENTF_LEFTUP)
        fake(XCB_BUTTON_RELEASE, 1);
    if (flags & MOUSEEVENTF_RIGHTDOWN)
        fake(XCB_BUTTON_PRESS, 3);
    if (flags & MOUSEEVENTF_RIGHTUP)
        fake(XCB_BUTTON_RELEASE, 3);
    xcb_flush(c->connection);
    return true;
}

}  // namespace ui::host
