/*
 * Checks a window's geometry for faults that hide or clip its controls. layoutFaults activates the
 * layout, delivers pending events, checks the window's own size, then hands one shared fault list
 * to the recursive check. check walks the visible children of each container and reports four
 * things: a child leaving its parent, a child smaller than its least size, an overlap between
 * siblings, and a wrapped label too short for its text. It descends into scroll-area content and
 * into the widgets holdsControls accepts. LargerApplicationFont swaps the application font for its
 * lifetime, and the screenshot helpers write PNG files into a folder fixed at build time.
 */
#include "support/layout/LayoutCheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>

namespace testing_support {

namespace {

QString nameOf(const QWidget &w)
{
    // Gives e.g. "(unnamed) QLabel" or "okButton QPushButton", so a fault line names both the
    // object and its class.
    const QString name = w.objectName().isEmpty() ? QStringLiteral("(unnamed)") : w.objectName();
    return name + QLatin1Char(' ') + QLatin1String(w.metaObject()->className());
}

QString text(const QRect &r)
{
    // QRect(10, 20, 100, 30) becomes "10,20 100x30".
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString text(const QSize &s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// Qt's compound widgets place their own parts; looking inside them would judge Qt's choices.
bool isQtCompound(const QWidget &w)
{
    return qobject_cast<const QAbstractScrollArea *>(&w) || qobject_cast<const QComboBox *>(&w)
        || qobject_cast<const QAbstractSpinBox *>(&w) || qobject_cast<const QLineEdit *>(&w)
        || qobject_cast<const QAbstractButton *>(&w) || qobject_cast<const QLabel *>(&w)
        || qobject_cast<const QProgressBar *>(&w) || qobject_cast<const QMenuBar *>(&w)
        || qobject_cast<const QTabBar *>(&w) || qobject_cast<const QStatusBar *>(&w);
}

// Whether the widget's children are controls a window placed: the window itself, a widget
// that a layout fills, a plain container, or one of the program's input controls.
bool holdsControls(const QWidget &w, const QWidget &window)
{
    // The window is accepted before the compound test, so a window of any class is still searched.
    if (&w == &window)
        return true;
    if (isQtCompound(w))
        return false;
    // This comes after the compound test, so a QLineEdit or QLabel is skipped even if it carries a
    // layout or the "InputControl" class info.
    if (w.layout() || w.metaObject()->indexOfClassInfo("InputControl") >= 0)
        return true;
    // An exact class-name match: a subclass of QWidget or QFrame is searched only if it has a
    // layout or the class info. QGroupBox, QDialog and QMainWindow match subclasses too, through
    // qobject_cast.
    const QLatin1String cls(w.metaObject()->className());
    return cls == QLatin1String("QWidget") || cls == QLatin1String("QFrame")
        || qobject_cast<const QGroupBox *>(&w) || qobject_cast<const QDialog *>(&w)
        || qobject_cast<const QMainWindow *>(&w);
}

void check(const QWidget &parent, const QWidget &window, QStringList &faults)
{
    // Only child widgets that are not windows and would show with the window count, so the check
    // also works before the window is shown.
    QList<const QWidget *> shown;
    for (const QObject *const o : parent.children()) {
        const auto *const w = qobject_cast<const QWidget *>(o);
        if (w && !w->isWindow() && w->isVisibleTo(&window))
            shown.append(w);
    }
    for (const QWidget *const w : shown) {
        // Geometry is in the parent's coordinates and rect() starts at 0,0. For a 200x100 parent,
        // a child at 150,0 sized 80x20 ends at x 229, past 199, and is reported.
        if (!parent.rect().contains(w->geometry())) {
            faults << QStringLiteral("%1 at %2 leaves %3 (%4)")
                          .arg(nameOf(*w), text(w->geometry()), nameOf(parent),
                               text(parent.rect()));
        }
        // A scroll area's own hint is a floor of Qt's for any content, which scrolls: what the
        // window asks of it is its minimum size.
        const QSize least =
            qobject_cast<const QAbstractScrollArea *>(w) ? w->minimumSize() : w->minimumSizeHint();
        // An invalid hint (e.g. a negative width) skips the test. Falling short in either
        // dimension is a fault.
        if (least.isValid() && (w->width() < least.width() || w->height() < least.height())) {
            faults << QStringLiteral("%1 is %2, less than its minimum size hint %3")
                          .arg(nameOf(*w), text(w->size()), text(least));
        }
    }
    // Each unordered pair is tested once. QRects that only touch do not intersect: 0,0 10x10 and
    // 10,0 10x10 give no fault.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            if (shown[i]->geometry().intersects(shown[j]->geometry())) {
                faults << QStringLiteral("%1 at %2 overlaps %3 at %4")
                              .arg(nameOf(*shown[i]), text(shown[i]->geometry()), nameOf(*shown[j]),
                                   text(shown[j]->geometry()));
            }
        }
    }
    for (const QWidget *const w : shown) {
        const auto *const label = qobject_cast<const QLabel *>(w);
        // heightForWidth at the label's current width is the height its wrapped text needs. A
        // label 100 wide that needs 40 but is 20 high is reported.
        if (label && label->wordWrap() && label->heightForWidth(label->width()) > label->height()) {
            faults << QStringLiteral("%1 is %2 high, its text needs %3")
                          .arg(nameOf(*w))
                          .arg(label->height())
                          .arg(label->heightForWidth(label->width()));
        }
    }
    // Recursion comes after this level's checks, so a parent's faults are listed before its
    // children's. A scroll area with no content widget falls to holdsControls, which rejects it as
    // a compound widget.
    for (const QWidget *const w : shown) {
        // Controls that scroll lie inside the area's content, which may be larger than the
        // area itself.
        if (const auto *const area = qobject_cast<const QScrollArea *>(w); area && area->widget())
            check(*area->widget(), window, faults);
        else if (holdsControls(*w, window))
            check(*w, window, faults);
    }
}

} // namespace

