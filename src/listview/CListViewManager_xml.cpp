#include "CListViewManager.h"

#include "CellFormat.h"
#include "runtime/Format.h"
#include "runtime/RtError.h"
#include "runtime/Strings.h"
#include "util/EDiv.h"
#include "util/clsMSXML.h"
#include "widgets/ListViewWidget.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <limits>
#include <optional>

using namespace util;
using namespace widgets;

namespace listview {

namespace {

const QString kRoot = QStringLiteral("clistviewmanager");
const QString kColDefs = QStringLiteral("coldefs");
const QString kCol = QStringLiteral("col");
const QString kItems = QStringLiteral("items");
const QString kItem = QStringLiteral("item");

// The attributes of a column definition, in the order they are written.
enum ColAttribute : int { Caption, Type, Values, Decimals, Width, Align, Field, AttributeCount };

QString colAttribute(int a)
{
    static const char *const kNames[AttributeCount] = {
        "colcaption",   "coltype",  "collistvaluescambios", "colnumdec", "colwidth",
        "colalignment", "fieldname"};
    return QString::fromLatin1(kNames[a]);
}

// Whether a text can stand as an attribute name: the reader must take it as exactly one.
bool isAttributeName(const QString &name)
{
    if (name.isEmpty())
        return false;
    QXmlStreamReader reader(QStringLiteral("<e ") + name + QStringLiteral("=\"\"/>"));
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    const QXmlStreamAttributes attributes = reader.attributes();
    return !reader.hasError() && attributes.size() == 1
        && attributes.first().qualifiedName() == name;
}

// A value as the file holds it: amounts with a point and no grouping, whatever the
// regional settings; no value as the empty text.
QString valueText(const rt::Variant &value)
{
    switch (value.type()) {
    case rt::Variant::Type::Currency:
        return value.toCurrency().toPlainString();
    case rt::Variant::Type::Empty:
    case rt::Variant::Type::Null:
        return QString();
    default:
        return value.toString();
    }
}

// "-123.4567": an amount as valueText writes it, read exactly; more than four decimals
// are rounded half to even.
std::optional<rt::Currency> plainAmount(const QString &text)
{
    if (text.size() > rt::kLongestNumberText)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^(-?)(\\d+)(?:\\.(\\d+))?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong whole = m.captured(2).toLongLong(&ok);
    const QString digits = m.captured(3);
    qlonglong fraction = digits.left(4).leftJustified(4, QLatin1Char('0')).toLongLong();
    const QString rest = digits.mid(4);
    if (!rest.isEmpty()) {
        const QChar first = rest.at(0);
        const bool moreThanHalf = first > QLatin1Char('5')
            || (first == QLatin1Char('5') && rest.mid(1).count(QLatin1Char('0')) < rest.size() - 1);
        if (moreThanHalf || (first == QLatin1Char('5') && fraction % 2 == 1))
            ++fraction;
    }
    constexpr qlonglong kMax = std::numeric_limits<qlonglong>::max();
    if (!ok || whole > (kMax - fraction) / rt::Currency::kScale)
        return std::nullopt;
    const qlonglong raw = whole * rt::Currency::kScale + fraction;
    return rt::Currency::fromRaw(m.captured(1).isEmpty() ? raw : -raw);
}

// What a cell of the given column type receives from an attribute; nothing when a number
// column cannot take the text.
std::optional<rt::Variant> importedValue(std::int32_t type, const QString &text)
{
    if (type != 1)
        return rt::Variant(text);
    // A text longer than any number is written in is none: the file is damaged.
    if (rt::trim(text).size() > rt::kLongestNumberText)
        return std::nullopt;
    if (const std::optional<rt::Currency> amount = plainAmount(text))
        return rt::Variant(*amount);
    try {
        rt::Variant(text).toCurrency(); // a regional form, as older files hold it
        return rt::Variant(text);
    } catch (const rt::Error &) {
        return std::nullopt;
    }
}

struct ColumnDefinition
{
    QString caption;
    std::int32_t width = 0;
    std::int32_t align = 0;
    std::int32_t type = 0;
    std::int16_t decimals = 0;
    QString values;
    QString field;
};

std::optional<ColumnDefinition> readColumn(const QDomElement &col)
{
    for (int a = 0; a < AttributeCount; ++a) {
        if (!col.hasAttribute(colAttribute(a)))
            return std::nullopt;
    }
    const auto text = [&col](int a) {
        return col.attribute(colAttribute(a));
    };
    try {
        ColumnDefinition d;
        d.caption = text(Caption);
        d.width = rt::Variant(text(Width)).toInt32();
        d.align = rt::Variant(text(Align)).toInt32();
        d.type = rt::Variant(text(Type)).toInt32();
        d.decimals = rt::Variant(text(Decimals)).toInt16();
        d.values = text(Values);
        d.field = text(Field);
        return d;
    } catch (const rt::Error &) {
        return std::nullopt;
    }
}

// How a column shows its values.
struct ColumnFormat
{
    std::int32_t type = 0;
    int decimals = 0;
    QString values;
};

// Whether a value goes into its column without an error.
bool formatsCleanly(const ColumnFormat &format, const rt::Variant &value)
{
    try {
        formatCell(format.type, format.decimals, format.values, value);
        return true;
    } catch (const rt::Error &) {
        return false;
    }
}

// A code column's value list must be one the column can read, even before any row uses it.
bool hasReadableValueList(const ColumnDefinition &d)
{
    if (d.type != 4 || d.values.isEmpty())
        return true;
    try {
        cellEDiv().eselChave(QString(), d.values);
        return true;
    } catch (const rt::Error &) {
        return false;
    }
}

QList<QDomElement> elementsNamed(const QDomDocument &doc, const QString &name)
{
    QList<QDomElement> out;
    const QDomNodeList nodes = doc.elementsByTagName(name);
    for (int i = 0; i < nodes.size(); ++i)
        out.append(nodes.at(i).toElement());
    return out;
}

} // namespace

QString CListViewManager::ListViewToXML(bool WithColDefs)
{
    const ListViewWidget &lvw = control();
    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartElement(kRoot);
    if (WithColDefs) {
        w.writeStartElement(kColDefs);
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            const ColumnDef &c = m_columns.at(i);
            if (c.IsSortKey || !c.InUse)
                continue;
            // Columns defined by their field list carry that field, so an import finds
            // its values again.
            const QString field =
                c.FieldName.isEmpty() && i < m_fieldNames.size() ? m_fieldNames.at(i) : c.FieldName;
            w.writeStartElement(kCol);
            const QString values[AttributeCount] = {c.Caption,
                                                    QString::number(c.ColumnType),
                                                    c.DefValuesList,
                                                    QString::number(c.DecimalPlaces),
                                                    QString::number(c.ColumnWidth),
                                                    QString::number(c.ColumnAlign),
                                                    field};
            for (int a = 0; a < AttributeCount; ++a)
                w.writeAttribute(colAttribute(a), values[a]);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeStartElement(kItems);
    if (lvw.count() > 0) {
        for (const QString &f : std::as_const(m_fieldNames)) {
            if (!isAttributeName(f))
                throw rt::Error(rt::ErrInvalidCall,
                                QStringLiteral("Nome inválido para um atributo XML: ") + f);
        }
    }
    for (int r = 1; r <= lvw.count(); ++r) {
        // A field named twice keeps its first place and its last value.
        QList<std::pair<QString, QString>> attributes;
        for (const QString &f : std::as_const(m_fieldNames)) {
            const QString value = valueText(GetColumnValue(f, r));
            auto same = std::find_if(attributes.begin(), attributes.end(),
                                     [&f](const auto &a) { return a.first == f; });
            if (same != attributes.end())
                same->second = value;
            else
                attributes.append({f, value});
        }
        w.writeStartElement(kItem);
        for (const auto &[name, value] : std::as_const(attributes))
            w.writeAttribute(name, value);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    return xml;
}

bool CListViewManager::XMLToListview(const QString &strxml, bool WithColDefs)
{
    const std::optional<QDomDocument> parsed = clsMSXML::ParseDocument(strxml);
    if (!parsed)
        return false;
    const QDomDocument &doc = *parsed;

    // Everything is read and checked before the list changes: every value is formatted
    // once here as its column will format it, so that nothing can fail half-way.
    QStringList names = m_fieldNames;
    QList<ColumnFormat> formats;
    QList<ColumnDefinition> definitions;
    if (WithColDefs) {
        names.clear();
        for (const QDomElement &col : elementsNamed(doc, kCol)) {
            const std::optional<ColumnDefinition> d = readColumn(col);
            if (!d || !hasReadableValueList(*d))
                return false;
            definitions.append(*d);
            names.append(d->field);
            formats.append({d->type, d->decimals, d->values});
        }
        if (names.isEmpty())
            names.append(QString());
    } else {
        // A field beyond the columns has no type: its values make the import fail.
        for (qsizetype i = 0; i < names.size() && i < m_columns.size(); ++i) {
            const int p = m_columns.at(i).SubItemIndex;
            if (p < 0 || p >= m_columns.size())
                break;
            const ColumnDef &c = m_columns.at(p);
            formats.append({c.ColumnType, c.DecimalPlaces, c.DefValuesList});
        }
    }
    // The value each field of each item receives; an empty list drops the item.
    QList<QList<std::pair<QString, rt::Variant>>> rows;
    for (const QDomElement &item : elementsNamed(doc, kItem)) {
        QList<std::pair<QString, rt::Variant>> cells;
        for (const QString &f : std::as_const(names)) {
            if (f.isEmpty() || !item.hasAttribute(f))
                continue;
            const QString text = item.attribute(f);
            if (isIdField(f)) {
                cells.append({f, rt::Variant(text)});
                continue;
            }
            const int i = fieldIndex(names, rt::trim(f).toUpper());
            if (i < 0 || i >= formats.size())
                return false;
            const ColumnFormat &format = formats.at(i);
            const std::optional<rt::Variant> value = importedValue(format.type, text);
            if (!value || !formatsCleanly(format, *value))
                return false;
            cells.append({f, *value});
        }
        rows.append(cells);
    }

    try {
        ListViewWidget &lvw = control();
        lvw.clearItems();
        if (WithColDefs) {
            m_fieldNames = QStringList {QString()};
            m_columns = QList<ColumnDef> {ColumnDef()};
            lvw.clearHeaders();
            for (const ColumnDefinition &d : std::as_const(definitions))
                AppendColumns(d.caption, d.width, d.align, d.type, d.decimals, d.values, d.field);
        }
        for (const auto &cells : std::as_const(rows)) {
            if (cells.isEmpty())
                continue;
            const int r = AddNewItem(0);
            for (const auto &[field, value] : cells)
                SetColumnValue(field, value, r);
        }
    } catch (const rt::Error &) {
        return false;
    }
    return true;
}

} // namespace listview
