/*
 * Tests the conversion between Windows-1252 bytes and text in both directions: whole-range round
 * trips, single table entries through the per-character functions, and the replacement of
 * characters that have no byte by "?".
 */
#include "runtime/CodePage1252.h"

#include <gtest/gtest.h>

using namespace rt;

TEST(CodePage1252, EveryByteRoundTrips)
{
    QByteArray all;
    // All 256 byte values go in, so an equal round trip shows the two directions are exact
    // inverses over the whole code page.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = fromCp1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(toCp1252(text), all);
}

TEST(CodePage1252, TableEntries)
{
    const struct
    {
        unsigned char byte;
        char16_t unicode;
    } cases[] = {
        {0x41, u'A'},   {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D},
        {0x8F, 0x008F}, {0x90, 0x0090}, {0x92, 0x2019}, {0x9D, 0x009D}, {0x9F, 0x0178},
        {0xA0, 0x00A0}, {0xE7, u'ç'},   {0xE3, u'ã'},   {0xFF, 0x00FF}, {0x00, 0x0000},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cp1252Char(c.byte).unicode(), c.unicode) << int(c.byte);
        EXPECT_EQ(cp1252Byte(QChar(c.unicode)), int(c.byte)) << int(c.byte);
    }
}

TEST(CodePage1252, UnmappableCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(toCp1252(QStringLiteral("a\u0100b")), QByteArray("a?b"));
    EXPECT_EQ(toCp1252(QString::fromUtf8("x\xF0\x9F\x98\x80y")),
              QByteArray("x?y")); // one per character
    EXPECT_EQ(toCp1252(QStringLiteral("\u0080")), QByteArray("?")); // C1 0x80 is not in the table
    EXPECT_EQ(toCp1252(QString::fromUtf8("Não Pode")), QByteArray("N\xE3o Pode"));
}
