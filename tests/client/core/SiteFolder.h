#pragma once

#include "support/TestDoubles.h"
#include "support/files/TestFiles.h"
#include "support/program/ProgramState.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"
#include "util/RegionalSource.h"

#include "runtime/Regional.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

namespace testing_support {

// Day-month-year regional values, whatever the machine's locale.
class FixedRegionalSource final : public util::RegionalSource
{
public:
    rt::Variant value(std::int32_t setting) const override
    {
        static const QMap<std::int32_t, QString> values = {
            {14, QStringLiteral(",")}, {15, QStringLiteral(".")},
            {16, QStringLiteral("3")}, {29, QStringLiteral("-")},
            {30, QStringLiteral(":")}, {31, QStringLiteral("dd-MM-yyyy")}};
        return values.contains(setting) ? rt::Variant(values.value(setting)) : rt::Variant();
    }
};

// A program folder of its own with a site settings file, fresh program-wide state and
// recorded messages; everything is put back at the end.
class SiteFolder
{
public:
    SiteFolder()
    {
        util::globals().AppPath = path();
        util::globals().ChaveCifra = QStringLiteral("chave-de-teste");
        writeSiteSettings();
    }
    ~SiteFolder() = default;
    SiteFolder(const SiteFolder &) = delete;
    SiteFolder &operator=(const SiteFolder &) = delete;

    // The folder with a trailing "/", as AppPath holds it.
    QString path() const { return dir.path() + QStringLiteral("/"); }
    QString file(const QString &name) const { return path() + name; }

    // Readable by its owner only, as the program requires.
    void writeSiteSettings(const QByteArray &content = QByteArrayLiteral(
                               "; site\nFtpHost=ftp.posto.test\nFtpUser=utilizador\n"
                               "FtpPassword=segredo-ftp\nChaveCifra=chave-de-teste\n"))
    {
        writeFile(file(QStringLiteral("Dravik.ini")), content);
        QFile::setPermissions(file(QStringLiteral("Dravik.ini")),
                              QFile::ReadOwner | QFile::WriteOwner);
    }

    ProgramState program; // first in, last out
    QTemporaryDir dir;
    RecordingNotifier notifier;
    MemorySettings settings;
    FixedRegionalSource regional;

private:
    rt::ScopedNotifier m_notifier {&notifier};
    rt::ScopedSettings m_settings {&settings};
    util::ScopedRegionalSource m_regional {&regional};
};

} // namespace testing_support
