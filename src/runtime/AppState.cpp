// The application state's construction and release, the project stack, the named
// attached databases and the screen metrics. What each member means is said in
// AppState.h; the code that fills them at start-up and project opening is elsewhere.
#include "runtime/AppState.h"


#include "foundation/Conversions.h"
#include "platform/DevicePath.h"
#include "platform/SerialPort.h"
#include "platform/Sockets.h"
#include "platform/Threads.h"
#include "platform/imaging/Image.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "runtime/Database.h"
#include "runtime/DatabaseAttach.h"
#include "runtime/DeviceIdentity.h"
#include "runtime/MessageRedirector.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"
#include "sync/link/ServerConnectionPool.h"

#include <algorithm>
#include <initializer_list>

namespace {

// The held-connection entry of the pool: closing it ends every session; the pool stays.
class ServerLinksEntry : public HeldConnection {
public:
    explicit ServerLinksEntry(synclink::ServerConnectionPool& pool) : m_pool(pool) {}
    void Close() override { m_pool.CloseAll(); }

private:
    synclink::ServerConnectionPool& m_pool;
};

}  // namespace

AppState::AppState() : serverPool(std::make_unique<synclink::ServerConnectionPool>())
{
    serverLinks = std::make_unique<ServerLinksEntry>(*serverPool);
    portHandles.fill(-1);
    sockets.fill(-1);
    for (std::unique_ptr<platform::Mutex>& lock : criticalSections)
        lock = std::make_unique<platform::Mutex>(false);
    ReadScreenMetrics();
    flags.productCode = kDefaultProductCode;
    deviceId = GetDeviceIdText(kDeviceIdVersion);
    identificationText = BuildIdentificationText(deviceId);
}

AppState::~AppState()
{
    const platform::RunEndNoUnwinding noUnwinding;
    // What commands may have left open, before the members go.
    // The reader bindings: the CFReader reader closes before the ACG one.
    for (std::unique_ptr<HeldConnection>* reader : {&rfidReaderDll, &rfidReaderAcgDll}) {
        if (*reader != nullptr)
            (*reader)->Close();
        reader->reset();
    }
    ClosePortHandles();
    for (std::FILE*& file : files) {
        if (file)
            std::fclose(file);
        file = nullptr;
    }
    for (platform::ModuleHandle& library : userLibraries) {
        if (library)
            platform::FreeLibrary(library);
        library = nullptr;
    }
    CloseSockets();
    // The navigator link outlives the projects of a run; it ends with the run.
    if (navigatorSocket != -1)
        platform::CloseSocket(navigatorSocket);
    navigatorSocket = -1;
    FreeReaderLibraries();
    iconModules.Release();
    ReleaseProjectIcon();
    for (auto& image : keyboardImages)
        image.reset();
    popup.Close();
    rfidApi32Reader.reset();  // its GPI thread posts to the redirector's window
    nordicIdApi.reset();
    scannerDevices.reset();  // the drivers send to the redirector's window
    redirector.reset();
    // The links go without ending their sessions; the entry that reaches them first.
    serverLinks.reset();
    serverPool.reset();
}

RemoteConnectionPool* AppState::ServerPool()
{
    return serverPool.get();
}

void AppState::NoteLostAtEnd(const CString& what)
{
    std::lock_guard<std::mutex> lock(m_lostAtEndLock);
    m_lostAtEnd.push_back(what);
}

std::vector<CString> AppState::LostAtEnd() const
{
    std::lock_guard<std::mutex> lock(m_lostAtEndLock);
    return m_lostAtEnd;
}

void AppState::PushProject(const CString& name)
{
    projectStack += kProjectStackSeparator;
    projectStack += name;
}

bool AppState::PopProject(CString& name)
{
    name.Empty();
    const int last = projectStack.ReverseFind(kProjectStackSeparator);
    if (last < 0) {
        projectStack.Empty();
        return false;
    }
    name = projectStack.Mid(last + 1);
    projectStack = projectStack.Left(last);
    return true;
}

bool IsDatabaseAttached(const CString& attached, const CString& alias)
{
    return IsListedAsAttached(attached, alias);
}

bool AppState::IsDatabaseAttached(const CString& alias)
{
    return IsListedAsAttached(attachedDatabases, alias);
}

CString AppState::AttachDatabase(const CString& alias, const CString& file, const CString& key)
{
    return AttachListedDatabase(dataDatabase, attachedDatabases, alias, file, key);
}

CString AppState::DetachDatabase(const CString& alias)
{
    return DetachListedDatabase(dataDatabase, attachedDatabases, alias);
}

CString AppState::DetachNamedDatabases()
{
    return DetachAllListedDatabases(dataDatabase, attachedDatabases);
}

void AppState::ReadScreenMetrics()
{
    screen.width = ui::GetSystemMetrics(ui::SM_CXSCREEN);
    screen.height = ui::GetSystemMetrics(ui::SM_CYSCREEN);
    screen.captionHeight = ui::GetSystemMetrics(ui::SM_CYCAPTION);
    screen.taskBarHeight = 25;  // without a task bar window
    const ui::HWND taskBar = ui::FindWindow(CString(u"HHTaskBar"));
    if (taskBar) {
        ui::RECT rect{};
        ui::GetWindowRect(taskBar, &rect);
        screen.taskBarHeight = rect.bottom - rect.top;
    }
    screen.borderWidth = ui::GetSystemMetrics(ui::SM_CXBORDER);
    screen.borderHeight = ui::GetSystemMetrics(ui::SM_CYBORDER);
    scaling.screenDpi = ui::GetScreenProfile().dpi;
}

void AppState::ReleaseProjectIcon()
{
    projectIcon.icon.reset();
    projectIcon.size = 0;
}

void AppState::ClosePortHandles()
{
    // The port commands keep the port layer's handles here.
    for (int& handle : portHandles) {
        if (handle != -1)
            platform::CloseSerialPortHandle(handle);
        handle = -1;
    }
}

void AppState::CloseSockets()
{
    for (int& socket : sockets) {
        if (socket != -1) {
            platform::ShutdownSocketBoth(socket);
            platform::CloseSocket(socket);
        }
        socket = -1;
    }
}

void AppState::FreeReaderLibraries()
{
    for (platform::ModuleHandle* library : {&uhfReaderLibrary, &rfidJetLibrary}) {
        if (*library != nullptr)
            platform::FreeLibrary(*library);
        *library = nullptr;
    }
}

void AppState::StartRedirector()
{
    if (!redirector)
        redirector = std::make_unique<CTopWindowMessageRedirector>(&redirectedRootPage);
}

LinkedProjectState AppState::LinkedState()
{
    return LinkedProjectState{folders.applicationFolder, globals, projectKey, dataKey};
}

int32_t AppState::TerminalCode()
{
    return StringToInt(terminalCode);
}

bool TextLessOrEqual(const CString& a, const CString& b)
{
    const int length = std::min(a.GetLength(), b.GetLength());
    for (int i = 0; i < length; ++i)
        if (a[i] != b[i])
            return a[i] < b[i];
    // One text is the start of the other: the shorter one ends first, and the unit it
    // ends with (its terminator) is the smaller.
    return a.GetLength() <= b.GetLength();
}
