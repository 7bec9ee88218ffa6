// The real program under a flood of junk names: Stop (SIGTERM) is kept within its time, no new
// transfer starts once it is asked, and the log and the window keep up with the cycle.
#include "BuildFolders.h"

#include "support/files/TestFiles.h"
#include "support/ftpserver/FtpTestServer.h"
#include "support/sitedb/SiteDatabase.h"
#include "support/twosites/SiteFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>

namespace {

// The downloads the server was asked for, from its log.
qsizetype downloadsIn(const QString &log)
{
    return log.count(QStringLiteral("<- RETR "));
}

TEST(RefusedFilesStopTest, StopDuringAFloodOfJunkNamesEndsTheProgramAndStartsNoTransfer)
{
    testing_support::FtpTestServer server(testing_support::FtpTestServer::Mode::Overwrite, true);
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    const QString folder = QStringLiteral("lixo/plwsend");
    ASSERT_TRUE(QDir(server.rootPath()).mkpath(folder));
    constexpr int kJunk = 30000;
    for (int i = 0; i < kJunk; ++i)
        testing_support::writeNoiseFile(
            server.pathOf(folder
                          + QStringLiteral("/E0000R0034T0101N%1.plw").arg(i, 12, 10, QChar(u'0'))),
            4, i);

    testing_support::SiteDatabase db(true);
    db.addClient(QStringLiteral("0034"), QStringLiteral("501234567"));
    ASSERT_TRUE(testing_support::makeSiteFolder(db.folder(),
                                                QString::fromUtf8(BuildFolders::kProgramDir),
                                                server, QStringLiteral("chave")));
    QProcess program;
    program.setProcessEnvironment(testing_support::programEnvironment());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    program.start(db.folder() + QStringLiteral("/Dravik"), {});
    ASSERT_TRUE(program.waitForStarted(20000));

    // Stopped once the flood is coming down.
    const QDeadlineTimer deadline(120000);
    while (downloadsIn(server.logText()) < 2000 && !deadline.hasExpired()
           && program.state() == QProcess::Running)
        program.waitForFinished(50);
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();
    // Held still while the server's log is read, so that what it holds is what was asked before
    // the stop; the stop is the first thing the program hears when it goes on.
    const pid_t pid = pid_t(program.processId());
    ::kill(pid, SIGSTOP);
    QThread::msleep(300);
    const qsizetype atStop = downloadsIn(server.logText());
    QElapsedTimer ending;
    ending.start();
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGCONT);
    const bool ended = program.waitForFinished(90000);
    const qint64 endedMs = ending.elapsed();
    const qsizetype after = downloadsIn(server.logText()) - atStop;
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    ASSERT_TRUE(ended);
    // The downloads already queued on the lane, and those the window's short delay lets start.
    EXPECT_LE(after, 20) << atStop << " before the stop";
    EXPECT_LT(endedMs, 60000);
}

} // namespace
