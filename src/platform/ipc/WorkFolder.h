#pragma once

#include <QString>

namespace platform {

// The private work folder of one run of a program in one program folder: made 0700 in the
// temporary folder, held for as long as the object lives (a lock on a file inside it, which
// the system lets go when the process ends, however it ends) and removed with the object.
// The folders of earlier runs that were killed stay behind; RemoveLeftovers takes them away.
class WorkFolder
{
public:
    WorkFolder(const QString &programName, const QString &programFolder,
               const QString &temporaryFolder);
    ~WorkFolder();
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }
    // Removes the folder now; the object is then no longer valid.
    void remove();

    // Removes from the temporary folder the work folders of this user's earlier runs of the
    // program in that program folder whose process is gone; those of a running process, of
    // another program folder or of another user stay. The number removed.
    static int RemoveLeftovers(const QString &programName, const QString &programFolder,
                               const QString &temporaryFolder);

    // The start of the names of the work folders of that program in that program folder.
    static QString namePrefix(const QString &programName, const QString &programFolder);

private:
    QString m_path;
    QString m_error;
    int m_holder = -1; // the open lock file, held while the run lives
};

} // namespace platform
