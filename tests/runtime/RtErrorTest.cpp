/*
 * Tests that a runtime error built from a number alone carries that number's standard description,
 * that numbers without one fall back to the generic application text, and that an explicit
 * description replaces the standard one.
 */
#include "runtime/RtError.h"

#include <gtest/gtest.h>

TEST(RtError, KnownNumbersCarryTheirStandardDescriptions)
{
    const struct
    {
        int number;
        const char *description;
    } rows[] = {
        {rt::ErrInvalidCall, "Invalid procedure call or argument"},
        {rt::ErrTypeMismatch, "Type mismatch"},
        {rt::ErrObjectNotSet, "Object variable or With block variable not set"},
        {rt::ErrObjectRequired, "Object required"},
        // By number: other programs and stored logs know them so.
        {52, "Bad file name or number"},
        {75, "Path/File access error"},
        {380, "Invalid property value"},
        {438, "Object doesn't support this property or method"},
        {457, "This key is already associated with an element of this collection"},
        {482, "Printer error"},
        {12345, "Application-defined or object-defined error"},
    };
    for (const auto &row : rows) {
        const rt::Error e(row.number);
        EXPECT_EQ(e.number(), row.number);
        EXPECT_EQ(e.description(), QString::fromLatin1(row.description));
        // what() must give the same text as description(); these descriptions are plain ASCII, so
        // the byte comparison holds.
        EXPECT_STREQ(e.what(), row.description);
    }
    const rt::Error own(rt::ErrInvalidCall, QStringLiteral("Operação não permitida"));
    // The given text is kept as is, including its non-ASCII characters.
    EXPECT_EQ(own.description(), QStringLiteral("Operação não permitida"));
}
