#pragma once

#include <QDir>
#include <QString>

namespace testing_support {

// Moves into a folder for the test and back.
class CurrentDirectory
{
public:
    explicit CurrentDirectory(const QString &path)
        : m_saved(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    ~CurrentDirectory() { QDir::setCurrent(m_saved); }
    CurrentDirectory(const CurrentDirectory &) = delete;
    CurrentDirectory &operator=(const CurrentDirectory &) = delete;

private:
    QString m_saved;
};

} // namespace testing_support
