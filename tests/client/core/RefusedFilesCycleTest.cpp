// The memory of refused files through the real receive cycle and test server: a passing failure
// is no refusal.
#include "Deliveries.h"
#include "JunkOnTheServer.h"

#include "client/transfer/RefusedFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace dravik;

namespace {

class RefusedFilesCycleTest : public JunkOnTheServer
{
protected:
    QString memoryOf(const Site &site) const
    {
        return QDir(site.db.folder()).filePath(QStringLiteral("Dravik.refused"));
    }
};

class PassingFailureTest : public RefusedFilesCycleTest,
                           public ::testing::WithParamInterface<const char *>
{
};

TEST_P(PassingFailureTest, ADownloadThatFailsOnTheWayIsNoRefusal)
{
    Deliveries docs("0012", "0034", kContribuinte34, QString::fromLatin1(Chave));
    docs.add(a.db, 1);
    send(a);
    const QString name = noServidor().value(0);
    const QString line = "Não Foi Possível Receber o Ficheiro " + name;
    // Two cycles in a row the download fails: the document is not refused, so nothing makes it
    // wait for the next.
    for (int cycle = 0; cycle < 2; ++cycle) {
        server->failOnce(QString::fromLatin1(GetParam()), QStringLiteral("RETR"),
                         QRegularExpression::escape(name));
        receive(b);
        EXPECT_EQ(stored(), 0);
        EXPECT_EQ(logCount(line), cycle + 1) << notifier.log.join(u'\n').toStdString();
        RefusedFiles memory;
        memory.useFile(memoryOf(b));
        EXPECT_FALSE(memory.contains(name));
    }
    receive(b);
    const Deliveries::Check check = docs.check(a.db, b.db);
    EXPECT_TRUE(check.allDelivered()) << check.problems.join(u'\n').toStdString();
    EXPECT_EQ(downloads(name), 3);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PassingFailureTest, ::testing::Values("drop", "error"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace
