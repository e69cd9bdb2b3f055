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

namespace ui {
namespace {

// How long another thread waits for Qt's thread to read the clipboard.
constexpr auto kQtThreadWait = std::chrono::seconds(2);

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

HostClipboardContent ReadOnQtThread()
{
    HostClipboardContent content;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return content;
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
    auto* data = new QMimeData;
    if (text)
        data->setText(QString::fromStdU16String(*text));
    clipboard->setMimeData(data, QClipboard::Clipboard);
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
