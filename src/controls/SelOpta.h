#pragma once

#include "InputControl.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>

namespace controls {

class InnerCombo;

// The option list combo: the texts of a key-and-text list ("1:Activa;0:Inactiva;") in a
// list box, the choice read and set by its key (Chave).
class SelOpta : public InputControl
{
    Q_OBJECT
    Q_PROPERTY(QString Lista READ Lista WRITE setLista)
    Q_PROPERTY(QString Chave READ Chave WRITE setChave)
    Q_PROPERTY(bool Found READ Found)
    Q_PROPERTY(QVariant Texto READ Texto)
    Q_PROPERTY(bool Locked READ Locked WRITE setLocked)

public:
    explicit SelOpta(QWidget *parent = nullptr);
    ~SelOpta() override;

    // The list as last given. Writing keeps it and fills the box with its items, the first
    // one chosen; false when the list holds no item, an item without ":", or more than
    // 32767 characters (the text is kept all the same; the entries before a bad item stay
    // in the box, with none chosen). An empty list empties the box and forgets the keys.
    QString Lista() const { return m_lista; }
    bool setLista(const QString &value);
    // The key of the entry chosen; "" when none is. Writing chooses the first entry whose
    // key equals it without regard to case, or the first entry when none does (Found
    // tells which).
    QString Chave() const;
    void setChave(const QString &value);
    bool Found() const { return m_found; }
    // The text of the entry chosen.
    QVariant Texto() const;
    // The entries shown, the choice fixed.
    bool Locked() const;
    void setLocked(bool value);

    void ReadProperties(const PropertyBag &bag) override;
    void WriteProperties(PropertyBag &bag) const override;

    QSize sizeHint() const override;

    InnerCombo *Combo1;

signals:
    // Every character typed into the list, unfiltered; 0 drops it.
    void KeyPress(std::int16_t &KeyAscii);
    // An entry was chosen, by the user or by the program (a new list, a new key).
    void SelClick();

protected:
    void KeyPressFilter(std::int16_t &KeyAscii) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool CarregaLista(const QString &list);
    void select(int index);

    QString m_lista;
    // Key and text of entry i - 1 at index i; index 0 stays empty.
    QStringList m_keys {QString()};
    QStringList m_texts {QString()};
    bool m_found = false;
};

} // namespace controls
