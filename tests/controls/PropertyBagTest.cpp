#include "controls/PropertyBag.h"

#include <gtest/gtest.h>

using namespace controls;

// Keys match without regard to case; a value equal to its writing default is not kept
// (and one kept before goes), so it reads back as the reading default.
TEST(PropertyBag, KeysIgnoreCaseAndDefaultsAreNotKept)
{
    PropertyBag bag;
    bag.WriteProperty(QStringLiteral("Maximo"), 100);
    bag.WriteProperty(QStringLiteral("valor"), qint16(0), 0); // the default: not kept
    bag.WriteProperty(QStringLiteral("Acesso"), false, true);
    EXPECT_EQ(bag.keys(), QStringList({QStringLiteral("Maximo"), QStringLiteral("Acesso")}));
    EXPECT_EQ(bag.ReadProperty(QStringLiteral("maximo"), 32000).toInt(), 100);
    EXPECT_EQ(bag.ReadProperty(QStringLiteral("VALOR"), 7).toInt(), 7);
    EXPECT_FALSE(bag.ReadProperty(QStringLiteral("acesso"), true).toBool());

    bag.WriteProperty(QStringLiteral("ACESSO"), true, true);
    EXPECT_FALSE(bag.contains(QStringLiteral("Acesso")));
    bag.WriteProperty(QStringLiteral("MAXIMO"), 5);
    EXPECT_EQ(bag.keys(), QStringList({QStringLiteral("MAXIMO")}));
    EXPECT_EQ(bag.ReadProperty(QStringLiteral("Maximo")).toInt(), 5);
}
