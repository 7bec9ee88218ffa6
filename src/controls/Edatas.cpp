/*
 * The date box pairs an InnerEdit with SpinButtons. Keys pass through KeyPressFilter, which lets
 * through digits, the regional separator, Enter and Escape. ValidaData then splits the text in the
 * regional day/month/year order, fills blank parts from today, checks ranges and the calendar, and
 * stores the shown text (m_display) and the year-month-day text (m_amd). moveDay first takes any
 * pending typing, steps the held date with QDate and runs the rebuilt text through ValidaData
 * again. InputControl calls Validate and then LostFocus when the focus leaves; m_checkedOnLeaving
 * keeps that pair from checking the box twice.
 */
#include "Edatas.h"

#include "InnerEdit.h"
#include "PropertyBag.h"
#include "SpinButtons.h"

#include "runtime/CodePage1252.h"
#include "runtime/Services.h"
#include "runtime/Strings.h"
#include "runtime/Variant.h"
#include "util/EDiv.h"
#include "util/ProgramGlobals.h"
#include "widgets/VirtualKeys.h"

#include <QCoreApplication>
#include <QDate>
#include <QStringList>
#include <algorithm>
#include <exception>

using namespace util;
using namespace widgets;

namespace controls {

namespace {

// Integer division: any part of a pixel left over is dropped.
constexpr int kBoxWidth = 1080 / kTwipsPerPixel;
// A text longer than this takes no further key but backspace and the separator.
constexpr qsizetype kLongestText = 10;

bool isDigit(int k)
{
    return k >= '0' && k <= '9';
}

// The order of day, month and year in the regional short-date format, as three of the
// letters D, M and Y ("A", the Portuguese year letter, read as Y).
QString dateOrder()
{
    // If the step fails, order stays empty and the check below falls back to day first.
    QString order;
    InputControl::tryStep(
        [&] { order = globalEDiv().CreateStrPos().replace(QLatin1Char('A'), QLatin1Char('Y')); });
    // Sorting tells a permutation apart from anything else: "MDY" sorts to "DMY" and is returned
    // as "MDY"; "DDY" or "" sorts to something else and gives "DMY".
    QString sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // The regional check leaves one of the six orders; anything else reads day first.
    return sorted == QLatin1String("DMY") ? order : QStringLiteral("DMY");
}

int partLength(QChar kind)
{
    return kind == QLatin1Char('Y') ? 4 : 2;
}

// A part written with digits only, as a number; -1 otherwise.
int digitsValue(const QString &text)
{
    // At most nine digits, so toInt stays within int: 999999999 is below 2^31.
    if (text.isEmpty() || text.size() > 9)
        return -1;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    }
    return text.toInt();
}

QDate calendarDay(const QString &year, const QString &month, const QString &day)
{
    const int y = digitsValue(year), m = digitsValue(month), d = digitsValue(day);
    // Month and day upper bounds are left to QDate, which gives an invalid date for, e.g., month
    // 13 or 31 April.
    if (y < 1 || y > 9999 || m < 1 || d < 1)
        return QDate();
    return QDate(y, m, d);
}

} // namespace

