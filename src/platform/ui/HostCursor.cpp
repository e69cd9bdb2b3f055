// The wait cursor and the input panel on the host's windows, through Qt.
#include "platform/ui/HostCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QInputMethod>
#include <QThread>

#include <utility>

namespace ui::detail {
namespace {

// Runs `change` on the application object's thread: at once when called there, else
// queued behind earlier changes.
template <typename Change>
void OnApplicationThread(Change change)
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr)
        return;
    if (QThread::currentThread() == application->thread())
        change();
    else
        QMetaObject::invokeMethod(application, std::move(change), Qt::QueuedConnection);
}

}  // namespace

void ShowHostCursor(bool wait)
{
    OnApplicationThread([wait] {
        if (wait && QGuiApplication::overrideCursor() == nullptr)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        while (!wait && QGuiApplication::overrideCursor() != nullptr)
            QGuiApplication::restoreOverrideCursor();
    });
}

void ShowHostInputPanel(bool show)
{
    OnApplicationThread([show] {
        QInputMethod* panel = QGuiApplication::inputMethod();
        if (panel == nullptr)
            return;
        if (show)
            panel->show();
        else
            panel->hide();
    });
}

}  // namespace ui::detail
