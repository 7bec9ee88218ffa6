#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <utility>

namespace platform {

// True on the thread of the application object, the one the windows live on.
inline bool isWindowThread()
{
    const QCoreApplication *const app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs the action on the context object's thread: at once when called there, queued (the
// caller does not wait) from any other thread. A queued action is dropped when the context
// is deleted first.
template<typename F> void runOnThreadOf(QObject *context, F &&action)
{
    QMetaObject::invokeMethod(context, std::forward<F>(action),
                              QThread::currentThread() == context->thread() ? Qt::DirectConnection
                                                                            : Qt::QueuedConnection);
}

// The same on the window thread; without an application object nothing runs.
template<typename F> void runOnWindowThread(F &&action)
{
    if (QCoreApplication *const app = QCoreApplication::instance())
        runOnThreadOf(app, std::forward<F>(action));
}

} // namespace platform
