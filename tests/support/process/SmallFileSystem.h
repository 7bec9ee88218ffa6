#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testing_support {

// A program run with a small file system of its own over one folder: a tmpfs mounted in a
// private mount namespace of a new user namespace, so no privilege is needed where the system
// allows such namespaces. The folder's files are copied onto it first; a filler file may then
// take every byte left, so the program starts on a full file system. From outside, the test
// reaches the mounted folder through /proc/<pid>/root, to make room again.
class SmallFileSystem
{
public:
    // Starts the program with the folder mounted (sizeKiB beyond what the folder's files take)
    // and, when filler is not empty, filled up by a file of that name. False with *why when this
    // machine cannot make one (the caller skips) or the program does not start.
    static bool start(QProcess &process, const QString &folder, qint64 sizeKiB,
                      const QString &filler, const QString &program, const QStringList &arguments,
                      QString *why);

    // The path (a folder or file under the mounted one) as the started process sees it, reached
    // from outside.
    static QString seenFromOutside(const QProcess &process, const QString &path);

    // What the folder's files take on it, the part of its size that start() adds to sizeKiB.
    static qint64 footprintKiB(const QString &folder);

    // Whether this machine lets a test make one; *why says why not.
    static bool available(QString *why);
};

} // namespace testing_support
