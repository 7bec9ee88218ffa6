/*
 * Checks the string helpers of EDiv through table-driven cases: padding with Zerar, splitting with
 * FastStripString and StripString, line-break and character counting, argument splitting with
 * GetArg, sorting, null replacement, and the key:text lists read by eselChave and eselToArray.
 * Lists of variants are turned into plain strings by texts, so an Empty element can be told from
 * an empty string. Failures are caught through errorOf and compared by their runtime error number:
 * overflow, subscript or invalid call.
 */
#include "runtime/RtError.h"
#include "support/ErrorOf.h"
#include "util/EDiv.h"

#include <functional>
#include <gtest/gtest.h>

using namespace util;

using testing_support::errorOf;

namespace {

// Writes the marker <Empty> for an Empty variant and the text for any other, so an Empty element
// and an empty string compare differently against the expected lists.
QStringList texts(const QList<rt::Variant> &list)
{
    QStringList out;
    for (const rt::Variant &v : list)
        out.append(v.isEmpty() ? QStringLiteral("<Empty>") : v.toString());
    return out;
}

// Six entries, each closed by a semicolon, with numeric keys in no particular order; eselToArray
// must give six rows from it.
const QString kPaper = QStringLiteral(
    "9:A4 210x297mm;40:Letter 8.5x12;1:Letter 8.5x11;3:Tabloid 11x17;11:A5 148x210;256:Definido;");

} // namespace

TEST(EDivStrings, ZerarFillsAndWritesBack)
{
    const EDiv e;
    std::int16_t n = 3;
    QString fill;
    // A width of 3 pads "7" on the left with zeros to "007"; the empty fill is written back as "0"
    // and n keeps 3.
    EXPECT_EQ(e.Zerar(QStringLiteral("7"), n, fill), "007");
    EXPECT_EQ(fill, "0");
    EXPECT_EQ(n, 3);

    n = 4;
    // A text longer than the width is returned whole, and n is written back as its length, 12.
    EXPECT_EQ(e.Zerar(QStringLiteral("ABCDEFGHIJKL"), n, fill), "ABCDEFGHIJKL");
    EXPECT_EQ(n, 12);

    // The blanks around "  42 " are trimmed; with n at -2 the result is "42", n is written back as
    // 2 and the two-character fill is left as given.
    n = -2;
    fill = QStringLiteral("*#");
    EXPECT_EQ(e.Zerar(QStringLiteral("  42 "), n, fill), "42");
    EXPECT_EQ(n, 2);
    EXPECT_EQ(fill, "*#");
    // With a literal width and fill, " 5 " trims to "5" and is padded with "*" to four characters.
    EXPECT_EQ(e.Zerar(QStringLiteral(" 5 "), 4, QStringLiteral("*")), "***5");
    // 40000 characters exceed what a std::int16_t can hold, and the call raises the overflow
    // error.
    EXPECT_EQ(errorOf([&] { e.Zerar(QString(40000, QLatin1Char('x')), 2); }).number(),
              rt::ErrOverflow);
}

TEST(EDivStrings, FastStripStringDropsEmptyPiecesButTheLast)
{
    const EDiv e;
    // Empty pieces are dropped except a trailing one after an empty run, a blank-only or empty
    // text returns false with one Empty element, and an empty separator returns the whole text as
    // one piece.
    struct Case
    {
        const char *text;
        const char *sep;
        bool result;
        QStringList pieces;
    } const cases[] = {
        {"a||b", "|", true, {"a", "b"}},  {"a|b|", "|", true, {"a", "b"}},
        {"a||", "|", true, {"a", ""}},    {"|", "|", true, {""}},
        {" a b ", ";", true, {" a b "}},  {"x<@>y<@>z", "<@>", true, {"x", "y", "z"}},
        {"   ", "|", false, {"<Empty>"}}, {"", "|", false, {"<Empty>"}},
        {"a|b", "", true, {"a|b"}},
    };
    for (const Case &c : cases) {
        // out starts with a stale element, so each case also shows that the list is replaced
        // rather than appended to.
        QList<rt::Variant> out {rt::Variant(QStringLiteral("old"))};
        EXPECT_EQ(e.FastStripString(QString::fromUtf8(c.text), QString::fromUtf8(c.sep), out),
                  c.result)
            << c.text;
        EXPECT_EQ(texts(out), c.pieces) << c.text;
    }
}

