#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace database {

// The name of a table as the schema helpers and the table lock put it into statements:
// up to three dotted parts (database, owner, object), each quoted on its own.
class ObjectName
{
public:
    // Nothing when the text cannot be quoted as such a name (SqlQuote::objectParts).
    static std::optional<ObjectName> read(const QString &text);
    // The refusal of a name that cannot be quoted, as shown to the user.
    static QString refusal(const QString &text);
    static void showRefusal(const QString &text);

    const QStringList &parts() const { return m_parts; }
    QString object() const { return m_parts.last(); }
    // Empty when the name does not give one.
    QString owner() const;
    QString database() const;
    // A local temporary table ("#name"): it lives in the server's temporary database.
    bool isTemporary() const;
    // The name as written in a statement: plain parts as they are, others bracketed.
    QString quoted() const;
    // Every part bracketed, with the owner dbo in front of a one-part name of the
    // database's own.
    QString qualified() const;
    // The name for the server's Object_Id (a temporary table found in its own database).
    QString forObjectId() const;

private:
    explicit ObjectName(QStringList parts);
    QStringList m_parts;
};

} // namespace database
