#include "Services.h"
#include "ProgramName.h"

#include <QCoreApplication>
#include <QDebug>
#include <QRandomGenerator>
#include <QSettings>
#include <atomic>

namespace rt {

namespace {

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class SystemRandom final : public RandomSource
{
public:
    std::uint32_t next32() override { return QRandomGenerator::system()->generate(); }
};

class QSettingsStore final : public SettingsStore
{
public:
    QString value(const QString &app, const QString &section, const QString &key,
                  const QString &defaultValue) const override
    {
        QSettings s(QSettings::UserScope, programName(), app);
        return s.value(section + QLatin1Char('/') + key, defaultValue).toString();
    }
    void setValue(const QString &app, const QString &section, const QString &key,
                  const QString &value) override
    {
        QSettings s(QSettings::UserScope, programName(), app);
        s.setValue(section + QLatin1Char('/') + key, value);
    }
};

// Until the program installs its windows, messages go to the error stream and the
// default answer is taken, so nothing GUI-free ever blocks on a dialog.
class StderrNotifier final : public Notifier
{
public:
    int messageBox(const QString &text, const QString &title, int style) override
    {
        qWarning().noquote() << title << ":" << text;
        const int buttons = style & 0xF;
        return buttons == mb::YesNo || buttons == mb::YesNoCancel   ? mb::No
            : buttons == mb::OkCancel || buttons == mb::RetryCancel ? mb::Cancel
                                                                    : mb::Ok;
    }
    void logLine(const QString &text, int) override { qInfo().noquote() << text; }
    void statusText(const QString &) override { }
    void progress(qint64, qint64) override { }
};

// The installed service of one kind, or its default; each kind has one.
template<typename T, typename D> struct Slot
{
    D fallback;
    std::atomic<T *> current {nullptr};
    T &get()
    {
        T *p = current.load();
        return p ? *p : fallback;
    }
    static Slot &instance()
    {
        static Slot s;
        return s;
    }
};
using ClockSlot = Slot<Clock, SystemClock>;
using RandomSlot = Slot<RandomSource, SystemRandom>;
using SettingsSlot = Slot<SettingsStore, QSettingsStore>;
using NotifierSlot = Slot<Notifier, StderrNotifier>;

} // namespace

Clock &clock()
{
    return ClockSlot::instance().get();
}
RandomSource &random()
{
    return RandomSlot::instance().get();
}
SettingsStore &settings()
{
    return SettingsSlot::instance().get();
}
Notifier &notifier()
{
    return NotifierSlot::instance().get();
}

void setClock(Clock *c)
{
    ClockSlot::instance().current = c;
}
void setRandom(RandomSource *r)
{
    RandomSlot::instance().current = r;
}
void setSettings(SettingsStore *s)
{
    SettingsSlot::instance().current = s;
}
void setNotifier(Notifier *n)
{
    NotifierSlot::instance().current = n;
}

QString applicationTitle()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? programName() : name;
}

int messageBox(const QString &text, int style)
{
    return notifier().messageBox(text, applicationTitle(), style);
}

} // namespace rt
