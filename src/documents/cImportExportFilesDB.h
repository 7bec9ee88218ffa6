#pragma once

#include <QString>

namespace ado {
class Connection;
}

namespace documents {

// Keeps a document in a text column of a row of any table: the file is zipped and the archive
// stored as Base64 text (lines of 76 characters, each ended by CR LF), and restored from there.
//
// Table and column must be plain identifiers, otherwise nothing is sent. The condition (the
// text after " Where ") is pasted into the statements as it stands: it must be the program's
// own SQL and must never carry outside input (file names, user entries, received values).
class cImportExportFilesDB
{
public:
    // Stores the file in the column of the first row the condition selects, or in a new row
    // holding only that column when none matches. A missing file or a bad name shows an
    // "Atenção:" message; any other failure a critical message with the error's number and
    // description. True when stored; on False nothing was written to the database.
    bool ImportFile(ado::Connection &conn, const QString &table, const QString &column,
                    const QString &condition, const QString &filePath);

    // Writes the document of the first row the condition selects into the folder. A missing
    // folder, a bad name or no row shows an "Atenção:" message and gives False. A damaged
    // document, a failing query or a failing extraction raises rt::Error to the caller; the
    // folder is left untouched then. True when the document's files were extracted.
    bool ExportFile(ado::Connection &conn, const QString &table, const QString &column,
                    const QString &condition, const QString &folder);
};

} // namespace documents
