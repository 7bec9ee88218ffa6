#pragma once

#include "runtime/Services.h"

#include <QString>
#include <atomic>

// Passes everything on to the test's notifier and raises an end flag (the window's request or
// the signal's) when a status text that contains the given words is shown, as a user or the
// system ending the program mid-cycle would.
class StopAtStatus final : public rt::Notifier
{
public:
    StopAtStatus(rt::Notifier &inner, std::atomic<bool> &end, QString words)
        : m_inner(inner)
        , m_end(end)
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
            m_end = true;
        m_inner.statusText(text);
    }
    void progress(qint64 done, qint64 total) override { m_inner.progress(done, total); }

private:
    rt::Notifier &m_inner;
    std::atomic<bool> &m_end;
    QString m_words;
};
