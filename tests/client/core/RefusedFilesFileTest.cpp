// The file the memory of refused files lives in: read only when it is a regular file the program
// could have written, never through a link or by waiting on a pipe, written never over a link,
// and what it holds kept exactly, "%" and all.
#include "client/transfer/RefusedFiles.h"
#include "client/transfer/RefusedFilesForm.h"
#include "support/TestDoubles.h"
#include "support/files/TestFiles.h"

#include "runtime/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST_F(RefusedFilesFileTest, WhatIsNoRegularFileIsLeftAloneAndSaidOnceAndNeverWrittenThrough)
{
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("other.txt"));
    const QByteArray targetText = "what another program keeps\n";
    write(target, targetText);
    ASSERT_TRUE(QFile::setPermissions(
        target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const struct
    {
        const char *what;
        std::function<void()> make;
        const char *said;
    } cases[] = {
        {"link", [&] { ASSERT_TRUE(QFile::link(target, path)); }, "é uma ligação simbólica"},
        {"dangling link",
         [&] { ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("none")), path)); },
         "é uma ligação simbólica"},
        {"named pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         "é um pipe com nome"},
        {"folder", [&] { ASSERT_TRUE(QDir().mkdir(path)); }, "é uma pasta"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        QDir(path).removeRecursively();
        c.make();
        RefusedFiles memory;
        // Read on a thread of its own: a read that waited for a pipe's writer would never end.
        auto reading = std::async(std::launch::async, [&] { memory.useFile(path); });
        if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Gives the waiting read its writer, so the test can end.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
            reading.wait();
            ::close(fd);
            FAIL() << "reading the memory waited";
        }
        QStringList notes = memory.notes();
        ASSERT_EQ(notes.size(), 1) << notes.join(u'\n').toStdString();
        EXPECT_TRUE(notes.first().contains(QString::fromUtf8(c.said)))
            << notes.first().toStdString();
        EXPECT_TRUE(notes.first().contains(path));

        // The memory holds for the run; its saves fail, said once in the run.
        for (int cycle = 0; cycle < 2; ++cycle) {
            memory.startCycle();
            memory.plan({kMask}, listing({kName}));
            memory.refused(kName, kMask);
            EXPECT_FALSE(memory.save());
            memory.refused(kName, kMask);
            EXPECT_FALSE(memory.save());
            notes = memory.notes();
            ASSERT_EQ(notes.size(), cycle == 0 ? 1 : 0) << notes.join(u'\n').toStdString();
            if (cycle == 0) {
                EXPECT_TRUE(notes.first().startsWith(QStringLiteral("Não foi possível guardar a "
                                                                    "memória dos ficheiros "
                                                                    "recusados em \"")
                                                     + path + QStringLiteral("\": ")))
                    << notes.first().toStdString();
            }
        }
        EXPECT_EQ(memory.refusals(kName), 4);
        EXPECT_EQ(read(target), targetText);
        EXPECT_EQ(testing_support::fileMode(target), 0644);
        EXPECT_FALSE(QFile::exists(outside.filePath(QStringLiteral("none"))));
    }
}

