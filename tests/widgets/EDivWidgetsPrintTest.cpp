// Printing helpers: cheques printed to a PDF file, read back with poppler's pdftotext.
#include "support/ErrorOf.h"
#include "support/program/ProgramFixture.h"
#include "widgets/EDivWidgets.h"
#include "widgets/PrinterOutput.h"

#include <QFile>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace util;
using namespace widgets;

namespace {

// 72 points to the inch and 25.4 mm to the inch: 1 mm is about 2.835 points, the factor that turns
// pdftotext's points into millimetres.
constexpr double kPointsPerMm = 72 / 25.4;
constexpr double kToleranceMm = 1;

// One word from pdftotext's bounding-box listing: its page, counted from 1, and its top left
// corner in millimetres.
struct PrintedWord
{
    int page;
    double xMm;
    double yMm;
    QString text;
};

struct PrintedPdf
{
    // Page sizes in points, in the order the pages appear.
    QList<QSizeF> pagesPt;
    QList<PrintedWord> words;

    // The words whose top left corner lies within the tolerance of a line at (x, y).
    QStringList lineAt(int page, double xMm, double yMm) const
    {
        QStringList out;
        for (const PrintedWord &w : words) {
            // No bound on the right: every word on that line from x onwards is taken, in the order
            // pdftotext lists them.
            if (w.page == page && qAbs(w.yMm - yMm) <= kToleranceMm && w.xMm >= xMm - kToleranceMm)
                out << w.text;
        }
        return out;
    }
    bool startsAt(int page, double xMm, double yMm, const QString &text) const
    {
        // Unlike lineAt, the text must match exactly and both coordinates must lie within the
        // tolerance.
        for (const PrintedWord &w : words) {
            if (w.page == page && w.text == text && qAbs(w.xMm - xMm) <= kToleranceMm
                && qAbs(w.yMm - yMm) <= kToleranceMm)
                return true;
        }
        return false;
    }
};

PrintedPdf readPdf(const QString &file)
{
    QProcess p;
    // -bbox lists each page and word with its coordinates in HTML-like markup; "-" sends that
    // listing to standard output.
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), file,
             QStringLiteral("-")});
    // A timeout is recorded as a failure, but parsing still goes on with whatever output there is.
    EXPECT_TRUE(p.waitForFinished(30000)) << "pdftotext (poppler-utils) must be installed";
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    PrintedPdf pdf;
    // The first branch captures a page's width and height (groups 1 and 2), the second a word's
    // xMin, yMin and text (groups 3 to 5).
    static const QRegularExpression tag(
        QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">|<word xMin=\"([\\d.]+)\" "
                       "yMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (!m.captured(1).isEmpty()) {
            pdf.pagesPt.append(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
            continue;
        }
        QString text = m.captured(5);
        // Only &amp; is turned back into its character; accented letters arrive as UTF-8 text.
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        // The page number is the count of pages seen so far, so words after the first page element
        // are on page 1.
        pdf.words.append({int(pdf.pagesPt.size()), m.captured(3).toDouble() / kPointsPerMm,
                          m.captured(4).toDouble() / kPointsPerMm, text});
    }
    return pdf;
}

class EDivWidgetsPrint : public ProgramFixture
{
protected:
    // Printing goes to the PDF file rather than a printer; the destructor gives an empty name to
    // undo that.
    EDivWidgetsPrint() { setPrinterOutputFile(pdfFile()); }
    ~EDivWidgetsPrint() override { setPrinterOutputFile(QString()); }
    QString pdfFile() const { return dir.filePath(QStringLiteral("cheque.pdf")); }

    // A cheque of 8 x 17.5 cm: amount at (140, 10), place at (20, 60), date at (100, 60),
    // words from (20, 30), payee at (20, 20).
    void print(double amount, std::int16_t copies, const rt::Variant &payee,
               const QString &date = QStringLiteral("05-03-2026"))
    {
        // The date's position is passed as strings, "100" and "60,5"; the comma is a decimal
        // separator, as the check of the date at y 60.5 shows.
        globalEDivWidgets().ImpCheques(
            8, 17.5, rt::Currency::fromDouble(amount), 140, 10, QStringLiteral("Lisboa"), 20, 60,
            date, QStringLiteral("100"), QStringLiteral("60,5"), 20, 30, payee, 20, 20, copies);
    }

    // Each test has its own folder, removed with the PDF inside when the fixture is destroyed.
    QTemporaryDir dir;
};

} // namespace