Edatas::Edatas(QWidget *parent)
    : InputControl(parent)
    , txtData(new InnerEdit(*this, this))
    , UpDown1(new SpinButtons(this))
{
    txtData->setObjectName(QStringLiteral("txtData"));
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    // The edit box becomes focus proxy and colour and font target. The spinner is only
    // event-filtered, so a control without its enabled state blocks its clicks too.
    setFace(txtData);
    addInner(UpDown1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(UpDown1, &SpinButtons::stepRequested, this, [this](bool up) { moveDay(up); });
    resize(sizeHint());
}

Edatas::~Edatas() = default;

QSize Edatas::sizeHint() const
{
    // The sample holds a full date with separators; the box is never narrower than the designed
    // width.
    const QSize box =
        editBoxSize(*txtData, QStringLiteral("00-00-0000"), {kBoxWidth, kMinimumHeight});
    return {box.width() + kSpinnerWidth, box.height()};
}

QSize Edatas::minimumSizeHint() const
{
    return sizeHint();
}

void Edatas::setConteudo(const QString &value)
{
    ValidaData(value);
}

void Edatas::setConteudoAMD(const QString &value)
{
    // A blank value empties the box and both stored texts, as ValidaData does for blank text.
    if (rt::trim(value).isEmpty()) {
        txtData->clear();
        m_amd.clear();
        m_display.clear();
        return;
    }
    QString s = value;
    const QString sep = globals().RegionalSepData;
    if (!sep.isEmpty())
        s.remove(sep);
    s.remove(QLatin1Char('-'));
    // The year-month-day text changes only when the date is taken, never to a refused one.
    QString text;
    tryStep([&] {
        const EDiv &e = globalEDiv();
        // rt::mid counts from 1: "2009-05-12" loses its dashes to "20090512", giving year "2009",
        // month "05" and day "12", which become "12052009" for the order DMY.
        const QString year = rt::mid(s, 1, 4);
        const QString month = e.Zerar(rt::mid(s, 5, 2), 2);
        const QString day = e.Zerar(rt::mid(s, 7, 2), 2);
        for (const QChar kind : dateOrder())
            text += kind == QLatin1Char('Y') ? year : kind == QLatin1Char('M') ? month : day;
    });
    // If the step failed, text may be empty or partial; ValidaData then clears the box or refuses
    // it.
    txtData->setText(text);
    ValidaData(text);
}

bool Edatas::Locked() const
{
    return txtData->isReadOnly();
}

void Edatas::setLocked(bool value)
{
    // The spinner is off while locked, and onKeyDown checks Locked as well, so neither way moves
    // the date.
    txtData->setReadOnly(value);
    UpDown1->setEnabled(!value);
}

void Edatas::LimpaData()
{
    // Only the edit text is cleared; m_display and m_amd keep the last taken date, so
    // textIsShownDate is false afterwards.
    txtData->clear();
}

bool Edatas::ValidaData(const QString &text)
{
    // An empty date is accepted: the box and both stored texts become empty.
    if (rt::trim(text).isEmpty()) {
        txtData->clear();
        m_amd.clear();
        m_display.clear();
        return true;
    }
    const ProgramGlobals &g = globals();
    const QString order = dateOrder();
    const QString sep = g.RegionalSepData;

    QString message;
    QString year, month, day;
    QStringList parts(3);
    try {
        const EDiv &e = globalEDiv();
        // With separators the pieces are used in order, at most three; fewer leave blank parts,
        // e.g. "12-5" gives "12", "5" and a blank year that today fills in.
        if (!sep.isEmpty() && text.contains(sep)) {
            QList<rt::Variant> pieces;
            e.FastStripString(text, sep, pieces);
            for (qsizetype i = 0; i < 3 && i < pieces.size(); ++i)
                parts[i] = pieces.at(i).toString();
        } else {
            // Without separators the widths follow the order: for DMY, "12052009" splits at
            // characters 1-2, 3-4 and 5-8.
            qsizetype start = 1;
            for (qsizetype i = 0; i < 3; ++i) {
                const int length = partLength(order.at(i));
                parts[i] = rt::trim(rt::mid(text, start, length));
                start += length;
            }
        }

        // What is missing comes from today.
        const QDate today = rt::clock().now().date();
        for (qsizetype i = 0; i < 3; ++i) {
            const QChar kind = order.at(i);
            QString &p = parts[i];
            if (rt::trim(p).isEmpty()) {
                p = QString::number(kind == QLatin1Char('D')       ? today.day()
                                        : kind == QLatin1Char('M') ? today.month()
                                                                   : today.year());
            }
            // Zerar brings the part to its length; e.g. a year typed as "09" ends as "0009" and is
            // later refused as below 1000.
            p = e.Zerar(p, partLength(kind));
            // Padding never shortens a part: leading zeros beyond its length go, so the
            // texts hold exactly two (four) digits; a part still longer fails the checks.
            while (p.size() > partLength(kind) && p.startsWith(QLatin1Char('0')))
                p.remove(0, 1);
            (kind == QLatin1Char('D') ? day : kind == QLatin1Char('M') ? month : year) = p;
        }

        // The parts are checked in display order, and the check stops at the first refusal. A day
        // up to 31 passes here whatever the month; the calendar check below catches 31 April. A
        // year is refused here only when zero.
        for (qsizetype i = 0; i < 3 && message.isEmpty(); ++i) {
            const QChar kind = order.at(i);
            const double n = rt::val(parts.at(i));
            const bool refused = kind == QLatin1Char('D') ? n < 1 || n > 31
                : kind == QLatin1Char('M')                ? n < 1 || n > 12
                                                          : n == 0;
            if (refused) {
                message = QStringLiteral("Data Inválida de Acordo com o formato de data "
                                         "existente no  Painel de Control (")
                    + g.RegionalFormatoData + QLatin1Char(')');
            }
        }
        if (message.isEmpty()) {
            // E.g. "2009-05-12"; this is what ConteudoAMD returns once taken.
            const QString s = year + QLatin1Char('-') + month + QLatin1Char('-') + day;
            if (!calendarDay(year, month, day).isValid())
                message = QStringLiteral("Data Invalida\r-");
            else if (s.left(4) < QLatin1String("1000"))
                message = QStringLiteral("Data Invalida\r") + s;
            else
                m_amd = s;
        }
    } catch (const std::exception &) {
        // A failing helper refuses silently; the box, m_display and m_amd stay as they were.
        return false;
    }

    if (!message.isEmpty()) {
        rt::messageBox(message, rt::mb::OkOnly | rt::mb::Critical);
        LimpaData();
        // Pending events other than user input are handled before the focus is set back into the
        // box.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (txtData->isVisible())
            txtData->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // The parts in regional order, e.g. "12", "05", "2009" with "-" give "12-05-2009"; with no
    // separator the parts are simply joined.
    m_display = parts.join(sep);
    txtData->setText(m_display);
    return true;
}

bool Edatas::textIsShownDate() const
{
    return txtData->text() == m_display;
}

void Edatas::moveDay(bool forward)
{
    const QString sep = globals().RegionalSepData;
    if (rt::trim(txtData->text()).isEmpty()) {
        // Two separators give three blank parts, so an empty box starts from today. With no
        // regional separator the text is blank, the box stays empty, m_amd stays empty and the
        // date check below returns.
        if (!ValidaData(sep + sep))
            return;
    } else if (!textIsShownDate() && !ValidaData(txtData->text())) {
        // A typed date is taken (or refused) before it is moved.
        return;
    }
    // m_amd is year-month-day with dashes, so counting from 1 the year is at 1-4, the month at 6-7
    // and the day at 9-10.
    const QDate held =
        calendarDay(rt::mid(m_amd, 1, 4), rt::mid(m_amd, 6, 2), rt::mid(m_amd, 9, 2));
    if (!held.isValid())
        return;
    // QDate handles every rollover: 2009-12-31 forward gives 2010-01-01.
    const QDate moved = held.addDays(forward ? 1 : -1);
    QStringList parts;
    for (const QChar kind : dateOrder()) {
        const int n = kind == QLatin1Char('D') ? moved.day()
            : kind == QLatin1Char('M')         ? moved.month()
                                               : moved.year();
        // Padded to the part's width: day 1 becomes "01". Stepping back from 1000-01-01 gives
        // "0999", which ValidaData refuses.
        parts.append(QString::number(n).rightJustified(partLength(kind), QLatin1Char('0')));
    }
    // Passing the date through ValidaData again sets m_display and m_amd together. The signal
    // follows whatever the result.
    ValidaData(parts.join(sep));
    if (forward)
        emit UpClick();
    else
        emit DownClick();
}

void Edatas::KeyPressFilter(std::int16_t &KeyAscii)
{
    // Backspace passes untouched and raises no KeyPress.
    if (KeyAscii == VirtualKeys::Backspace)
        return;
    const ProgramGlobals &g = globals();
    const QString sep = g.RegionalSepData;
    if (VirtualKeys::text(KeyAscii) != sep) {
        // The space bar is turned into the separator's Windows-1252 byte, or its Unicode value if
        // it has none. It then falls through to the separator limit below like a typed separator.
        if (sep != g.RegionalSepDataCopia && KeyAscii == VirtualKeys::Space && !sep.isEmpty()) {
            // The region's separator is a blank, kept as "-": the space bar types it.
            const int code = rt::cp1252Byte(sep.at(0));
            KeyAscii = std::int16_t(code >= 0 ? code : sep.at(0).unicode());
        } else {
            const bool control = KeyAscii == VirtualKeys::Enter || KeyAscii == VirtualKeys::Escape;
            // Everything but digits, Enter and Escape is refused.
            if (!isDigit(KeyAscii) && !control)
                KeyAscii = 0;
            // With no selection, a text already over ten characters takes no further key, Enter
            // and Escape included.
            if (!txtData->hasSelectedText() && txtData->text().size() > kLongestText)
                KeyAscii = 0;
            // Enter or Escape checks the typed date at once.
            if (KeyAscii == VirtualKeys::Enter || KeyAscii == VirtualKeys::Escape)
                ValidaData(txtData->text());
            // The host sees the key after filtering and may change or refuse it through the
            // reference.
            emit KeyPress(KeyAscii);
            return;
        }
    }
    // At most two separators, unless the typing replaces a selection.
    tryStep([&] {
        // Two separators already typed refuse a third. If the count fails, the key goes through.
        if (!txtData->hasSelectedText() && globalEDiv().ContaCHR(txtData->text(), sep) > 1)
            KeyAscii = 0;
    });
}

void Edatas::onKeyDown(int keyCode)
{
    // A locked box keeps its date: its spinner is off, and so are the keys that step.
    if ((keyCode == VirtualKeys::Up || keyCode == VirtualKeys::Down) && !Locked())
        moveDay(keyCode == VirtualKeys::Up);
}

void Edatas::onKeyUp(int keyCode)
{
    // After Enter or a step, non-input events are handled and the whole date is selected, so the
    // next typing replaces it.
    if (keyCode == VirtualKeys::Enter || keyCode == VirtualKeys::Up
        || keyCode == VirtualKeys::Down) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        txtData->selectAll();
    }
}

void Edatas::GotFocus()
{
    txtData->selectAll();
}

void Edatas::Validate()
{
    // Marks the box as checked, so the LostFocus that InputControl calls next skips a second
    // check, e.g. of a box emptied by a refusal.
    m_checkedOnLeaving = true;
    ValidaData(txtData->text());
}

void Edatas::LostFocus()
{
    // When the leaving did not validate (the next widget says CausesValidation false), the date is
    // checked here instead.
    if (!m_checkedOnLeaving)
        ValidaData(txtData->text());
    m_checkedOnLeaving = false;
}

QString Edatas::filterPastedText(const QString &pasted)
{
    // Pasted text passes what typing lets through: digits and the date separator.
    const QString sep = globals().RegionalSepData;
    QString accepted;
    for (const QChar c : pasted) {
        // A separator of more than one character never matches a single character, so it is never
        // pasted.
        if (isDigit(c.unicode()) || QString(c) == sep)
            accepted += c;
    }
    return accepted;
}

void Edatas::resizeEvent(QResizeEvent *event)
{
    resizeBoxAndSpinner(event, *txtData, UpDown1);
}

void Edatas::ReadProperties(const PropertyBag &bag)
{
    // Each property has its own step, so a refused Conteudo still lets the enabled state be read.
    tryStep(
        [&] { setConteudo(bag.ReadProperty(QStringLiteral("Conteudo"), QString()).toString()); });
    tryStep([&] { setControlEnabled(bag.ReadProperty(QStringLiteral("enabled"), true).toBool()); });
}

void Edatas::WriteProperties(PropertyBag &bag) const
{
    bag.WriteProperty(QStringLiteral("Conteudo"), Conteudo(), QString());
    bag.WriteProperty(QStringLiteral("Enabled"), Enabled(), true);
}

} // namespace controls
