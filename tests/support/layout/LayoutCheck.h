#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QWidget;

namespace testing_support {

// What keeps an operator from reading a window, one line per fault: a visible control that
// leaves its parent, gets less than its minimum size hint, or overlaps another control; a
// label that wraps its text and has less height than the text needs; a shown window whose
// frame leaves the available area of its screen. It looks at the window's controls and the
// containers that hold them (the program's input controls and the content of a scroll area
// included), not inside Qt's own compound widgets. The window's layout is run first.
QStringList layoutFaults(QWidget &window);

// The application font made larger while it lives, as a site with large fonts has it;
// windows made meanwhile take it.
class LargerApplicationFont
{
public:
    explicit LargerApplicationFont(double factor = 1.5);
    ~LargerApplicationFont();
    LargerApplicationFont(const LargerApplicationFont &) = delete;
    LargerApplicationFont &operator=(const LargerApplicationFont &) = delete;

private:
    QFont m_saved;
};

// Writes a picture of the window as it is drawn now into the build tree's folder of
// screenshots, as <name>.png; the path written, empty when it could not be written.
QString saveScreenshot(QWidget &window, const QString &name);
// The same with the whole screen the window is on, as the window system shows it.
QString saveScreenPicture(QWidget &window, const QString &name);

} // namespace testing_support
