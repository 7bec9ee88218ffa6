/*
 * Stores a file in a table column as zipped Base64 text, and writes it back out. ImportFile zips
 * the file in a temporary folder made for that call, encodes the archive in 76-character lines and
 * passes it to storeText. storeText inserts or updates depending on how many rows match.
 * ExportFile reads the column of the first matching row, decodes it with fromBase64Text, writes
 * the archive into its own temporary folder and unzips it into the target folder. Table and column
 * must pass CSql::IsIdentifier before any statement is built.
 */
#include "cImportExportFilesDB.h"

#include "database/CSql.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Field.h"
#include "platform/ado/Recordset.h"
#include "platform/zip/WCImportExportFilesDB.h"
#include "platform/zip/ZipArchive.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "util/BoundCommand.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>

using namespace database;

using namespace util;

namespace documents {

namespace {

constexpr qsizetype kBase64LineLength = 76;
// Work files live in a private folder per call, so two calls never share them.
constexpr auto kArchiveName = "Documento.zip";

void warn(const QString &text)
{
    rt::notifier().messageBox(text, QStringLiteral("Atenção:"), rt::mb::Information);
}

bool plainNames(const QString &table, const QString &column)
{
    if (CSql::IsIdentifier(table) && CSql::IsIdentifier(column))
        return true;
    warn(QStringLiteral("Nome de Tabela ou Campo Inválido!"));
    return false;
}

// Checked identifiers only; brackets keep names that are also keywords usable.
QString bracketed(const QString &name)
{
    return u'[' + name + u']';
}

QString toBase64Text(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QString text;
    // Room for the text plus a CR LF per line: 152 encoded characters make two lines, and 152 + (2
    // + 1) * 2 = 158 is reserved.
    text.reserve(encoded.size() + (encoded.size() / kBase64LineLength + 1) * 2);
    for (qsizetype at = 0; at < encoded.size(); at += kBase64LineLength) {
        text += QLatin1String(encoded.mid(at, kBase64LineLength));
        text += QLatin1String("\r\n");
    }
    return text;
}

// Accepts the stored form, the same text without line breaks, and the text between double
// quotes that older exports wrote to their work file.
std::optional<QByteArray> fromBase64Text(QString text)
{
    // Line breaks go first, so a quoted text that spans lines is still unwrapped.
    text.remove(u'\r');
    text.remove(u'\n');
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2);
    // Characters above 127 refuse the text before toLatin1 could turn them into other bytes.
    for (const QChar c : text) {
        if (c.unicode() > 127)
            return std::nullopt;
    }
    // With AbortOnBase64DecodingErrors a stray character gives nothing, instead of being skipped.
    auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *std::move(decoded);
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw rt::Error(
            rt::ErrDeviceIO,
            QStringLiteral("Não foi possível ler %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

void writeWhole(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // NewOnly makes opening fail when the file already exists. A short write or a failed flush
    // raises as well.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(data) != data.size()
        || !file.flush())
        throw rt::Error(
            rt::ErrDeviceIO,
            QStringLiteral("Não foi possível escrever %1: %2").arg(path, file.errorString()));
}

QString workFolder(const QTemporaryDir &work)
{
    // A QTemporaryDir removes its folder when destroyed, so the work files go when the caller
    // leaves, even by an exception.
    if (!work.isValid())
        throw rt::Error(rt::ErrPathNotFound,
                        QStringLiteral("Não foi possível criar a pasta temporária: %1")
                            .arg(work.errorString()));
    return work.path();
}

// Writes the text into the first row the condition selects, or into a new row.
void storeText(ado::Connection &conn, const QString &table, const QString &column,
               const QString &condition, const QString &text)
{
    const QString where = QStringLiteral(" Where ") + condition;
    const QString set =
        QStringLiteral("Update %1 Set %2 = ?").arg(bracketed(table), bracketed(column));
    const auto count = BoundCommand::query(
        conn, QStringLiteral("Select Count(*) as Linhas from ") + bracketed(table) + where, {});
    // No result row counts as zero rows.
    const int rows = count->Eof() ? 0 : count->Fields(QStringLiteral("Linhas")).Value().toInt32();
    if (rows == 0) {
        // The new row gets only this column; every other column takes what the table gives by
        // default.
        BoundCommand::execute(conn,
                              QStringLiteral("Insert Into %1 (%2) Values (?)")
                                  .arg(bracketed(table), bracketed(column)),
                              {text});
    } else if (rows == 1) {
        BoundCommand::execute(conn, set + where, {text});
    } else {
        // Only the first of several rows changes; it is found by the key every table of the
        // system has.
        const auto keys = BoundCommand::query(
            conn, QStringLiteral("Select NumRegisto from ") + bracketed(table) + where, {});
        // The matching rows may be gone between the count and this query; that raises
        // no-current-record.
        if (keys->Eof())
            ado::raise(ado::ErrNoCurrentRecord);
        const rt::Variant key = keys->Fields(QStringLiteral("NumRegisto")).Value();
        // Values bind in order: the text for the Set, then the key for the Where.
        BoundCommand::execute(conn, set + QStringLiteral(" Where NumRegisto = ?"), {text, key});
    }
}

} // namespace

bool cImportExportFilesDB::ImportFile(ado::Connection &conn, const QString &table,
                                      const QString &column, const QString &condition,
                                      const QString &filePath)
{
    const QFileInfo file(filePath);
    // Folders and missing paths both fail here.
    if (!file.isFile()) {
        warn(QStringLiteral("Ficheiro Inválido ou Não Encontrado!"));
        return false;
    }
    if (!plainNames(table, column))
        return false;
    try {
        // What could not be extracted again is not stored.
        if (file.size() > platform::ZipArchive::kDefaultMaxTotalSize)
            throw rt::Error(
                rt::ErrDeviceIO,
                QStringLiteral("Zip - Ficheiro excede o tamanho máximo (%1 bytes): %2")
                    .arg(QString::number(platform::ZipArchive::kDefaultMaxTotalSize), filePath));
        const QTemporaryDir work;
        const QString archive = workFolder(work) + u'/' + QLatin1String(kArchiveName);
        platform::WCImportExportFilesDB zip;
        // A failed zip returns False before any statement is sent.
        if (!zip.Zip({filePath}, archive))
            return false;
        storeText(conn, table, column, condition, toBase64Text(readWhole(archive)));
        return true;
    } catch (const rt::Error &e) {
        rt::messageBox(QString::number(e.number()) + QStringLiteral(" - ") + e.description(),
                       rt::mb::Critical);
        return false;
    }
}

bool cImportExportFilesDB::ExportFile(ado::Connection &conn, const QString &table,
                                      const QString &column, const QString &condition,
                                      const QString &folder)
{
    if (!QFileInfo(folder).isDir()) {
        warn(QStringLiteral("Directório Não Encontrado!"));
        return false;
    }
    if (!plainNames(table, column))
        return false;

    // Only the first row is read, however many the condition selects.
    const auto rs = BoundCommand::query(
        conn,
        QStringLiteral("Select %1 as Doc From %2 Where ").arg(bracketed(column), bracketed(table))
            + condition,
        {});
    if (rs->Eof()) {
        warn(QStringLiteral("Registo Não Encontrado!"));
        return false;
    }
    const rt::Variant value = rs->Fields(QStringLiteral("Doc")).Value();
    // The recordset is closed before the slow decoding and extraction.
    rs->Close();

    // A Null value counts as empty and raises "Documento vazio".
    const QString text = value.isNull() ? QString() : value.toString();
    if (text.isEmpty())
        throw rt::Error(rt::ErrDeviceIO, QStringLiteral("Documento vazio"));
    const std::optional<QByteArray> archive = fromBase64Text(text);
    // Text that decodes to no bytes counts as damaged as well.
    if (!archive || archive->isEmpty())
        throw rt::Error(rt::ErrDeviceIO,
                        QStringLiteral("Documento danificado: o texto guardado não é Base64"));

    const QTemporaryDir work;
    const QString archivePath = workFolder(work) + u'/' + QLatin1String(kArchiveName);
    writeWhole(archivePath, *archive);
    platform::WCImportExportFilesDB unzip;
    // The zip object's own last error text becomes the description.
    if (!unzip.Unzip(archivePath, folder))
        throw rt::Error(rt::ErrDeviceIO, unzip.lastError());
    // An archive whose entries were all refused restored nothing. The files as written count:
    // a file named by blanks is a file, though FileList trims its name away.
    if (unzip.ExtractedFiles().isEmpty())
        throw rt::Error(rt::ErrDeviceIO,
                        QStringLiteral("Zip - Nenhum ficheiro extraído do documento"));
    return true;
}

} // namespace documents
