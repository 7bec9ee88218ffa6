#pragma once

#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <sys/types.h>

namespace testing_support {

// A child routine of this test executable (TEST_CHILD) run as an unprivileged user, for the
// tests of what file permissions do: the tests run as root here and in CI, and root reads and
// writes every file whatever its mode. The child works in a folder of that user's own, which
// is also its TMPDIR and HOME.
class UnprivilegedChild
{
public:
    // The user and group the child runs as (nobody, nogroup).
    static constexpr uid_t kUser = 65534;
    static constexpr gid_t kGroup = 65534;

    // Makes the child's folder; the routine runs later, by run().
    UnprivilegedChild();
    ~UnprivilegedChild();
    UnprivilegedChild(const UnprivilegedChild &) = delete;
    UnprivilegedChild &operator=(const UnprivilegedChild &) = delete;

    // Whether this process can start a child as that user (it runs as root); *why says why not.
    static bool possible(QString *why);

    // The folder of the child's user; the routine reads it from DRAVIK_CHILD_FOLDER.
    QString folder() const;
    // Gives the file or folder (under folder(), made by the test) to the child's user.
    bool giveToChild(const QString &path) const;

    // Runs the routine as that user, with the variables given added to the environment, and
    // waits for it (two minutes at most). Its exit code (0: it ran and its checks passed), or -1
    // when it did not start or end; *output receives what it wrote.
    int run(const char *routine, const QMap<QString, QString> &variables, QString *output);

private:
    QTemporaryDir m_dir;
};

} // namespace testing_support
