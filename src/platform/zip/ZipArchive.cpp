#include "ZipArchive.h"

#include "runtime/CodePage1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <vector>
#include <zip.h>

namespace platform {

namespace {

struct ArchiveCloser
{
    void operator()(zip_t *za) const { zip_discard(za); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser
{
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

QString libzipText(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

QString archiveText(zip_t *za)
{
    return QString::fromUtf8(zip_error_strerror(zip_get_error(za)));
}

bool isLink(zip_t *za, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0)
        return false;
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// An entry's name as the sites' programs mean it: UTF-8 when the entry says so (or when it is
// plain ASCII), otherwise the Windows-1252 code page, in which the sites have always written
// their names. libzip would read an unflagged name as code page 437.
QString entryNameOf(zip_t *za, zip_uint64_t index)
{
    const char *raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    const char *strict = zip_get_name(za, index, ZIP_FL_ENC_STRICT);
    if (!raw || !strict)
        return {};
    // Unflagged names come back converted from code page 437 in strict form, which changes
    // every byte above 127: equal forms mean a UTF-8 (or ASCII) name.
    if (qstrcmp(raw, strict) == 0)
        return QString::fromUtf8(raw);
    return rt::fromCp1252(QByteArray(raw));
}

// Adds a file under its name as the sites' programs write it: Windows-1252 bytes without the
// UTF-8 flag when the code page holds every character, UTF-8 with the flag otherwise.
zip_int64_t addEntry(zip_t *za, const QString &name, zip_source_t *source)
{
    const QByteArray ansi = rt::toCp1252(name);
    if (rt::fromCp1252(ansi) == name) {
        const zip_int64_t index = zip_file_add(za, ansi.constData(), source, ZIP_FL_ENC_CP437);
        if (index >= 0)
            return index;
        // libzip refuses unflagged bytes that also read as UTF-8 ("Ã©"); those few go as
        // UTF-8.
        if (zip_error_code_zip(zip_get_error(za)) != ZIP_ER_INVAL)
            return index;
        zip_error_clear(za);
    }
    return zip_file_add(za, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
}

// The stored name, size and link mark of one entry; false where the archive is damaged.
bool statEntry(zip_t *za, zip_uint64_t index, ZipEntryInfo *info)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)
        || !(st.valid & ZIP_STAT_NAME))
        return false;
    info->name = entryNameOf(za, index);
    info->size = static_cast<qint64>(std::min<zip_uint64_t>(st.size, INT64_MAX / 2));
    info->link = isLink(za, index);
    return true;
}

struct PlannedEntry
{
    zip_uint64_t index;
    QString name;
    qint64 size;
};

// A write that failed, with the system's reason: a full disk is told from any other fault.
QString writeFailure(const QString &target, const QFile &out)
{
    return QStringLiteral("Zip - Não foi possível escrever %1: %2").arg(target, out.errorString());
}

// Copies one entry to target, never more than its declared size. *damaged tells a failure of
// the archive from one of the disk.
bool copyEntry(zip_t *za, const PlannedEntry &entry, const QString &target, QString *error,
               bool *damaged)
{
    const Entry in(zip_fopen_index(za, entry.index, 0));
    if (!in) {
        *error = QStringLiteral("Zip - Ficheiro zip danificado (%1): %2")
                     .arg(archiveText(za), ZipArchive::printableName(entry.name));
        *damaged = true;
        return false;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = writeFailure(target, out);
        return false;
    }
    char buffer[65536];
    qint64 copied = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
        if (n < 0) {
            *error = QStringLiteral("Zip - Ficheiro zip danificado (%1): %2")
                         .arg(QString::fromUtf8(zip_file_strerror(in.get())),
                              ZipArchive::printableName(entry.name));
            *damaged = true;
            return false;
        }
        if (n == 0)
            break;
        copied += n;
        if (copied > entry.size) {
            *error = QStringLiteral("Zip - Ficheiro zip danificado (tamanho errado): %1")
                         .arg(ZipArchive::printableName(entry.name));
            *damaged = true;
            return false;
        }
        if (out.write(buffer, n) != n) {
            *error = writeFailure(target, out);
            return false;
        }
    }
    if (copied != entry.size) {
        *error = QStringLiteral("Zip - Ficheiro zip danificado (tamanho errado): %1")
                     .arg(ZipArchive::printableName(entry.name));
        *damaged = true;
        return false;
    }
    if (!out.flush()) {
        *error = writeFailure(target, out);
        return false;
    }
    return true;
}

bool renamed(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).toStdString(),
                            QFile::encodeName(to).toStdString(), ec);
    return !ec;
}

// Moves the staged files into the folder, all or none: a target that is a folder stops it
// before the first move, and a move that fails puts back what was moved and the files it
// replaced, so a failed extraction leaves the folder as it was.
bool moveIn(const QString &staging, const QString &folder, const std::vector<PlannedEntry> &plan,
            QString *why)
{
    for (const PlannedEntry &entry : plan) {
        const QString path = folder + u'/' + entry.name;
        struct stat st = {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            *why = QStringLiteral("Zip - Não foi possível escrever %1: já existe uma pasta com "
                                  "esse nome")
                       .arg(path);
            return false;
        }
    }
    // Beside the target, so each move is a rename within one file system.
    QTemporaryDir kept(folder + QStringLiteral("/.unzip-XXXXXX"));
    if (!kept.isValid()) {
        *why = QStringLiteral("Zip - Não foi possível escrever em %1").arg(folder);
        return false;
    }
    struct Moved
    {
        QString name;
        bool replaced;
    };
    std::vector<Moved> moved;
    const auto undo = [&] {
        for (auto m = moved.rbegin(); m != moved.rend(); ++m) {
            renamed(folder + u'/' + m->name, staging + u'/' + m->name);
            if (m->replaced)
                renamed(kept.path() + u'/' + m->name, folder + u'/' + m->name);
        }
    };
    for (const PlannedEntry &entry : plan) {
        const QString path = folder + u'/' + entry.name;
        struct stat st = {};
        const bool replaces = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
        if (replaces && !renamed(path, kept.path() + u'/' + entry.name)) {
            undo();
            *why = QStringLiteral("Zip - Não foi possível escrever %1").arg(path);
            return false;
        }
        if (!renamed(staging + u'/' + entry.name, path)) {
            if (replaces)
                renamed(kept.path() + u'/' + entry.name, path);
            undo();
            *why = QStringLiteral("Zip - Não foi possível escrever %1").arg(path);
            return false;
        }
        moved.push_back({entry.name, replaces});
    }
    return true;
}

// Decides every entry before anything is written, so that a refusal leaves the folder
// untouched. Refused and repeated entries go to result->skipped; a damaged archive, or one
// that unpacks to more than maxTotalSize bytes, returns false with result->error set.
bool planEntries(zip_t *za, const QString &zipPath, qint64 maxTotalSize,
                 std::vector<PlannedEntry> *plan, UnzipResult *result)
{
    QSet<QString> seen;
    qint64 total = 0;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        ZipEntryInfo info;
        if (!statEntry(za, index, &info)) {
            result->error = QStringLiteral("Zip - Ficheiro zip danificado (%1): %2")
                                .arg(archiveText(za), zipPath);
            return false;
        }
        const QString name = ZipArchive::entryFileName(info.name);
        if (name.isEmpty() || info.link) {
            result->skipped.append(QStringLiteral("Zip - Entrada recusada: %1")
                                       .arg(ZipArchive::printableName(info.name)));
            continue;
        }
        if (seen.contains(name)) {
            result->skipped.append(QStringLiteral("Zip - Entrada repetida ignorada: %1")
                                       .arg(ZipArchive::printableName(info.name)));
            continue;
        }
        seen.insert(name);
        total += info.size;
        if (total > maxTotalSize) {
            result->error = QStringLiteral("Zip - Conteúdo excede o tamanho máximo (%1 bytes): %2")
                                .arg(QString::number(maxTotalSize), zipPath);
            result->skipped.clear();
            return false;
        }
        plan->push_back({index, name, info.size});
    }
    return true;
}

