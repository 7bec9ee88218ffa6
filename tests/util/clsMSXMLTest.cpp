/*
 * Exercises clsMSXML, a wrapper that holds one QDomDocument and builds, queries, serializes, loads
 * and saves it. The tests build trees with AddElement and SetAttribute, read them with FindElement
 * and GetTagValue, which take the first match in document order, rewrite values with SetTagValue,
 * and compare the compact text that XML() gives. Save writes that text to a file, and OpenBuffer
 * or the static ParseDocument read it back, so each round trip goes through a temporary folder.
 * Refused input throws rt::Error and leaves the tree as it was. Text that does not parse,
 * including nesting deeper than kDeepestNesting, leaves an empty document.
 */
#include "util/clsMSXML.h"
#include "runtime/RtError.h"
#include "support/files/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace util;

// A fresh object holds no document, so every query comes back null or empty and nothing can be
// written.
TEST(clsMSXML, NewDocumentIsEmpty)
{
    clsMSXML x;
    EXPECT_EQ(x.XML(), "");
    EXPECT_TRUE(x.FindElement(QStringLiteral("server")).isNull());
    EXPECT_TRUE(x.FindElement(QStringLiteral("*")).isNull());
    EXPECT_TRUE(x.GetTagValue(QStringLiteral("server")).isEmpty());
    // SetTagValue creates nothing: with no element of that name it returns false and the document
    // stays empty.
    EXPECT_FALSE(x.SetTagValue(QStringLiteral("server"), QStringLiteral("1")));
}

TEST(clsMSXML, ConfigShapedDocumentRoundTrips)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Config.xml"));

    clsMSXML x;
    // With no parent, AddElement makes the document element and returns it, so it can be the
    // parent of the next calls.
    const QDomElement root = x.AddElement(QStringLiteral("Configura"));
    // An empty string and std::nullopt both give an element with no content, written in the short
    // form <server/>. The integer 180 is written as its text.
    x.AddElement(QStringLiteral("server"), rt::Variant(QString()), root);
    x.AddElement(QStringLiteral("tempo"), rt::Variant(180), root);
    x.AddElement(QStringLiteral("nota"), std::nullopt, root);
    x.AddElement(QStringLiteral("texto"), rt::Variant(QStringLiteral("Ação <&> \"x\"")), root);
    // XML() writes no declaration, no indentation and no line breaks. In text it escapes only <
    // and &, leaving > and the quotes as they are.
    EXPECT_EQ(x.XML(),
              "<Configura><server/><tempo>180</tempo><nota/>"
              "<texto>Ação &lt;&amp;> \"x\"</texto></Configura>");
    // An element with no content reads as an empty string. A missing or differently cased name
    // instead gives the empty Variant, as the checks below show.
    EXPECT_EQ(x.GetTagValue(QStringLiteral("server")), rt::Variant(QString()));
    EXPECT_TRUE(x.SetTagValue(QStringLiteral("server"), QStringLiteral("1")));
    EXPECT_EQ(x.GetTagValue(QStringLiteral("server")), rt::Variant(QStringLiteral("1")));
    EXPECT_TRUE(x.GetTagValue(QStringLiteral("Server")).isEmpty());
    EXPECT_TRUE(x.GetTagValue(QStringLiteral("missing")).isEmpty());
    // The name * matches any element, so the first one in document order is the root.
    EXPECT_EQ(x.FindElement(QStringLiteral("*")).tagName(), "Configura");
    x.Save(path);

    const QByteArray bytes = testing_support::readFile(path);
    EXPECT_TRUE(bytes.startsWith("<Configura>"));
    EXPECT_TRUE(bytes.contains("A\xC3\xA7\xC3\xA3o")); // UTF-8

    clsMSXML y;
    // OpenBuffer replaces the held tree with the parsed text, and every value then reads back as a
    // string, so 180 returns as "180".
    y.OpenBuffer(QString::fromUtf8(bytes));
    EXPECT_EQ(y.GetTagValue(QStringLiteral("server")), rt::Variant(QStringLiteral("1")));
    EXPECT_EQ(y.GetTagValue(QStringLiteral("tempo")), rt::Variant(QStringLiteral("180")));
    EXPECT_EQ(y.GetTagValue(QStringLiteral("nota")), rt::Variant(QString()));
    EXPECT_EQ(y.GetTagValue(QStringLiteral("texto")),
              rt::Variant(QStringLiteral("Ação <&> \"x\"")));
    EXPECT_TRUE(y.GetTagValue(QStringLiteral("missing")).isEmpty());

    // A second save replaces the file completely.
    clsMSXML small;
    small.AddElement(QStringLiteral("Configura"));
    small.Save(path);
    // The file holds exactly what XML() gives, with nothing left over from the longer first save.
    EXPECT_EQ(testing_support::readFile(path), "<Configura/>");
}

