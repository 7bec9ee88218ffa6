#include "util/RegionalSource.h"

#include <gtest/gtest.h>

// The system source reads the C library's grouping at each call; the C locale groups nothing.
TEST(RegionalSource, SystemValues)
{
    const QByteArray saved = qgetenv("LC_ALL");
    qputenv("LC_ALL", "C");
    const rt::Variant grouping = regionalSource().value(16);
    if (saved.isNull())
        qunsetenv("LC_ALL");
    else
        qputenv("LC_ALL", saved);
    EXPECT_EQ(grouping, rt::Variant(QStringLiteral("0")));
    EXPECT_TRUE(regionalSource().value(99).isEmpty());
    EXPECT_FALSE(regionalSource().value(31).toString().isEmpty());
    EXPECT_EQ(regionalSource().value(14).toString().size(), 1);
}
