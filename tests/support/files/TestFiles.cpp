/*
 * Helpers for tests that handle files: reading and writing whole files, reading permission bits,
 * and two kinds of generated bytes, a pattern that shows misplaced pieces and incompressible
 * noise, the latter written to a file a block at a time.
 */
#include "support/files/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace testing_support {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &data)
{
    // A fatal failure here returns from this helper only; the calling test goes on unless it
    // checks for fatal failures.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path())) << path.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size()) << path.toStdString();
}

int fileMode(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // 07777 keeps the permission bits with setuid, setgid and sticky, and drops the file-type
    // bits.
    return int(st.st_mode & 07777);
}

QByteArray patterned(int size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed * 7 + i / 251) & 0xFF);
    return b;
}

QByteArray noise(int size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = 2463534242u + quint32(seed);
    for (char &c : b) {
        // Three xorshift steps per byte; each seed shifts the starting state.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x & 0xFF);
    }
    return b;
}

void writeNoiseFile(const QString &path, qint64 size, int seed)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    const QByteArray block = noise(int(std::min<qint64>(size, 1024 * 1024)), seed);
    // The last write is cut to what remains: 2.5 MB is written as two whole blocks and then half
    // of one.
    for (qint64 left = size; left > 0; left -= block.size())
        ASSERT_GT(f.write(block.left(int(std::min<qint64>(left, block.size())))), 0);
}

} // namespace testing_support
