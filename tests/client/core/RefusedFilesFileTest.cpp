// The file the memory of refused files lives in: what it holds is kept exactly, "%" and all, and
// a file at its longest is one the program reads back.
#include "client/transfer/RefusedFiles.h"
#include "support/TestDoubles.h"

#include "runtime/Services.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace dravik;

namespace {

using Decision = RefusedFiles::Decision;

class RefusedFilesFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    void write(const QString &at, const QByteArray &bytes)
    {
        QFile f(at);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray read(const QString &at)
    {
        QFile f(at);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    qint64 now() const { return clock.now().toSecsSinceEpoch(); }
    static QList<RefusedFiles::Listed> listing(const QStringList &names)
    {
        QList<RefusedFiles::Listed> files;
        for (const QString &name : names)
            files.append({name, 100});
        return files;
    }

    testing_support::FixedClock clock;
    rt::ScopedClock installedClock {&clock};
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Dravik.refused"));
    static inline const QString kMask = QStringLiteral("E????R0034T????N????????????.plw");
    static inline const QString kName = QStringLiteral("E0099R0034T0101N000000000001.plw");
};

TEST_F(RefusedFilesFileTest, NamesHoldingPercentSignsAreKeptExactly)
{
    const QString mask = QStringLiteral("E%1??R0034T????N????????????.plw");
    const QStringList names = {
        QStringLiteral("junk%2.plw"),
        QStringLiteral("E%1%2R0034T%%01N000000000001.plw"),
        QStringLiteral("%1%2%3%4%5%6%%"),
        QStringLiteral("100%"),
    };
    {
        RefusedFiles memory;
        memory.useFile(path);
        for (const QString &name : names) {
            memory.refused(name, mask);
            memory.refused(name, mask);
        }
        ASSERT_TRUE(memory.save());
    }
    RefusedFiles started;
    started.useFile(path);
    for (const QString &name : names)
        EXPECT_EQ(started.refusals(name), 2) << name.toStdString();
    EXPECT_FALSE(started.contains(QStringLiteral("junk2.plw")));
    // Listed under its own mask, every name is still the memory's.
    started.startCycle();
    EXPECT_EQ(started.plan(mask, listing(names)), QList<Decision>(names.size(), Decision::Wait));
    for (const QString &name : names)
        EXPECT_TRUE(started.contains(name)) << name.toStdString();
}

TEST_F(RefusedFilesFileTest, TheFileAtItsLongestIsOneTheProgramReadsBack)
{
    // Names and a mask at the longest the memory writes, each character three bytes long.
    const QString mask = QString(250, QChar(0x20AC)) + QStringLiteral("?????");
    QStringList names;
    for (int i = 0; i < RefusedFiles::kMostNames; ++i)
        names.append(QString(250, QChar(0x20AC)) + QStringLiteral("%1").arg(i, 5, 10, QChar(u'0')));
    {
        RefusedFiles memory;
        memory.useFile(path);
        memory.startCycle();
        memory.plan(mask, listing(names));
        for (const QString &name : names)
            memory.refused(name, mask);
        ASSERT_TRUE(memory.save());
    }
    EXPECT_LE(QFileInfo(path).size(), RefusedFiles::kMostFileBytes);
    RefusedFiles started;
    started.useFile(path);
    const auto kept = std::count_if(names.cbegin(), names.cend(),
                                    [&](const QString &n) { return started.contains(n); });
    EXPECT_GT(kept, 1000);
    EXPECT_LT(kept, names.size());
    // What did not fit waits its turn rather than come as new.
    clock.advance(15);
    started.startCycle();
    const QList<Decision> d = started.plan(mask, listing(names));
    EXPECT_EQ(std::count(d.cbegin(), d.cend(), Decision::New), 0);
    EXPECT_EQ(std::count(d.cbegin(), d.cend(), Decision::Retry), RefusedFiles::kRetriesPerCycle);
}

} // namespace