// Another user's file, or one that others may write, holds what they chose: it is not read,
// nor written, as the site settings file that others may write is refused.
TEST_F(RefusedFilesFileTest, AFileAnotherUserOwnsOrMayWriteIsNeitherReadNorWritten)
{
    const QByteArray memory = "Dravik refused transfer files 3\n" + kName.toUtf8() + "\t2\t0\t"
        + QByteArray::number(now()) + '\t' + kMask.toUtf8() + "\tcontent\t0\t\t\t\n";
    const struct
    {
        const char *what;
        std::function<void()> make;
        const char *said;
    } cases[] = {
        {"another user's",
         [&] { ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0); },
         "pertence a outro utilizador"},
        {"written by its group",
         [&] { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0620), 0); },
         "pode ser alterado por outros utilizadores"},
        {"written by all",
         [&] { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0602), 0); },
         "pode ser alterado por outros utilizadores"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        write(path, memory);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        c.make();
        RefusedFiles read;
        read.useFile(path);
        EXPECT_FALSE(read.contains(kName));
        EXPECT_EQ(read.notes(),
                  QStringList {QStringLiteral("O ficheiro \"%1\" %2: não foi lido, e a memória dos "
                                              "ficheiros recusados não será guardada nele.")
                                   .arg(path, QString::fromUtf8(c.said))});
        for (int cycle = 0; cycle < 2; ++cycle) {
            read.startCycle();
            read.refused(kName, kMask);
            EXPECT_FALSE(read.save());
        }
        EXPECT_EQ(read.notes(),
                  QStringList {QStringLiteral("Não foi possível guardar a memória dos ficheiros "
                                              "recusados em \"%1\": %2.")
                                   .arg(path, QString::fromUtf8(c.said))});
        EXPECT_EQ(this->read(path), memory);
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bad")));
    }
}

TEST_F(RefusedFilesFileTest, AFileThatIsNotTheMemoryIsSetAsideAndANewOneBegun)
{
    const QByteArray header = "Dravik refused transfer files 1\n";
    const QByteArray line = "E0099R0034T0101N000000000001.plw\t2\t0\t" + QByteArray::number(now())
        + '\t' + kMask.toUtf8() + '\n';
    QByteArray tooLarge = header;
    while (tooLarge.size() <= RefusedFiles::kMostFileBytes)
        tooLarge += line;
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"another header", "Outra coisa\n" + line},
        {"no header", line},
        {"empty", QByteArray()},
        {"larger than the memory writes", tooLarge},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path + QStringLiteral(".bad"));
        write(path, c.bytes);
        RefusedFiles memory;
        memory.useFile(path);
        EXPECT_FALSE(memory.contains(kName));
        EXPECT_EQ(memory.notes(),
                  QStringList {QStringLiteral("O ficheiro \"%1\" não é uma memória de ficheiros "
                                              "recusados deste programa: guardado como \"%2\".")
                                   .arg(path, path + QStringLiteral(".bad"))});
        EXPECT_EQ(read(path + QStringLiteral(".bad")), c.bytes);
        memory.refused(kName, kMask);
        ASSERT_TRUE(memory.save());
        EXPECT_TRUE(read(path).startsWith("Dravik refused transfer files 3\n"));
        EXPECT_TRUE(memory.notes().isEmpty());
    }
}

