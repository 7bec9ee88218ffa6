// The list as XML and back, under Portuguese regional settings.
#include "ListViewFixture.h"
#include "runtime/Format.h"
#include "util/clsMSXML.h"

using namespace util;
using namespace widgets;
using namespace listview;

namespace {

// Helpers that build lists and turn a widget's headers and cells, and a manager's column slots,
// into strings. Two lists can then be compared whole after a round trip.
class XmlTest : public PortugueseListViewFixture
{
protected:
    // Adds one row per call and sets its FileName and FileSize by field name.
    void addFile(const QString &name, const rt::Variant &size)
    {
        const int r = manager.AddNewItem();
        manager.SetColumnValue(QStringLiteral("FileName"), name, r);
        manager.SetColumnValue(QStringLiteral("FileSize"), size, r);
    }
    // A list of every column type, defined the first way (no field names in the columns).
    static void defineTypedList(CListViewManager &m)
    {
        m.AssignColumns({"Texto", 1500, 0, "Valor", 1200, 1, "Data", 1000, 2, "Estado", 900, 0,
                         "Hora", 800, 0});
        m.AssignFormats({0, 0, "", 1, 2, "", 3, 0, "", 4, 0, "1:Activa;0:Inactiva;", 5, 0, ""});
        m.AssignFields({"texto", "valor", "data", "estado", "hora"});
    }
    QStringList cells(const ListViewWidget &list) const
    {
        QStringList out;
        for (int r = 1; r <= list.count(); ++r) {
            // c runs up to subItemCount inclusive, so column 0 and each sub-item are covered. Each
            // entry joins the text and the key with '|'.
            for (int c = 0; c <= ListViewWidget::subItemCount(list.item(r)); ++c)
                out.append(list.item(r)->text(c) + QLatin1Char('|')
                           + list.item(r)->data(c, ListViewWidget::SortKeyRole).toString());
        }
        return out;
    }
    QStringList headers(const ListViewWidget &list) const
    {
        QStringList out;
        // One entry per header, numbered from 1: text, width, alignment and tag.
        for (int h = 1; h <= list.headerCount(); ++h)
            out.append(QStringLiteral("%1/%2/%3/%4")
                           .arg(list.headerText(h))
                           .arg(list.headerWidth(h))
                           .arg(list.headerAlignment(h))
                           .arg(list.headerTag(h).toInt()));
        return out;
    }
    // A sort-key column's alignment is not compared: the two ways of defining columns
    // give it differently, and it is never used.
    QString slotText(const CListViewManager &m) const
    {
        QString out;
        // Every slot the inspector reports, in order, with the alignment left out for sort-key
        // slots.
        for (const auto &s : CListViewManagerInspector::columns(m))
            out += QStringLiteral("%1,%2,%3,%4,%5,%6,%7;")
                       .arg(s.caption)
                       .arg(s.type)
                       .arg(s.source)
                       .arg(s.sortKey)
                       .arg(s.inUse)
                       .arg(s.width)
                       .arg(s.sortKey ? 0 : s.align);
        return out;
    }
};

TEST_F(XmlTest, AnEmptyListIsARootWithEmptyItems)
{
    const QString empty = QStringLiteral("<clistviewmanager><items/></clistviewmanager>");
    // With no rows only the empty items element is written; passing true adds an empty coldefs
    // element.
    EXPECT_EQ(manager.ListViewToXML(), empty);
    EXPECT_EQ(manager.ListViewToXML(true),
              QStringLiteral("<clistviewmanager><coldefs/><items/></clistviewmanager>"));
    defineFileList();
    // Defining columns without adding rows leaves the plain export unchanged.
    EXPECT_EQ(manager.ListViewToXML(), empty);
}

TEST_F(XmlTest, TheFileListWritesItsColumnsInOrderAndAmountsWithAPoint)
{
    defineFileList();
    addFile(QStringLiteral("a&b\".plw"), 1234567.5);
    addFile(QStringLiteral("c.plw"), rt::Variant::null());
    EXPECT_EQ(text(1, 1), QStringLiteral("1.234.568")); // shown with no decimals
    // Each column is written in order as a col element, and each row as an item whose attribute
    // names are the field names. & and " become &amp; and &quot;. The size is rounded to the
    // column's 0 decimals, 1234568, and a Null size is written as 0.
    EXPECT_EQ(manager.ListViewToXML(true),
              QStringLiteral(
                  "<clistviewmanager><coldefs>"
                  "<col colcaption=\"FileName\" coltype=\"0\" collistvaluescambios=\"\" "
                  "colnumdec=\"0\" colwidth=\"2500\" colalignment=\"0\" fieldname=\"FileName\"/>"
                  "<col colcaption=\"FileSize\" coltype=\"1\" collistvaluescambios=\"\" "
                  "colnumdec=\"0\" colwidth=\"1500\" colalignment=\"0\" fieldname=\"FileSize\"/>"
                  "</coldefs><items>"
                  "<item FileName=\"a&amp;b&quot;.plw\" FileSize=\"1234568\"/>"
                  "<item FileName=\"c.plw\" FileSize=\"0\"/>"
                  "</items></clistviewmanager>"));
}

TEST_F(XmlTest, ARoundTripGivesTheSameColumnsKeysAndTexts)
{
    defineTypedList(manager);
    // The rows mix texts that need escaping, a negative amount, a Null, a dd-mm-yyyy date and
    // empty cells.
    const QList<QList<rt::Variant>> rows {
        {"Ana", 1234.5, "2026-12-07", "1", "7:5"},
        {"Zé, \"o\" <Rui>", -0.25, "", "0", "10:30"},
        {"", rt::Variant::null(), "31-01-2025", "", ""},
    };
    const QStringList fields {"texto", "valor", "data", "estado", "hora"};
    for (const auto &row : rows) {
        const int r = manager.AddNewItem();
        for (int c = 0; c < fields.size(); ++c)
            manager.SetColumnValue(fields.at(c), row.at(c), r);
    }
    const QString xml = manager.ListViewToXML(true);
    // Amounts are written with a point, 1234.5, not in the regional form 1.234,5.
    EXPECT_TRUE(xml.contains(QStringLiteral("valor=\"1234.5\""))) << xml.toStdString();

    ListViewWidget other;
    // This extra header must be replaced, since the headers are compared whole below.
    other.addHeader(QStringLiteral("old"));
    CListViewManager imported;
    imported.setListView(&other);
    // With true, the column definitions in the XML rebuild the columns before the rows go in.
    ASSERT_TRUE(imported.XMLToListview(xml, true));
    EXPECT_EQ(headers(other), headers(lvw));
    EXPECT_EQ(slotText(imported), slotText(manager));
    EXPECT_EQ(CListViewManagerInspector::fieldNames(imported), fields);
    EXPECT_EQ(cells(other), cells(lvw));
    // Exporting the imported list gives exactly the same text.
    EXPECT_EQ(imported.ListViewToXML(true), xml);

    // Sorted again by its typed keys.
    imported.OrderByField(QStringLiteral("valor"));
    EXPECT_EQ(other.item(1)->text(0), QStringLiteral("Zé, \"o\" <Rui>"));
}

TEST_F(XmlTest, ImportWithoutDefinitionsMatchesAttributesByExactFieldName)
{
    defineFileList();
    addFile(QStringLiteral("old"), 1);
    // Items are taken at any depth under any root element, and the row that was there before is
    // gone. The item whose attributes are filename and Other matches no field exactly, so it adds
    // no row.
    ASSERT_TRUE(manager.XMLToListview(QStringLiteral(
        "<anything><items><item FileName=\"a.plw\"/><item filename=\"b\" Other=\"x\"/></items>"
        "<deeper><x><item FileSize=\"2048.5\" FileName=\"c\"/></x></deeper>"
        "<item FileSize=\"1,5\" FileName=\"d\"/></anything>")));
    ASSERT_EQ(lvw.count(), 3);
    EXPECT_EQ(text(1), QStringLiteral("a.plw"));
    // An item without FileSize leaves that cell empty.
    EXPECT_EQ(text(1, 1), QString());
    EXPECT_EQ(text(2), QStringLiteral("c"));
    EXPECT_EQ(text(2, 1), QStringLiteral("2.049")); // 2048.5, shown with no decimals
    EXPECT_TRUE(manager.GetColumnValue(QStringLiteral("FileSize"), 3)
                == rt::Currency::fromInt(2)); // an older regional form is read too
    EXPECT_EQ(ListViewWidget::subItemCount(lvw.item(1)), 2);
}

TEST_F(XmlTest, AnImportThatCannotBeReadChangesNothing)
{
    defineFileList();
    addFile(QStringLiteral("kept"), 7);
    const QString before = manager.ListViewToXML(true);
    // %1 is the width and %2 an extra attribute such as fieldname.
    const QString col = QStringLiteral(
        "<col colcaption=\"X\" coltype=\"0\" collistvaluescambios=\"\" colnumdec=\"0\" "
        "colwidth=\"%1\" colalignment=\"0\" %2/>");
    // The value list's second entry, 0Inactiva, lacks its ':'.
    const QString codes = QStringLiteral(
        "<col colcaption=\"Estado\" coltype=\"4\" collistvaluescambios=\"1:Activa;0Inactiva;\" "
        "colnumdec=\"0\" colwidth=\"900\" colalignment=\"0\" fieldname=\"estado\"/>");
    const struct
    {
        QString xml;
        bool withColDefs;
    } cases[] = {
        {QStringLiteral("this is not XML"), false},
        {QStringLiteral("this is not XML"), true},
        {QStringLiteral("<r><items><item FileName=\"x\"/>"), true},
        {QStringLiteral("<r>") + col.arg(QStringLiteral("100"), QString()) + QStringLiteral("</r>"),
         true}, // no fieldname
        {QStringLiteral("<r>")
             + col.arg(QStringLiteral("wide"), QStringLiteral("fieldname=\"FileName\""))
             + QStringLiteral("</r>"),
         true},
        {QStringLiteral("<r><item FileName=\"x\" FileSize=\"abc\"/></r>"), false},
        {QStringLiteral("<r><item FileName=\"x\" FileSize=\"\"/></r>"), false},
        // A value list with an item lacking its ":", used by a row or not.
        {QStringLiteral("<r>") + codes + QStringLiteral("<item estado=\"1\"/></r>"), true},
        {QStringLiteral("<r>") + codes + QStringLiteral("</r>"), true},
    };
    // Every case must fail: text that is not XML, an unclosed element, a col with no fieldname, a
    // width of wide, a size of abc or empty, and the bad value list. After each one, the export
    // and the two headers are as before.
    for (const auto &c : cases) {
        EXPECT_FALSE(manager.XMLToListview(c.xml, c.withColDefs)) << c.xml.toStdString();
        EXPECT_EQ(manager.ListViewToXML(true), before) << c.xml.toStdString();
        EXPECT_EQ(lvw.headerCount(), 2);
    }
    // The failures reach the notifier as no boxes.
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

// An imported list nests its items a few levels at most: one nested as deep as any document
// may be is read, a deeper one, down to a hundred thousand levels, cannot be read and changes
// nothing.
TEST_F(XmlTest, AnImportNestedDeeperThanAnyDocumentChangesNothing)
{
    defineFileList();
    addFile(QStringLiteral("kept"), 7);
    const QString before = manager.ListViewToXML(true);
    // nested(d) wraps the item in d - 1 <d> elements, so the item sits at level d: nested(3) is
    // <d><d><item .../></d></d>.
    const auto nested = [](int depth) {
        return QStringLiteral("<d>").repeated(depth - 1)
            + QStringLiteral("<item FileName=\"x\" FileSize=\"12\"/>")
            + QStringLiteral("</d>").repeated(depth - 1);
    };
    // One level past the deepest allowed, and a hundred thousand levels, must both fail and change
    // nothing.
    for (const int depth : {clsMSXML::kDeepestNesting + 1, 100'000}) {
        SCOPED_TRACE(depth);
        EXPECT_FALSE(manager.XMLToListview(nested(depth)));
        EXPECT_EQ(manager.ListViewToXML(true), before);
    }
    // Exactly kDeepestNesting levels is read, and it replaces the kept row with x of size 12.
    ASSERT_TRUE(manager.XMLToListview(nested(clsMSXML::kDeepestNesting)));
    ASSERT_EQ(lvw.count(), 1);
    EXPECT_EQ(text(1), QStringLiteral("x"));
    EXPECT_EQ(text(1, 1), QStringLiteral("12"));
}

// A number attribute longer than any number is written in is no number: the import fails and
// changes nothing, however its digits would round. Up to that length it is read exactly.
TEST_F(XmlTest, ANumberLongerThanAnyNumberFailsTheImport)
{
    defineFileList();
    addFile(QStringLiteral("kept"), 7);
    const QString before = manager.ListViewToXML(true);
    const auto item = [](const QString &size) {
        return QStringLiteral("<r><item FileName=\"x\" FileSize=\"%1\"/></r>").arg(size);
    };
    // "2." and zeros, then a 5 past the fourth decimal: 2 once rounded.
    const auto amount = [](qsizetype length) {
        // The result has exactly length characters: two for "2.", length - 3 zeros and the 5. For
        // example, amount(8) is 2.000005.
        return QStringLiteral("2.") + QString(length - 3, u'0') + u'5';
    };
    // One past the longest number text, and 8 MiB, must both fail.
    for (const qsizetype length : {rt::kLongestNumberText + 1, qsizetype(8 * 1024 * 1024)}) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(manager.XMLToListview(item(amount(length))));
        EXPECT_EQ(manager.ListViewToXML(true), before);
    }
    // The longest allowed text is accepted. Its 5 lies far past the fourth decimal, so the value
    // is 2.
    ASSERT_TRUE(manager.XMLToListview(item(amount(rt::kLongestNumberText))));
    EXPECT_TRUE(manager.GetColumnValue(QStringLiteral("FileSize"), 1) == rt::Currency::fromInt(2));
}

TEST_F(XmlTest, FieldNamesThatCannotBeAttributesFailTheExport)
{
    manager.AssignColumns({"Nome", 1000, 0});
    // With no rows no attribute is written, so the empty first field name does no harm yet.
    EXPECT_EQ(manager.ListViewToXML(),
              QStringLiteral("<clistviewmanager><items/></clistviewmanager>"));
    manager.AddNewItem();
    EXPECT_THROW(manager.ListViewToXML(), rt::Error); // the initial empty field name
    manager.AssignFields({"bad name"});
    // A name containing a space cannot be an attribute name.
    EXPECT_THROW(manager.ListViewToXML(), rt::Error);
    manager.AssignFields({"x=\"1\" y"});
    // Nor can text that would write extra attributes into the element.
    EXPECT_THROW(manager.ListViewToXML(), rt::Error);
}

} // namespace
