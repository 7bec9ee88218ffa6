#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "runtime/Variant.h"

#include <QList>
#include <QStringList>

class PictureControl;

namespace ado {
class Connection;
class Recordset;
} // namespace ado

// The program's general-purpose utility object. One instance lives in
// globals().GlobalEDiv from start-up to the end routine; its members are spread over
// topic files (EDiv_strings.cpp, EDiv_dates.cpp, ...).
class EDiv
{
public:
    EDiv();
    ~EDiv();
    EDiv(const EDiv &) = delete;
    EDiv &operator=(const EDiv &) = delete;

    // System helpers
    // Blocks until NSec second boundaries of rt::clock() have passed (NSec <= 0: returns
    // at once). Sleeps between its checks instead of spinning the processor.
    void Espera(std::int16_t NSec) const;

    // -- SQL statement text and ADO helpers (EDiv_sql.cpp) --
    // Statement texts from column names and values (index 0 of both lists is never read).
    // Booleans are written -1/0 and replaced by those 16-bit integers in aValores; texts
    // and dates are quoted, a quote inside doubled.
    QString InsertSQL(const QString &Tabela, const QStringList &aCampos,
                      QList<rt::Variant> &aValores) const;
    QString UpdateSQL(const QString &Tabela, const QStringList &aCampos,
                      QList<rt::Variant> &aValores, const QString &sWhere) const;
    // True only when the record set is at both its beginning and its end; a flag that
    // cannot be read (closed or missing record set) counts as false.
    bool IsVazio(ado::Recordset *rstRecordset) const;
    // The column of the query's first row; Empty without a row; Null on any failure.
    rt::Variant GetFieldValue(ado::Connection &connTemp, const QString &strSQL,
                              const QString &strField) const;
    // Whether the query returns a row; failures reach the caller.
    bool VerSeExiste(ado::Connection &conn, const QString &strSQL) const;
    // Runs one statement; false on any failure, nothing shown.
    bool RunSQL(ado::Connection &conn, const QString &strSQL) const;
    // Moves a picture between a binary column and a picture control in blocks of 2048
    // bytes through a private temporary file. The results are always Empty and False.
    rt::Variant GetImagemFromTable(PictureControl &ctrlPicture, ado::Connection &connDb,
                                   const QString &strTable, const QString &strField,
                                   const QString &sqlWHERE) const;
    bool AddImagemToTable(const QString &strImgFilePath, ado::Connection &connDb,
                          const QString &strTable, const QString &strField,
                          const QString &sqlWHERE) const;

private:
    // Month names, index 1 to 12 (index 0 unused).
    std::array<QString, 13> m_meses;
};
