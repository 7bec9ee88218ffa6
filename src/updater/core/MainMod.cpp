#include "MainMod.h"

#include "runtime/Strings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

namespace rastel {

namespace {

const QString kFieldSeparator = QStringLiteral("<@>");
const QString kPackageSeparator = QStringLiteral("<#>");

// What /proc tells of a running process's executable; empty when it is not ours or gone.
QString executableOf(const QFileInfo &process)
{
    if (process.ownerId() != ::getuid())
        return {};
    QString exe = QFileInfo(process.filePath() + QStringLiteral("/exe")).symLinkTarget();
    // A program replaced on disk while it runs still counts as running.
    const QString deleted = QStringLiteral(" (deleted)");
    if (exe.endsWith(deleted))
        exe.chop(deleted.size());
    return exe;
}

} // namespace

bool SplitFields(const QString &Text, const QString &Delimiter, QStringList &Fields)
{
    Fields.clear();
    const QStringList pieces = Delimiter.isEmpty()
        ? QStringList {Text}
        : Text.split(Delimiter, Qt::KeepEmptyParts, Qt::CaseSensitive);
    for (const QString &piece : pieces)
        Fields.append(rt::trim(piece));
    return true;
}

bool IsPlainFileName(const QString &name)
{
    // A leading ":" makes a Qt resource path of any path joined with QDir.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.startsWith(u':') && !name.contains(u'/') && !name.contains(u'\\')
        && !name.contains(QChar(u'\0'));
}

std::optional<ProgramValues> ReadArguments(const QString &commandLine)
{
    QStringList fields;
    SplitFields(commandLine, kFieldSeparator, fields);
    // Four fields leave no installed version to compare with: as silent as fewer.
    if (fields.size() < 5)
        return std::nullopt;

    ProgramValues v;
    v.ModoAutomatico = fields[0] == QLatin1String("1");
    v.VerificarNoArranque = true;
    v.DownloadAutomatico = v.ModoAutomatico;
    v.InstalacaoAutomatica = v.ModoAutomatico;
    v.CaptionPrograma = fields[1];
    v.NomePrograma = fields[2];
    v.VersaoInstalada = fields[4];
    if (fields.size() > 5)
        v.ParametrosArranque = fields[5];
    if (fields.size() > 6) {
        v.Pacotes = fields[6];
        QStringList packages;
        SplitFields(v.Pacotes, kPackageSeparator, packages);
        for (const QString &package : packages) {
            // An empty name could never be fetched and would hold the run for ever.
            if (package.isEmpty())
                continue;
            if (!IsPlainFileName(package))
                return std::nullopt;
            v.ListaDownloads.Add(package, 0);
        }
    }

    // The folder is taken as written, blanks included: a trimmed name could be another
    // folder. The program writes it clean; anything else (a trailing "/" left by a "<@>" in
    // the name) is no folder it sent.
    const QString folderField = commandLine.split(kFieldSeparator).at(3);
    const QFileInfo folder(folderField);
    if (!IsPlainFileName(v.NomePrograma) || !folder.isAbsolute() || !folder.isDir()
        || QDir::cleanPath(folderField) != folderField || v.ListaDownloads.Count() == 0)
        return std::nullopt;
    v.PastaInstalacao = folderField;
    return v;
}

bool IsProcessRunning(const QString &Name, const QString &Folder)
{
    if (Name.isEmpty())
        return false;
    QString wanted;
    if (!Folder.isEmpty()) {
        const QFileInfo folder(Folder);
        const QString canonical = folder.canonicalFilePath();
        wanted = QDir(canonical.isEmpty() ? folder.absoluteFilePath() : canonical).filePath(Name);
    }
    const QFileInfoList processes =
        QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &process : processes) {
        bool isPid = false;
        process.fileName().toInt(&isPid);
        if (!isPid)
            continue;
        const QString exe = executableOf(process);
        if (exe.isEmpty())
            continue;
        if (wanted.isEmpty() ? QFileInfo(exe).fileName() == Name : exe == wanted)
            return true;
    }
    return false;
}

void DelaySeconds(std::int16_t Seconds)
{
    const auto wholeSecond = [] {
        const QDateTime now = QDateTime::currentDateTime();
        return now.addMSecs(-now.time().msec());
    };
    const QDateTime start = wholeSecond();
    while (start.secsTo(wholeSecond()) < Seconds)
        QThread::msleep(20);
}

} // namespace rastel
