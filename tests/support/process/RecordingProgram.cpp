/*
 * Writes an executable shell script that records its arguments and reads that record back. Each
 * argument is written followed by a NUL byte into "<path>.args.tmp", then renamed to
 * "<path>.args". The record's existence therefore means it is complete. ran checks only existence;
 * arguments and argumentsOf poll for the record, then split it.
 */
#include "RecordingProgram.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace testing_support {

namespace {
QString recordOf(const QString &program)
{
    return program + QStringLiteral(".args");
}
} // namespace

RecordingProgram::RecordingProgram(QString path, int exitCode)
    : m_path(std::move(path))
{
    // Arguments end in NUL bytes; the record is renamed into place, so it is never read
    // half written.
    QFile script(m_path);
    if (script.open(QIODevice::WriteOnly)) {
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "for a; do printf '%s\\0' \"$a\"; done > \"$0.args.tmp\"\n"
                                    "mv \"$0.args.tmp\" \"$0.args\"\n"
                                    "exit %1\n")
                         .arg(exitCode)
                         .toUtf8());
    }
    script.close();
    // Owner read, write and execute only; this replaces the file's previous permissions.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool RecordingProgram::ran() const
{
    return QFile::exists(recordOf(m_path));
}

std::optional<QStringList> RecordingProgram::arguments() const
{
    return argumentsOf(m_path);
}

std::optional<QStringList> RecordingProgram::argumentsOf(const QString &path)
{
    // Polls every 5 ms for up to 10 s. If the record never appears, open fails and nullopt is
    // returned.
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(recordOf(path)) && !deadline.hasExpired())
        QThread::msleep(5);
    QFile record(recordOf(path));
    if (!record.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList arguments = QString::fromUtf8(record.readAll()).split(QChar(0));
    // "a\0b\0" splits to ["a", "b", ""], so the empty last piece is dropped. A run with no
    // arguments leaves an empty file, which gives [""] and then an empty list.
    arguments.removeLast(); // after the last terminator
    return arguments;
}

} // namespace testing_support
