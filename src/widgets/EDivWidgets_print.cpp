/*
 * Printer helpers: reading a printer's paper settings and printing cheques on a custom-sized page.
 * Output goes to the default printer, or to a PDF when setPrinterOutputFile has set a file name.
 * ImpCheques checks and formats every value first. It then builds a QPrinter whose page has the
 * size of the cheque form, and PagePen draws each text at a millimetre position, one page per
 * copy. Several other members return fixed values.
 */
#include "EDivWidgets.h"
#include "PrinterOutput.h"
#include "runtime/Format.h"
#include "runtime/RtError.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "util/EDiv.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

using namespace util;

namespace widgets {

namespace {

constexpr qsizetype kWordsPerLine = 48;
constexpr double kTwipsPerCm = 567;
constexpr double kTwipsPerPoint = 20;
constexpr double kMmPerInch = 25.4;
constexpr double kFontPoints = 10;
constexpr int kSecondLineMm = 5;

// A function-local static keeps the output file for the whole process; an empty name sends
// printing to the default printer.
QString &outputFile()
{
    static QString file;
    return file;
}

[[noreturn]] void printerFailure()
{
    throw rt::Error(rt::ErrPrinter);
}

// Any text that is not a number raises a type mismatch.
float numberOf(const QString &text)
{
    double value = 0;
    if (!rt::parseNumber(text, &value))
        throw rt::Error(rt::ErrTypeMismatch);
    return float(value);
}

// Texts printed with their top left corner at a position in millimetres.
class PagePen
{
public:
    explicit PagePen(QPrinter &printer)
        : m_printer(printer)
    {
        QFont font;
        font.setPointSizeF(kFontPoints);
        if (!m_painter.begin(&printer))
            printerFailure();
        m_painter.setFont(font);
        m_ascent = QFontMetricsF(font, &printer).ascent();
        // Dots per millimetre come from the device resolution: at 1200 dpi, 1200 / 25.4 ≈ 47.24,
        // so 10 mm lands about 472 dots in.
        m_dotsPerMm = printer.resolution() / kMmPerInch;
    }
    void print(double xMm, double yMm, const QString &text)
    {
        // The ascent is added so that y gives the top of the text rather than its baseline.
        m_painter.drawText(QPointF(xMm * m_dotsPerMm, yMm * m_dotsPerMm + m_ascent), text);
    }
    void newPage()
    {
        // A failed page break aborts the whole job before the error is raised.
        if (!m_printer.newPage()) {
            m_printer.abort();
            printerFailure();
        }
    }
    void end()
    {
        if (!m_painter.end())
            printerFailure();
    }

private:
    QPrinter &m_printer;
    QPainter m_painter;
    double m_ascent = 0;
    double m_dotsPerMm = 1;
};

} // namespace

void setPrinterOutputFile(const QString &pdfFile)
{
    outputFile() = pdfFile;
}

QString printerOutputFile()
{
    return outputFile();
}

bool EDivWidgets::GetPrinterSettings(const QString &szPrinterName, std::int32_t,
                                     std::int16_t &PaperSize, std::int16_t &PaperOrientation) const
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(szPrinterName);
    // An unknown printer reports 0 for both values and returns false.
    if (info.isNull()) {
        PaperSize = 0;
        PaperOrientation = 0;
        return false;
    }
    const QPrinter printer(info);
    const QPageLayout layout = printer.pageLayout();
    PaperSize = std::int16_t(layout.pageSize().windowsId());
    // Orientation is 2 for landscape and 1 otherwise.
    PaperOrientation = layout.orientation() == QPageLayout::Landscape ? 2 : 1;
    return true;
}

