/*
 * Test doubles of the runtime's services: a clock that reports a time the test sets, a random
 * source that replays a list, a settings store held in a map, and a notifier that records every
 * call and answers message boxes from a queue. Tests hand them to the runtime and then read their
 * public fields.
 */
#pragma once

// Recording and fixed doubles of the runtime's injectable services.

#include "runtime/Services.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QStringList>
#include <deque>
#include <utility>

namespace testing_support {

class FixedClock final : public rt::Clock
{
public:
    // The default time is fixed, so a test that never sets one still gets a repeatable now().
    explicit FixedClock(QDateTime t = QDateTime(QDate(2026, 12, 7), QTime(14, 30, 15)))
        : m_now(std::move(t))
    {
    }
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &t) { m_now = t; }
    void advance(qint64 secs) { m_now = m_now.addSecs(secs); }

private:
    QDateTime m_now;
};

// Returns the given values in turn, then repeats the last one.
class SequenceRandom final : public rt::RandomSource
{
public:
    explicit SequenceRandom(std::deque<std::uint32_t> values)
        : m_values(std::move(values))
    {
    }
    std::uint32_t next32() override
    {
        // Pops only while more than one value remains, so the last one repeats: {3, 7} gives 3, 7,
        // 7, ...; an empty list gives 0.
        if (m_values.size() > 1) {
            const auto v = m_values.front();
            m_values.pop_front();
            return v;
        }
        return m_values.empty() ? 0 : m_values.front();
    }

private:
    std::deque<std::uint32_t> m_values;
};

class MemorySettings final : public rt::SettingsStore
{
public:
    QString value(const QString &app, const QString &section, const QString &key,
                  const QString &defaultValue) const override
    {
        // The key joins app, section and key with '/'; a key that is not there gives defaultValue.
        return m_values.value(app + '/' + section + '/' + key, defaultValue);
    }
    void setValue(const QString &app, const QString &section, const QString &key,
                  const QString &value) override
    {
        m_values.insert(app + '/' + section + '/' + key, value);
    }
    QMap<QString, QString> m_values;
};

// Records everything shown; message boxes take the queued answers (then Ok/No default).
class RecordingNotifier final : public rt::Notifier
{
public:
    struct Box
    {
        QString text;
        QString title;
        int style;
    };
    int messageBox(const QString &text, const QString &title, int style) override
    {
        // The lock keeps calls from several threads from mixing their records; the public fields
        // are read without it.
        QMutexLocker l(&m_mutex);
        boxes.append({text, title, style});
        if (!answers.empty()) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        // The low four bits of the style choose the buttons; a Yes/No box defaults to No, and
        // every other box to Ok.
        const int buttons = style & 0xF;
        return buttons == rt::mb::YesNo || buttons == rt::mb::YesNoCancel ? rt::mb::No : rt::mb::Ok;
    }
    void logLine(const QString &text, int colour) override
    {
        QMutexLocker l(&m_mutex);
        log.append(text);
        colours.append(colour);
    }
    void statusText(const QString &text) override
    {
        QMutexLocker l(&m_mutex);
        status.append(text);
    }
    void progress(qint64 done, qint64 total) override
    {
        QMutexLocker l(&m_mutex);
        progressCalls.append({done, total});
    }

    QList<Box> boxes;
    QStringList log;
    QList<int> colours;
    QStringList status;
    QList<std::pair<qint64, qint64>> progressCalls;
    std::deque<int> answers;

private:
    QMutex m_mutex;
};

} // namespace testing_support
