// The real program started at a site whose database is not there yet: once the operator makes
// it, the next cycle makes it ready for the transfers, without a restart.
#include "BuildFolders.h"
#include "Deliveries.h"

#include "platform/ipc/CloseChannel.h"
#include "support/ftpserver/FtpTestServer.h"
#include "support/sitedb/SiteDatabase.h"
#include "support/twosites/SiteFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The transfer files on the server, wherever the program put them.
QStringList packagesOn(const testing_support::FtpTestServer &server)
{
    QStringList found;
    QDirIterator it(server.rootPath(), {QStringLiteral("*.plw")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QFileInfo(it.next()).fileName());
    return found;
}

TEST(LateDatabaseTest, ADatabaseMadeAfterTheStartIsUpgradedByTheNextCycle)
{
    testing_support::FtpTestServer server;
    ASSERT_TRUE(server.isRunning()) << server.errorText().toStdString();
    ASSERT_TRUE(QDir(server.rootPath()).mkpath(QStringLiteral("lixo/plwreceive")));
    ASSERT_TRUE(QDir(server.rootPath()).mkpath(QStringLiteral("lixo/plwsend")));

    // The site's other programs' tables, without what the transfer client adds to them.
    testing_support::SiteDatabase db(false);
    Deliveries docs(QStringLiteral("0012"), QStringLiteral("0034"), QStringLiteral("501234567"),
                    QStringLiteral("chave"));
    docs.add(db, 1);
    ASSERT_FALSE(db.hasColumn(QStringLiteral("FicheirosEnviar"), QStringLiteral("Anexo1")));
    ASSERT_TRUE(testing_support::makeSiteFolder(db.folder(),
                                                QString::fromUtf8(BuildFolders::kProgramDir),
                                                server, QStringLiteral("chave")));
    // Not there when the program starts.
    const QString later = db.file() + QStringLiteral(".depois");
    ASSERT_TRUE(QFile::rename(db.file(), later));

    QProcess program;
    program.setProcessEnvironment(testing_support::programEnvironment());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(db.folder() + QStringLiteral("/Dravik"), {});
    ASSERT_TRUE(program.waitForStarted(20000));
    // A few cycles find no database.
    program.waitForFinished(4000);
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();
    EXPECT_TRUE(packagesOn(server).isEmpty());

    ASSERT_TRUE(QFile::rename(later, db.file()));
    const QDeadlineTimer deadline(60000);
    while (packagesOn(server).isEmpty() && !deadline.hasExpired()
           && program.state() == QProcess::Running)
        program.waitForFinished(100);
    EXPECT_EQ(packagesOn(server).size(), 1) << program.readAll().toStdString();
    EXPECT_TRUE(db.hasColumn(QStringLiteral("FicheirosEnviar"), QStringLiteral("Anexo1")));
    EXPECT_TRUE(db.hasColumn(QStringLiteral("Actividade"), QStringLiteral("Erro_Comunicacao")));

    EXPECT_TRUE(
        platform::CloseChannel::postClose(QStringLiteral("Dravikactualiza"), db.folder() + u'/'));
    EXPECT_TRUE(program.waitForFinished(90000));
}

} // namespace
