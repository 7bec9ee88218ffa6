/*
 * Builds INSERT and UPDATE statement text from 1-based column and value lists, runs statements and
 * single-value queries over an ado connection, and moves a picture between a table field and a
 * picture control. Values become statement text through valueText and numberText. Picture
 * statements go through pictureStatement, which checks the names, and checkedBlocks, which bounds
 * the chunk count. Both picture transfers handle the remainder chunk first and then whole
 * 2048-byte blocks, so bytes are read back in the order they were written.
 */
#include "EDiv.h"

#include "BusyPointer.h"
#include "PictureControl.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/SqlTokenizer.h"
#include "runtime/Regional.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace util {

namespace {

constexpr qint64 kBlock = 2048;
// With 2048-byte blocks this caps a picture just under 64 MiB: 32767 blocks are 67,106,816 bytes,
// plus a remainder below 2048.
constexpr qint64 kMaxBlocks = 32767; // block counts are 16-bit

// A number as the statement text writes it: shortest form, "." before the fraction
// whatever the regional separator.
QString numberText(double value, int digits)
{
    QString t = rt::numberToText(value, digits);
    const QString &point = rt::regional().decimalSeparator;
    // Any regional separator becomes ".", so with a comma separator "3,5" gives "3.5".
    if (point != QLatin1String("."))
        t.replace(point, QLatin1String("."));
    return t;
}

// The text of one value: bare for numbers and Booleans (which become -1 or 0 in the
// caller's list), quoted for texts and dates. False for types without a text.
bool valueText(rt::Variant &v, QString *text)
{
    switch (v.type()) {
    case rt::Variant::Type::Boolean:
        // This overwrites the caller's list element, so after InsertSQL or UpdateSQL a Boolean
        // there has become the 16-bit integer -1 or 0.
        v = rt::Variant::fromInt16(v.toBool() ? -1 : 0);
        [[fallthrough]];
    case rt::Variant::Type::Integer:
    case rt::Variant::Type::Long:
        *text = QString::number(v.toInt32());
        return true;
    case rt::Variant::Type::Single:
        *text = numberText(v.toDouble(), 7);
        return true;
    case rt::Variant::Type::Double:
        *text = numberText(v.toDouble(), 15);
        return true;
    case rt::Variant::Type::Currency:
        *text = v.toCurrency().toPlainString();
        return true;
    case rt::Variant::Type::Date:
    case rt::Variant::Type::String:
        // Quotes are doubled so that a text cannot end the literal early.
        *text = ado::SqlTokenizer::quoteString(v.toString());
        return true;
    default:
        return false;
    }
}

int checkedBlocks(qint64 size)
{
    // Example: 5000 bytes give 2 whole blocks and a 904-byte remainder, while 67,108,864 bytes or
    // more give over 32767 blocks and raise ErrOverflow.
    if (size / kBlock > kMaxBlocks)
        throw rt::Error(rt::ErrOverflow);
    return int(size / kBlock);
}

QString pictureStatement(const QString &keyColumns, const QString &table, const QString &field,
                         const QString &where)
{
    // Only the table and field names are checked. A non-empty keyColumns must end with ", " to
    // join the field, and where is the bare condition, joined as written after the " where " added
    // here.
    if (!ado::SqlTokenizer::isIdentifier(table) || !ado::SqlTokenizer::isIdentifier(field))
        throw rt::Error(rt::ErrInvalidCall);
    return QStringLiteral("select ") + keyColumns + field + QStringLiteral(" from ") + table
        + QStringLiteral(" where ") + where;
}

} // namespace

// Index 0 of both lists is skipped. A value without text is dropped, so the values can fall out of
// step with the columns. Example: columns a,b with values 5 and "x" give INSERT INTO T (a,b)
// VALUES (5 , 'x' ).
QString EDiv::InsertSQL(const QString &Tabela, const QStringList &aCampos,
                        QList<rt::Variant> &aValores) const
{
    QString campos;
    for (qsizetype i = 1; i < aCampos.size(); ++i)
        campos += aCampos[i] + QLatin1Char(',');
    campos.chop(1);
    QString valores;
    for (qsizetype i = 1; i < aValores.size(); ++i) {
        QString text;
        if (valueText(aValores[i], &text))
            valores += text + QStringLiteral(" , ");
    }
    valores.chop(2);
    return QStringLiteral("INSERT INTO ") + rt::trim(Tabela) + QStringLiteral(" (") + campos
        + QStringLiteral(") VALUES (") + valores + QLatin1Char(')');
}

// Unlike InsertSQL, the table name is not trimmed. sWhere follows one space as given, so it
// carries its own WHERE keyword. Columns beyond the value list are skipped.
QString EDiv::UpdateSQL(const QString &Tabela, const QStringList &aCampos,
                        QList<rt::Variant> &aValores, const QString &sWhere) const
{
    QString sets;
    for (qsizetype i = 1; i < aCampos.size(); ++i) {
        if (i >= aValores.size())
            continue; // a missing value is skipped, as every failure here is
        QString text;
        // The result is not checked: a value without text leaves the column as "col=" with nothing
        // after the sign.
        valueText(aValores[i], &text);
        sets += aCampos[i] + QLatin1Char('=') + text + QLatin1Char(',');
    }
    sets.chop(1);
    return QStringLiteral("UPDATE ") + Tabela + QStringLiteral(" SET ") + sets + QLatin1Char(' ')
        + sWhere;
}

