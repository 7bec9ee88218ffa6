#pragma once

#include "UpdateList.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace rastel {

// Installs the fetched packages into the program's folder and restarts the program. Every
// package is checked against the signed update list (its size and SHA-256), its entries are
// checked (program files in the folder and its sub-folders, never the site's settings or data),
// and it is unpacked into a staging folder beside the program before the program is closed.
// Then each file is replaced by a rename, the old one hard-linked into a backup folder first,
// under a journal that the next start of either program uses to finish or undo an install cut
// short (platform::InstallJournal). A failure before the program is closed leaves everything as
// it was; a failure while the files are replaced puts every old file back and starts the old
// program again.
class PackageInstaller
{
public:
    // The support tool that a package may bring; run and waited for before the restart.
    static QString toolName() { return QStringLiteral("zobrint"); }

    // How long a program that took the close message is waited for: it first lets the
    // document it is sending finish, for up to a minute, then ends.
    static constexpr int kClosingWaitMs = 70 * 1000;
    // How long the support tool may run before it is stopped.
    static constexpr int kToolTimeLimitMs = 5 * 60 * 1000;

    struct Setup
    {
        QString CaptionPrograma;
        QString NomePrograma;
        QString PastaInstalacao;
        QString ParametrosArranque;
        // The packages as the verified update list names them: nothing else is installed.
        QMap<QString, UpdatePackage> listed;
        // Paths under the program folder that no package may bring besides the site's files
        // (the public key file).
        QStringList protectedPaths;
        // Attempts to close the program, and the pause between two.
        int closeAttempts = 21;
        int closePauseMs = 500;
        // The wait, from the message, for a program that took it.
        int closingWaitMs = kClosingWaitMs;
        int toolTimeLimitMs = kToolTimeLimitMs;
        // Called after the journal is written (0), after each file's rename (1 to the number of
        // files) and after the install is marked whole; tests stop the install there.
        std::function<void(int step)> afterStep;
    };

    enum class Outcome {
        Installed,
        Refused, // a package failed its checks: nothing was touched
        NotStopped, // the program did not end: nothing was touched
        Restored, // replacing the files failed: the old ones are back
    };

    using BalloonHandler =
        std::function<void(const QString &text, std::int16_t iconType, std::int16_t timeout)>;

    PackageInstaller(Setup setup, BalloonHandler balloon);

    // Installs the packages, each a file in downloadFolder under its name, in list order: a
    // later package's file replaces an earlier one's of the same name.
    Outcome run(const QString &downloadFolder, const QStringList &packages);

    // Asks the program to close through its close channel, then waits for its process to end:
    // over every attempt when nothing took the message, and for closingWaitMs besides when the
    // program took it. False when it still runs after that.
    bool closeProgram() const;

    // True when the file holds exactly the listed package: its size and SHA-256.
    static bool matchesList(const QString &path, const UpdatePackage &listed);

private:
    struct Plan;
    bool check(const QString &downloadFolder, const QStringList &packages, QStringList *files,
               QString *why) const;
    bool stage(const QString &downloadFolder, const QStringList &packages, const QString &staging,
               const QStringList &files, Plan *plan, QString *why) const;
    // Replaces the files under a journal; on a failure puts the old ones back and says in
    // *undone what that did.
    bool replace(const QString &staging, const Plan &plan, QString *why, QString *undone) const;
    void step(int n) const;
    void runTool(bool broughtByPackage) const;
    void startProgram() const;
    // Says why the install failed and, after files were replaced, what undoing it did.
    void failure(const QString &why, const QString &undone) const;
    QString installPath(const QString &file) const;

    Setup m_setup;
    BalloonHandler m_balloon;
};

} // namespace rastel
