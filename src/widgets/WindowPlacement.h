#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

class QWidget;

namespace widgets {

// Where the program's windows go on the screen. A window lies inside the available area of
// its screen (the screen less the desktop's panels), its frame and title bar included, and is
// placed only once its size is final: a window made but not yet shown gets its size from its
// layout when it is shown, so a place worked out before then is the place of another size.
namespace WindowPlacement {

// The available area of the screen the window is on, or of the primary screen.
QRect availableArea(const QWidget &window);

// What the window manager adds around the window: known once it has appeared on the screen;
// before that (in its show event too), the frame of another window of the program, or the room
// Qt's own dialogs allow for a title bar and borders. Nothing for a frameless window.
QMargins frameMargins(const QWidget &window);

// The largest size of the window itself that keeps its frame inside the available area.
QSize largestSize(const QWidget &window);

// The least width of the window at which its title bar shows the whole title. The window
// manager draws the bar, in a font of its own, and cuts a title it has no room for: this allows
// the title in a bold font as large as the window's, beside a square for the window's icon,
// one for each of the three buttons a bar may have, and one for the bar's margins.
int titleWidth(const QWidget &window);

// Where the window goes so that its frame lies inside the available area, as near as can be to
// the given place of its top left corner (frame included).
QPoint insideArea(const QWidget &window, QPoint frameTopLeft);

// Centres the window's frame on the available area, or over the parent's frame (aligned with
// the parent's top or left edge where the window is the larger), inside the available area. A
// window not shown yet is centred again when it is shown, once its size is final.
void centre(QWidget &window, const QWidget *parent = nullptr);

// Each time the window is shown (before it appears), after its layout has given it its size:
// its size is kept within largestSize(), and the window is moved inside the available area.
// A window whose minimum and maximum sizes are equal stays fixed at its new size. naturalSize,
// when given, is the size the window wants at that moment (a fixed window's, say); otherwise
// the size it has. Content that does not fit then must scroll (ScrollingContent).
void keepOnScreen(QWidget &window, std::function<QSize()> naturalSize = {});

// Applies keepOnScreen's rule now, for a window whose content changed while it is shown.
void fitNow(QWidget &window);

// Runs place when the window is next shown, once keepOnScreen (if any) has sized it, before it
// appears; once only. A later call replaces a place not yet run.
void whenNextShown(QWidget &window, std::function<void(QWidget &)> place);

} // namespace WindowPlacement

} // namespace widgets