// Writes the planned entries into folder (made when missing); the reason when it fails, empty
// when it succeeds. Staged: unpacked into a private folder beside the target, then moved in, so
// a failure halfway leaves nothing behind. Either way a link already in the folder is
// replaced, never followed.
QString writeEntries(zip_t *za, const std::vector<PlannedEntry> &plan, const QString &folder,
                     bool staged, bool *damaged)
{
    if (!QDir().mkpath(folder))
        return QStringLiteral("Zip - Não foi possível criar a pasta %1").arg(folder);
    const QDir target(folder);
    std::optional<QTemporaryDir> staging;
    if (staged) {
        staging.emplace(target.filePath(QStringLiteral(".unzip-XXXXXX")));
        if (!staging->isValid())
            return QStringLiteral("Zip - Não foi possível escrever em %1").arg(folder);
    }
    // Joined: QDir::filePath takes a name starting with ":" for a resource path.
    const QString writtenIn = staged ? staging->path() : target.path();
    QString why;
    for (const PlannedEntry &entry : plan) {
        const QString path = writtenIn + u'/' + entry.name;
        if (!staged)
            QFile::remove(path);
        if (!copyEntry(za, entry, path, &why, damaged))
            return why;
    }
    if (staged && !moveIn(writtenIn, target.path(), plan, &why))
        return why;
    return {};
}

} // namespace

