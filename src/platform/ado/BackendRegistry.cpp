/*
 * Keeps one process-wide table of backend factories keyed by lower-cased prefix, guarded by a
 * single mutex. prefixOf finds the prefix a data source starts with, and make builds a backend
 * from that prefix's factory.
 */
#include "BackendRegistry.h"

#include <QHash>
#include <QMutex>

namespace ado {

namespace {

// Connections open on any thread.
QMutex g_mutex;

// By lower-case prefix.
QHash<QString, BackendRegistry::Factory> &factories()
{
    // A function-local static exists before its first use, whatever the order of static
    // initialisation.
    static QHash<QString, BackendRegistry::Factory> f;
    return f;
}

} // namespace

void BackendRegistry::add(const QString &prefix, Factory factory)
{
    QMutexLocker l(&g_mutex);
    factories().insert(prefix.toLower(), std::move(factory));
}

void BackendRegistry::remove(const QString &prefix)
{
    QMutexLocker l(&g_mutex);
    factories().remove(prefix.toLower());
}

QString BackendRegistry::prefixOf(const QString &source)
{
    QMutexLocker l(&g_mutex);
    for (auto it = factories().cbegin(); it != factories().cend(); ++it) {
        // When several prefixes match, the first one in hash order is returned.
        if (source.startsWith(it.key(), Qt::CaseInsensitive))
            return it.key();
    }
    return QString();
}

std::unique_ptr<Backend> BackendRegistry::make(const QString &prefix)
{
    Factory factory;
    {
        QMutexLocker l(&g_mutex);
        // The factory is copied out and called after the lock is released, so the factory runs
        // without holding the mutex.
        factory = factories().value(prefix.toLower());
    }
    return factory ? factory() : nullptr;
}

} // namespace ado
