#include "RastelNotifier.h"

#include "platform/thread/WindowThread.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMessageBox>

#include <fcntl.h>
#include <unistd.h>

namespace rastel {

namespace {

// The updater's boxes only inform: a failure (critical), a warning (exclamation) or a note.
void showBox(const QString &text, const QString &title, int style)
{
    const int icon = style & 0x70;
    QMessageBox box(icon == rt::mb::Critical          ? QMessageBox::Critical
                        : icon == rt::mb::Exclamation ? QMessageBox::Warning
                                                      : QMessageBox::Information,
                    title, text, QMessageBox::Ok);
    box.exec();
}

} // namespace

RastelNotifier::RastelNotifier(const QString &programFolder)
    : m_logPath(QDir(programFolder).filePath(logFileName()))
{
}

int RastelNotifier::messageBox(const QString &text, const QString &title, int style)
{
    logLine(title + QStringLiteral(": ") + text, style & rt::mb::Critical ? 255 : 0);
    // The updater asks only for acknowledgements: a worker never waits for one.
    platform::runOnWindowThread([=] { showBox(text, title, style); });
    return rt::mb::Ok;
}

void RastelNotifier::logLine(const QString &text, int)
{
    // One line per entry: the texts' own line breaks become blanks.
    QString flat = text;
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    const QByteArray line =
        (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + flat
         + u'\n')
            .toUtf8();
    const QMutexLocker lock(&m_mutex);
    // The log tells of the site's update account: created for its owner only; an existing
    // file keeps its modes.
    const int fd = ::open(QFile::encodeName(m_logPath).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    QFile file;
    if (file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle))
        file.write(line);
    else
        ::close(fd);
}

} // namespace rastel
