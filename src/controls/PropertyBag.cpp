/*
 * Keeps settings as an ordered list of name and value pairs, searched one by one without regard to
 * case. Writing a value equal to its given default removes the key.
 */
#include "PropertyBag.h"

namespace controls {

namespace {

// Equal values, also when one was given as another type (a 16-bit value against an int
// default, a colour against its number).
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a == b)
        return true;
    // When == fails and the types differ, the values are compared by their text: a 16-bit 5 and an
    // int default of 5 both read "5".
    return a.typeId() != b.typeId() && a.canConvert<QString>() && b.canConvert<QString>()
        && a.toString() == b.toString();
}

} // namespace

qsizetype PropertyBag::find(const QString &name) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant PropertyBag::ReadProperty(const QString &name, const QVariant &defaultValue) const
{
    const qsizetype i = find(name);
    return i < 0 ? defaultValue : m_entries.at(i).second;
}

void PropertyBag::WriteProperty(const QString &name, const QVariant &value,
                                const QVariant &defaultValue)
{
    const qsizetype i = find(name);
    // An invalid default means none was given, so the value is always kept.
    if (defaultValue.isValid() && sameValue(value, defaultValue)) {
        if (i >= 0)
            m_entries.removeAt(i);
        return;
    }
    if (i >= 0)
        m_entries[i] = {name, value};
    else
        m_entries.append({name, value});
}

bool PropertyBag::contains(const QString &name) const
{
    return find(name) >= 0;
}

QStringList PropertyBag::keys() const
{
    QStringList out;
    for (const auto &entry : m_entries)
        out.append(entry.first);
    return out;
}

} // namespace controls
