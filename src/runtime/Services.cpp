#include "Services.h"
#include "ProgramName.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// QSettings makes the settings file, and its folder, with the process's mask, and keeps the mode
// of a file it rewrites: both are made the user's alone first, as the program's other files
// are, whatever the mask. A file of an earlier run that others may read is made so too.
void keepPrivate(const QString &file)
{
    QStringList missing;
    for (QString folder = QFileInfo(file).absolutePath(); !QFileInfo::exists(folder);
         folder = QFileInfo(folder).path()) {
        missing.prepend(folder);
        if (QFileInfo(folder).path() == folder)
            break;
    }
    for (const QString &folder : std::as_const(missing))
        ::mkdir(QFile::encodeName(folder).constData(), S_IRWXU);
    const QByteArray name = QFile::encodeName(file);
    int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    S_IRUSR | S_IWUSR);
    if (fd < 0)
        fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
}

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
        keepPrivate(s.fileName());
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
