// The moment a failure text ends with is cut off by reading the text once from its end: the
// text names files from the server's listing, so its length has no bound.
#include "client/core/CommunicationState.h"
#include "client/core/CycleText.h"
#include "runtime/Services.h"
#include "support/TestDoubles.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace dravik;

namespace {

class FailureMomentTest : public ::testing::Test
{
protected:
    testing_support::FixedClock clock {QDateTime(QDate(2027, 1, 23), QTime(17, 45, 59))};
    rt::ScopedClock scopedClock {&clock};
    const QString now = CycleText::Agora();
};

// As the cycles always meant it: a blank and the clock's shape, each run of digits of any
// length, at the very end.
QString cutByPattern(const QString &text, const QString &now)
{
    QString shape;
    for (qsizetype i = 0; i < now.size();) {
        if (now.at(i).isDigit()) {
            while (i < now.size() && now.at(i).isDigit())
                ++i;
            shape += QStringLiteral("\\d+");
        } else {
            shape += QRegularExpression::escape(now.at(i++));
        }
    }
    QString what = text;
    what.remove(QRegularExpression(u' ' + shape + QStringLiteral("\\z")));
    return what;
}

TEST_F(FailureMomentTest, OnlyAMomentOfTheClocksShapeAtTheEndIsCut)
{
    const QString name = "Não Foi Possível Receber o Ficheiro E0012R0034T0101N000000000007.plw";
    const QString cases[] = {
        name + u' ' + now,
        name + " 7-1-2027 7:5:9", // fewer digits in each run
        name + " 123-4567-20270 123:456:789", // more
        name,
        now,
        u' ' + now,
        name + now, // no blank before it
        name + u' ' + now + u' ',
        name + u' ' + now + u'x',
        name + " 23-01-2027 17:45", // too short
        name + " 23-01-2027x17:45:59",
        name + " 23/01/2027 17:45:59",
        name + " --2027 17:45:59", // a run without digits
        " 1 1-1-1 1:1:1",
        "  1-1-1 1:1:1",
        u'x' + now + u' ' + now,
        "",
    };
    for (const QString &text : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(CommunicationState::FailureWithoutMoment(text), cutByPattern(text, now));
    }
    EXPECT_EQ(CommunicationState::FailureWithoutMoment(name + u' ' + now), name);
    EXPECT_EQ(CommunicationState::FailureWithoutMoment(u' ' + now), QString());
}

// Texts of many megabytes: the group of names the receive cycle could not store, a run of
// digits where the moment's last one stands, moments over and over without one at the end.
TEST_F(FailureMomentTest, TextsOfMegabytesAreReadOnce)
{
    constexpr qsizetype kSize = 16 * 1024 * 1024;
    QString names = "Não Foi Possível Guardar os Ficheiros ";
    while (names.size() < kSize)
        names += "E0012R0034T0101N000000000007.plw ";
    names.chop(1);
    EXPECT_EQ(CommunicationState::FailureWithoutMoment(names + u' ' + now), names);

    const QString digits(kSize, u'7');
    EXPECT_EQ(CommunicationState::FailureWithoutMoment(digits), digits);
    EXPECT_EQ(CommunicationState::FailureWithoutMoment(" 1-1-1 1:1:" + digits), QString());

    const QString moments = QString(u' ' + now + u'x').repeated(kSize / (now.size() + 2));
    EXPECT_EQ(CommunicationState::FailureWithoutMoment(moments), moments);
}

} // namespace
