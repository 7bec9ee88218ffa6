#pragma once

#include <QIODevice>
#include <QSaveFile>
#include <QString>

namespace rastel {

// The local file of one download, which takes at most cap bytes: a write past the cap is
// refused, which stops the transfer there. The file is put in place only by commit(); until
// then (and when it is dropped without one) nothing stands under its name.
class CappedDownload : public QIODevice
{
public:
    CappedDownload(const QString &path, qint64 cap);

    // Opens the file for writing; false when it cannot be made.
    bool open();
    // Puts the whole file in place; false when it could not be written.
    bool commit();
    // The transfer brought more than the cap.
    bool passedCap() const { return m_passedCap; }
    QString fileErrorString() const { return m_file.errorString(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QSaveFile m_file;
    qint64 m_cap;
    qint64 m_written = 0;
    bool m_passedCap = false;
};

} // namespace rastel
