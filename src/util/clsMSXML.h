#pragma once

#include "runtime/Variant.h"

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <optional>

namespace util {

// One XML document with the few element operations the programs need: the configuration
// file, the list view's export and the updater's list of packages.
class clsMSXML
{
public:
    clsMSXML();

    // Appends an element named Tag to ParentElement, or as the root when there is no
    // parent; a given Value (even "") becomes its text. An invalid name, or a second
    // root, raises an error and changes nothing.
    QDomElement AddElement(const QString &Tag,
                           const std::optional<rt::Variant> &Value = std::nullopt,
                           const QDomElement &ParentElement = QDomElement());
    // Sets an attribute; the result is always an empty element.
    QDomElement SetAttribute(const QString &Name, const rt::Variant &Value, QDomElement Element);
    // The document as text, without declaration or added whitespace.
    QString XML() const;
    // Writes the document as UTF-8, replacing the file only once it is complete; a
    // failure raises an error.
    void Save(const QString &FileName) const;
    // Starts again from the text; text that does not parse leaves an empty document.
    void OpenBuffer(const QString &strBuf);
    // The first element named Tag in document order ("*" is the root), or a null element.
    QDomElement FindElement(const QString &Tag) const;
    // The element's text, or Empty when there is no such element.
    rt::Variant GetTagValue(const QString &Tag) const;
    // Replaces the element's content by the text; False when there is no such element.
    bool SetTagValue(const QString &Tag, const QString &Value);
    // The document itself (the updater reads it directly).
    QDomDocument XMLDocObj() const;

    // The deepest nesting of elements a document may have. The DOM builds, writes, copies and
    // drops its trees by recursion, which a few thousand levels take past the stack, and its
    // parser slows down faster than the square of the depth; no document of the programs nests
    // more than a few levels.
    static constexpr int kDeepestNesting = 256;
    // The text as a document, as OpenBuffer reads it (without namespaces: a prefix is part of
    // the name); nullopt when it does not parse or nests deeper than kDeepestNesting.
    static std::optional<QDomDocument> ParseDocument(const QString &text);

private:
    QDomDocument m_doc;
};

} // namespace util