TEST(clsMSXML, FirstElementInDocumentOrderAndTextOfDescendants)
{
    clsMSXML x;
    x.OpenBuffer(QStringLiteral("<r><a><b>inner</b></a><b>outer</b><c>x<d>y</d></c></r>"));
    // The first match in document order is the nested b, not the one directly under the root.
    EXPECT_EQ(x.FindElement(QStringLiteral("b")).text(), "inner");
    // GetTagValue joins the text of all descendants: x from c itself and y from d give xy.
    EXPECT_EQ(x.GetTagValue(QStringLiteral("c")), rt::Variant(QStringLiteral("xy")));
    // SetTagValue replaces every child, element d included, with the single text node z.
    EXPECT_TRUE(x.SetTagValue(QStringLiteral("c"), QStringLiteral("z")));
    EXPECT_EQ(x.XML(), "<r><a><b>inner</b></a><b>outer</b><c>z</c></r>");
    EXPECT_EQ(x.XMLDocObj().documentElement().tagName(), "r");
}

TEST(clsMSXML, MalformedTextGivesAnEmptyDocument)
{
    clsMSXML x;
    x.AddElement(QStringLiteral("old"));
    // An unclosed root does not parse, and the earlier tree is dropped rather than kept.
    x.OpenBuffer(QStringLiteral("<r><a>1</a>"));
    EXPECT_TRUE(x.GetTagValue(QStringLiteral("a")).isEmpty());
    EXPECT_EQ(x.XML(), "");
    x.OpenBuffer(QStringLiteral("not xml at all"));
    EXPECT_TRUE(x.FindElement(QStringLiteral("*")).isNull());
}

TEST(clsMSXML, RefusalsLeaveTheTreeUnchanged)
{
    clsMSXML x;
    QDomElement root = x.AddElement(QStringLiteral("r"));
    int number = 0;
    // A document has one root, so a second AddElement without a parent throws rt::Error with a
    // nonzero number.
    try {
        x.AddElement(QStringLiteral("second"));
    } catch (const rt::Error &e) {
        number = e.number();
    }
    EXPECT_NE(number, 0);
    // Names that XML forbids: one starting with a digit, one with a blank, the empty name, and one
    // made of markup.
    for (const char *bad : {"1abc", "a b", "", "<x>"}) {
        EXPECT_THROW(x.AddElement(QString::fromUtf8(bad), std::nullopt, root), rt::Error) << bad;
    }
    EXPECT_THROW(x.SetAttribute(QStringLiteral("a b"), rt::Variant(1), root), rt::Error);
    EXPECT_THROW(x.SetAttribute(QStringLiteral("a"), rt::Variant(1), QDomElement()), rt::Error);
    // None of the refused calls changed the tree.
    EXPECT_EQ(x.XML(), "<r/>");

    // On success SetAttribute returns a null value, and the integer is written as the attribute's
    // text.
    EXPECT_TRUE(x.SetAttribute(QStringLiteral("versao"), rt::Variant(3), root).isNull());
    EXPECT_EQ(x.XML(), "<r versao=\"3\"/>");

    QTemporaryDir dir;
    // The folder does not exist, so the file cannot be written and Save throws.
    EXPECT_THROW(x.Save(dir.filePath(QStringLiteral("no/such/folder/f.xml"))), rt::Error);
}

TEST(clsMSXML, TheDocumentHandedOutIsTheOneHeld)
{
    clsMSXML x;
    // QDomDocument copies share one tree, so loading text into the copy changes what the object
    // itself finds.
    QDomDocument doc = x.XMLDocObj();
    ASSERT_TRUE(doc.setContent(QStringLiteral("<lista><aplicacoes filename=\"Dravik\"/></lista>")));
    EXPECT_EQ(x.FindElement(QStringLiteral("aplicacoes")).attribute(QStringLiteral("filename")),
              "Dravik");
}

