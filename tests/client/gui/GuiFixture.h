#pragma once

#include "client/core/SiteFolder.h"

#include "client/core/ConfigFile.h"
#include "client/core/CycleContext.h"
#include "client/core/SchedulerFlags.h"
#include "client/core/TransferCycle.h"
#include "client/gui/frmMain.h"
#include "support/dialup/FakeDialer.h"
#include "support/picklist/RecordingPickList.h"
#include "util/PickList.h"
#include "util/clsMSXML.h"
#include "widgets/TrayIcon.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

namespace testing_support {

// A notification area that records what the window puts into it.
class FakeTrayIcon final : public widgets::TrayIcon
{
public:
    bool available() const override { return hasArea; }
    void add(const QIcon &icon, const QString &tip) override
    {
        ++adds;
        lastIcon = icon;
        lastTip = tip;
        isShown = true;
    }
    void remove() override
    {
        ++removes;
        isShown = false;
    }
    bool shown() const override { return isShown; }
    void showMessage(const QString &title, const QString &text) override
    {
        balloons << title + u'|' + text;
        balloonShown = true;
    }
    void hideMessage() override { balloonShown = false; }
    void setMenu(QMenu *m) override { menu = m; }
    void doubleClick() { emit doubleClicked(); }

    bool hasArea = true;
    bool isShown = false;
    int adds = 0;
    int removes = 0;
    QIcon lastIcon;
    QString lastTip;
    QStringList balloons; // title|text of each balloon
    bool balloonShown = false; // the last balloon is still up
    QMenu *menu = nullptr;
};

// Transfer steps that record the thread they run on; SendFiles can be held until the
// test releases it.
class FakeCycle final : public dravik::TransferCycle
{
public:
    void SendFiles(dravik::CycleContext &context) override
    {
        thread = QThread::currentThread();
        ++sends;
        if (duringSend)
            duringSend();
        if (holdSend) {
            entered.release();
            release.acquire();
        }
        seenServer = context.settings().SqlServer;
        if (finishOnStop) {
            // The document in hand is finished only once the program asks the cycle to stop.
            entered.release();
            while (!stop.load() || !stop.load()->load())
                QThread::msleep(1);
            objectsAtFinish =
                util::globals().GlobalEDiv != nullptr && util::globals().GlobalCSql != nullptr;
        }
    }
    void ReceiveFiles(dravik::CycleContext &) override { ++receives; }
    void CloseFtpSession() override { ++closes; }
    bool PendingFilesExist(dravik::CycleContext &) override
    {
        pendingThread = QThread::currentThread();
        ++pendingQueries;
        if (holdPending) {
            pendingEntered.release();
            pendingRelease.acquire();
        }
        return pending;
    }

    std::atomic<QThread *> thread {nullptr};
    std::atomic<int> sends {0};
    std::atomic<int> receives {0};
    std::atomic<int> closes {0};
    bool holdSend = false;
    bool finishOnStop = false;
    std::function<void()> duringSend; // on the worker, before a hold
    QString seenServer; // the database server the cycle worked with
    // The pending question: its answer, and a hold until the test releases it.
    std::atomic<bool> pending {false};
    bool holdPending = false;
    std::atomic<int> pendingQueries {0};
    std::atomic<QThread *> pendingThread {nullptr};
    QSemaphore pendingEntered;
    QSemaphore pendingRelease;
    std::atomic<const std::atomic<bool> *> stop {nullptr}; // the window's EndRequested
    std::atomic<bool> objectsAtFinish {false};
    QSemaphore entered;
    QSemaphore release;
};

// Hands the window's cycle steps to a FakeCycle that the test keeps.
class CycleRef final : public dravik::TransferCycle
{
public:
    explicit CycleRef(FakeCycle &cycle)
        : m_cycle(cycle)
    {
    }
    void SendFiles(dravik::CycleContext &context) override { m_cycle.SendFiles(context); }
    void ReceiveFiles(dravik::CycleContext &context) override { m_cycle.ReceiveFiles(context); }
    void CloseFtpSession() override { m_cycle.CloseFtpSession(); }
    bool PendingFilesExist(dravik::CycleContext &context) override
    {
        return m_cycle.PendingFilesExist(context);
    }

private:
    FakeCycle &m_cycle;
};

inline dravik::frmMain::CycleFactory fakeCycles(FakeCycle &cycle)
{
    return [&cycle](dravik::SchedulerFlags &flags,
                    dravik::frmMain &) -> std::unique_ptr<dravik::TransferCycle> {
        cycle.stop = &flags.EndRequested;
        return std::make_unique<CycleRef>(cycle);
    };
}

// Events run until the condition holds or a generous limit passes (a failing test ends
// instead of hanging).
template<typename Condition> bool waitFor(Condition condition, int limitMs = 10000)
{
    const QDeadlineTimer deadline(limitMs);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return condition();
}

// A program folder with a complete "Config.xml" and a loaded-on-demand main window on
// fake tray, cycle and dialer.
class MainWindowFixture : public SiteFolder
{
public:
    explicit MainWindowFixture(const QString &pause = QStringLiteral("0"),
                               const QString &interval = QStringLiteral("180"))
    {
        writeFile(file(QStringLiteral("Config.xml")),
                  QStringLiteral("<Configura><tipocliente>0</tipocliente><tempoverificacao>%1"
                                 "</tempoverificacao><server/><login/><password/><pause>%2</pause>"
                                 "<tipoligacao>0</tipoligacao><tipoactivacao>1</tipoactivacao>"
                                 "<tempoactiva>1</tempoactiva><temporecebe>1</temporecebe>"
                                 "<ligacao/><actualizaauto>0</actualizaauto><smtpserver/>"
                                 "<smtplogin/><smtppassword/><smtpfrom/><smtpto/></Configura>")
                      .arg(interval, pause)
                      .toUtf8());
    }

    dravik::frmMain &window()
    {
        if (!m_window) {
            m_window = std::make_unique<dravik::frmMain>(tray, fakeCycles(cycle), dialer);
            m_window->setEndProcedure([this] { ++ends; });
        }
        return *m_window;
    }

    // Sets a key of "Config.xml" (before the window loads, for the load to read it).
    void setConfigValue(const QString &key, const QString &value) const
    {
        const std::unique_ptr<util::clsMSXML> doc = dravik::LoadXmlFile(dravik::ConfigFilePath());
        doc->SetTagValue(key, value);
        dravik::SaveConfigDocument(*doc, dravik::ConfigFilePath());
    }

    // The text of a key as the file now holds it.
    QString configValue(const QString &key) const
    {
        const std::unique_ptr<util::clsMSXML> doc = dravik::LoadXmlFile(dravik::ConfigFilePath());
        return doc ? doc->GetTagValue(key).toString() : QString();
    }

    FakeTrayIcon tray;
    FakeCycle cycle;
    FakeDialer dialer;
    RecordingPickList pick;
    int ends = 0;

private:
    util::ScopedPickList m_pick {&pick};
    std::unique_ptr<dravik::frmMain> m_window;
};

} // namespace testing_support