TEST(EDivStrings, StripStringKeepsEmptyPiecesAndTrims)
{
    const EDiv e;
    // Unlike FastStripString, empty pieces stay and each piece is trimmed; "aaa" split on "aa"
    // gives "" and "a", so matches are taken left to right without overlap.
    struct Case
    {
        const char *text;
        const char *sep;
        QStringList pieces;
    } const cases[] = {
        {"dd - MM--yyyy", "-", {"dd", "MM", "", "yyyy"}},
        {" 14:30:15 ", ":", {"14", "30", "15"}},
        {"", "-", {""}},
        {"  abc  ", "-", {"abc"}},
        {"aaa", "aa", {"", "a"}},
    };
    for (const Case &c : cases) {
        QList<rt::Variant> out;
        // StripString returns true in every case here, even for the empty text, which gives one
        // empty piece.
        EXPECT_TRUE(e.StripString(QString::fromUtf8(c.text), QString::fromUtf8(c.sep), out));
        EXPECT_EQ(texts(out), c.pieces) << c.text;
    }
}

TEST(EDivStrings, LineBreaksCountingAndArguments)
{
    const EDiv e;
    // Each result has its outer blanks trimmed, and with no replacement given the line break is
    // left in place.
    EXPECT_EQ(e.StripVBCRLFString(QStringLiteral("ab\r\n"), QStringLiteral(" ")), "ab");
    EXPECT_EQ(e.StripVBCRLFString(QStringLiteral("a\r\nb"), QStringLiteral("|x")), "a||b");
    EXPECT_EQ(e.StripVBCRLFString(QStringLiteral(" a\r\nb ")), "a\r\nb");

    // The count ignores case, so "A" finds three in Banana, while a two-character search text and
    // an empty one both count nothing.
    EXPECT_EQ(e.ContaCHR(QStringLiteral("Banana"), QStringLiteral("A")), 3);
    EXPECT_EQ(e.ContaCHR(QStringLiteral("Banana"), QStringLiteral("an")), 0);
    EXPECT_EQ(e.ContaCHR(QStringLiteral("Banana"), QString()), 0);
    // 32768 is one past the std::int16_t range, so counting that many matches raises overflow.
    EXPECT_EQ(errorOf([&] {
                  e.ContaCHR(QString(32768, QLatin1Char('a')), QStringLiteral("a"));
              }).number(),
              rt::ErrOverflow);

    QStringList argv;
    // argc starts at -1 so the first call must set it.
    std::int16_t argc = -1;
    e.GetArg(QStringLiteral("one"), argv, argc);
    EXPECT_EQ(argc, 1);
    // argv[0] is always left empty and the pieces follow from index 1.
    EXPECT_EQ(argv, QStringList({"", "one"}));
    e.GetArg(QStringLiteral("a b c"), argv, argc);
    EXPECT_EQ(argc, 3);
    EXPECT_EQ(argv, QStringList({"", "a", "b", "c"}));
    // The text is split on single blanks, so the leading, doubled and trailing blanks each give an
    // empty piece: five in all.
    e.GetArg(QStringLiteral(" a  b "), argv, argc);
    EXPECT_EQ(argc, 5);
    EXPECT_EQ(argv, QStringList({"", "", "a", "", "b", ""}));
    // An empty text still gives one empty argument.
    e.GetArg(QString(), argv, argc);
    EXPECT_EQ(argc, 1);
    EXPECT_EQ(argv, QStringList({"", ""}));
    // 40000 blanks would give more pieces than argc can count; argc becomes 0 and argv is emptied.
    e.GetArg(QString(40000, QLatin1Char(' ')), argv, argc);
    EXPECT_EQ(argc, 0);
    EXPECT_TRUE(argv.isEmpty());
}

