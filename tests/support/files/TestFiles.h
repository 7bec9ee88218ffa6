#pragma once

#include <QByteArray>
#include <QString>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace testing_support {

// The whole file; "<missing>" for a file that cannot be read, so that a missing file never
// passes for an empty one.
QByteArray readFile(const QString &path);

// Writes a file whole (empty by default), making its folder first; a failure fails the test.
void writeFile(const QString &path, const QByteArray &data = {});

// Bytes in a pattern that repeats neither every 256 bytes nor at any piece size that the
// transfers use, so a piece written twice, dropped or out of place shows; seed gives
// another pattern of the same kind.
QByteArray patterned(int size, int seed = 0);

// Bytes that do not compress (xorshift), so a package keeps their size; each seed gives other
// bytes.
QByteArray noise(int size, int seed);
// Writes a file of size bytes of noise, a megabyte at a time (the noise repeats every megabyte),
// as junk another site leaves on a server; a failure fails the test.
void writeNoiseFile(const QString &path, qint64 size, int seed);

// The permission bits of a file as the system holds them (0600, 0644...); -1 when it is missing.
int fileMode(const QString &path);

// The process's file mode mask for one test (the sites run with 022), put back after it.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask)
        : m_saved(::umask(mask))
    {
    }
    ~ScopedUmask() { ::umask(m_saved); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t m_saved;
};

// The largest file the process may write, for one test: a write past it fails as a full disk
// does (EFBIG instead of a signal), so a test can show what a failed write leaves behind.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
        : m_savedSignal(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedSignal);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit &) = delete;
    ScopedFileSizeLimit &operator=(const ScopedFileSizeLimit &) = delete;

private:
    rlimit m_saved {};
    void (*m_savedSignal)(int);
};

} // namespace testing_support
