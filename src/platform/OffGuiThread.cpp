#include "platform/OffGuiThread.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>

#include <memory>

namespace corvane {

void RunOffGuiThread(const std::function<void()>& work) {
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create(work));
    // Queued to this thread: the loop ends even when the work ends before it starts.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    thread->start(QThread::LowPriority);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    QApplication::restoreOverrideCursor();
}

}  // namespace corvane
