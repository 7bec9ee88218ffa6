#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace testing_support {

// A stand-in program: an executable shell script that records the arguments it was
// started with and exits with the given code.
class RecordingProgram
{
public:
    explicit RecordingProgram(QString path, int exitCode = 0);

    const QString &path() const { return m_path; }
    // True once the program has recorded its arguments.
    bool ran() const;
    // The arguments of its last run. A program started without waiting is given up to ten
    // seconds to run; nullopt when it never ran.
    std::optional<QStringList> arguments() const;
    // The same for the recording program at path, which something else put there (an
    // installer) and may be running: making a RecordingProgram would rewrite it under the run.
    static std::optional<QStringList> argumentsOf(const QString &path);

private:
    QString m_path;
};

} // namespace testing_support
