#include "WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace widgets::WindowPlacement {

namespace {

// Room for a title bar and borders that are not known yet, as Qt's own dialogs allow:
// 10 pixels across and 40 down, in all.
const QMargins kUnknownFrame(5, 35, 5, 5);

bool frameless(const QWidget &window)
{
    const Qt::WindowFlags flags = window.windowFlags();
    return flags.testFlag(Qt::FramelessWindowHint) || window.windowType() == Qt::Popup
        || window.windowType() == Qt::ToolTip || window.windowType() == Qt::SplashScreen;
}

// The frame of a window on the screen, as its window system knows it.
QMargins shownFrame(const QWidget &window)
{
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// The one span of `size` placed as near `wanted` as the span [start, start + room) allows;
// at its start when it is too long.
int within(int wanted, int size, int start, int room)
{
    if (size >= room)
        return start;
    return std::clamp(wanted, start, start + room - size);
}

// The placement rules of one window, kept as a hidden child of it.
class Placement final : public QObject
{
public:
    explicit Placement(QWidget &window)
        : QObject(&window)
        , m_window(window)
    {
        setObjectName(QStringLiteral("windowPlacement"));
        window.installEventFilter(this);
    }

    static Placement &of(QWidget &window)
    {
        if (auto *const existing = window.findChild<Placement *>(QStringLiteral("windowPlacement"),
                                                                 Qt::FindDirectChildrenOnly))
            return *existing;
        return *new Placement(window);
    }

    void keep(std::function<QSize()> naturalSize)
    {
        m_keep = true;
        m_naturalSize = std::move(naturalSize);
    }
    void placeWhenShown(std::function<void(QWidget &)> place) { m_place = std::move(place); }

    void fit()
    {
        const QSize largest = largestSize(m_window);
        const bool fixed = m_window.minimumSize() == m_window.maximumSize();
        QSize wanted = m_naturalSize ? m_naturalSize() : m_window.size();
        // Content cut short in height scrolls: its scroll bar takes room across.
        if (wanted.height() > largest.height())
            wanted.rwidth() += m_window.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const QSize size = wanted.boundedTo(largest);
        if (fixed) {
            m_window.setFixedSize(size);
        } else {
            m_window.setMinimumSize(m_window.minimumSize().boundedTo(largest));
            m_window.resize(size);
        }
        // A window already inside keeps its place, and the window manager may still choose
        // one for a window that has none yet.
        const QPoint inside = insideArea(m_window, m_window.pos());
        if (inside != m_window.pos())
            m_window.move(inside);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The show that the program asks for comes before the window appears; the window
        // system's own (a restore) comes after, and changes no size.
        if (watched == &m_window && event->type() == QEvent::Show && !event->spontaneous()) {
            if (m_keep)
                fit();
            if (const auto place = std::exchange(m_place, {}))
                place(m_window);
        }
        return false;
    }

private:
    QWidget &m_window;
    bool m_keep = false;
    std::function<QSize()> m_naturalSize;
    std::function<void(QWidget &)> m_place;
};

// Where a span of `size` goes over a span of `parentSize` starting at `parentStart`.
double centred(double parentStart, double parentSize, double size)
{
    return parentSize >= size ? parentSize / 2 - size / 2 + parentStart : parentStart;
}

void centreNow(QWidget &window, const QWidget *parent)
{
    const QSize own = window.size().grownBy(frameMargins(window));
    double top = 0;
    double left = 0;
    if (!parent) {
        const QRect area = availableArea(window);
        top = area.top() + area.height() / 2.0 - own.height() / 2.0;
        left = area.left() + area.width() / 2.0 - own.width() / 2.0;
    } else {
        const QRect over = parent->frameGeometry();
        top = centred(over.top(), over.height(), own.height());
        left = centred(over.left(), over.width(), own.width());
    }
    window.move(insideArea(window, QPoint(qRound(left), qRound(top))));
}

} // namespace

QRect availableArea(const QWidget &window)
{
    const QScreen *screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins frameMargins(const QWidget &window)
{
    if (frameless(window))
        return {};
    // A window being shown (its show event, say) has no frame yet: the window manager frames it
    // once it appears. Until then its frame reads as none, and is guessed as for a hidden one.
    if (window.isVisible()) {
        const QMargins shown = shownFrame(window);
        if (!shown.isNull() || window.testAttribute(Qt::WA_Mapped))
            return shown;
    }
    // Not shown: the frame of another window of the program tells what the window manager
    // adds, as Qt's dialogs take it.
    for (const QWidget *const other : QApplication::topLevelWidgets()) {
        if (other != &window && other->isVisible() && !frameless(*other)) {
            const QMargins margins = shownFrame(*other);
            if (!margins.isNull())
                return margins;
        }
    }
    return kUnknownFrame;
}

int titleWidth(const QWidget &window)
{
    QFont font = window.font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int square =
        std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window),
                 metrics.height() * 3 / 2);
    // Some window managers draw minimise and maximise whatever the window's hints say.
    constexpr int kSquares = 5; // the icon, three buttons and the margins
    return metrics.horizontalAdvance(window.windowTitle()) + kSquares * square;
}

QSize largestSize(const QWidget &window)
{
    const QMargins frame = frameMargins(window);
    const QSize area = availableArea(window).size();
    return {std::max(0, area.width() - frame.left() - frame.right()),
            std::max(0, area.height() - frame.top() - frame.bottom())};
}

QPoint insideArea(const QWidget &window, QPoint frameTopLeft)
{
    const QRect area = availableArea(window);
    const QSize outer = window.size().grownBy(frameMargins(window));
    return {within(frameTopLeft.x(), outer.width(), area.left(), area.width()),
            within(frameTopLeft.y(), outer.height(), area.top(), area.height())};
}

void centre(QWidget &window, const QWidget *parent)
{
    centreNow(window, parent);
    if (window.isVisible())
        return;
    whenNextShown(
        window,
        [over = QPointer<const QWidget>(parent), hasParent = parent != nullptr](QWidget &w) {
            // A parent gone meanwhile leaves the window where it is.
            if (!hasParent || over)
                centreNow(w, over);
        });
}

void keepOnScreen(QWidget &window, std::function<QSize()> naturalSize)
{
    Placement::of(window).keep(std::move(naturalSize));
}

void fitNow(QWidget &window)
{
    Placement::of(window).fit();
}

void whenNextShown(QWidget &window, std::function<void(QWidget &)> place)
{
    Placement::of(window).placeWhenShown(std::move(place));
}

} // namespace widgets::WindowPlacement