QString ZipArchive::entryFileName(const QString &entryName)
{
    const qsizetype slash = std::max(entryName.lastIndexOf(u'/'), entryName.lastIndexOf(u'\\'));
    QString name = entryName.mid(slash + 1);
    if (name.size() >= 2 && name.at(1) == u':' && name.at(0).isLetter()
        && name.at(0).unicode() < 128)
        name.remove(0, 2);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return {};
    }
    return name;
}

QString ZipArchive::printableName(QString entryName)
{
    // Entry names come from outside: control characters must not reach a log as they are.
    for (QChar &c : entryName) {
        if (c.category() == QChar::Other_Control)
            c = u'?';
    }
    return entryName;
}

bool ZipArchive::pack(const QString &zipPath, const QStringList &files, QString *error,
                      const QStringList &storedOnly)
{
    QList<ZipInput> inputs;
    for (const QString &f : files)
        inputs.append({QFileInfo(f).fileName(), f, {}, storedOnly.contains(f)});
    return pack(zipPath, inputs, error);
}

bool ZipArchive::pack(const QString &zipPath, const QList<ZipInput> &inputs, QString *error)
{
    QString dummy;
    QString &why = error ? *error : dummy;
    if (inputs.isEmpty()) {
        why = QStringLiteral("Zip - Nenhum ficheiro a comprimir");
        return false;
    }
    for (const ZipInput &input : inputs) {
        if (!input.path.isEmpty() && !QFileInfo(input.path).isFile()) {
            why = QStringLiteral("Zip - Ficheiro não encontrado: %1").arg(input.path);
            return false;
        }
    }
    int code = 0;
    Archive za(zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!za) {
        why = QStringLiteral("Zip - Não foi possível criar %1 (%2)").arg(zipPath, libzipText(code));
        return false;
    }
    for (const ZipInput &input : inputs) {
        const QString source = input.path.isEmpty() ? input.name : input.path;
        // The bytes stay with the caller until the archive is closed below.
        zip_source_t *data = input.path.isEmpty()
            ? zip_source_buffer(za.get(), input.bytes.constData(), zip_uint64_t(input.bytes.size()),
                                0)
            : zip_source_file(za.get(), QFile::encodeName(input.path).constData(), 0, -1);
        if (!data) {
            why = QStringLiteral("Zip - %1: %2").arg(source, archiveText(za.get()));
            return false;
        }
        const zip_int64_t index = addEntry(za.get(), input.name, data);
        if (index < 0) {
            zip_source_free(data);
            why = QStringLiteral("Zip - %1: %2").arg(source, archiveText(za.get()));
            return false;
        }
        if (input.stored
            && zip_set_file_compression(za.get(), zip_uint64_t(index), ZIP_CM_STORE, 0) != 0) {
            why = QStringLiteral("Zip - %1: %2").arg(source, archiveText(za.get()));
            return false;
        }
    }
    // zip_close writes a temporary file and renames it over zipPath.
    if (zip_close(za.get()) != 0) {
        why = QStringLiteral("Zip - Não foi possível criar %1 (%2)")
                  .arg(zipPath, archiveText(za.get()));
        return false;
    }
    za.release();
    return true;
}

bool ZipArchive::entries(const QString &zipPath, QList<ZipEntryInfo> *list, QString *error)
{
    QString dummy;
    QString &why = error ? *error : dummy;
    list->clear();
    int code = 0;
    const Archive za(
        zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!za) {
        why = QStringLiteral("Zip - Ficheiro zip danificado ou ilegível (%1): %2")
                  .arg(libzipText(code), zipPath);
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        ZipEntryInfo info;
        if (!statEntry(za.get(), static_cast<zip_uint64_t>(i), &info)) {
            why = QStringLiteral("Zip - Ficheiro zip danificado (%1): %2")
                      .arg(archiveText(za.get()), zipPath);
            list->clear();
            return false;
        }
        list->append(info);
    }
    return true;
}

UnzipResult ZipArchive::extract(const QString &zipPath, const QString &folder, qint64 maxTotalSize,
                                bool staged)
{
    UnzipResult result;
    int code = 0;
    const Archive za(
        zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!za) {
        result.error = QStringLiteral("Zip - Ficheiro zip danificado ou ilegível (%1): %2")
                           .arg(libzipText(code), zipPath);
        result.damaged = true;
        return result;
    }
    std::vector<PlannedEntry> plan;
    if (!planEntries(za.get(), zipPath, maxTotalSize, &plan, &result)) {
        result.damaged = true;
        return result;
    }
    const QString why = writeEntries(za.get(), plan, folder, staged, &result.damaged);
    if (!why.isEmpty()) {
        result.error = why;
        result.skipped.clear();
        return result;
    }
    const QString target = QDir(folder).path();
    for (const PlannedEntry &entry : plan)
        result.files.append(target + u'/' + entry.name);
    result.ok = true;
    return result;
}

} // namespace platform
