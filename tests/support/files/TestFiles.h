#pragma once

#include <QByteArray>
#include <QString>

namespace testing_support {

// The whole content of a file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Writes a file whole (empty by default), making its folder first; a failure fails the test.
void writeFile(const QString &path, const QByteArray &data = {});

} // namespace testing_support