TEST_F(RefusedFilesFileTest, EveryNumberReadIsOneTheProgramCouldHaveWritten)
{
    const QByteArray t = QByteArray::number(now());
    const QByteArray m = '\t' + kMask.toUtf8() + "\tcontent\t0\t\t\t\n";
    const QByteArray farPast = "-9223372036854775807";
    const QByteArray farFuture = "9223372036854775807";
    const QByteArray lines[] = {
        // Credit earned in the far past, more than any budget holds: a cycle's worth.
        "budget\t" + farPast + '\t' + farFuture + '\t' + farFuture + '\t' + farFuture + '\t'
            + farFuture + '\t' + farFuture + '\t' + farFuture + '\n',
        // Seen in the far past: forgotten, as any name long unseen.
        "gone\t2\t0\t" + farPast + m,
        // Due in the far future or the far past: due now.
        "late\t3\t" + farFuture + '\t' + t + m,
        "early\t3\t" + farPast + '\t' + t + m,
        // More refusals than are counted; not due for another 100 seconds.
        "many\t99999\t" + QByteArray::number(now() + 100) + '\t' + t + m,
        // Seen in the future: seen now.
        "seen\t1\t" + t + '\t' + farFuture + m,
        // Lines the program never writes.
        "zero\t0\t" + t + '\t' + t + m,
        "negative\t-3\t" + t + '\t' + t + m,
        "words\ttwo\t" + t + '\t' + t + m,
        "short\t2\t" + t + '\n',
        "noreason\t2\t" + t + '\t' + t + '\t' + kMask.toUtf8() + '\n',
        "badreason\t2\t" + t + '\t' + t + '\t' + kMask.toUtf8() + "\tjunk\t0\t\t\t\n",
        "secondform\t2\t" + t + '\t' + t + '\t' + kMask.toUtf8() + "\tcontent\n",
        "negativesize\t2\t" + t + '\t' + t + '\t' + kMask.toUtf8() + "\tcontent\t-1\t\t\t\n",
        "badtime\t2\t" + t + '\t' + t + '\t' + kMask.toUtf8() + "\tcontent\t9\t00zz\t\t\n",
        "zerotime\t2\t" + t + '\t' + t + '\t' + kMask.toUtf8()
            + "\tcontent\t9\t0000000000000000\t\t\n",
        "filter\t" + kMask.toUtf8() + '\t' + t + "\t0\tAAAAAAAAAAA=\n",
        "filter\t" + kMask.toUtf8() + '\t' + t + "\t3\tAAAA!AAAAAA=\n",
        "filter\t" + kMask.toUtf8() + '\t' + t + "\t3\tAAAA\n",
        "budget\t1\t2\n",
        "beyond\t\t" + t + '\n',
        "digests\t" + kMask.toUtf8() + '\t' + t + "\t00000000000000zz\n",
        "digests\t" + kMask.toUtf8() + '\t' + t + "\t0123456789abcdef 0123\n",
        "digests\t" + kMask.toUtf8() + '\t' + t + '\n',
        QByteArray("tab\tin\tthe\tname\tand\tmore") + m,
    };
    QByteArray file = "Dravik refused transfer files 3\n";
    for (const QByteArray &line : lines)
        file += line;
    write(path, file);
    RefusedFiles memory;
    memory.useFile(path);
    EXPECT_EQ(memory.notes(),
              QStringList {QStringLiteral("O ficheiro \"%1\" tinha 19 linha(s) que "
                                          "este programa não escreve: foram "
                                          "deixadas de fora.")
                               .arg(path)});
    EXPECT_FALSE(memory.contains(QStringLiteral("gone")));
    EXPECT_EQ(memory.refusals(QStringLiteral("many")), 1000);
    for (const char *name : {"zero", "negative", "words", "short", "noreason", "badreason", "tab",
                             "secondform", "negativesize", "badtime", "zerotime"})
        EXPECT_FALSE(memory.contains(QString::fromLatin1(name))) << name;
    memory.startCycle();
    const QStringList names = {QStringLiteral("late"), QStringLiteral("early"),
                               QStringLiteral("many"), QStringLiteral("seen")};
    EXPECT_EQ(memory.plan({kMask}, listing(names)),
              QList<Decision>({Decision::Retry, Decision::Retry, Decision::Wait, Decision::Retry}));
    ASSERT_TRUE(memory.save());

    // A name seen "in the future" is forgotten when it was not seen for a month.
    clock.advance(RefusedFiles::kForgetAfterSeconds + 1);
    RefusedFiles later;
    later.useFile(path);
    EXPECT_FALSE(later.contains(QStringLiteral("seen")));

    // A budget earned "later" than now was written before the clock went back: it is the
    // present one, with what it has left, and earns from now on.
    QStringList due;
    QByteArray spent =
        "Dravik refused transfer files 3\nbudget\t" + farFuture + "\t0\t0\t0\t0\t0\t0\n";
    for (int i = 0; i < 20; ++i) {
        due.append(QStringLiteral("late%1").arg(i));
        spent += due.last().toUtf8() + "\t3\t0\t" + QByteArray::number(now()) + m;
    }
    write(path, spent);
    RefusedFiles afterClockBack;
    afterClockBack.useFile(path);
    afterClockBack.startCycle();
    EXPECT_EQ(afterClockBack.plan({kMask}, listing(due)), QList<Decision>(20, Decision::Wait));
    clock.advance(30);
    afterClockBack.startCycle();
    const QList<Decision> d = afterClockBack.plan({kMask}, listing(due));
    EXPECT_EQ(std::count(d.cbegin(), d.cend(), Decision::Retry), 1);
    EXPECT_TRUE(afterClockBack.notes().isEmpty());
}