bool EDiv::IsVazio(ado::Recordset *rstRecordset) const
{
    if (!rstRecordset)
        return false;
    bool eof = false;
    bool bof = false;
    // A failing Eof or Bof reads as false. The set counts as empty only when both are true, as
    // with no rows, and a missing set counts as not empty.
    try {
        eof = rstRecordset->Eof();
    } catch (const rt::Error &) {
    }
    try {
        bof = rstRecordset->Bof();
    } catch (const rt::Error &) {
    }
    return eof && bof;
}

rt::Variant EDiv::GetFieldValue(ado::Connection &connTemp, const QString &strSQL,
                                const QString &strField) const
{
    // No window events run here: a timer tick must not start a second transfer cycle
    // in the middle of one.
    try {
        ado::Recordset rs;
        rs.Open(strSQL, connTemp, ado::adOpenDynamic, ado::adLockOptimistic);
        rt::Variant result;
        // No row gives an empty Variant, while any error gives null, so callers can tell the two
        // apart.
        if (!IsVazio(&rs))
            result = rs.Fields(strField).Value();
        rs.Close();
        return result;
    } catch (const rt::Error &) {
        return rt::Variant::null();
    }
}

bool EDiv::VerSeExiste(ado::Connection &conn, const QString &strSQL) const
{
    // Unlike GetFieldValue and RunSQL, errors from Execute reach the caller.
    std::unique_ptr<ado::Recordset> rs = conn.Execute(strSQL);
    const bool found = !IsVazio(rs.get());
    rs->Close();
    return found;
}

bool EDiv::RunSQL(ado::Connection &conn, const QString &strSQL) const
{
    try {
        ado::Command cmd;
        cmd.setActiveConnection(&conn);
        cmd.setCommandText(strSQL);
        cmd.setCommandType(ado::adCmdText);
        // No record set is asked for. Any error becomes false, with no detail kept.
        cmd.Execute(nullptr, ado::adExecuteNoRecords);
        return true;
    } catch (const rt::Error &) {
        return false;
    }
}

rt::Variant EDiv::GetImagemFromTable(PictureControl &ctrlPicture, ado::Connection &connDb,
                                     const QString &strTable, const QString &strField,
                                     const QString &sqlWHERE) const
{
    try {
        ado::Recordset rs;
        rs.Open(pictureStatement(QString(), strTable, strField, sqlWHERE), connDb,
                ado::adOpenForwardOnly, ado::adLockReadOnly);
        const BusyPointer busy;
        if (rs.Eof())
            return {};
        // A private folder: no other user can read or replace the file meanwhile.
        const QTemporaryDir dir;
        if (!dir.isValid())
            throw rt::Error(rt::ErrPathNotFound);
        const QString path = dir.filePath(QStringLiteral("output.bin"));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                throw rt::Error(rt::ErrPathNotFound);
            ado::Field &field = rs.Fields(strField);
            const qint64 size = field.ActualSize();
            const int blocks = checkedBlocks(size);
            auto write = [&](qint64 n) {
                const rt::Variant piece = field.GetChunk(n);
                if (!piece.isNull() && file.write(piece.toBytes()) < 0)
                    throw rt::Error(rt::ErrDeviceIO);
            };
            // For a 5000-byte field the chunks are 904, 2048 and 2048 bytes, the order
            // AddImagemToTable writes them.
            write(size % kBlock);
            for (int i = 0; i < blocks; ++i) {
                write(kBlock);
                // Window events run between blocks, unlike in GetFieldValue.
                QCoreApplication::processEvents();
            }
        }
        // The file was closed when its scope ended, so every byte is on disk before loading. The
        // folder is removed when dir goes out of scope.
        ctrlPicture.LoadPicture(path);
    } catch (const rt::Error &) {
        // The control keeps its picture; nothing is shown.
    }
    // Always an empty Variant: the picture arrives only through ctrlPicture.
    return {};
}

bool EDiv::AddImagemToTable(const QString &strImgFilePath, ado::Connection &connDb,
                            const QString &strTable, const QString &strField,
                            const QString &sqlWHERE) const
{
    try {
        // The key column comes along so that the row can be updated through the record set.
        ado::Recordset rs;
        rs.Open(pictureStatement(QStringLiteral("NumRegisto, "), strTable, strField, sqlWHERE),
                connDb, ado::adOpenDynamic, ado::adLockOptimistic);
        ado::Field &field = rs.Fields(strField);
        if (!strImgFilePath.isEmpty()) {
            QFile file(strImgFilePath);
            if (!file.open(QIODevice::ReadOnly))
                throw rt::Error(rt::ErrFileNotFound);
            const qint64 length = file.size();
            const int blocks = checkedBlocks(length);
            field.AppendChunk(rt::Variant::fromBytes(file.read(length % kBlock)));
            for (int i = 0; i < blocks; ++i) {
                field.AppendChunk(rt::Variant::fromBytes(file.read(kBlock)));
                QCoreApplication::processEvents();
            }
            rs.Update();
            rs.Close();
        } else {
            // An empty path stores two zero bytes in the field.
            field.AppendChunk(rt::Variant::fromBytes(QByteArray(2, '\0')));
            rs.Update();
            rs.Close();
        }
    } catch (const rt::Error &e) {
        // Errors are shown to the user with their description and number, not returned.
        rt::messageBox(e.description() + QLatin1Char('\r') + QString::number(e.number()));
    }
    // Returns false in every case, success included.
    return false;
}

} // namespace util