void EDivWidgets::ImpCheques(float Alt_cm, float Comp_cm, rt::Currency SValor, std::int32_t xValor,
                             std::int32_t yValor, const QString &sLocEmi, std::int32_t xLocEmi,
                             std::int32_t yLocEmi, const QString &sData, const QString &xData,
                             const QString &yData, std::int32_t xExtenso, std::int32_t yExtenso,
                             const rt::Variant &sOrdem, std::int32_t xOrdem, std::int32_t yOrdem,
                             std::int16_t nVias, const rt::Variant &, const rt::Variant &,
                             const rt::Variant &) const
{
    // Everything is read before the printer is touched, so a bad argument prints nothing.
    const QString words =
        rt::trim(m_ediv.Extenso(rt::Variant(SValor), QString(), QStringLiteral("M")));
    // Words exist for 0 up to 999 999 999.99 only; a cheque with wrong words must not print.
    if (SValor.raw() < 0 || words.isEmpty()) {
        throw rt::Error(rt::ErrInvalidCall,
                        QStringLiteral("Valor do cheque fora do intervalo de 0 a 999999999,99"));
    }
    QString line1 = words;
    QString line2;
    // Words longer than 48 characters are split. The cut is at 48 when the 48th character is a
    // space, otherwise just after the last space in the first 47; a last space at index 40 gives a
    // line1 of 41 characters. With no space at all, line1 is empty and line2 holds everything.
    if (words.size() > kWordsPerLine) {
        qsizetype cut = kWordsPerLine;
        if (words[kWordsPerLine - 1] != QLatin1Char(' '))
            cut =
                qMax<qsizetype>(0, words.left(kWordsPerLine - 1).lastIndexOf(QLatin1Char(' ')) + 1);
        line1 = words.left(cut);
        line2 = words.mid(cut);
    }
    const QString figures = m_ediv.FDNum(SValor, 2, 2, 2, QStringLiteral(","), QStringLiteral(" "));
    QDateTime date;
    if (!rt::parseDateTime(sData, &date))
        throw rt::Error(rt::ErrTypeMismatch);
    // Day, month and year are unpadded, joined by three and then two spaces, as in "5   3  "
    // followed by the year.
    const QString dateText = QString::number(date.date().day()) + QStringLiteral("   ")
        + QString::number(date.date().month()) + QStringLiteral("  ")
        + QString::number(date.date().year());
    const float xDate = numberOf(xData);
    const float yDate = numberOf(yData);
    // An empty or null payee leaves its text off the page.
    const bool withPayee = !sOrdem.isEmpty() && !sOrdem.isNull();
    const QString payee = withPayee ? sOrdem.toString() : QString();
    // No copies: no print job at all, rather than an empty one.
    if (nVias <= 0)
        return;

    QPrinter printer(QPrinter::HighResolution);
    if (!outputFile().isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(outputFile());
    } else {
        const QPrinterInfo target = QPrinterInfo::defaultPrinter();
        if (target.isNull())
            printerFailure();
        printer.setPrinterName(target.printerName());
    }
    // The form's size in whole twips, as it has always been measured.
    const double widthPt = rt::roundHalfEven(double(Comp_cm) * kTwipsPerCm) / kTwipsPerPoint;
    const double heightPt = rt::roundHalfEven(double(Alt_cm) * kTwipsPerCm) / kTwipsPerPoint;
    // Full-page mode with zero margins measures every position from the paper's edge.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(
        QPageSize(QSizeF(widthPt, heightPt), QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF()));

    PagePen pen(printer);
    for (int copy = 1; copy <= nVias; ++copy) {
        if (copy > 1)
            pen.newPage();
        pen.print(xValor, yValor, figures);
        pen.print(xLocEmi, yLocEmi, sLocEmi);
        pen.print(xDate, yDate, dateText);
        if (withPayee)
            pen.print(xOrdem, yOrdem, payee);
        pen.print(xExtenso, yExtenso, line1);
        // The second line of words is printed 5 mm below the first, even when it is empty.
        pen.print(xExtenso, yExtenso + kSecondLineMm, line2);
    }
    pen.end();
}

QString EDivWidgets::FillListaPrinterPaperSize() const
{
    // The list holds pairs of id and label, each ended by a semicolon.
    return QStringLiteral("9:A4 210x297mm;40:Letter 8.5x12;1:Letter 8.5x11;3:Tabloid 11x17;"
                          "11:A5 148x210;256:Definido;");
}

bool EDivWidgets::SetImpressoraDefault(const QString &) const
{
    return false;
}

std::int16_t EDivWidgets::FastPSizeofString(const rt::Variant &, const QString &) const
{
    // The message appears only in design mode; 0 is returned either way.
    if (m_ediv.ISDesign()) {
        rt::messageBox(QStringLiteral("Esta Função Foi Descontinuada Desde o Uso do VsPrinter!"),
                       rt::mb::Critical);
    }
    return 0;
}

} // namespace widgets