// The file's first form had no reason on its names and counted an hour's retries from the
// hour's start: its names are read as ones the site may mend, and its budget starts anew.
TEST_F(RefusedFilesFileTest, AFileOfTheFirstFormIsReadAndWrittenInTheNew)
{
    const QByteArray t = QByteArray::number(now());
    write(path,
          "Dravik refused transfer files 1\nhour\t" + t + "\t120\t0\n" + kName.toUtf8() + "\t2\t"
              + t + '\t' + t + '\t' + kMask.toUtf8() + '\n');
    RefusedFiles memory;
    memory.useFile(path);
    EXPECT_TRUE(memory.notes().isEmpty());
    EXPECT_EQ(memory.refusals(kName), 2);
    memory.startCycle();
    EXPECT_EQ(memory.plan({kMask}, listing({kName})), QList<Decision> {Decision::Retry});
    ASSERT_TRUE(memory.save());
    const QByteArray written = read(path);
    EXPECT_TRUE(written.startsWith("Dravik refused transfer files 3\nbudget\t"))
        << written.toStdString();
    EXPECT_FALSE(written.contains("\nhour\t"));
}

// The second form kept the names it could not keep whole as a digest each, and marked a listing
// of which even those did not fit: those names are judged once more, and any other is new.
TEST_F(RefusedFilesFileTest, ASecondFormFilesDigestsAreNamesToJudgeOnceMore)
{
    const QString otherMask = QStringLiteral("E????R0035T????N????????????.plw");
    const QByteArray t = QByteArray::number(now());
    write(path,
          "Dravik refused transfer files 2\ndigests\t" + kMask.toUtf8() + '\t' + t + '\t'
              + QByteArray::number(RefusedFilesForm::digestOf(kName), 16).rightJustified(16, '0')
              + "\nbeyond\t" + otherMask.toUtf8() + '\t' + t + '\n');
    RefusedFiles memory;
    memory.useFile(path);
    EXPECT_TRUE(memory.notes().isEmpty());
    memory.startCycle();
    const QString fresh = QStringLiteral("E0099R0034T0101N000000000002.plw");
    EXPECT_EQ(memory.plan({kMask}, listing({kName, fresh})),
              QList<Decision>({Decision::Retry, Decision::New}));
    EXPECT_EQ(memory.plan({otherMask}, listing({QStringLiteral("any")})),
              QList<Decision> {Decision::Retry});
    // Once read, a listing's names are the memory's: the next one does not read the file's.
    clock.advance(15);
    memory.startCycle();
    EXPECT_EQ(memory.plan({otherMask}, listing({QStringLiteral("other")})),
              QList<Decision> {Decision::New});
}

