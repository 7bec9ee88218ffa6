#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>

namespace controls {

// The settings of the input controls of a window, as the window keeps them: one value per
// key, keys matched without regard to case. A value equal to the default given when it is
// written is not kept, so reading it back gives the reading default.
class PropertyBag
{
public:
    // The value of the key, or defaultValue when the bag has none.
    QVariant ReadProperty(const QString &name, const QVariant &defaultValue = QVariant()) const;
    // Keeps the value under the key (a key that differs only in case is replaced). A
    // valid defaultValue equal to the value removes the key instead.
    void WriteProperty(const QString &name, const QVariant &value,
                       const QVariant &defaultValue = QVariant());

    bool contains(const QString &name) const;
    // The keys as written, in the order they were first written.
    QStringList keys() const;

private:
    qsizetype find(const QString &name) const;

    QList<std::pair<QString, QVariant>> m_entries;
};

} // namespace controls