QStringList layoutFaults(QWidget &window)
{
    // Activating the layout sets the children's geometries now, and processEvents delivers the
    // resize and layout events it posts, before any size is read.
    if (QLayout *const layout = window.layout())
        layout->activate();
    QCoreApplication::processEvents();
    QStringList faults;
    // The window is checked against its own hint here because check looks only at children.
    const QSize least = window.minimumSizeHint();
    if (least.isValid() && (window.width() < least.width() || window.height() < least.height())) {
        faults << QStringLiteral("%1 is %2, less than its minimum size hint %3")
                      .arg(nameOf(window), text(window.size()), text(least));
    }
    check(window, window, faults);
    // Frame geometry is tested only for a visible window. With no screen, the area is an empty
    // QRect that contains nothing, so the fault is reported.
    if (window.isVisible()) {
        const QScreen *const screen = window.screen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        if (!area.contains(window.frameGeometry())) {
            faults << QStringLiteral("%1 at %2 leaves the screen's available area %3")
                          .arg(nameOf(window), text(window.frameGeometry()), text(area));
        }
    }
    return faults;
}

LargerApplicationFont::LargerApplicationFont(double factor)
    : m_saved(QApplication::font())
{
    QFont larger = m_saved;
    // A font given in points is scaled in points. Otherwise the pixel size is scaled and
    // truncated: 13 × 1.5 gives 19.
    if (larger.pointSizeF() > 0)
        larger.setPointSizeF(larger.pointSizeF() * factor);
    else
        larger.setPixelSize(int(larger.pixelSize() * factor));
    QApplication::setFont(larger);
}

LargerApplicationFont::~LargerApplicationFont()
{
    // Puts back the font captured before the change.
    QApplication::setFont(m_saved);
}

namespace {

// Where a picture of that name goes; empty when the folder cannot be made.
QString screenshotPath(const QString &name)
{
    // mkpath(".") makes the folder and any missing parents, and succeeds if it already exists.
    const QDir folder(QStringLiteral(DRAVIK_SCREENSHOT_DIR));
    if (!folder.mkpath(QStringLiteral(".")))
        return QString();
    return folder.filePath(name + QStringLiteral(".png"));
}

} // namespace

QString saveScreenshot(QWidget &window, const QString &name)
{
    const QString path = screenshotPath(name);
    // grab renders the widget into a pixmap. save picks PNG from the suffix. Either step failing
    // gives an empty string.
    return !path.isEmpty() && window.grab().save(path) ? path : QString();
}

QString saveScreenPicture(QWidget &window, const QString &name)
{
    QScreen *const screen = window.screen();
    const QString path = screenshotPath(name);
    if (!screen || path.isEmpty())
        return QString();
    // grabWindow(0) takes the whole screen rather than one window, so other windows and the frame
    // are included.
    return screen->grabWindow(0).save(path) ? path : QString();
}

} // namespace testing_support
