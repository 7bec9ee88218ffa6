#pragma once

#include <QByteArray>
#include <QString>

namespace rt {

// Windows-1252 with our own table. The five bytes the code page leaves undefined map
// to the C1 controls of the same value, so every byte 0..255 round-trips; characters
// the code page cannot hold become "?".
QByteArray toCp1252(const QString &text);
QString fromCp1252(const QByteArray &bytes);
QString fromCp1252(const char *data, qsizetype size);

// The character of one byte, and the byte of one character (-1 when unmappable).
QChar cp1252Char(unsigned char byte);
int cp1252Byte(QChar ch);

} // namespace rt
