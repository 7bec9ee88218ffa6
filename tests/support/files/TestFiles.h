#pragma once

#include <QByteArray>
#include <QString>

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

} // namespace testing_support