TEST(EDivStrings, SortArrayIsStableAndExact)
{
    const EDiv e;
    QList<rt::Variant> a {QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a"),
                          QStringLiteral("A")};
    // With 1 the order is ascending and case-sensitive: capitals sort before lower case.
    e.SortArray(a, 1);
    EXPECT_EQ(texts(a), QStringList({"A", "B", "a", "b"}));
    // With 0 the same order is reversed.
    e.SortArray(a, 0);
    EXPECT_EQ(texts(a), QStringList({"b", "a", "B", "A"}));

    QList<rt::Variant> n {rt::Variant(10), rt::Variant(2.5), rt::Variant(QStringLiteral("x")),
                          rt::Variant(-1)};
    // Numbers compare by value, so 10 follows 2.5, and the text x comes after every number.
    e.SortArray(n, 1);
    EXPECT_EQ(texts(n), QStringList({"-1", "2.5", "10", "x"}));

    QList<rt::Variant> empty;
    // An empty list raises the subscript error.
    EXPECT_EQ(errorOf([&] { e.SortArray(empty, 1); }).number(), rt::ErrSubscript);
}

TEST(EDivStrings, IsNuloReplacesOnlyNull)
{
    const EDiv e;
    // Only a Null variant is replaced; an empty string and an Empty variant come back as they
    // were.
    EXPECT_EQ(e.IsNulo(rt::Variant::null(), rt::Variant(0)), rt::Variant(0));
    EXPECT_EQ(e.IsNulo(rt::Variant(QString()), rt::Variant(0)), rt::Variant(QString()));
    EXPECT_TRUE(e.IsNulo(rt::Variant(), rt::Variant(0)).isEmpty());
}

TEST(EDivStrings, KeyAndTextLists)
{
    const EDiv e;
    struct Case
    {
        const char *key;
        const char *text;
    } const cases[] = {
        {"40", "Letter 8.5x12"}, {"256", "Definido"}, {"9", "A4 210x297mm"}, {"41", ""}, {"", ""}};
    // Keys match whole: 41 and the empty key find nothing and give an empty text.
    for (const Case &c : cases)
        EXPECT_EQ(e.eselChave(QString::fromUtf8(c.key), kPaper), QString::fromUtf8(c.text))
            << c.key;
    const QString states = QStringLiteral("a:Activa;I:Inactiva;A:Outra;x:depois");
    EXPECT_EQ(e.eselChave(QStringLiteral("i"), states), "Inactiva");
    EXPECT_EQ(e.eselChave(QStringLiteral("A"), states), "Activa"); // the first wins
    EXPECT_EQ(e.eselChave(QStringLiteral("x"), states), ""); // after the last ";"
    // Only the first colon splits key from text, so "a:b" comes back whole.
    EXPECT_EQ(e.eselChave(QStringLiteral("k"), QStringLiteral("k:a:b;")), "a:b");
    EXPECT_EQ(e.eselChave(QStringLiteral("k"), QString()), "");
    // An empty entry between two semicolons raises the invalid-call error.
    EXPECT_EQ(errorOf([&] { e.eselChave(QStringLiteral("1"), QStringLiteral("1:a;;")); }).number(),
              rt::ErrInvalidCall);

    // rows starts with one entry, so the size check of six shows that the list is replaced.
    QList<std::array<QString, 2>> rows {{QStringLiteral("keep"), QString()}};
    e.eselToArray(kPaper, rows);
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0][0], "9");
    EXPECT_EQ(rows[0][1], "A4 210x297mm");
    EXPECT_EQ(rows[5][1], "Definido");

    QList<std::array<QString, 2>> kept {{QStringLiteral("keep"), QString()}};
    // An empty list leaves the rows untouched.
    e.eselToArray(QString(), kept);
    EXPECT_EQ(kept.size(), 1);
    // A text with no closing semicolon raises the subscript error and an entry with no colon the
    // invalid-call error; neither changes kept, as the last check shows.
    EXPECT_EQ(errorOf([&] { e.eselToArray(QStringLiteral("1:a"), kept); }).number(),
              rt::ErrSubscript);
    EXPECT_EQ(errorOf([&] { e.eselToArray(QStringLiteral("1a;"), kept); }).number(),
              rt::ErrInvalidCall);
    EXPECT_EQ(kept[0][0], "keep");
}
