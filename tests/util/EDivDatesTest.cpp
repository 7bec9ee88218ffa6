/*
 * These tests cover the date helpers. One reads the regional short-date format into a day, month
 * and year order. Others parse typed dates into yyyy-MM-dd, write them back in the regional form,
 * add intervals, split the time between two dates, and give Portuguese month and weekday names.
 * Unless a test calls setRegional, the fixture's format is dd-MM-yyyy and today's date is
 * 2026-12-07. Missing parts of a typed date are filled from that date. Bad input shows up either
 * as a box in notifier.boxes or as a thrown rt::Error.
 */
#include "support/program/ProgramFixture.h"

#include "runtime/RtError.h"

namespace {

// The order message ends with the regional format and a closing bracket.
const QString kOrderMessage = QStringLiteral(
    "Data Inválida de Acordo com o formato de data existente no  Painel de Control (");

class EDivDates : public ProgramFixture
{
};

} // namespace

TEST_F(EDivDates, CreateStrPos)
{
    struct Case
    {
        const char *format;
        const char *sep;
        const char *order;
    } const cases[] = {{"dd-MM-yyyy", "-", "DMY"},
                       {"yyyy-mm-dd", "-", "YMD"},
                       {"dd-MM-aaaa", "-", "DMA"},
                       {"MM/dd/yyyy", "/", "MDY"},
                       {"yyyy.dd.MM", ".", "YDM"}};
    // The order lists, in the order they appear, the letters for day, month and year, whatever
    // their case. "aaaa" gives A.
    for (const Case &c : cases) {
        setRegional(QString::fromUtf8(c.format), QString::fromUtf8(c.sep));
        EXPECT_EQ(e().CreateStrPos(), c.order) << c.format;
    }
}

TEST_F(EDivDates, pDataReadsCompletesAndChecks)
{
    struct Case
    {
        const char *in;
        const char *out;
        int boxes; // 0 none, 1 order message, 2 invalid-date message
    } const cases[] = {
        {"5-3-2026", "2026-03-05", 0},
        {"05-03-2026", "2026-03-05", 0},
        {"5-3", "2026-03-05", 0},
        {"5", "2026-12-05", 0},
        {"05032026", "2026-03-05", 0},
        {"0503", "2026-03-05", 0},
        {"  0503", "2026-03-05", 0},
        {"050326", "", 2}, // year 0026
        {"5--2026", "", 1}, // the empty piece goes, 2026 becomes the month
        {"32-1-2026", "", 1},
        {"31-2-2026", "", 2},
        {"29-2-2028", "2028-02-29", 0},
        {"-", "", 0},
        {"   ", "", 0},
        {"", "", 0},
        {"005-3-2026", "2026-03-005", 0}, // parts are filled, never cut
        {"5a-3-2026", "", 2},
    };
    for (const Case &c : cases) {
        notifier.boxes.clear();
        EXPECT_EQ(e().pData(QString::fromUtf8(c.in)), c.out) << c.in;
        // ASSERT stops the test here, so `boxes[0]` below is never read from an empty list.
        ASSERT_EQ(notifier.boxes.size(), c.boxes ? 1 : 0) << c.in;
        if (c.boxes == 0)
            continue;
        const QString expected = c.boxes == 1 ? kOrderMessage + QStringLiteral("dd-MM-yyyy)")
                                              : QStringLiteral("Data Invalida\r-");
        EXPECT_EQ(notifier.boxes[0].text, expected) << c.in;
        EXPECT_EQ(notifier.boxes[0].style, rt::mb::OkOnly | rt::mb::Critical);
    }
}

TEST_F(EDivDates, pDataFollowsOtherOrders)
{
    setRegional(QStringLiteral("MM/dd/yyyy"), QStringLiteral("/"));
    // With the month-day-year order, eight digits split as month then day. With year-month-day,
    // they split 4-2-2.
    EXPECT_EQ(e().pData(QStringLiteral("03052026")), "2026-03-05");
    EXPECT_EQ(e().pData(QStringLiteral("3/5/2026")), "2026-03-05");
    setRegional(QStringLiteral("yyyy-MM-dd"), QStringLiteral("-"));
    EXPECT_EQ(e().pData(QStringLiteral("20260305")), "2026-03-05");
    setRegional(QStringLiteral("dd-MM-aaaa"), QStringLiteral("-"));
    // The "aaaa" format is also read as day-month-year, and a missing year comes from today.
    EXPECT_EQ(e().pData(QStringLiteral("5-3")), "2026-03-05");
    EXPECT_TRUE(notifier.boxes.isEmpty());
}

