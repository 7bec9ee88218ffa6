#pragma once

// The lines a child routine of these tests hands back: printed one by one as "LINE=…" on its
// standard output, read by the test that started it.

#include "support/TestChild.h"
#include "support/process/SmallFileSystem.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace testing_support {

// Prints the lines for the test that started this child.
inline void printChildLines(const QStringList &lines)
{
    for (const QString &line : lines)
        std::printf("LINE=%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Starts the named child routine of this executable on a small file system over the folder, with
// sizeKiB of room beyond its files (all of it taken by a file of that name when filler is not
// empty), and the folder's path in the environment variable. False, with *why, where this
// machine cannot make one (the caller skips).
inline bool startOnSmallFileSystem(QProcess &child, const char *childName, const char *variable,
                                   const QString &folder, qint64 sizeKiB, QString *why,
                                   const QString &filler = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), folder);
    child.setProcessEnvironment(env);
    return SmallFileSystem::start(child, folder, sizeKiB, filler,
                                  QCoreApplication::applicationFilePath(),
                                  childArguments(childName), why);
}

// The lines the child printed, once it has ended; empty when it has not ended within a minute.
inline QStringList childLines(QProcess &child)
{
    QStringList lines;
    if (!child.waitForFinished(60000))
        return lines;
    for (const QString &line : QString::fromUtf8(child.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QLatin1String("LINE=")))
            lines << line.mid(5);
    }
    return lines;
}

} // namespace testing_support
