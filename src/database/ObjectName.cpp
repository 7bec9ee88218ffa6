/*
 * Holds a table name split into one to three parts and writes it in the forms statements need.
 * Instances come only from read, which accepts text that SqlQuote::objectParts can split. Owner
 * and database are counted from the end, so with two parts the first part is the owner.
 */
#include "ObjectName.h"

#include "SqlQuote.h"

#include "runtime/Services.h"

#include <algorithm>

namespace database {

ObjectName::ObjectName(QStringList parts)
    : m_parts(std::move(parts))
{
}

std::optional<ObjectName> ObjectName::read(const QString &text)
{
    if (std::optional<QStringList> parts = SqlQuote::objectParts(text, 3))
        return ObjectName(std::move(*parts));
    return std::nullopt;
}

QString ObjectName::refusal(const QString &text)
{
    return QStringLiteral("O nome \"%1\" não pode ser usado como nome de um objecto da base de "
                          "dados.")
        .arg(text);
}

void ObjectName::showRefusal(const QString &text)
{
    rt::messageBox(refusal(text), rt::mb::Critical | rt::mb::OkOnly);
}

QString ObjectName::owner() const
{
    // Parts {db, dbo, T} give dbo; a single part gives empty text.
    return m_parts.size() >= 2 ? m_parts.at(m_parts.size() - 2) : QString();
}

QString ObjectName::database() const
{
    return m_parts.size() == 3 ? m_parts.first() : QString();
}

bool ObjectName::isTemporary() const
{
    // Only a one-part name counts, so "tempdb..#t" is not treated as temporary here.
    return m_parts.size() == 1 && m_parts.first().startsWith(QLatin1Char('#'));
}

QString ObjectName::quoted() const
{
    return SqlQuote::dotted(m_parts);
}

QString ObjectName::qualified() const
{
    QStringList bracketed;
    // "T" gives "[dbo].[T]", "#t" gives "[#t]" and "x.T" gives "[x].[T]".
    if (m_parts.size() == 1 && !isTemporary())
        bracketed.append(QStringLiteral("[dbo]"));
    for (const QString &part : m_parts)
        bracketed.append(SqlQuote::bracketed(part));
    return bracketed.join(QLatin1Char('.'));
}

QString ObjectName::forObjectId() const
{
    // Letters of any alphabet, digits after the first character and "_#@$" need no
    // brackets inside Object_Id.
    const auto plain = [](const QString &part) {
        // "Order1" and "#t" stay plain; "1st" and "my table" are bracketed.
        return !part.at(0).isDigit() && std::all_of(part.cbegin(), part.cend(), [](QChar c) {
            return c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'@' || c == u'$';
        });
    };
    QStringList written;
    for (const QString &part : m_parts)
        written.append(plain(part) ? part : SqlQuote::bracketed(part));
    const QString name = written.join(QLatin1Char('.'));
    // A temporary "#t" becomes "tempdb..#t", so Object_Id looks it up in the server's temporary
    // database.
    return isTemporary() ? QStringLiteral("tempdb..") + name : name;
}

} // namespace database