TEST_F(EDivDates, GData)
{
    setRegional(QStringLiteral("dd/MM/yyyy"), QStringLiteral("/"));
    // Dates given as yyyy-MM-dd, with or without a time, or already in the regional form, come
    // back as dd/MM/yyyy. Text that is not a date is returned unchanged.
    EXPECT_EQ(e().GData(QStringLiteral("2026-03-05")), "05/03/2026");
    EXPECT_EQ(e().GData(QStringLiteral("2026-03-05 10:20:00")), "05/03/2026");
    EXPECT_EQ(e().GData(QStringLiteral("5/3/2026")), "05/03/2026");
    EXPECT_EQ(e().GData(QStringLiteral("não é data")), "não é data");
    EXPECT_EQ(e().GData(QString()), "");
}

TEST_F(EDivDates, FormataData)
{
    struct Case
    {
        const char *in;
        const char *format;
        bool ok;
        const char *certa;
        const char *trocada;
    } const cases[] = {
        {"05-03-2026", "dd-MM-yyyy", true, "2026-03-05", "05-03-2026"},
        {"05032026", "dd-MM-yyyy", true, "2026-03-05", "05-03-2026"},
        {"2026-03-05", "yyyy-mm-dd", true, "2026-03-05", "2026-03-05"},
        {"5", "dd-MM-yyyy", true, "2026-12-05", "05-12-2026"},
        {"40", "dd-MM-yyyy", false, "x", "x"},
        {"253", "dd-MM-yyyy", true, "2026-03-25", "25-03-2026"},
        {"512", "dd-MM-yyyy", true, "2026-12-05", "05-12-2026"}, // 51 > 31: day 5, month 12
        {"0503", "dd-MM-yyyy", true, "2026-03-05", "05-03-2026"},
        {"05-03-1899", "dd-MM-yyyy", false, "x", "x"},
        {"31-02-2026", "dd-MM-yyyy", false, "x", "x"},
        {"5-3-2026", "dd-MM-yyyy", false, "x", "x"}, // eight characters, not a date
        {"5", "d-MM-yyyy", true, "2026-12-05", "0-12-2026"}, // a one-letter run
        {"05-03-2026", "dd-MM-aaaa", true, "2026-03-05", "05-03-2026"},
        {"", "dd-MM-yyyy", true, "", ""},
    };
    for (const Case &c : cases) {
        QString format = QString::fromUtf8(c.format), trocada = QStringLiteral("x"),
                certa = QStringLiteral("x");
        const bool ok = e().FormataData(QString::fromUtf8(c.in), format, trocada, certa);
        EXPECT_EQ(ok, c.ok) << c.in;
        EXPECT_EQ(certa, c.certa) << c.in;
        EXPECT_EQ(trocada, c.trocada) << c.in;
    }
    QString empty, trocada, certa;
    // An empty format is filled in with dd-MM-yyyy.
    EXPECT_TRUE(e().FormataData(QStringLiteral("07-12-2026"), empty, trocada, certa));
    EXPECT_EQ(empty, "dd-MM-yyyy");
    // A format without a year letter cuts before the text.
    QString noYear = QStringLiteral("dd-MM");
    EXPECT_THROW(e().FormataData(QStringLiteral("05-03-2026"), noYear, trocada, certa), rt::Error);
}

TEST_F(EDivDates, DataAddAndGetDate)
{
    EXPECT_EQ(e().GetDate(), "2026-12-07");
    // Adding 30 days crosses into the next year. A month added to 31 January 2028 stops at the
    // leap day. One year back from 29 February gives 28 February.
    EXPECT_EQ(e().DataAdd(QStringLiteral("d"), rt::Variant(30), QStringLiteral("2026-12-07")),
              "2027-01-06");
    EXPECT_EQ(e().DataAdd(QStringLiteral("m"), rt::Variant(1), QStringLiteral("31-01-2028")),
              "2028-02-29");
    EXPECT_EQ(e().DataAdd(QStringLiteral("yyyy"), rt::Variant(-1), QStringLiteral("29-02-2028")),
              "2027-02-28");
    EXPECT_TRUE(notifier.boxes.isEmpty());
    EXPECT_THROW(e().DataAdd(QStringLiteral("d"), rt::Variant(1), QStringLiteral("xyz")),
                 rt::Error);
    // The format the regional check sets when the system writes no "y".
    setRegional(QStringLiteral("dd-MM-aaaa"), QStringLiteral("-"));
    EXPECT_EQ(e().GetDate(), "2026-12-07");
    EXPECT_EQ(e().DataAdd(QStringLiteral("m"), rt::Variant(-12), QStringLiteral("07-12-2026")),
              "2025-12-07");
    EXPECT_TRUE(notifier.boxes.isEmpty());

    // A short-date form that the year-month-day reading cannot take.
    setRegional(QStringLiteral("dd-MM-yy"), QStringLiteral("-"));
    EXPECT_EQ(e().GetDate(), "");
    EXPECT_EQ(e().DataAdd(QStringLiteral("d"), rt::Variant(1), QStringLiteral("2026-12-07")),
              "2026-12-07");
    ASSERT_EQ(notifier.boxes.size(), 2);
    EXPECT_EQ(notifier.boxes[0].text, "Erro Interno ( GetDate )");
    EXPECT_EQ(notifier.boxes[1].text, "Erro Interno ( DataAdd )");
    EXPECT_EQ(notifier.boxes[1].style, rt::mb::OkOnly);
}

