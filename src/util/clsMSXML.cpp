#include "clsMSXML.h"

#include "runtime/RtError.h"

#include <QHash>
#include <QSaveFile>
#include <QXmlStreamReader>

namespace util {

namespace {

bool isNameStart(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'
        || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
        || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D)
        || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF)
        || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
        || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c)
{
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
        || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// QtXml accepts any name by default; the document must stay well-formed.
void checkName(const QString &name)
{
    const QList<uint> chars = name.toUcs4();
    bool ok = !chars.isEmpty() && isNameStart(chars.first());
    for (qsizetype i = 1; ok && i < chars.size(); ++i)
        ok = isNameChar(chars.at(i));
    if (!ok)
        throw rt::Error(rt::ErrInvalidCall,
                        QStringLiteral("Nome inválido para um elemento XML: ") + name);
}

// The first character that an XML document cannot hold (a control character other than
// tab and line ends, U+FFFE, U+FFFF, half a surrogate pair), or -1. Written, it would make
// the whole file unreadable.
qsizetype firstUnwritable(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF
            || QChar::isSurrogate(c))
            return i;
    }
    return -1;
}

void checkWritable(const QString &text)
{
    const qsizetype at = firstUnwritable(text);
    if (at >= 0)
        throw rt::Error(rt::ErrInvalidCall,
                        QStringLiteral("Um documento XML não admite o carácter de código %1.")
                            .arg(int(text.at(at).unicode())));
}

void setText(QDomDocument &doc, QDomElement &element, const QString &text)
{
    checkWritable(text);
    while (!element.firstChild().isNull())
        element.removeChild(element.firstChild());
    if (!text.isEmpty())
        element.appendChild(doc.createTextNode(text));
}

// Every reading of a document's text goes through a reader set up here: without namespaces, as
// the DOM reads by default. The pass that bounds the depth must read exactly as the parser that
// follows it: with namespaces on, a prefix never declared is an error there, and a text the pass
// could not read reached the parser unchecked, to any depth.
void readAsTheDomDoes(QXmlStreamReader &reader)
{
    reader.setNamespaceProcessing(false);
}

// The blanks that elements holding nothing else had in the text, by the elements' places in
// document order; nullopt, read no further, when elements nest deeper than the DOM may take or
// the text does not read.
std::optional<QHash<qsizetype, QString>> blankValues(const QString &text)
{
    struct Open
    {
        qsizetype index;
        QString text;
        bool textOnly = true;
    };
    QHash<qsizetype, QString> out;
    QList<Open> open;
    qsizetype elements = 0;
    QXmlStreamReader reader(text);
    readAsTheDomDoes(reader);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (open.size() == clsMSXML::kDeepestNesting)
                return std::nullopt;
            if (!open.isEmpty())
                open.last().textOnly = false;
            open.append({elements++, QString()});
            break;
        case QXmlStreamReader::Characters:
            if (!open.isEmpty())
                open.last().text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            const Open element = open.takeLast();
            if (element.textOnly && !element.text.isEmpty() && element.text.trimmed().isEmpty())
                out.insert(element.index, element.text);
            break;
        }
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            if (!open.isEmpty())
                open.last().textOnly = false;
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    return out;
}

// The DOM parser drops text that is only blanks, which would make a value of blanks read back
// empty. An element that holds only such text gets it back; blanks between elements still go.
void restoreBlankValues(QDomDocument &doc, const QHash<qsizetype, QString> &blanks)
{
    if (blanks.isEmpty())
        return;
    qsizetype index = 0;
    QDomNode node = doc.documentElement();
    while (!node.isNull()) {
        if (node.isElement()) {
            const auto found = blanks.constFind(index++);
            if (found != blanks.cend() && !node.hasChildNodes())
                node.appendChild(doc.createTextNode(*found));
        }
        // Document order: first child, else the next sibling of the node or of an ancestor.
        if (node.hasChildNodes() && node.isElement()) {
            node = node.firstChild();
            continue;
        }
        while (!node.isNull() && node.nextSibling().isNull())
            node = node.parentNode();
        if (!node.isNull())
            node = node.nextSibling();
    }
}

} // namespace

// A document with no type name is created at once (not left null), so that the handle
// given out by XMLDocObj is the very document this object holds.
clsMSXML::clsMSXML()
    : m_doc(QString())
{
}

QDomElement clsMSXML::AddElement(const QString &Tag, const std::optional<rt::Variant> &Value,
                                 const QDomElement &ParentElement)
{
    checkName(Tag);
    if (ParentElement.isNull() && !m_doc.documentElement().isNull())
        throw rt::Error(rt::ErrInvalidCall,
                        QStringLiteral("O documento XML só pode ter um elemento de topo."));
    QDomElement element = m_doc.createElement(Tag);
    if (ParentElement.isNull())
        m_doc.appendChild(element);
    else
        QDomElement(ParentElement).appendChild(element);
    if (Value)
        setText(m_doc, element, Value->toString());
    return element;
}

QDomElement clsMSXML::SetAttribute(const QString &Name, const rt::Variant &Value,
                                   QDomElement Element)
{
    if (Element.isNull())
        throw rt::Error(rt::ErrObjectRequired);
    checkName(Name);
    const QString text = Value.toString();
    checkWritable(text);
    Element.setAttribute(Name, text);
    return QDomElement();
}

QString clsMSXML::XML() const
{
    return m_doc.toString(-1);
}

void clsMSXML::Save(const QString &FileName) const
{
    // Also what reached the document through XMLDocObj: a file that could not be read back
    // is never written.
    const QString text = m_doc.toString(-1);
    checkWritable(text);
    QSaveFile file(FileName);
    // commit() replaces the file even when the write buffer it flushes cannot be written (a full
    // disk): the flush is checked first, and a failed one leaves the old file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.flush()
        || !file.commit())
        throw rt::Error(rt::ErrDeviceIO,
                        QStringLiteral("Não foi possível gravar ") + FileName + QStringLiteral(": ")
                            + file.errorString());
}

void clsMSXML::OpenBuffer(const QString &strBuf)
{
    m_doc = ParseDocument(strBuf).value_or(QDomDocument(QString()));
}

std::optional<QDomDocument> clsMSXML::ParseDocument(const QString &text)
{
    // The depth is known before the DOM parser sees the text, and the parser reads it as the
    // pass did.
    const std::optional<QHash<qsizetype, QString>> blanks = blankValues(text);
    if (!blanks)
        return std::nullopt;
    QXmlStreamReader reader(text);
    readAsTheDomDoes(reader);
    QDomDocument doc {QString()};
    if (!doc.setContent(&reader, false))
        return std::nullopt;
    restoreBlankValues(doc, *blanks);
    return doc;
}

QDomElement clsMSXML::FindElement(const QString &Tag) const
{
    if (Tag == QLatin1String("*"))
        return m_doc.documentElement();
    return m_doc.elementsByTagName(Tag).item(0).toElement();
}

rt::Variant clsMSXML::GetTagValue(const QString &Tag) const
{
    const QDomElement element = FindElement(Tag);
    if (element.isNull())
        return rt::Variant();
    return element.text();
}

bool clsMSXML::SetTagValue(const QString &Tag, const QString &Value)
{
    QDomElement element = FindElement(Tag);
    if (element.isNull())
        return false;
    setText(m_doc, element, Value);
    return true;
}

QDomDocument clsMSXML::XMLDocObj() const
{
    return m_doc;
}

} // namespace util
