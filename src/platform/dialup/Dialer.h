#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The phone-book dialer of a dial-up site: dial and hang up a named entry, and tell whether
// the connection is up. Errors come back as text for the caller to log once.
class Dialer
{
public:
    virtual ~Dialer() = default;

    // Starts dialling the entry without waiting for the connection. False, with the reason
    // in error, when dialling could not be started at all.
    virtual bool dial(const QString &entry, QString &error) = 0;
    // Starts hanging up the entry without waiting; failures are not reported.
    virtual void hangUp(const QString &entry) = 0;
    // True when a dial-up connection is up. False, with the reason in error, when the state
    // cannot be read.
    virtual bool isConnected(QString &error) = 0;
    // The names of the phone-book entries, in the phone book's order; empty when none can
    // be read.
    virtual QStringList entries() = 0;
};

} // namespace platform
