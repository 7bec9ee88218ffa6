#pragma once

#include "runtime/ProgramName.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QEventLoop;
namespace platform {
class CloseChannel;
class InstanceLock;
class WorkFolder;
} // namespace platform

namespace dravik {

class MainHost;
struct SiteSettings;

// The program's start-up and end, without its windows: the program-wide objects and
// variables, the one running copy per program folder, the site settings, "Config.xml",
// the run's private work folder, and the close channel of the hidden window
// "Dravikactualiza" through which the updater ends the program.
//
// A start that cannot write in the program folder for want of room does not stop on a
// message nobody sees: it says why in the log, on standard error and in the notification
// area, keeps the close channel listening, and tries again every kRoomRetry until there is
// room (or an end is asked for). So does a start that finds the lock of a copy that died and
// has no room to take it over: that is no second copy.
class MainMod
{
public:
    enum class Started {
        Running, // the program lives on in its event loop
        Refused, // another copy runs from this program folder
        Failed, // the start could not go on; its message was shown
        Ended, // an end was asked for before the program could run
    };

    explicit MainMod(MainHost &host);
    ~MainMod();
    MainMod(const MainMod &) = delete;
    MainMod &operator=(const MainMod &) = delete;

    // How long a start that lacks room waits before it tries again.
    static constexpr std::chrono::seconds kRoomRetry {5};

    // The start-up. programFile is the program's own file; arguments are the command line
    // after the program's name (one optional FTP host, "host" or "host:port"). Shows its
    // messages through rt::notifier(), and writes those that stop the start to standard
    // error as well. Anything but Running: the caller ends the process.
    Started Main(const QString &programFile, const QStringList &arguments);

    // The run's private work folder, where transfer packages are made (removed at the end and
    // on every way out); empty when none could be made.
    QString workFolder() const;

    // Lets the host stop what still uses the program-wide objects, releases them, GlobalEDiv
    // then GlobalCSql, and ends the process.
    void EndApplication();

    // The close handler of "Dravikactualiza", whatever the reason of the close: removes
    // the notification-area icon and ends as EndApplication, without a question.
    void frmActualiza_QueryUnload();

    // The close message, or the system's request to end (SIGTERM): the close handler, at any
    // moment. During the start-up the request is kept and the start ends as soon as it can
    // (a message it shows is closed); once the main window is loaded, the program ends as a
    // running one does.
    void RequestEnd();

    // The process leaves without its normal end (a cycle that cannot be stopped): the lock
    // file, the close channel's socket and the work folder are given back first.
    void GiveBackBeforeLeaving();

    // The command line holds at most an FTP host; an argument starting with "-" is no host
    // but an option, and the program has none: it prints Usage() and ends without starting.
    static bool HasOption(const QStringList &arguments);
    // Whether the options ask for the usage ("--help", "-h", "-?"): then it is no error.
    static bool AsksForHelp(const QStringList &arguments);
    static QString Usage();

    // The folder of the program file with "/" as separator, ending in one "/".
    static QString ProgramFolder(const QString &programFile);
    // The FTP host: the command line trimmed of blanks, or the default host when that is
    // empty. A host that is not "host" or "host:port" raises rt::Error naming it.
    static QString FtpHostFor(const QString &commandLine, const QString &defaultHost);

    static QString actualizaCaption() { return rt::programName() + QStringLiteral("actualiza"); }
    static QString secondInstanceMessage()
    {
        return QStringLiteral("Não Pode  Iniciar Duas Instâncias da Aplicação!");
    }

private:
    // A start that cannot go on: its message, and everything taken so far given back.
    Started failedStart(const QString &message);
    // A message that stops the start: on standard error, then in its box.
    static void showStartFailure(const QString &message);
    // Why the lock file could not be made.
    QString lockFailureMessage() const;
    // The program folder has no room: says why (once per wait), keeps the close channel
    // listening and waits kRoomRetry. False when an end was asked for meanwhile.
    bool waitForRoom(const QString &appPath, const QString &why);
    // Runs the step until it no longer fails for want of room; nullopt when an end was asked
    // for while waiting. Any other failure reaches the caller.
    std::optional<bool> untilRoom(const QString &appPath, const std::function<bool()> &step);
    // EnsureConfigFile, but that a file the program can read and not write is used as it is, and
    // the log says why it was not written.
    static bool ensureConfigFile(const QString &appPath);
    // The work folders of killed runs go; this run's is made.
    void makeWorkFolder(const QString &appPath);
    void removeWorkFolder();
    void createProgramObjects();
    void releaseProgramObjects();
    // The end of a running program: the host's last word, the release, the process.
    void releaseAndEnd();
    void setProgramDefaults(const QString &appPath, const QString &commandLine,
                            const SiteSettings &site);
    void openCloseChannel(const QString &appPath);
    // The folders whose room the cycles' failures are checked against.
    void watchRoom();
    // The embedded site database holds the documents: a file of it that any user may read is
    // said in the log, once a run.
    void warnIfSiteDatabaseIsOpenToOthers();

    MainHost &m_host;
    std::unique_ptr<platform::InstanceLock> m_lock;
    std::unique_ptr<platform::CloseChannel> m_closeChannel;
    std::unique_ptr<platform::WorkFolder> m_workFolder;
    QEventLoop *m_roomWait = nullptr; // while a start waits for room
    bool m_waitingForRoom = false;
    bool m_channelFailureLogged = false;
    QString m_channelFailure; // why the close channel could not be opened, for the balloon
    bool m_startNoticeShown = false; // the icon shows why the start waits
    bool m_ending = false;
    bool m_starting = false;
    bool m_endRequested = false; // asked for while the start-up ran
};

} // namespace dravik