TEST_F(EDivDates, DivideDiasMesesAnos)
{
    struct Case
    {
        const char *from;
        const char *to;
        int years, months, days;
    } const cases[] = {
        {"2028-01-31", "2028-03-01", 0, 1, 1},
        {"2020-03-05", "2026-12-07", 6, 9, 2},
        {"2026-12-07", "2026-12-07", 0, 0, 0},
        {"2024-02-29", "2025-02-28", 1, 0, 0},
    };
    for (const Case &c : cases) {
        rt::Currency y, m, d;
        e().DivideDiasMesesAnos(QString::fromUtf8(c.from), rt::Variant(QString::fromUtf8(c.to)), y,
                                m, d);
        EXPECT_EQ(y, rt::Currency::fromInt(c.years)) << c.from << " " << c.to;
        EXPECT_EQ(m, rt::Currency::fromInt(c.months)) << c.from << " " << c.to;
        EXPECT_EQ(d, rt::Currency::fromInt(c.days)) << c.from << " " << c.to;
    }
    // An empty start or an empty end leaves all three outputs at 9, untouched. An end that is not
    // a date raises an overflow error.
    rt::Currency y = rt::Currency::fromInt(9), m = y, d = y;
    e().DivideDiasMesesAnos(QString(), rt::Variant(QStringLiteral("2026-12-07")), y, m, d);
    e().DivideDiasMesesAnos(QStringLiteral("2026-12-07"), rt::Variant(), y, m, d);
    EXPECT_EQ(y, rt::Currency::fromInt(9));
    EXPECT_EQ(d, rt::Currency::fromInt(9));
    try {
        e().DivideDiasMesesAnos(QStringLiteral("2026-12-07"), rt::Variant(QStringLiteral("abc")), y,
                                m, d);
        ADD_FAILURE() << "no overflow";
    } catch (const rt::Error &err) {
        EXPECT_EQ(err.number(), rt::ErrOverflow);
    }

    EXPECT_EQ(
        e().DateDiffAnos(QString(), QStringLiteral("2020-03-05"), QStringLiteral("2026-12-07")),
        rt::Variant(rt::Currency::fromInt(6)));
    // An empty start gives a Currency of zero.
    EXPECT_EQ(e().DateDiffAnos(QString(), QString(), QStringLiteral("2026-12-07")),
              rt::Variant(rt::Currency()));
}

TEST_F(EDivDates, NamesAndWords)
{
    EXPECT_EQ(e().MesesStr(1), "Janeiro");
    EXPECT_EQ(e().MesesStr(12), "Dezembro");
    // MesesStr throws for an unknown month, while meses and Dias return a "not defined" text. Day
    // 1 is Sunday.
    EXPECT_THROW(e().MesesStr(13), rt::Error);
    EXPECT_EQ(e().meses(3), "Mar");
    EXPECT_EQ(e().meses(3, true), "Março");
    EXPECT_EQ(e().meses(13), "13 - Não Definido");
    EXPECT_EQ(e().Dias(1, true), "Domingo");
    EXPECT_EQ(e().Dias(7), "Sáb");
    EXPECT_EQ(e().Dias(3, true), "Terça Feira");
    EXPECT_EQ(e().Dias(0), "0 - Não Defenido");

    // The input is trimmed, and the month must have two digits. An unknown month uses the meses
    // text, and a month that is not a number throws.
    EXPECT_EQ(e().DataExtenso(QStringLiteral(" 2026-03-05 ")), "05 de Março de 2026");
    EXPECT_EQ(e().DataExtenso(QStringLiteral("2026-13-05")), "05 de 13 - Não Definido de 2026");
    EXPECT_EQ(e().DataExtenso(QStringLiteral("2026-3-5")), "");
    EXPECT_THROW(e().DataExtenso(QStringLiteral("2026-xx-05")), rt::Error);

    // The result is minutes since midnight, with seconds dropped: 01:02:03 gives 62.
    EXPECT_EQ(e().DataToMinutes(rt::Variant(QStringLiteral("23:59"))), 23 * 60 + 59);
    EXPECT_EQ(e().DataToMinutes(rt::Variant(QStringLiteral("2026-12-07 23:59:59"))), 23 * 60 + 59);
    EXPECT_EQ(
        e().DataToMinutes(rt::Variant::fromDateTime(QDateTime(QDate(2026, 1, 2), QTime(1, 2, 3)))),
        62);
}
