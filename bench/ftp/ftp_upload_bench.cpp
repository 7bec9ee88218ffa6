// Uploads the given files in one FTP session as the send cycle does: the folder listed once,
// then each file uploaded under "x_" + name and renamed to its own name (a name the listing
// showed also gets its leftover removed first and its size checked after the rename). Prints
// the elapsed milliseconds.
// Usage: ftp_upload_bench HOST[:PORT] USER FOLDER FILE...; the password comes from the
// environment variable FTP_BENCH_PASSWORD so that it stays out of the process list.
#include "platform/ftp/FtpSession.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s HOST[:PORT] USER FOLDER FILE...\n", argv[0]);
        return 2;
    }
    platform::FtpSession ftp;
    ftp.setHostName(QString::fromLocal8Bit(argv[1]));
    ftp.setUserName(QString::fromLocal8Bit(argv[2]));
    ftp.setPassword(qEnvironmentVariable("FTP_BENCH_PASSWORD"));

    QElapsedTimer timer;
    timer.start();
    if (ftp.connect() != 0 || ftp.changeDirectory(QString::fromLocal8Bit(argv[3])) != 0) {
        std::fprintf(stderr, "%s\n", qPrintable(ftp.lastErrorText()));
        return 1;
    }
    QStringList listed;
    const bool namesKnown = ftp.listNames(QStringLiteral("*"), listed) == 0;
    for (int i = 4; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        const QString name = QFileInfo(path).fileName();
        const bool absent = namesKnown && !listed.contains(name, Qt::CaseInsensitive)
            && !listed.contains("x_" + name, Qt::CaseInsensitive);
        if (ftp.uploadAs(path, "x_" + name, name, absent) != 0) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(ftp.lastErrorText()));
            return 1;
        }
    }
    ftp.disconnect();
    std::printf("%lld\n", static_cast<long long>(timer.elapsed()));
    return 0;
}
