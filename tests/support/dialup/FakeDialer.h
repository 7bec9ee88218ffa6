#pragma once

// A dialer whose connection comes up after a set number of state checks, or never.

#include "platform/dialup/Dialer.h"

#include <QStringList>

namespace testing_support {

class FakeDialer final : public platform::Dialer
{
public:
    bool dial(const QString &entry, QString &error) override
    {
        calls.append("dial " + entry);
        checks = 0;
        if (!dialError.isEmpty()) {
            error = dialError;
            return false;
        }
        return true;
    }
    void hangUp(const QString &entry) override { calls.append("hangUp " + entry); }
    bool isConnected(QString &error) override
    {
        ++checks;
        ++totalChecks;
        if (!stateError.isEmpty()) {
            error = stateError;
            return false;
        }
        return upAfterChecks >= 0 && checks >= upAfterChecks;
    }

    QStringList entries() override { return entryNames; }

    QStringList entryNames; // the phone book
    int upAfterChecks = 1; // the n-th check after a dial sees the connection; -1: never
    QString dialError; // when set, dialling cannot be started
    QString stateError; // when set, the state cannot be read
    QStringList calls;
    int checks = 0;
    int totalChecks = 0;
};

} // namespace testing_support