TEST_F(RefusedFilesFileTest, WhatMayChangeIsKeptForEachKindOfRefusal)
{
    using Why = RefusedFiles::Why;
    const QString content = QStringLiteral("E0099R0034T0101N000000000001.plw");
    const QString site = QStringLiteral("E0099R0034T0101N000000000002.plw");
    const QString slow = QStringLiteral("E0099R0034T0101N000000000003.plw");
    const QString time = QStringLiteral("Dec 14 13:08");
    const auto refusal = [&](Why why) {
        RefusedFiles::Refusal r(why);
        r.size = 100;
        r.time = time;
        return r;
    };
    {
        RefusedFiles memory;
        memory.useFile(path);
        memory.refused(content, kMask, refusal(Why::Content));
        RefusedFiles::Refusal address = refusal(Why::Address);
        address.headerCode = QStringLiteral("0099");
        address.headerTaxpayer = QStringLiteral("509000002");
        memory.refused(site, kMask, address);
        memory.refused(slow, kMask, refusal(Why::Slow));
        ASSERT_TRUE(memory.save());
    }
    RefusedFiles started;
    started.useFile(path);
    EXPECT_TRUE(started.notes().isEmpty());
    const auto listed = [&](const QString &at) {
        return QList<RefusedFiles::Listed> {
            {content, 100, 100, at}, {site, 100, 100, time}, {slow, 100, 100, time}};
    };
    const Polled polled {QStringLiteral("0034"), QStringLiteral("501234567")};
    started.startCycle();
    EXPECT_EQ(started.plan({kMask, polled}, listed(time)),
              QList<Decision>({Decision::Wait, Decision::Wait, Decision::RetryLast}));
    clock.advance(15);
    started.startCycle();
    EXPECT_EQ(started.plan({kMask, {QStringLiteral("0034"), QStringLiteral("509000002")}},
                           listed(QStringLiteral("Dec 14 13:09"))),
              QList<Decision>({Decision::Retry, Decision::Retry, Decision::RetryLast}));
}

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
    EXPECT_TRUE(started.notes().isEmpty());
    for (const QString &name : names)
        EXPECT_EQ(started.refusals(name), 2) << name.toStdString();
    EXPECT_FALSE(started.contains(QStringLiteral("junk2.plw")));
    // Listed under its own mask, every name is still the memory's.
    started.startCycle();
    EXPECT_EQ(started.plan({mask}, listing(names)), QList<Decision>(names.size(), Decision::Wait));
    for (const QString &name : names)
        EXPECT_TRUE(started.contains(name)) << name.toStdString();
}

TEST_F(RefusedFilesFileTest, TheFileAtItsLongestIsOneTheProgramReadsBack)
{
    // Names and a mask at the longest the memory writes, each character three bytes long: the
    // file keeps some whole and the rest of the listing in its filter, whatever their number.
    const QString mask = QString(250, QChar(0x20AC)) + QStringLiteral("?????");
    for (const int n : {int(RefusedFiles::kMostNames), 70000}) {
        QFile::remove(path);
        QStringList names;
        for (int i = 0; i < n; ++i)
            names.append(QString(250, QChar(0x20AC))
                         + QStringLiteral("%1").arg(i, 5, 10, QChar(u'0')));
        {
            RefusedFiles memory;
            memory.useFile(path);
            memory.startCycle();
            memory.plan({mask}, listing(names));
            for (const QString &name : names)
                memory.refused(name, mask);
            ASSERT_TRUE(memory.save());
            EXPECT_TRUE(memory.notes().isEmpty());
        }
        EXPECT_LE(QFileInfo(path).size(), RefusedFiles::kMostFileBytes) << n;
        EXPECT_TRUE(read(path).contains("\nfilter\t")) << n;
        RefusedFiles started;
        started.useFile(path);
        EXPECT_TRUE(started.notes().isEmpty());
        const auto kept = std::count_if(names.cbegin(), names.cend(),
                                        [&](const QString &n) { return started.contains(n); });
        EXPECT_GT(kept, 1000);
        EXPECT_LT(kept, names.size());
        // What did not fit is judged once more rather than come as new; a name put meanwhile is
        // new.
        clock.advance(15);
        started.startCycle();
        const QString put = QString(250, QChar(0x20AC)) + QStringLiteral("put.0");
        const QList<Decision> d = started.plan({mask}, listing(names + QStringList {put}));
        EXPECT_EQ(std::count(d.cbegin(), d.cend(), Decision::New), 1) << n;
        EXPECT_EQ(d.last(), Decision::New) << n;
        // Those whole are due on the back-off, those that did not fit are judged once more: a
        // cycle's worth from each purse.
        EXPECT_EQ(std::count(d.cbegin(), d.cend(), Decision::Retry),
                  2 * RefusedFiles::kRetriesPerCycle)
            << n;
    }
}

} // namespace
