#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace rastel {

// Installs the fetched packages into the program's folder and restarts the program. Every
// package is checked (its signature when a public key is set, its entries, the space it needs)
// and unpacked into a staging folder beside the program before the program is closed; then
// each file is replaced by a rename, with the old one kept aside until all are in place. A
// failure before the program is closed leaves everything as it was; a failure while the files
// are replaced puts every old file back and starts the old program again.
class PackageInstaller
{
public:
    // The support tool that a package may bring; run and waited for before the restart.
    static QString toolName() { return QStringLiteral("zobrint"); }

    // How long a program that took the close message is waited for: it first lets the
    // document it is sending finish, for up to a minute, then ends.
    static constexpr int kClosingWaitMs = 70 * 1000;

    struct Setup
    {
        QString CaptionPrograma;
        QString NomePrograma;
        QString PastaInstalacao;
        QString ParametrosArranque;
        // PEM text of the Ed25519 key that signs packages; empty: packages are not verified.
        QByteArray PublicKey;
        // Attempts to close the program, and the pause between two.
        int closeAttempts = 21;
        int closePauseMs = 500;
        // The wait, from the message, for a program that took it.
        int closingWaitMs = kClosingWaitMs;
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

    // Installs the packages, each a file in downloadFolder under its name (with "<name>.sig"
    // beside it when it was signed), in list order: a later package's file replaces an earlier
    // one's of the same name.
    Outcome run(const QString &downloadFolder, const QStringList &packages);

    // Asks the program to close through its close channel, then waits for its process to end:
    // over every attempt when nothing took the message, and for closingWaitMs besides when the
    // program took it. False when it still runs after that.
    bool closeProgram() const;

private:
    bool check(const QString &downloadFolder, const QStringList &packages, QString *why) const;
    bool stage(const QString &downloadFolder, const QStringList &packages, const QString &staging,
               QStringList *files, QString *why) const;
    bool replace(const QString &staging, const QStringList &files, const QString &backup,
                 QString *why) const;
    void runTool(bool broughtByPackage) const;
    void startProgram() const;
    void failure(const QString &why, bool restored) const;
    QString installPath(const QString &file) const;

    Setup m_setup;
    BalloonHandler m_balloon;
};

} // namespace rastel
