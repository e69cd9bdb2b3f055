// The host's clipboard through Qt: read and written on Qt's thread, where the display
// serves the other programs' requests for what this program put there (on X11 the
// owner of a selection hands it over itself, so Qt's events must keep running).
#include "platform/ui/HostClipboard.h"

#include "platform/ui/Display.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <QThread>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace ui {
namespace {

// How long another thread waits for Qt's thread to read the clipboard.
constexpr auto kQtThreadWait = std::chrono::seconds(2);
// Taking the clipboard over is tried this many times, this far apart.
constexpr int kOwnAttempts = 4;
constexpr auto kOwnRetryWait = std::chrono::milliseconds(30);

QGuiApplication* HostApplication()
{
    if (GetDisplayBackEnd() != DisplayBackEnd::Window)
        return nullptr;
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

bool OnQtThread(const QGuiApplication& application)
{
    return application.thread() == QThread::currentThread();
}

// Lets Qt take in what the display told it meanwhile (another program took the
// clipboard, the server's time moved on): asking who owns the clipboard is a round trip,
// so every event the server sent before has arrived when the answer does; then Qt's
// events run, the user's input left for the page's loop. Otherwise Qt could still
// describe the former owner's formats.
void CatchUp(QClipboard& clipboard)
{
    clipboard.mimeData(QClipboard::Clipboard);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

HostClipboardContent ReadOnQtThread()
{
    HostClipboardContent content;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return content;
    CatchUp(*clipboard);
    content.available = true;
    content.ours = clipboard->ownsClipboard();
    if (!content.ours) {
        const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
        if (data != nullptr && data->hasText())
            content.text = data->text().toStdU16String();
    }
    return content;
}

void WriteOnQtThread(const std::optional<std::u16string>& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return;
    // A server refuses an owner whose time is older than the last change of owner: Qt
    // asks again once it has heard of the change.
    for (int attempt = 0; attempt < kOwnAttempts; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(kOwnRetryWait);
            CatchUp(*clipboard);
        }
        auto* data = new QMimeData;
        if (text)
            data->setText(QString::fromStdU16String(*text));
        clipboard->setMimeData(data, QClipboard::Clipboard);
        if (clipboard->ownsClipboard())
            return;
    }
}

}  // namespace

HostClipboardContent ReadHostClipboard()
{
    QGuiApplication* application = HostApplication();
    if (application == nullptr)
        return {};
    if (OnQtThread(*application))
        return ReadOnQtThread();
    auto answer = std::make_shared<std::promise<HostClipboardContent>>();
    std::future<HostClipboardContent> future = answer->get_future();
    QMetaObject::invokeMethod(application, [answer] { answer->set_value(ReadOnQtThread()); }, Qt::QueuedConnection);
    if (future.wait_for(kQtThreadWait) != std::future_status::ready)
        return {};
    return future.get();
}

void WriteHostClipboard(const std::optional<std::u16string>& text)
{
    QGuiApplication* application = HostApplication();
    if (application == nullptr)
        return;
    if (OnQtThread(*application))
        WriteOnQtThread(text);
    else
        QMetaObject::invokeMethod(application, [text] { WriteOnQtThread(text); }, Qt::QueuedConnection);
}

}  // namespace ui
