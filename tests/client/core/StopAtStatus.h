#pragma once

#include "client/core/SchedulerFlags.h"
#include "runtime/Services.h"

#include <QString>

// Passes everything on to the test's notifier and raises the stop flag when a status text
// that contains the given words is shown, as a user ending the program mid-cycle would.
class StopAtStatus final : public rt::Notifier
{
public:
    StopAtStatus(rt::Notifier &inner, dravik::SchedulerFlags &flags, QString words)
        : m_inner(inner)
        , m_flags(flags)
        , m_words(std::move(words))
    {
        rt::setNotifier(this);
    }
    ~StopAtStatus() override { rt::setNotifier(&m_inner); }
    StopAtStatus(const StopAtStatus &) = delete;
    StopAtStatus &operator=(const StopAtStatus &) = delete;

    int messageBox(const QString &text, const QString &title, int style) override
    {
        return m_inner.messageBox(text, title, style);
    }
    void logLine(const QString &text, int colour) override { m_inner.logLine(text, colour); }
    void statusText(const QString &text) override
    {
        if (text.contains(m_words))
            m_flags.EndRequested = true;
        m_inner.statusText(text);
    }
    void progress(qint64 done, qint64 total) override { m_inner.progress(done, total); }

private:
    rt::Notifier &m_inner;
    dravik::SchedulerFlags &m_flags;
    QString m_words;
};