TEST(clsMSXML, AFileItWritesAlwaysReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Config.xml"));
    // Characters that XML 1.0 allows and that must survive a round trip: tab, line feed, carriage
    // return, a CR LF pair, DEL, a C1 control, a character beyond the basic plane (a surrogate
    // pair in QString) and an accented letter.
    const QString kept = QStringLiteral("a\tb\nc\rd\r\n\u007F\u0081\U0001F600 é");
    // Characters that XML 1.0 cannot carry: C0 controls other than tab, LF and CR, the
    // noncharacter U+FFFE, lone high and low surrogates, and NUL.
    const QString unwritable[] = {QStringLiteral("x\u0001"),     QStringLiteral("\u000B"),
                                  QStringLiteral("\u001F"),      QStringLiteral("\uFFFE"),
                                  QString(QChar(0xD800)),        QString(QChar(0xDC00)) + "x",
                                  QStringLiteral("a") + QChar(0)};
    clsMSXML x;
    QDomElement root = x.AddElement(QStringLiteral("Configura"));
    x.AddElement(QStringLiteral("texto"), rt::Variant(kept), root);
    QDomElement tag = x.AddElement(QStringLiteral("nota"), rt::Variant(QStringLiteral("n")), root);
    x.SetAttribute(QStringLiteral("a"), rt::Variant(kept), tag);
    for (const QString &bad : unwritable) {
        EXPECT_THROW(x.SetTagValue(QStringLiteral("nota"), bad), rt::Error);
        EXPECT_THROW(x.SetAttribute(QStringLiteral("b"), rt::Variant(bad), tag), rt::Error);
        // As any failure while giving a new element its text: the element stays, empty.
        EXPECT_THROW(x.AddElement(QStringLiteral("mais"), rt::Variant(bad), root), rt::Error);
    }
    // After all the refusals, the value and the attributes of nota are still those set before the
    // loop.
    EXPECT_EQ(x.GetTagValue(QStringLiteral("nota")), rt::Variant(QStringLiteral("n")));
    EXPECT_FALSE(tag.hasAttribute(QStringLiteral("b")));
    x.Save(path);

    clsMSXML back;
    back.OpenBuffer(QString::fromUtf8(testing_support::readFile(path)));
    EXPECT_EQ(back.GetTagValue(QStringLiteral("texto")), rt::Variant(kept));
    EXPECT_EQ(back.GetTagValue(QStringLiteral("nota")), rt::Variant(QStringLiteral("n")));
    EXPECT_EQ(back.FindElement(QStringLiteral("nota")).attribute(QStringLiteral("a")), kept);
    // The mais elements left behind by the failed AddElement calls are empty, so the first of them
    // reads as an empty string.
    EXPECT_EQ(back.GetTagValue(QStringLiteral("mais")), rt::Variant(QString()));

    // What reached the document directly is checked when it is saved: the file stays as it was.
    const QByteArray before = testing_support::readFile(path);
    QDomDocument doc = x.XMLDocObj();
    // A control character added through the shared document skips the writers' checks.
    doc.documentElement().appendChild(doc.createTextNode(QStringLiteral("\u0002")));
    // Save checks the whole tree before it touches the file, so this refusal leaves the earlier
    // contents intact.
    EXPECT_THROW(x.Save(path), rt::Error);
    EXPECT_EQ(testing_support::readFile(path), before);
}

// A value of blanks reads back as it was saved; the blanks that only lay out the elements stay
// out of every value.
TEST(clsMSXML, AValueOfBlanksReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Config.xml"));
    // Blanks only, a line break between blanks, blanks around a letter, and the empty string.
    const QString values[] = {QStringLiteral("  "), QStringLiteral("\t"), QStringLiteral(" \n "),
                              QStringLiteral(" a "), QString()};
    clsMSXML x;
    const QDomElement root = x.AddElement(QStringLiteral("Configura"));
    for (int i = 0; i < int(std::size(values)); ++i)
        x.AddElement(QStringLiteral("k%1").arg(i), rt::Variant(values[i]), root);
    x.Save(path);
    clsMSXML back;
    back.OpenBuffer(QString::fromUtf8(testing_support::readFile(path)));
    for (int i = 0; i < int(std::size(values)); ++i)
        EXPECT_EQ(back.GetTagValue(QStringLiteral("k%1").arg(i)), rt::Variant(values[i])) << i;
    EXPECT_EQ(back.XML(), x.XML());

    // Hand-indented text. The line breaks and indentation between elements are dropped, and so are
    // the blanks after <b> in k2. The blanks that are k0's only content are kept, and so is the
    // character reference in k5.
    back.OpenBuffer(QStringLiteral("<Configura>\n  <k0>  </k0>\n  <k1>a</k1>\n  <k2><b>x</b>  "
                                   "</k2>\n  <k4></k4>\n  <k5>&#32;"
                                   "</k5>\n</Configura>\n"));
    EXPECT_EQ(back.GetTagValue(QStringLiteral("k0")), rt::Variant(QStringLiteral("  ")));
    EXPECT_EQ(back.GetTagValue(QStringLiteral("k2")), rt::Variant(QStringLiteral("x")));
    EXPECT_EQ(back.GetTagValue(QStringLiteral("k4")), rt::Variant(QString()));
    EXPECT_EQ(back.GetTagValue(QStringLiteral("k5")), rt::Variant(QStringLiteral(" ")));
    // The root's value joins its descendants' text as read: two blanks from k0, a, x, nothing from
    // k4 and one blank from k5.
    EXPECT_EQ(back.GetTagValue(QStringLiteral("Configura")), rt::Variant(QStringLiteral("  ax ")));
    // The kept values survive serialization, and the empty k4 comes out in the short form.
    EXPECT_EQ(back.XML(),
              "<Configura><k0>  </k0><k1>a</k1><k2><b>x</b></k2><k4/><k5> </k5>"
              "</Configura>");
}

