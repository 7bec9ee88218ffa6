#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstdint>

namespace rt {

// Injectable services: each has a default implementation, and tests install doubles
// so that clocks, random blocks, settings and dialogs are exact.

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class RandomSource
{
public:
    virtual ~RandomSource() = default;
    // A uniformly distributed 32-bit value.
    virtual std::uint32_t next32() = 0;
};

// Per-user settings store: application, section, key (GetSetting/SaveSetting).
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    virtual QString value(const QString &app, const QString &section, const QString &key,
                          const QString &defaultValue = QString()) const = 0;
    virtual void setValue(const QString &app, const QString &section, const QString &key,
                          const QString &value) = 0;
};

// Message box styles and answers, with the values callers pass and compare.
namespace mb {
enum Style : int {
    OkOnly = 0,
    OkCancel = 1,
    AbortRetryIgnore = 2,
    YesNoCancel = 3,
    YesNo = 4,
    RetryCancel = 5,
    Critical = 16,
    Question = 32,
    Exclamation = 48,
    Information = 64,
    DefaultButton2 = 256,
};
enum Answer : int { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
} // namespace mb

// Everything that reaches the screen from GUI-free code goes through here.
class Notifier
{
public:
    virtual ~Notifier() = default;
    // Returns the answer (mb::Answer). Style combines buttons and icon as mb::Style.
    virtual int messageBox(const QString &text, const QString &title, int style) = 0;
    // One log line; colour as an RGB long (255 red for failures).
    virtual void logLine(const QString &text, int colour) = 0;
    virtual void statusText(const QString &text) = 0;
    virtual void progress(qint64 done, qint64 total) = 0;
};

Clock &clock();
RandomSource &random();
SettingsStore &settings();
Notifier &notifier();

// Install a service (not owned; nullptr restores the default). Tests use ScopedService.
void setClock(Clock *c);
void setRandom(RandomSource *r);
void setSettings(SettingsStore *s);
void setNotifier(Notifier *n);

// Title of message boxes that name no title of their own (the program's title).
QString applicationTitle();
// A message box under that title; returns the answer.
int messageBox(const QString &text, int style = mb::OkOnly);

template<typename T, void (*Set)(T *)> class ScopedService
{
public:
    explicit ScopedService(T *service) { Set(service); }
    ~ScopedService() { Set(nullptr); }
    ScopedService(const ScopedService &) = delete;
    ScopedService &operator=(const ScopedService &) = delete;
};
using ScopedClock = ScopedService<Clock, setClock>;
using ScopedRandom = ScopedService<RandomSource, setRandom>;
using ScopedSettings = ScopedService<SettingsStore, setSettings>;
using ScopedNotifier = ScopedService<Notifier, setNotifier>;

} // namespace rt