TEST_F(EDivWidgetsPrint, EveryCopyIsOnePageWithItsItemsInPlace)
{
    // Two copies give two pages, each checked the same way.
    print(1234.56, 2, rt::Variant(QStringLiteral("João Silva")));
    const PrintedPdf pdf = readPdf(pdfFile());
    ASSERT_EQ(pdf.pagesPt.size(), 2);
    for (int page = 1; page <= 2; ++page) {
        // The form's size: 17.5 cm are 9922 twips, 8 cm 4536 (a PDF page has whole points).
        EXPECT_NEAR(pdf.pagesPt[page - 1].width(), 9922 / 20.0, 0.5);
        // 4536 twips are 226.8 points; the 0.5 point tolerance allows for whole points.
        EXPECT_NEAR(pdf.pagesPt[page - 1].height(), 4536 / 20.0, 0.5);
        // pdftotext gives the amount as two words, "1,234" and "56", and nothing else lies on that
        // line to the right of x 140.
        EXPECT_EQ(pdf.lineAt(page, 140, 10), (QStringList {"1,234", "56"})) << page;
        EXPECT_TRUE(pdf.startsAt(page, 140, 10, QStringLiteral("1,234"))) << page;
        EXPECT_TRUE(pdf.startsAt(page, 20, 60, QStringLiteral("Lisboa"))) << page;
        EXPECT_TRUE(pdf.startsAt(page, 100, 60.5, QStringLiteral("5"))) << page;
        // The date "05-03-2026" comes back as three words, 5, 3 and 2026.
        EXPECT_EQ(pdf.lineAt(page, 100, 60.5), (QStringList {"5", "3", "2026"})) << page;
        EXPECT_TRUE(pdf.startsAt(page, 20, 20, QStringLiteral("João"))) << page;
        EXPECT_TRUE(pdf.startsAt(page, 20, 30, QStringLiteral("Mil"))) << page;
        // The words' second line lies 5 mm below the first.
        EXPECT_TRUE(pdf.startsAt(page, 20, 35, QStringLiteral("Seis"))) << page;
        // Nothing else: figures 2, place 1, date 3, payee 2, words 9 and 1.
        EXPECT_EQ(std::count_if(pdf.words.begin(), pdf.words.end(),
                                [page](const PrintedWord &w) { return w.page == page; }),
                  18)
            << page;
    }
}

TEST_F(EDivWidgetsPrint, TheWordsBreakAfterAtMost48Characters)
{
    struct Case
    {
        double amount;
        const char *line1;
        const char *line2;
    } const cases[] = {
        // Character 48 is a blank: the first 48 characters.
        {7777.77, "Sete Mil Setecentos e Setenta e Sete e Setenta", "e Sete"},
        // Otherwise at the last blank among the first 47.
        {1234.56, "Mil Duzentos e Trinta e Quatro e Cinquenta e", "Seis"},
        // 48 characters or fewer: one line.
        {2222.22, "Dois Mil Duzentos e Vinte e Dois e Vinte e Dois", ""},
        {1171.11, "Mil Cento e Setenta e Um e Onze", ""},
    };
    for (const Case &c : cases) {
        // Each case prints to the same file, overwriting the one before; an empty Variant leaves
        // out the payee.
        print(c.amount, 1, rt::Variant());
        const PrintedPdf pdf = readPdf(pdfFile());
        ASSERT_EQ(pdf.pagesPt.size(), 1);
        EXPECT_EQ(pdf.lineAt(1, 20, 30).join(' '), QLatin1String(c.line1)) << c.amount;
        EXPECT_EQ(pdf.lineAt(1, 20, 35).join(' '), QLatin1String(c.line2)) << c.amount;
        EXPECT_TRUE(pdf.lineAt(1, 20, 20).isEmpty()) << "no payee given";
    }
}

TEST_F(EDivWidgetsPrint, WhatIsNotPrinted)
{
    struct Case
    {
        const char *what;
        double amount;
        std::int16_t copies;
        const char *date;
        // 0 means the call raised no error.
        int error;
    } const cases[] = {
        {"a negative amount", -0.01, 1, "05-03-2026", rt::ErrInvalidCall},
        {"an amount of 10^9", 1e9, 1, "05-03-2026", rt::ErrInvalidCall},
        {"one that rounds to 10^9", 999999999.996, 1, "05-03-2026", rt::ErrInvalidCall},
        {"a date that is none", 10, 1, "sem data", rt::ErrTypeMismatch},
        {"no copies", 10, 0, "05-03-2026", 0},
    };
    for (const Case &c : cases) {
        const int error = testing_support::errorOf([&] {
                              print(c.amount, c.copies, rt::Variant(), QLatin1String(c.date));
                          }).number();
        EXPECT_EQ(error, c.error) << c.what;
        // No case writes a PDF, not even the one with no copies, which raises no error.
        EXPECT_FALSE(QFile::exists(pdfFile())) << c.what;
    }
}

TEST_F(EDivWidgetsPrint, PrinterSettingsAndTheKeptMembers)
{
    std::int16_t size = 9, orientation = 2;
    // An unknown printer gives false and sets both out parameters to 0, though they came in as 9
    // and 2.
    EXPECT_FALSE(globalEDivWidgets().GetPrinterSettings(QStringLiteral("Impressora que não existe"),
                                                        0, size, orientation));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(orientation, 0);
    if (QPrinterInfo::defaultPrinter().isNull()) {
        setPrinterOutputFile(QString());
        // With no default printer and no output file, printing fails with error 482.
        EXPECT_EQ(testing_support::errorOf([&] { print(10, 1, rt::Variant()); }).number(), 482);
    }
    // Each entry is a code, a colon and a name, ended by a semicolon.
    EXPECT_EQ(globalEDivWidgets().FillListaPrinterPaperSize(),
              QStringLiteral("9:A4 210x297mm;40:Letter 8.5x12;1:Letter 8.5x11;3:Tabloid 11x17;"
                             "11:A5 148x210;256:Definido;"));
    EXPECT_FALSE(globalEDivWidgets().SetImpressoraDefault(QStringLiteral("x")));
    EXPECT_EQ(globalEDivWidgets().FastPSizeofString(rt::Variant(), QStringLiteral("abc")), 0);
    // None of these calls raised a message box.
    EXPECT_TRUE(notifier.boxes.isEmpty());
}
