#include "ListViewWidget.h"
#include "WindowControls.h"

#include "EDivWidgets.h"

#include "runtime/RtError.h"
#include "runtime/Strings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPixmap>
#include <QTreeWidget>
#include <QVariant>
#include <QWidget>
#include <exception>

using namespace util;

namespace widgets {

namespace {

const QString kTodos = QStringLiteral("Todos");

bool hasProperty(const QWidget &w, const char *name)
{
    // indexOfProperty finds only properties declared with Q_PROPERTY, never dynamic ones.
    return w.metaObject()->indexOfProperty(name) >= 0;
}

// Writes a declared property by name; a control without it raises error 438 (no dynamic
// property is ever made).
void writeProperty(QWidget &w, const char *name, const QVariant &value)
{
    if (!hasProperty(w, name))
        throw rt::Error(rt::ErrNoSuchMember);
    w.setProperty(name, value);
}

bool chosen(const QWidget &w, const QString &prefix, const QString &ctrlName)
{
    if (ctrlName == kTodos)
        return w.objectName().left(4) == prefix;
    return !ctrlName.isEmpty() && w.objectName() == ctrlName;
}

void setDecimals(QWidget &form, const QString &prefix, std::int16_t places, const QString &ctrlName)
{
    for (QWidget *const k : WindowControls::of(form)) {
        if (!chosen(*k, prefix, ctrlName))
            continue;
        // Decimais is written first, so a control lacking only Comprimento keeps its new Decimais
        // when error 438 stops the walk.
        writeProperty(*k, "Decimais", QVariant::fromValue(places));
        writeProperty(*k, "Comprimento", 18);
    }
}

QString propertyText(const QWidget &w, const char *name)
{
    return w.property(name).toString();
}

QString textOf(const QWidget &w)
{
    // The first of these the control declares wins: a line edit gives its text, a text edit its
    // plain text and a combo box its current text.
    for (const char *const name : {"text", "plainText", "currentText"}) {
        if (hasProperty(w, name))
            return propertyText(w, name);
    }
    return QString();
}

QString buttonValue(const QWidget &w)
{
    // The check box is tested before the general button because it is also a QAbstractButton. A
    // partly checked box gives 2.
    if (const auto *const check = qobject_cast<const QCheckBox *>(&w))
        return QString::number(check->checkState() == Qt::Checked         ? 1
                                   : check->checkState() == Qt::Unchecked ? 0
                                                                          : 2);
    if (const auto *const button = qobject_cast<const QAbstractButton *>(&w))
        return button->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    // Any other control gives its "Value" property as text, which is empty when it has none.
    return propertyText(w, "Value");
}

QString pictureOf(const QWidget &w)
{
    // A pixmap adds its cache key, so the fingerprint changes when the image is replaced or
    // altered, not when the same image is read again.
    if (const auto *const label = qobject_cast<const QLabel *>(&w))
        return QString::number(label->pixmap().cacheKey());
    const QVariant picture = w.property("Picture");
    if (picture.metaType() == QMetaType::fromType<QPixmap>())
        return QString::number(picture.value<QPixmap>().cacheKey());
    return picture.toString();
}

QString rowsOf(const QWidget &w)
{
    QString out;
    // The list view is tested before the plain tree. Its rows are counted from 1, and each adds
    // its text, '1' or '0' for the check, then its sub-items: a checked "A" with "x" and "y" gives
    // "A1xy".
    if (const auto *const list = qobject_cast<const ListViewWidget *>(&w)) {
        for (int i = 1; i <= list->count(); ++i) {
            const QTreeWidgetItem *const item = list->item(i);
            out += item->text(0) + (list->isChecked(item) ? QLatin1Char('1') : QLatin1Char('0'));
            for (int s = 1; s <= ListViewWidget::subItemCount(item); ++s)
                out += item->text(s);
        }
    } else if (const auto *const tree = qobject_cast<const QTreeWidget *>(&w)) {
        // A plain tree adds only its top-level items, taking the columns after the first from the
        // tree's column count.
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *const item = tree->topLevelItem(i);
            out += item->text(0)
                + (item->checkState(0) == Qt::Checked ? QLatin1Char('1') : QLatin1Char('0'));
            for (int s = 1; s < tree->columnCount(); ++s)
                out += item->text(s);
        }
    }
    return out;
}

// The value a control adds to the fingerprint, chosen by its name's prefix.
QString valueOf(const QWidget &w)
{
    const QString name = w.objectName();
    const auto is = [&](const char *prefix) {
        // Unlike chosen, these prefixes ignore case, so "TXTName" counts as "txt".
        return name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
    };
    if (is("txt"))
        return textOf(w);
    if (is("eval") || is("eint"))
        return propertyText(w, "Valor");
    if (is("opt") || is("chk"))
        return buttonValue(w);
    if (is("edat"))
        return propertyText(w, "ConteudoAMD");
    if (is("esel"))
        return propertyText(w, "Chave");
    if (is("pic") || is("img"))
        return pictureOf(w);
    if (is("lvw"))
        return rowsOf(w);
    // Controls of any other prefix add only their name.
    return QString();
}

} // namespace

void EDivWidgets::SetCasasDecimaisEmValores(QWidget &xForm, std::int16_t NumCasas,
                                            const QString &ctrlName) const
{
    setDecimals(xForm, QStringLiteral("eval"), NumCasas, ctrlName);
}

void EDivWidgets::SetCasasDecimaisEmDecimais(QWidget &xForm, std::int16_t NumCasas,
                                             const QString &ctrlName) const
{
    setDecimals(xForm, QStringLiteral("deci"), NumCasas, ctrlName);
}

void EDivWidgets::SetMinMaxEmInteiros(QWidget &xForm, std::int16_t Minimo, std::int16_t Maximo,
                                      bool SetValCtrlToMin, const QString &ctrlName) const
{
    for (QWidget *const k : WindowControls::of(xForm)) {
        if (!chosen(*k, QStringLiteral("eint"), ctrlName))
            continue;
        // Each step is tried on its own: a failing one does not keep the next from running.
        const auto tryWrite = [&](const char *name, std::int16_t value) {
            try {
                writeProperty(*k, name, QVariant::fromValue(value));
            } catch (const std::exception &) {
            }
        };
        tryWrite("Minimo", Minimo);
        tryWrite("Maximo", Maximo);
        if (SetValCtrlToMin)
            tryWrite("Valor", Minimo);
    }
}

QString EDivWidgets::CreateCheckSumForm(QWidget &mForm, const QString &StripExclude) const
{
    QStringList prefixes;
    // The pieces are trimmed and empty ones dropped: " txt, ,chk" gives "txt" and "chk", and an
    // empty list excludes nothing.
    for (const QString &piece : StripExclude.split(QLatin1Char(','))) {
        const QString prefix = rt::trim(piece);
        if (!prefix.isEmpty())
            prefixes.append(prefix);
    }
    QString result;
    for (QWidget *const k : WindowControls::of(mForm)) {
        // A failure while reading one control skips the rest of its part, though its name may
        // already be appended; the walk goes on with the next control.
        try {
            const QString name = k->objectName();
            bool excluded = false;
            for (const QString &prefix : std::as_const(prefixes))
                excluded = excluded || name.startsWith(prefix, Qt::CaseInsensitive);
            if (excluded)
                continue;
            result += name;
            // Controls of one array share a name, so the index tells them apart: "txtA" with Index
            // 2 adds "txtA2".
            if (ControlIsArray(*k))
                result += QString::number(k->property("Index").toInt());
            result += valueOf(*k);
        } catch (const std::exception &) {
        }
    }
    return result;
}

} // namespace widgets
