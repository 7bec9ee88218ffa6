#pragma once

#include "runtime/Services.h"

#include <QMutex>
#include <QString>

namespace rastel {

// Where the updater's messages go: log lines to "Rastel.log" beside the program (appended,
// each with its date and time); message boxes on the screen. The standard streams are left
// alone: a program started without waiting may outlive whatever they led to. A box
// asked for by the worker thread is shown by the window's thread without holding the worker.
class RastelNotifier final : public rt::Notifier
{
public:
    explicit RastelNotifier(const QString &programFolder);

    static QString logFileName() { return QStringLiteral("Rastel.log"); }

    int messageBox(const QString &text, const QString &title, int style) override;
    void logLine(const QString &text, int colour) override;
    void statusText(const QString &) override { }
    void progress(qint64, qint64) override { }

private:
    QString m_logPath;
    QMutex m_mutex;
};

} // namespace rastel