namespace {

// Elements a, nested to the depth, around the text x.
QString nested(int depth)
{
    // For example, nested(3) is <a><a><a>x</a></a></a>.
    return QStringLiteral("<a>").repeated(depth) + u'x' + QStringLiteral("</a>").repeated(depth);
}

} // namespace

// Any text may reach the reader (a "Config.xml" damaged or written by hand). Nesting up to the
// bound reads, and writes back whole; deeper nesting, down to a hundred thousand levels and
// more, reads as text that does not parse, at once, where the tree's recursion would exhaust the
// stack and its parser would run for hours.
TEST(clsMSXML, NestingDeeperThanAnyDocumentReadsAsNone)
{
    const struct
    {
        int depth;
        bool reads;
    } cases[] = {{clsMSXML::kDeepestNesting, true},
                 {clsMSXML::kDeepestNesting + 1, false},
                 {100'000, false},
                 {1'000'000, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.depth);
        const QString text = nested(c.depth);
        clsMSXML x;
        // An earlier tree is loaded first, so a failed load visibly empties the object.
        x.AddElement(QStringLiteral("old"));
        x.OpenBuffer(text);
        ASSERT_EQ(!x.FindElement(QStringLiteral("*")).isNull(), c.reads);
        if (c.reads) {
            EXPECT_EQ(x.GetTagValue(QStringLiteral("a")), rt::Variant(QStringLiteral("x")));
            // At the bound, the document writes back identical to the text it was read from.
            EXPECT_EQ(x.XML(), text);
        } else {
            EXPECT_EQ(x.XML(), QString());
        }
        // The static ParseDocument accepts exactly what OpenBuffer loads, and returns no value
        // where OpenBuffer leaves an empty document.
        EXPECT_EQ(clsMSXML::ParseDocument(text).has_value(), c.reads);
    }
}

// A document of tens of megabytes reads whole, and so does one of a quarter of a million
// elements.
TEST(clsMSXML, ADocumentOfTensOfMegabytesReads)
{
    // A single text value of 24 Mi characters, followed by a sibling that must still be found.
    const QString value(24 * 1024 * 1024, u'x');
    clsMSXML one;
    one.OpenBuffer(QStringLiteral("<Configura><server>") + value
                   + QStringLiteral("</server><pause>1</pause></Configura>"));
    EXPECT_EQ(one.GetTagValue(QStringLiteral("server")).toString().size(), value.size());
    EXPECT_EQ(one.GetTagValue(QStringLiteral("pause")), rt::Variant(QStringLiteral("1")));

    clsMSXML many;
    // A quarter of a million sibling k elements come before pause. GetTagValue still reaches
    // pause, and for k it returns the first one.
    many.OpenBuffer(QStringLiteral("<Configura>") + QStringLiteral("<k>v</k>").repeated(250'000)
                    + QStringLiteral("<pause>1</pause></Configura>"));
    EXPECT_EQ(many.GetTagValue(QStringLiteral("pause")), rt::Variant(QStringLiteral("1")));
    EXPECT_EQ(many.GetTagValue(QStringLiteral("k")), rt::Variant(QStringLiteral("v")));
}

namespace {

// How the levels of a nested document are written: the root's tag, the tag of each level below
// it, and the innermost element's.
struct NestingForm
{
    const char *what;
    QString root; // its start tag's name and attributes
    QString rootName;
    QString level; // each level between, likewise
    QString levelName;
    QString innermost; // the deepest element, likewise
    QString innermostName;
};

// Elements nested to the depth in the form, around the text x.
QString nested(const NestingForm &form, int depth)
{
    // The start tag may carry attributes, so the end tag is written from the bare name.
    const auto element = [](const QString &tag, const QString &name, const QString &inside) {
        return u'<' + tag + u'>' + inside + QStringLiteral("</") + name + u'>';
    };
    if (depth == 1)
        return element(form.root, form.rootName, QStringLiteral("x"));
    const QString levelStart = u'<' + form.level + u'>';
    const QString levelEnd = QStringLiteral("</") + form.levelName + u'>';
    // The root, then depth minus two middle levels, then the innermost element: depth 4 gives the
    // root, two levels and the innermost, four elements in all.
    return u'<' + form.root + u'>' + levelStart.repeated(depth - 2)
        + element(form.innermost, form.innermostName, QStringLiteral("x"))
        + levelEnd.repeated(depth - 2) + QStringLiteral("</") + form.rootName + u'>';
}

} // namespace

// Documents are read without namespaces: a prefix is part of a name, and a declaration an
// attribute. The depth is bounded whatever prefixes and declarations the text holds, where a
// prefix nobody declared, or one declared empty, once made the bound's own pass give up and let
// the parser read to any depth.
TEST(clsMSXML, TheDepthBoundHoldsWhateverPrefixesOrNamespaces)
{
    // All three tags are the same, and each bare name is the text before the first blank, so a
    // p:n="1" is named a.
    const auto same = [](const char *what, const QString &tag) {
        return NestingForm {what,
                            tag,
                            tag.section(u' ', 0, 0),
                            tag,
                            tag.section(u' ', 0, 0),
                            tag,
                            tag.section(u' ', 0, 0)};
    };
    // Prefixes undeclared, declared empty or declared to a namespace, a default namespace, a
    // prefix on an attribute only or on the innermost element only, and xmlns used as an element
    // prefix.
    const NestingForm forms[] = {
        same("an undeclared prefix on every element", QStringLiteral("p:d")),
        {"a prefix declared empty", QStringLiteral("a xmlns:p=\"\""), QStringLiteral("a"),
         QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("p:a"), QStringLiteral("p:a")},
        {"a default namespace", QStringLiteral("a xmlns=\"urn:dravik\""), QStringLiteral("a"),
         QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a")},
        {"a declared prefix", QStringLiteral("p:a xmlns:p=\"urn:dravik\""), QStringLiteral("p:a"),
         QStringLiteral("p:a"), QStringLiteral("p:a"), QStringLiteral("p:a"),
         QStringLiteral("p:a")},
        same("an undeclared prefix on an attribute", QStringLiteral("a p:n=\"1\"")),
        {"an undeclared prefix on the innermost element only", QStringLiteral("a"),
         QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("q:b"),
         QStringLiteral("q:b")},
        {"the prefix xmlns on an element", QStringLiteral("xmlns:a"), QStringLiteral("xmlns:a"),
         QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a")},
    };
    for (const NestingForm &form : forms) {
        SCOPED_TRACE(form.what);
        const QString atTheBound = nested(form, clsMSXML::kDeepestNesting);
        const std::optional<QDomDocument> doc = clsMSXML::ParseDocument(atTheBound);
        ASSERT_TRUE(doc.has_value());
        EXPECT_EQ(doc->documentElement().tagName(), form.rootName);
        // Where the levels share the innermost name, the last match in document order is the
        // deepest element, whose text is x.
        const QDomNodeList innermost = doc->elementsByTagName(form.innermostName);
        ASSERT_FALSE(innermost.isEmpty());
        EXPECT_EQ(innermost.at(innermost.size() - 1).toElement().text(), "x");
        clsMSXML x;
        x.OpenBuffer(atTheBound);
        // GetTagValue matches the prefixed name literally, as written in the text.
        EXPECT_EQ(x.GetTagValue(form.innermostName), rt::Variant(QStringLiteral("x")));

        // One level more, and a hundred thousand, read as text that does not parse, at once.
        for (const int depth : {clsMSXML::kDeepestNesting + 1, 100'000}) {
            SCOPED_TRACE(depth);
            const QString deeper = nested(form, depth);
            EXPECT_FALSE(clsMSXML::ParseDocument(deeper).has_value());
            x.OpenBuffer(deeper);
            EXPECT_TRUE(x.FindElement(QStringLiteral("*")).isNull());
        }
    }
}
